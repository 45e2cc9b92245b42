/********************************************************************************
*                                                                               *
*                  D e v i c e - c h a n g e   d e l i v e r y                  *
*                                                                               *
********************************************************************************/
#include "platform/DeviceChange.h"
#include "platform/DeviceNotifications.h"

/*
  Notes:
  - Where Windows is absent, the layer queues the notifications of its
    registrations (DeviceNotifications.h) and calls a wake function from any
    thread.  The hook makes that wake an FXGUISignal: it only writes to a pipe
    that FOX watches with addInput, so the notifications reach the main thread
    in the toolkit's event loop and in every modal loop alike, with no timer.
  - Signals coalesce; the handler hands on every notification queued by then.
  - Each notification goes to the window with the registered native id, as
    handle(app, FXSEL(SEL_DEVICECHANGE,0), &event); the record is freed after the
    call.  A notification for a window that no longer exists is dropped.
  - The hook is installed once per application and kept for the program's life.
  - The Windows build has its own hook (platform/win/DeviceChangeHook.cpp).
*/

using namespace FX;


namespace {

/**
* Target of the wake-up signal: hands the queued notifications to their
* windows.  Lives on the main thread.
*/
class DeviceChangePump : public FXObject {
public:
  FXApp* app;                           /// The application whose windows receive them
  DeviceChangePump():app(NULL){}
  long handle(FXObject*,FXSelector,void*);
  };


FXGUISignal* wakeSignal=NULL;           // Made once, on the main thread, kept
DeviceChangePump pump;


// Wakes the main thread; any thread
void wakeMainThread(void* signal){
  static_cast<FXGUISignal*>(signal)->signal();
  }


// Hands each queued notification to its window, oldest first
long DeviceChangePump::handle(FXObject*,FXSelector,void*){
  DeviceNotification notification;
  while(takeDeviceNotification(notification)){
    FXWindow* window=app->findWindowWithId((FXID)(uintptr_t)notification.recipient);
    if(window){
      DeviceChangeEvent event=DeviceChangeEvent();
      event.type=SEL_DEVICECHANGE;
      event.notify_code=notification.code;
      event.notify_data=(FXlong)(intptr_t)notification.record;
      window->handle(app,FXSEL(SEL_DEVICECHANGE,0),&event);
      }
    freeDeviceNotification(notification);
    }
  return 1;
  }

}


// Installs the delivery of device-change notifications once per application
void hookDeviceChanges(FXWindow* window){
  if(wakeSignal) return;
  pump.app=window->getApp();
  wakeSignal=new FXGUISignal(pump.app,&pump,0,NULL);
  setDeviceNotificationWake(wakeMainThread,wakeSignal);
  wakeMainThread(wakeSignal);           // for notifications queued before the hook
  }
