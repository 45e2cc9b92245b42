/********************************************************************************
*                                                                               *
*                   T h e   a p p l i c a t i o n   c o n t e x t               *
*                                                                               *
********************************************************************************/
#ifndef CORVANE_CAPPCONTEXT_H
#define CORVANE_CAPPCONTEXT_H

#include <fx.h>

class CMainWindow;
class CDevice;
class CMainThread;


/**
* The program's top-level objects, reached through g_context.  Written by the
* main thread only: before the worker starts and after it has ended.
*/
struct CAppContext {
  FX::FXApp*    app;                    /// The toolkit application
  CMainWindow*  mainWindow;             /// The main window; the toolkit destroys it
  CDevice*      device;                 /// The one device object
  CMainThread*  thread;                 /// The worker thread object
  FX::FXID      mainWindowId;           /// Native handle of the main window, once created

  /// Builds the application, the device object, the main window and the worker thread object
  CAppContext(int argc,char** argv);
  };


/// The context; NULL before start-up has built it and after shut-down
extern CAppContext* g_context;

#endif
