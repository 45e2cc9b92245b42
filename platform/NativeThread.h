/********************************************************************************
*                                                                               *
*                       W a i t i n g   f o r   a   t h r e a d                 *
*                                                                               *
********************************************************************************/
#ifndef CORVANE_NATIVETHREAD_H
#define CORVANE_NATIVETHREAD_H

#include <fx.h>

/// Waits until the thread with the id that FXThread::id gave after its start has ended
void joinNativeThread(FX::FXThreadID thread);

#endif
