/********************************************************************************
*                                                                               *
*                         T h e   w o r k e r   t h r e a d                     *
*                                                                               *
********************************************************************************/
#include "device/CMainThread.h"
#include "device/CDevice.h"
#include "app/CAppContext.h"
#include "app/CMainWindow.h"
#include "platform/NativeThread.h"

/*
  Notes:
  - The passes follow one another without pause.  While disconnected, every
    eleventh pass is a connection attempt; while an operation runs, every pass is
    one step of it, so the state is looked at again before every exchange.
  - FOX clears the thread's id when run returns, after which FXThread::join no
    longer joins.  The id is therefore kept when the thread starts, and wait
    joins that: it returns only once the thread has ended, whatever the order,
    and the object is never deleted under a running thread.
  - A removal of the device handled on the main thread while a connection attempt
    is under way (after its registration, before the state becomes idle) would be
    overwritten by that idle state, leaving an unplugged device shown connected and
    never searched for.  The removal handler therefore also sets removed, which the
    attempt clears first and looks at after storing the idle state.
*/

using namespace FX;


// Passes in STATE_DISCONNECTED before each connection attempt
static const FXint ATTEMPT_EVERY=10;


// The thread object, not started, with running set
CMainThread::CMainThread():running(true),native(0){
  }


// The worker loop
FXint CMainThread::run(){
  while(running){
    pass();
    }
  return 0;
  }


// One pass of the loop over the device state
void CMainThread::pass(){
  CDevice* device=g_context->device;
  switch(device->state.load()){
    case STATE_DISCONNECTED:
      if(++device->reconnectCounter>ATTEMPT_EVERY){
        device->reconnectCounter=0;
        device->removed=false;
        if(device->connect()){
          CMainWindow::postConnected();
          device->state=STATE_IDLE;
          if(device->removed){            // a removal overtook the attempt: it stays disconnected
            device->state=STATE_DISCONNECTED;
            CMainWindow::postDisconnected();
            }
          }
        }
      break;
    case STATE_UPDATE:
      device->stepUpdate();
      break;
    case STATE_BACKUP:
      device->stepBackup();
      break;
    case STATE_RESTORE:
      device->stepRestore();
      break;
    }
  }


// Starts the thread and keeps its id for the wait
FXbool CMainThread::start(unsigned long stacksize){
  if(!FXThread::start(stacksize)) return false;
  native=id();
  return true;
  }


// Waits until the thread has returned from run
void CMainThread::wait(){
  if(native){
    joinNativeThread(native);
    native=0;
    }
  }


CMainThread::~CMainThread(){
  }
