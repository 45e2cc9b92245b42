/********************************************************************************
*                                                                               *
*                     W h a t   t h e   t e s t s   s h a r e                   *
*                                                                               *
********************************************************************************/
#ifndef CORVANE_TESTSUPPORT_H
#define CORVANE_TESTSUPPORT_H

#include <functional>
#include <string>
#include <vector>
#include <fx.h>
#include "app/CAppContext.h"
#include "app/CMainWindow.h"
#include "device/CDevice.h"
#include "device/CMainThread.h"


/**
* The test process's one application context, built as the program builds it
* (application, device object, main window, worker thread object, not started),
* stored in g_context, with the windows created and mainWindowId recorded.
* Each test runs in a process of its own, so each test gets a fresh one.
*/
CAppContext& testContext();

/// Runs the event loop until done() holds or timeoutMs passes; returns done()
bool runEventsUntil(const std::function<bool()>& done,int timeoutMs=5000);

/// Runs the events that are pending now, the display-request wake-up included
void runPendingEvents();

/// Runs fn on the main thread, inside whatever event loop runs, after ms milliseconds
void afterDelay(int ms,const std::function<void()>& fn);

/**
* Answers the next modal dialog: after ms milliseconds, calls fn with the modal
* window (NULL when none is open); fn accepts or cancels it.  Returns at once.
*/
void onModalDialog(int ms,const std::function<void(FX::FXWindow*)>& fn);

/// Accepts the modal file dialog with a file name
void acceptFileDialog(FX::FXWindow* dialog,const FX::FXString& name);

/// Cancels a modal dialog
void cancelDialog(FX::FXWindow* dialog);

/**
* Hands the main window a device-change notification with code (DBT_...) and the
* record of a device interface with that name, as the window system's
* device-change delivery does, with the message identifier id (0 is the one the
* window's map holds).
*/
void sendDeviceChange(FX::FXuint code,const FX::FXString& name,FX::FXuint id=0);

/// Hands the main window a removal-complete notification of an interface with that name
void sendRemoval(const FX::FXString& name,FX::FXuint id=0);

/// A display request as text: "status:T", "progress:T", "bar:N", "enable", "connected:N", "disconnected"
std::string requestText(const DisplayRequest& request);

/**
* In a child forked from the test process: puts a read-only descriptor in the
* place of the X connection's, so that an X request sent there fails instead of
* writing into the parent's connection, and no file the child opens takes the
* connection's number.  The child may still apply display requests to widgets,
* which only marks them for repainting.
*/
void leaveDisplayConnection();

/**
* A folder of the test's own under /tmp, removed with what is in it.
* Threads: any, one at a time.
*/
class TempFolder {
  FX::FXString path;                    // The folder
public:

  /// Makes a fresh folder
  TempFolder();

  /// A name inside the folder
  FX::FXString file(const char* name) const;

  /// The names in the folder, hidden ones too, without . and .., in order
  std::vector<std::string> names() const;

  /// Removes the folder and what is in it
  ~TempFolder();
  };

#endif
