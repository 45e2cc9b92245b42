/********************************************************************************
*                                                                               *
*            D e v i c e - c h a n g e   n o t i f i c a t i o n s              *
*                                                                               *
*********************************************************************************
* Where Windows is absent, the layer queues the device-change notifications of  *
* the registrations made with RegisterDeviceNotificationW, and the hook of      *
* DeviceChangeHook.cpp hands them to the recipient windows on the main thread.  *
* No toolkit here: the layer only wakes whoever installed itself.               *
********************************************************************************/
#ifndef CORVANE_DEVICENOTIFICATIONS_H
#define CORVANE_DEVICENOTIFICATIONS_H

#include "platform/WinLayer.h"


/// One queued notification, as the window system would send it
struct DeviceNotification {
  HANDLE             recipient;         /// The registered window's native id
  DWORD              code;              /// DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE
  DEV_BROADCAST_HDR* record;            /// A DEV_BROADCAST_DEVICEINTERFACE_W; freeDeviceNotification frees it
  };


/// Sets what wakes the main thread when a notification is queued (any thread calls it)
void setDeviceNotificationWake(void (*wake)(void*),void* data);

/// Takes the oldest queued notification out; false when none is queued
bool takeDeviceNotification(DeviceNotification& notification);

/// Frees a notification's record once it has been handed on
void freeDeviceNotification(DeviceNotification& notification);

#endif
