/********************************************************************************
*                                                                               *
*        T h e   f i x t u r e   o f   t h e   o p e r a t i o n   t e s t s    *
*                                                                               *
********************************************************************************/
#include <cstdlib>
#include <dirent.h>
#include "OperationFixture.h"

/*
  Notes:
  - The trace is filled by the main window's request observer, which runs on the
    main thread only; one fixture lives at a time in a test process.
*/

using namespace FX;


namespace {

std::vector<std::string>* traceSink=NULL;

// Keeps one applied request in the trace
void traceRequest(const DisplayRequest& request){
  if(traceSink) traceSink->push_back(requestText(request));
  }

}


// A file's bytes
Bytes fileBytes(const FXString& name){
  FXFile file(name,FXIO::Reading);
  Bytes bytes(file.isOpen() ? (size_t)file.size() : 0);
  if(!bytes.empty()) file.readBlock(bytes.data(),bytes.size());
  return bytes;
  }


// Writes a file with these bytes
void writeBytes(const FXString& name,const Bytes& bytes){
  FXFile file(name,FXIO::Writing);
  file.writeBlock(bytes.data(),bytes.size());
  }


// Bytes unlike the device's pattern (i*31+7) at every place
Bytes imageOf(size_t n,unsigned char seed){
  Bytes bytes(n);
  for(size_t i=0; i<n; ++i){
    bytes[i]=(unsigned char)(seed+i*13);
    if(bytes[i]==SimVeltorDevice::patternByte(i)) bytes[i]^=0x80;
    }
  return bytes;
  }


/*******************************************************************************/

// Watches the display requests
OperationFixture::OperationFixture(){
  traceSink=&trace;
  CMainWindow::requestApplied=traceRequest;
  }


// Stops watching
OperationFixture::~OperationFixture(){
  CMainWindow::requestApplied=NULL;
  traceSink=NULL;
  }


// Plugs in a fresh device and lets the worker's passes find it
void OperationFixture::connectVeltor(unsigned short productId){
  const std::string& path=(productId==PRODUCT_ARVO) ? ARVO_PATH : LUNE_PATH;
  if(veltor && veltor->plugged()) host.unplug(veltor->path);
  settle();
  veltor=plugVeltor(path,productId);
  for(int pass=0; pass<50 && device.state!=STATE_IDLE; ++pass) step();
  ASSERT_EQ(STATE_IDLE,device.state.load());
  ASSERT_TRUE(display().enabled);
  trace.clear();
  }


// Starts an operation as the command handler leaves it
void OperationFixture::start(FXint state,const FXString& file){
  device.setFileName(file);
  device.step=0;
  device.state=state;
  context.mainWindow->updateButton->disable();
  context.mainWindow->backupButton->disable();
  context.mainWindow->restoreButton->disable();
  }



// One worker pass on a thread of its own, then what it asked for applied
void OperationFixture::step(){
  onWorker([this](){ context.thread->pass(); });
  settle();
  }


// Steps until the operation has ended
int OperationFixture::runLockstep(const std::function<void(int)>& beforePass){
  int passes=0;
  while(operating() && passes<5000){
    ++passes;
    if(beforePass){
      beforePass(passes);
      if(!operating()) break;
      }
    step();
    }
  settle();
  return passes;
  }


// Passes back to back on a worker thread while the main thread runs the loop
void OperationFixture::runFree(){
  onWorker([this](){ while(operating()) context.thread->pass(); },60,true);
  settle();
  }


// True while an operation runs
bool OperationFixture::operating() const {
  FXint state=device.state;
  return state==STATE_UPDATE || state==STATE_BACKUP || state==STATE_RESTORE;
  }


// What the window shows now
Shown OperationFixture::display() const {
  CMainWindow* w=context.mainWindow;
  bool update=w->updateButton->isEnabled(),backup=w->backupButton->isEnabled(),restore=w->restoreButton->isEnabled();
  return Shown{w->statusLabel->getText().text(),w->progressLabel->getText().text(),w->modelButton->getText().text(),
                 w->progressBar->getProgress(),update && backup && restore,!update && !backup && !restore};
  }
