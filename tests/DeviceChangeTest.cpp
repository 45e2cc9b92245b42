/********************************************************************************
*                                                                               *
*               D e v i c e - c h a n g e   n o t i f i c a t i o n s           *
*                                                                               *
********************************************************************************/
#include <cstring>
#include <functional>
#include "DeviceFixture.h"

using namespace FX;

namespace {

/// A device-interface record naming an interface, or a bare record of another type
Bytes record(const std::string& name,DWORD type=DBT_DEVTYP_DEVICEINTERFACE){
  Bytes bytes(offsetof(DEV_BROADCAST_DEVICEINTERFACE_W,dbcc_name)+(name.size()+1)*sizeof(WCHAR),0);
  DEV_BROADCAST_DEVICEINTERFACE_W* r=(DEV_BROADCAST_DEVICEINTERFACE_W*)bytes.data();
  r->dbcc_size=(DWORD)bytes.size();
  r->dbcc_devicetype=type;
  for(size_t i=0; i<name.size(); ++i) r->dbcc_name[i]=(unsigned char)name[i];
  return bytes;
  }

/// Upper case of ASCII text
std::string upper(std::string text){
  for(char& c : text) c=(char)toupper((unsigned char)c);
  return text;
  }

/// Calls a function when a timer fires
class Timer : public FXObject {
public:
  std::function<void()> fired;
  long handle(FXObject*,FXSelector,void*){ fired(); return 1; }
  };

/// A connected Arvo, shown as connected, the worker's part played by the test
class DeviceChange : public DeviceFixture {
protected:
  std::shared_ptr<SimVeltorDevice> arvo;

  void SetUp(){
    arvo=plugVeltor(ARVO_PATH);
    ASSERT_TRUE(device.connect());
    CMainWindow::postConnected();
    device.state=STATE_IDLE;
    ASSERT_EQ("Connected",statusText());
    host.clearCalls();
    }

  /// True when the window shows the disconnected display
  bool showsDisconnected(){
    CMainWindow* window=context.mainWindow;
    return statusText()=="Disconnected" && !window->updateButton->isEnabled() && !window->backupButton->isEnabled() &&
           !window->restoreButton->isEnabled() && window->modelButton->getText()=="None";
    }
  };

}


// Which records name the connected interface
TEST_F(DeviceChange,OwnNotificationTest){
  struct Case { const char* name; Bytes record; bool own; };
  const std::string path=ARVO_PATH;
  const Case cases[]={
    {"the path itself",record(path),true},
    {"the path in other letter case",record(upper(path)),true},
    {"the path inside a longer name",record("prefix"+path+"#suffix"),true},
    {"a part of the path",record(path.substr(0,path.size()-1)),false},
    {"another interface",record(MOUSE_PATH),false},
    {"another device type",record(path,2),false},
    };
  for(const Case& c : cases){
    SCOPED_TRACE(c.name);
    Bytes bytes=c.record;
    EXPECT_EQ(c.own,device.isOwnNotification((DEV_BROADCAST_HDR*)bytes.data()));
    EXPECT_STREQ(ARVO_PATH.c_str(),device.devicePath.text());
    }
  }


// Unplugging the device while idle disconnects it through FOX's loop and releases the registration
TEST_F(DeviceChange,RemovalWhileIdle){
  host.unplug(ARVO_PATH);
  EXPECT_TRUE(showsDisconnected());
  EXPECT_EQ(STATE_DISCONNECTED,device.state);
  EXPECT_EQ((HDEVNOTIFY)NULL,device.hNotify);
  EXPECT_EQ(1u,host.callCount("UnregisterDeviceNotification"));
  EXPECT_EQ(0u,host.callCount("CloseHandle"));                 // the next attempt closes them
  EXPECT_NE(INVALID_HANDLE_VALUE,device.hRead);
  }


// Removals of other interfaces and arrivals, even of the device, change nothing
TEST_F(DeviceChange,ForeignRemovalsAndArrivalsChangeNothing){
  struct Case { const char* name; std::function<void()> notify; };
  const Case cases[]={
    {"another interface plugged and unplugged",[&]{
      host.plug(std::make_shared<SimInterface>(MOUSE_PATH,MOUSE_VENDOR,MOUSE_PRODUCT));
      host.unplug(MOUSE_PATH);
      }},
    {"another Veltor plugged",[&]{ host.plug(std::make_shared<SimVeltorDevice>(LUNE_PATH,PRODUCT_SIMA_LUNE)); }},
    {"an arrival of the device's own path",[]{ sendDeviceChange(DBT_DEVICEARRIVAL,ARVO_PATH.c_str()); }},
    {"an arrival of the path in other letter case",[]{ sendDeviceChange(DBT_DEVICEARRIVAL,upper(ARVO_PATH).c_str()); }},
    };
  for(const Case& c : cases){
    SCOPED_TRACE(c.name);
    c.notify();
    EXPECT_EQ("Connected",statusText());
    EXPECT_TRUE(context.mainWindow->backupButton->isEnabled());
    EXPECT_EQ(STATE_IDLE,device.state);
    EXPECT_FALSE(device.removed);
    EXPECT_NE((HDEVNOTIFY)NULL,device.hNotify);
    EXPECT_EQ(0u,host.callCount("UnregisterDeviceNotification"));
    }
  }


// Two removals of the device in a row: the second changes nothing and releases nothing
TEST_F(DeviceChange,TwoRemovalsReleaseOnce){
  host.unplug(ARVO_PATH);                 // both queued before the main thread handles either
  host.plug(arvo);
  host.unplug(ARVO_PATH);
  EXPECT_TRUE(showsDisconnected());
  EXPECT_EQ(STATE_DISCONNECTED,device.state);
  EXPECT_EQ(1u,host.callCount("UnregisterDeviceNotification"));
  }


// A removal while the file dialog of a command is open shows the disconnected display at once
TEST_F(DeviceChange,RemovalDuringModalFileDialog){
  FXApp* app=context.app;
  CMainWindow* window=context.mainWindow;
  bool dialogSeen=false,shownWithDialogOpen=false,watchdogFired=false;
  Timer unplug,check,watchdog;
  unplug.fired=[&]{
    dialogSeen=app->getModalWindow()!=NULL;
    host.unplug(ARVO_PATH);
    app->addTimeout(&check,0,100);
    };
  check.fired=[&]{
    FXWindow* dialog=app->getModalWindow();
    shownWithDialogOpen=dialog!=NULL && window->statusLabel->getText()=="Disconnected" &&
                        !window->backupButton->isEnabled() && device.state==STATE_DISCONNECTED;
    if(dialog) dialog->handle(window,FXSEL(SEL_COMMAND,FXDialogBox::ID_CANCEL),NULL);
    };
  watchdog.fired=[&]{
    watchdogFired=true;
    if(app->getModalWindow()) app->stopModal(app->getModalWindow(),0);
    };
  app->addTimeout(&unplug,0,200);
  app->addTimeout(&watchdog,0,10000);
  window->handle(window,FXSEL(SEL_COMMAND,CMainWindow::ID_BACKUP),NULL);
  app->removeTimeout(&watchdog,0);

  EXPECT_FALSE(watchdogFired);
  EXPECT_TRUE(dialogSeen);
  EXPECT_TRUE(shownWithDialogOpen);
  EXPECT_EQ(STATE_DISCONNECTED,device.state);
  EXPECT_TRUE(showsDisconnected());
  EXPECT_EQ(1u,host.callCount("UnregisterDeviceNotification"));
  }


// Removals handled on the main thread race the worker's connection attempts: each registration released once
TEST_F(DeviceChange,RemovalsRaceConnectionAttempts){
  host.recordCalls(false);
  context.thread->start();
  for(int round=0; round<200; ++round){
    unsigned long registered=host.callCount("RegisterDeviceNotificationW");
    host.unplug(ARVO_PATH);
    host.plug(arvo);                      // the next removal comes while the worker may still be connecting
    ASSERT_TRUE(runEventsUntil([&]{ return host.callCount("RegisterDeviceNotificationW")>registered; },5000));
    }
  stopWorker();
  settle();
  device.unregisterNotification();
  EXPECT_GE(host.callCount("RegisterDeviceNotificationW"),200u);
  EXPECT_EQ(host.callCount("RegisterDeviceNotificationW"),host.callCount("UnregisterDeviceNotification"));
  EXPECT_EQ((HDEVNOTIFY)NULL,device.hNotify);
  }
