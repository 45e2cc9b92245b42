/********************************************************************************
*                                                                               *
*                           T h e   m a i n   w i n d o w                       *
*                                                                               *
********************************************************************************/
#include <deque>
#include "app/CMainWindow.h"
#include "app/CAppContext.h"
#include "device/CDevice.h"
#include "device/CMainThread.h"
#include "platform/DeviceChange.h"

/*
  Notes:
  - The worker never calls a widget.  Its changes are display requests in one
    class-wide queue, applied on the main thread in the order made.  The queue is
    open from the end of the window's construction to the start of its
    destruction; a request made while it is closed is dropped.
  - The event loop learns of pending requests through one FXGUISignal, made on
    the main thread when the queue first opens and kept for the program's life,
    so that a worker that signals just as the window goes never meets a deleted
    signal.  The worker signals only when the queue was empty, so one wake-up
    covers a burst, and posting never waits.
  - A removal is shown directly, not through the queue.  Requests still pending
    then (a connected display, an enabling of the buttons) were made before the
    removal was handled, so they are applied first and the removal's display is
    the one that stays.
  - The header's font is not kept by the label; the window deletes it when it goes.
*/

using namespace FX;


// Colours of the header text
static const FXColor GREY=FXRGB(170,170,170);
static const FXColor GREY_GREEN=FXRGB(153,170,153);


// Message map
FXDEFMAP(CMainWindow) CMainWindowMap[]={
  FXMAPFUNC(SEL_COMMAND,CMainWindow::ID_UPDATE,CMainWindow::onCmdUpdate),
  FXMAPFUNC(SEL_COMMAND,CMainWindow::ID_BACKUP,CMainWindow::onCmdBackup),
  FXMAPFUNC(SEL_COMMAND,CMainWindow::ID_RESTORE,CMainWindow::onCmdRestore),
  FXMAPFUNC(SEL_DEVICECHANGE,0,CMainWindow::onDeviceChange),
  };


// Object implementation
FXIMPLEMENT(CMainWindow,FXMainWindow,CMainWindowMap,ARRAYNUMBER(CMainWindowMap))


/*******************************************************************************/

namespace {

// Wakes the event loop to apply the pending requests
class DisplayRequestPump : public FXObject {
public:
  long handle(FXObject*,FXSelector,void*);
  };


// The class-wide queue of display requests
struct DisplayRequestQueue {
  FXMutex                    lock;      /// Guards pending and window
  std::deque<DisplayRequest> pending;   /// Requests not yet applied, oldest first
  CMainWindow*               window;    /// The window the queue is open for; NULL while closed
  FXGUISignal*               wake;      /// Wakes the main thread; made once, kept
  DisplayRequestPump         pump;      /// Target of wake
  DisplayRequestQueue():window(NULL),wake(NULL){}
  };

DisplayRequestQueue requests;


// Applies the pending requests to the window the queue is open for
long DisplayRequestPump::handle(FXObject*,FXSelector,void*){
  requests.lock.lock();
  CMainWindow* window=requests.window;
  requests.lock.unlock();
  if(window) window->applyDisplayRequests();
  return 1;
  }


// Appends a request while the queue is open, and wakes the main thread for the first pending one
void post(DisplayRequest::Kind kind,const FXString& text,FXuint value){
  DisplayRequest request;
  request.kind=kind;
  request.text=text;
  request.value=value;
  requests.lock.lock();
  bool open=(requests.window!=NULL);
  bool first=requests.pending.empty();
  if(open) requests.pending.push_back(request);
  requests.lock.unlock();
  if(open && first) requests.wake->signal();
  }


// Name of the model with a product id
const FXchar* modelName(FXuint productId){
  switch(productId){
    case PRODUCT_ARVO: return "Veltor Arvo";
    case PRODUCT_SIMA_LUNE: return "Veltor Sima Lune";
    }
  return "Unknown";
  }

}


/*******************************************************************************/

// Nobody watches the requests unless a test does
void (*CMainWindow::requestApplied)(const DisplayRequest&)=NULL;


// For the factory only: no child widgets
CMainWindow::CMainWindow():statusLabel(NULL),progressLabel(NULL),updateButton(NULL),backupButton(NULL),restoreButton(NULL),titleLabel(NULL),progressBar(NULL),modelButton(NULL){
  }


// Builds the window
CMainWindow::CMainWindow(FXApp* a):FXMainWindow(a,"Corvane v.1.0",NULL,NULL,DECOR_TITLE|DECOR_MINIMIZE|DECOR_CLOSE|DECOR_BORDER,0,0,290,145,0,0,0,0,0,0){
  new FXToolTip(getApp(),TOOLTIP_NORMAL,0,0,0,0);
  titleLabel=new FXLabel(this,"Veltor Corvane",NULL,LAYOUT_FIX_X|LAYOUT_FIX_Y,30,30,0,0,2,2,2,2);
  titleLabel->setFont(new FXFont(getApp(),"FixedSys",18,FXFont::Normal,FXFont::Straight,FONTENCODING_DEFAULT,FXFont::NonExpanded,0));
  titleLabel->setTextColor(GREY);
  updateButton=new FXButton(this,"&Update\tUpdate firmware",NULL,this,ID_UPDATE,FRAME_RAISED|FRAME_THICK|LAYOUT_EXPLICIT,5,5,80,21,2,2,2,2);
  backupButton=new FXButton(this,"&Backup\tBackup data",NULL,this,ID_BACKUP,FRAME_RAISED|FRAME_THICK|LAYOUT_EXPLICIT,105,5,80,21,2,2,2,2);
  restoreButton=new FXButton(this,"&Restore\tRestore data",NULL,this,ID_RESTORE,FRAME_RAISED|FRAME_THICK|LAYOUT_EXPLICIT,205,5,80,21,2,2,2,2);
  statusLabel=new FXLabel(this,"Disconnected",NULL,LAYOUT_FIX_X|LAYOUT_FIX_Y,5,80,0,0,2,2,2,2);
  progressLabel=new FXLabel(this,"Progress: 0/0",NULL,LAYOUT_FIX_X|LAYOUT_FIX_Y,100,80,0,0,2,2,2,2);
  progressBar=new FXProgressBar(this,NULL,0,FRAME_SUNKEN|FRAME_THICK|LAYOUT_EXPLICIT,5,100,280,15,2,2,2,2);
  modelButton=new FXButton(this,"None",NULL,this,ID_MODEL,FRAME_SUNKEN|FRAME_THICK|LAYOUT_EXPLICIT,5,120,280,21,2,2,2,2);
  modelButton->disable();
  progressBar->setBarColor(0);
  progressBar->setProgress(0);
  progressBar->setBarSize(100);
  showDisconnected();
  requests.lock.lock();
  if(!requests.wake) requests.wake=new FXGUISignal(getApp(),&requests.pump);
  requests.window=this;
  requests.lock.unlock();
  }


// Creates the window, shows it centred, and has device changes delivered to it
void CMainWindow::create(){
  FXMainWindow::create();
  show(PLACEMENT_SCREEN);
  hookDeviceChanges(this);
  }


/*******************************************************************************/

// The connected display for a product id
void CMainWindow::showConnected(FXuint productId){
  statusLabel->setText("Connected");
  updateButton->enable();
  backupButton->enable();
  restoreButton->enable();
  titleLabel->setTextColor(GREY_GREEN);
  modelButton->setText(modelName(productId));
  }


// The disconnected display
void CMainWindow::showDisconnected(){
  statusLabel->setText("Disconnected");
  updateButton->disable();
  backupButton->disable();
  restoreButton->disable();
  titleLabel->setTextColor(GREY);
  modelButton->setText("None");
  }


// Takes all pending requests out and applies them in order
void CMainWindow::applyDisplayRequests(){
  std::deque<DisplayRequest> taken;
  requests.lock.lock();
  taken.swap(requests.pending);
  requests.lock.unlock();
  for(const DisplayRequest& request : taken){
    switch(request.kind){
      case DisplayRequest::StatusText: statusLabel->setText(request.text); break;
      case DisplayRequest::ProgressText: progressLabel->setText(request.text); break;
      case DisplayRequest::Progress: progressBar->setProgress(request.value); break;
      case DisplayRequest::EnableCommands: updateButton->enable(); backupButton->enable(); restoreButton->enable(); break;
      case DisplayRequest::Connected: showConnected(request.value); break;
      case DisplayRequest::Disconnected: showDisconnected(); break;
      }
    if(requestApplied) requestApplied(request);
    }
  }


void CMainWindow::postStatusText(FXString text){ post(DisplayRequest::StatusText,text,0); }
void CMainWindow::postProgressText(FXString text){ post(DisplayRequest::ProgressText,text,0); }
void CMainWindow::postProgress(FXuint percentage){ post(DisplayRequest::Progress,FXString::null,percentage); }
void CMainWindow::postEnableCommands(){ post(DisplayRequest::EnableCommands,FXString::null,0); }
void CMainWindow::postConnected(){ post(DisplayRequest::Connected,FXString::null,g_context->device->productId); }
void CMainWindow::postDisconnected(){ post(DisplayRequest::Disconnected,FXString::null,0); }


/*******************************************************************************/

// Asks for a file and starts an operation on it; the same for the three commands
long CMainWindow::startOperation(const FXString& title,const FXString& pattern,FXint operation,const FXString& missing){
  CDevice* device=g_context->device;
  if(device->state!=STATE_IDLE) return 1;
  FXFileDialog dialog(getApp(),title,0,0,0,500,300);
  dialog.setPattern(pattern);
  if(!dialog.execute(PLACEMENT_CURSOR)) return 1;
  FXString name=dialog.getFilename();
  if(name.empty()){
    progressLabel->setText(missing);
    return 1;
    }
  device->setFileName(name);
  device->step=0;
  device->state=operation;
  updateButton->disable();
  backupButton->disable();
  restoreButton->disable();
  return 1;
  }


// Update: asks for the firmware file and starts the update
long CMainWindow::onCmdUpdate(FXObject*,FXSelector,void*){
  return startOperation("Select firmware file","*.bin",STATE_UPDATE,"Firmware file not selected!");
  }


// Backup: asks for the backup file and starts the backup
long CMainWindow::onCmdBackup(FXObject*,FXSelector,void*){
  return startOperation("Save backup file as...","*.vbk",STATE_BACKUP,"Backup file not specified!");
  }


// Restore: asks for the backup file and starts the restore
long CMainWindow::onCmdRestore(FXObject*,FXSelector,void*){
  return startOperation("Load backup file...","*.vbk",STATE_RESTORE,"Backup file not specified!");
  }


// A device-change notification: the removal of the connected device disconnects it
long CMainWindow::onDeviceChange(FXObject*,FXSelector,void* ptr){
  const DeviceChangeEvent* event=(const DeviceChangeEvent*)ptr;
  if(event->notify_code!=DBT_DEVICEREMOVECOMPLETE || !event->notify_data) return 0;
  CDevice* device=g_context->device;
  if(!device->isOwnNotification((DEV_BROADCAST_HDR*)(FXival)event->notify_data)) return 0;
  device->removed=true;
  device->state=STATE_DISCONNECTED;
  device->unregisterNotification();
  applyDisplayRequests();
  showDisconnected();
  return 0;
  }


/*******************************************************************************/

// Stops the worker's loop, closes the queue, then the toolkit destroys the widgets
CMainWindow::~CMainWindow(){
  if(g_context && g_context->thread) g_context->thread->running=false;
  requests.lock.lock();
  if(requests.window==this){
    requests.window=NULL;
    requests.pending.clear();
    }
  requests.lock.unlock();
  if(titleLabel) delete titleLabel->getFont();
  }
