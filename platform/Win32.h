/********************************************************************************
*                                                                               *
*                 T h e   s y s t e m   s e r v i c e s   i n   u s e           *
*                                                                               *
*********************************************************************************
* The device code calls the system only through the Windows names declared     *
* here: the real ones on Windows, the layer's own elsewhere (WinLayer.h).       *
********************************************************************************/
#ifndef CORVANE_WIN32_H
#define CORVANE_WIN32_H

#ifdef _WIN32
#include <windows.h>
#include <setupapi.h>
#include <dbt.h>
extern "C" {                            // these two lack C++ linkage guards in some SDKs
#include <hidsdi.h>
#include <hidpi.h>
}
#include <stdlib.h>
#else
#include "WinLayer.h"
#endif

#endif
