/********************************************************************************
*                                                                               *
*               D e v i c e - c h a n g e   d e l i v e r y                     *
*                                                                               *
*********************************************************************************
* The window system's device-change notifications reach a FOX window as the    *
* message FXSEL(SEL_DEVICECHANGE,0); its data is a DeviceChangeEvent.           *
********************************************************************************/
#ifndef CORVANE_DEVICECHANGE_H
#define CORVANE_DEVICECHANGE_H

#include <fx.h>


/// Message type of a device-change notification: the first type past the toolkit's own
const FX::FXuint SEL_DEVICECHANGE = 81;
static_assert(SEL_DEVICECHANGE == FX::SEL_LAST, "SEL_DEVICECHANGE must follow FOX's last message type");


/// The event record of a device-change notification
struct DeviceChangeEvent : public FX::FXEvent {
  FX::FXuint notify_code;               /// Device-change event code (DBT_...)
  FX::FXlong notify_data;               /// The broadcast record's address, or the code's own value
  };


/**
* Routes the device-change notifications registered for window's native id to
* window->handle(app, FXSEL(SEL_DEVICECHANGE,0), &event), on the main thread,
* in the toolkit's event loop and in modal loops alike.  Called on the main
* thread once the window is created.
*/
void hookDeviceChanges(FX::FXWindow* window);

#endif
