/********************************************************************************
*                                                                               *
*        D e v i c e - c h a n g e   d e l i v e r y   o n   W i n d o w s      *
*                                                                               *
********************************************************************************/
#include "platform/Win32.h"
#include "platform/DeviceChange.h"

/*
  Notes:
  - FOX's window procedure hands WM_DEVICECHANGE to DefWindowProcW like any message
    it does not know.  The main window's procedure is therefore subclassed once it
    exists: WM_DEVICECHANGE goes to the window's handle() as SEL_DEVICECHANGE and
    is answered here, 1 when handle() returned 0 and 0 otherwise; it never reaches
    FOX's procedure nor DefWindowProcW.  Every other message goes on to FOX's
    procedure unchanged.
  - Every FOX window has the same procedure (FXApp::wndproc), so one saved
    procedure serves whatever window is hooked.
  - FOX registers its window classes as Unicode classes, so the W forms of the
    subclassing calls keep the window a Unicode window.
  - The message runs on the thread that made the window, the main thread, in the
    event loop and in modal loops alike, since both dispatch through this procedure.
  - The event is a record of its own, zeroed but for its type, the message time
    and the two notification fields; the handler reads it during the call only.
  - Windows broadcasts some device changes to every top-level window.  So the
    toolkit's two classes of top-level windows, FXTopWindow (the main window, the
    dialogs) and FXPopup (the tool tip, menus), are subclassed too, which covers
    the top-level windows made later; one made before the hook (none is) would
    keep FOX's procedure.  The classes are changed through windows the toolkit
    made itself (the main window, a passing popup): a window made of its classes
    any other way would reach FOX's procedure with no FOX window behind it.  Their handle() has no map entry for SEL_DEVICECHANGE
    and returns 0, so they too answer 1.
*/

using namespace FX;


// FOX's own window procedure, which every message but WM_DEVICECHANGE goes on to
static WNDPROC toolkitProcedure=NULL;


// Delivers WM_DEVICECHANGE to the FOX window as SEL_DEVICECHANGE; hands all else to FOX
static LRESULT CALLBACK deviceChangeProcedure(HWND hwnd,UINT message,WPARAM wParam,LPARAM lParam){
  if(message==WM_DEVICECHANGE){
    FXApp* app=FXApp::instance();
    FXWindow* window=app ? app->findWindowWithId((FXID)hwnd) : NULL;
    if(window){
      DeviceChangeEvent event=DeviceChangeEvent();
      event.type=SEL_DEVICECHANGE;
      event.time=GetMessageTime();
      event.notify_code=(FXuint)wParam;
      event.notify_data=(FXlong)lParam;         // LPARAM is signed: widened with its sign
      return window->handle(app,FXSEL(SEL_DEVICECHANGE,0),&event) ? 0 : 1;
      }
    }
  return CallWindowProcW(toolkitProcedure,hwnd,message,wParam,lParam);
  }


// Subclasses the main window, and the toolkit's top-level classes, so that device changes reach handle()
void hookDeviceChanges(FXWindow* window){
  HWND hwnd=(HWND)window->id();
  if(!hwnd) return;
  WNDPROC current=(WNDPROC)GetWindowLongPtrW(hwnd,GWLP_WNDPROC);
  if(current==deviceChangeProcedure) return;
  toolkitProcedure=current;
  SetWindowLongPtrW(hwnd,GWLP_WNDPROC,(LONG_PTR)deviceChangeProcedure);
  SetClassLongPtrW(hwnd,GCLP_WNDPROC,(LONG_PTR)deviceChangeProcedure);

  // A popup made the toolkit's way lends its class for the same change
  FXPopup sample(window);
  sample.create();
  SetClassLongPtrW((HWND)sample.id(),GCLP_WNDPROC,(LONG_PTR)deviceChangeProcedure);
  }
