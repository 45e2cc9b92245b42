/********************************************************************************
*                                                                               *
*                                C o r v a n e                                  *
*                                                                               *
*********************************************************************************
* Finds a Veltor device, shows which one is connected, and updates its         *
* firmware, backs its data area up and restores it.                            *
********************************************************************************/
#include "app/CAppContext.h"
#include "app/CMainWindow.h"
#include "device/CDevice.h"
#include "device/CMainThread.h"

using namespace FX;


// Starts up, runs the event loop until the window is closed, and shuts down in order
int main(int argc,char** argv){
  CAppContext* context=new CAppContext(argc,argv);
  g_context=context;
  context->app->create();
  context->mainWindowId=context->mainWindow->id();
  context->thread->start(0);
  context->app->run();

  context->thread->running=false;
  context->thread->wait();
  delete context->thread;
  delete context->device;
  delete context->app;
  delete context;
  g_context=NULL;
  return 0;
  }
