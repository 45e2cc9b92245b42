/********************************************************************************
*                                                                               *
*                   T h e   a p p l i c a t i o n   c o n t e x t               *
*                                                                               *
********************************************************************************/
#include "app/CAppContext.h"
#include "app/CMainWindow.h"
#include "device/CDevice.h"
#include "device/CMainThread.h"

using namespace FX;


CAppContext* g_context=NULL;


// Builds the four objects in order; the toolkit may shorten this copy of argc
CAppContext::CAppContext(int argc,char** argv):mainWindowId(0){
  app=new FXApp("Corvane","Corvane");
  app->init(argc,argv,true);
  device=new CDevice();
  mainWindow=new CMainWindow(app);
  thread=new CMainThread();
  }
