/********************************************************************************
*                                                                               *
*              T h e   d e v i c e   o b j e c t :   l i f e c y c l e          *
*                                                                               *
********************************************************************************/
#include "device/CDevice.h"
#include "app/CMainWindow.h"

/*
  Notes:
  - An operation ends only through finishOperation.  The state goes from the
    operation back to idle with one compare-and-exchange, and only then are the
    buttons enabled: a removal or a failed transfer that marked the device
    disconnected before wins, and nothing is enabled.  A removal handled on the
    main thread after the exchange but before the enabling was posted has shown
    its display already, which the enabling would then undo; so once the enabling
    is posted, a device found disconnected gets its display posted again.
  - The destructor runs after the worker has ended, at the program's end.  Beside
    the three handles it also closes the read event, ends a registration still
    held and releases a firmware image still held, so nothing is left behind.
*/

using namespace FX;


// Disconnected, with no handle, event, registration or image
CDevice::CDevice():
  state(STATE_DISCONNECTED),
  reconnectCounter(0),
  hRead(INVALID_HANDLE_VALUE),
  hWrite(INVALID_HANDLE_VALUE),
  hEvent(NULL),
  hDevice(INVALID_HANDLE_VALUE),
  hNotify(NULL),
  detail(NULL),
  step(0),
  firmware(NULL),
  firmwareSize(0),
  firmwareOffset(0),
  position(0),
  productId(0),
  removed(false){
  }


// Replaces the file name; no operation reads it while it changes
void CDevice::setFileName(FXString name){
  fileName=name;
  }


// Closes the query, read and write handles that are open, in this order
void CDevice::closeHandles(){
  if(hDevice!=INVALID_HANDLE_VALUE){ CloseHandle(hDevice); hDevice=INVALID_HANDLE_VALUE; }
  if(hRead!=INVALID_HANDLE_VALUE){ CloseHandle(hRead); hRead=INVALID_HANDLE_VALUE; }
  if(hWrite!=INVALID_HANDLE_VALUE){ CloseHandle(hWrite); hWrite=INVALID_HANDLE_VALUE; }
  }


// Ends the running operation, unless the device was marked disconnected meanwhile
void CDevice::finishOperation(){
  FXint current=state.load();
  if(current!=STATE_UPDATE && current!=STATE_BACKUP && current!=STATE_RESTORE) return;
  if(!state.compare_exchange_strong(current,STATE_IDLE)) return;
  step=0;
  CMainWindow::postEnableCommands();
  if(state==STATE_DISCONNECTED) CMainWindow::postDisconnected();   // a removal overtook the enabling
  }


// Closes what is still open and releases the images
CDevice::~CDevice(){
  closeHandles();
  if(hEvent){ CloseHandle(hEvent); hEvent=NULL; }
  unregisterNotification();
  delete [] firmware;
  }
