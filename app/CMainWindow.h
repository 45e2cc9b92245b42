/********************************************************************************
*                                                                               *
*                           T h e   m a i n   w i n d o w                       *
*                                                                               *
********************************************************************************/
#ifndef CORVANE_CMAINWINDOW_H
#define CORVANE_CMAINWINDOW_H

#include <fx.h>


/// One change of the window that the worker asks for
struct DisplayRequest {
  enum Kind {
    StatusText,                         /// The status line shows text
    ProgressText,                       /// The progress line shows text
    Progress,                           /// The progress bar shows value per cent
    EnableCommands,                     /// The three command buttons are enabled
    Connected,                          /// The connected display for product id value
    Disconnected                        /// The disconnected display
    };
  Kind          kind;                   /// Which change
  FX::FXString  text;                   /// The text of a status or progress text
  FX::FXuint    value;                  /// The percentage, or the product id
  };


/**
* The program's one window: the header, the three command buttons, the status
* and progress lines, the progress bar and the model display.
*
* Threads: the window and its widgets belong to the main thread.  The post
* operations are class-wide and may be called by the worker at any moment, with
* or without a window; their requests are applied on the main thread in the
* order made, and dropped while no window is open for them.
*/
class CMainWindow : public FX::FXMainWindow {
  FXDECLARE(CMainWindow)
public:
  FX::FXLabel*        statusLabel;      /// Status line: connection state and update status
  FX::FXLabel*        progressLabel;    /// Progress line: counts and the operations' messages
  FX::FXButton*       updateButton;     /// The Update command
  FX::FXButton*       backupButton;     /// The Backup command
  FX::FXButton*       restoreButton;    /// The Restore command
  FX::FXLabel*        titleLabel;       /// Header; its colour tells whether a device is connected
  FX::FXProgressBar*  progressBar;      /// Progress of the running operation, per cent
  FX::FXButton*       modelButton;      /// Name of the connected model, or "None"
protected:
  CMainWindow();
private:
  CMainWindow(const CMainWindow&);
  CMainWindow& operator=(const CMainWindow&);
  long startOperation(const FX::FXString& title,const FX::FXString& pattern,FX::FXint operation,const FX::FXString& missing);
public:
  enum {
    ID_UPDATE=FX::FXMainWindow::ID_LAST,
    ID_BACKUP,
    ID_RESTORE,
    ID_MODEL=FX::FXMainWindow::ID_LAST+4
    };
public:
  long onCmdUpdate(FX::FXObject*,FX::FXSelector,void*);
  long onCmdBackup(FX::FXObject*,FX::FXSelector,void*);
  long onCmdRestore(FX::FXObject*,FX::FXSelector,void*);
  long onDeviceChange(FX::FXObject*,FX::FXSelector,void*);
public:

  /// Builds the window, in the disconnected display, and opens the display requests
  CMainWindow(FX::FXApp* a);

  /// Creates the window and shows it centred on the screen
  virtual void create();

  /// The connected display for a product id
  void showConnected(FX::FXuint productId);

  /// The disconnected display; the progress line and bar keep what they show
  void showDisconnected();

  /// Applies all pending display requests in order; main thread
  void applyDisplayRequests();

  /// Called with each request as it is applied, when set; main thread (the tests watch through it)
  static void (*requestApplied)(const DisplayRequest& request);

  /// Display requests; any thread, never waiting
  static void postStatusText(FX::FXString text);
  static void postProgressText(FX::FXString text);
  static void postProgress(FX::FXuint percentage);
  static void postEnableCommands();
  static void postConnected();
  static void postDisconnected();

  /// Stops the worker's loop, drops the display requests, destroys the window
  virtual ~CMainWindow();
  };

#endif
