/********************************************************************************
*                                                                               *
*                     W h a t   t h e   t e s t s   s h a r e                   *
*                                                                               *
********************************************************************************/
#include <chrono>
#include <thread>
#include "TestSupport.h"

using namespace FX;


// The test process's one context, made on first use
CAppContext& testContext(){
  static CAppContext* context=NULL;
  if(!context){
    static char name[]="corvane-tests";
    static char* argv[]={name,NULL};
    context=new CAppContext(1,argv);
    g_context=context;
    context->app->create();
    context->mainWindowId=context->mainWindow->id();
    }
  return *context;
  }


// Runs the event loop until done() holds or the time is up
bool runEventsUntil(const std::function<bool()>& done,int timeoutMs){
  FXApp* app=testContext().app;
  auto deadline=std::chrono::steady_clock::now()+std::chrono::milliseconds(timeoutMs);
  while(!done()){
    if(std::chrono::steady_clock::now()>deadline) return false;
    if(!app->runOneEvent(false)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  return true;
  }


// Runs the events pending now
void runPendingEvents(){
  FXApp* app=testContext().app;
  app->flush(true);
  for(int i=0; i<100 && app->runOneEvent(false); ++i){}
  }
