/********************************************************************************
*                                                                               *
*                     W h a t   t h e   t e s t s   s h a r e                   *
*                                                                               *
********************************************************************************/
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <thread>
#include <gtest/gtest.h>
#include "TestSupport.h"
#include "platform/DeviceChange.h"
#include <X11/Xlib.h>                   // last: its macros clash with the test framework's names

using namespace FX;


namespace {

// Calls a function when a timer fires; deletes itself afterwards
class Callback : public FXObject {
  std::function<void()> fn;
public:
  Callback(const std::function<void()>& f):fn(f){}
  long handle(FXObject*,FXSelector,void*){ std::function<void()> f=fn; delete this; f(); return 1; }
  };

}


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


// Runs the events pending now.  While X events are queued FOX serves them and
// looks at no pipe; a round that finds none serves every wake-up pipe that is
// ready (the display requests' and the device changes').  An X event may still
// come in just before a round (the server's answers to the drawing), so the
// rounds go on until three in a row found no X event queued: what the handlers
// of the first queued is served by the next.
void runPendingEvents(){
  FXApp* app=testContext().app;
  ::Display* display=(::Display*)app->getDisplay();
  for(int quiet=0,round=0; quiet<3 && round<20000; ++round){
    quiet=(XEventsQueued(display,QueuedAfterFlush)>0) ? 0 : quiet+1;
    app->runOneEvent(false);
    }
  }


// Runs fn after ms milliseconds, inside whatever event loop runs
void afterDelay(int ms,const std::function<void()>& fn){
  testContext().app->addTimeout(new Callback(fn),0,ms);
  }


// Answers the next modal dialog
void onModalDialog(int ms,const std::function<void(FXWindow*)>& fn){
  afterDelay(ms,[fn](){ fn(testContext().app->getModalWindow()); });
  }


// The first text field in a window's tree
static FXTextField* findTextField(FXWindow* window){
  for(FXWindow* child=window->getFirst(); child; child=child->getNext()){
    if(child->isMemberOf(FXMETACLASS(FXTextField))) return (FXTextField*)child;
    if(FXTextField* field=findTextField(child)) return field;
    }
  return NULL;
  }


// Accepts the modal file dialog with a file name; an empty name leaves its name field empty
void acceptFileDialog(FXWindow* dialog,const FXString& name){
  FXFileDialog* fileDialog=dynamic_cast<FXFileDialog*>(dialog);
  ASSERT_TRUE(fileDialog!=NULL);
  if(name.empty()){
    FXTextField* field=findTextField(fileDialog);
    ASSERT_TRUE(field!=NULL);
    field->setText(FXString::null);
    }
  else{
    fileDialog->setFilename(name);
    }
  fileDialog->handle(fileDialog,FXSEL(SEL_COMMAND,FXDialogBox::ID_ACCEPT),NULL);
  }


// Cancels a modal dialog
void cancelDialog(FXWindow* dialog){
  ASSERT_TRUE(dialog!=NULL);
  dialog->handle(dialog,FXSEL(SEL_COMMAND,FXDialogBox::ID_CANCEL),NULL);
  }


// Hands the main window a device-change notification naming an interface
void sendDeviceChange(FXuint code,const FXString& name,FXuint id){
  struct { DEV_BROADCAST_DEVICEINTERFACE_W record; WCHAR more[128]; } broadcast;
  memset(&broadcast,0,sizeof(broadcast));
  broadcast.record.dbcc_size=sizeof(broadcast);
  broadcast.record.dbcc_devicetype=DBT_DEVTYP_DEVICEINTERFACE;
  WCHAR wide[128]={0};
  for(FXint i=0; i<name.length() && i<127; ++i) wide[i]=(FXuchar)name[i];
  memcpy(broadcast.record.dbcc_name,wide,sizeof(wide));   // the name runs on past the record's one-element array
  DeviceChangeEvent event;
  event.type=SEL_DEVICECHANGE;
  event.notify_code=code;
  event.notify_data=(FXlong)(FXival)&broadcast;
  testContext().mainWindow->handle(testContext().app,FXSEL(SEL_DEVICECHANGE,id),&event);
  }


// Hands the main window a removal-complete notification of an interface name
void sendRemoval(const FXString& name,FXuint id){
  sendDeviceChange(DBT_DEVICEREMOVECOMPLETE,name,id);
  }


// A display request as the tests compare it
std::string requestText(const DisplayRequest& request){
  switch(request.kind){
    case DisplayRequest::StatusText: return std::string("status:")+request.text.text();
    case DisplayRequest::ProgressText: return std::string("progress:")+request.text.text();
    case DisplayRequest::Progress: return "bar:"+std::to_string(request.value);
    case DisplayRequest::EnableCommands: return "enable";
    case DisplayRequest::Connected: return "connected:"+std::to_string(request.value);
    case DisplayRequest::Disconnected: return "disconnected";
    }
  return "unknown";
  }


// Puts /dev/null, opened for reading, in the place of the X connection's descriptor
void leaveDisplayConnection(){
  int connection=ConnectionNumber((::Display*)testContext().app->getDisplay());
  int null=open("/dev/null",O_RDONLY);
  dup2(null,connection);
  close(null);
  }


// A fresh folder under /tmp
TempFolder::TempFolder(){
  char name[]="/tmp/corvane-test-XXXXXX";
  path=mkdtemp(name);
  }


// A name inside the folder
FXString TempFolder::file(const char* name) const {
  return path+PATHSEPSTRING+name;
  }


// The names in the folder
std::vector<std::string> TempFolder::names() const {
  std::vector<std::string> found;
  if(DIR* dir=opendir(path.text())){
    while(dirent* entry=readdir(dir)){
      std::string name=entry->d_name;
      if(name!="." && name!="..") found.push_back(name);
      }
    closedir(dir);
    }
  std::sort(found.begin(),found.end());
  return found;
  }


// Removes the folder and what is in it
TempFolder::~TempFolder(){
  FXFile::removeFiles(path,true);
  }
