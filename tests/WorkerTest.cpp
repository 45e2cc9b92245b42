/********************************************************************************
*                                                                               *
*          T h e   w o r k e r   l o o p   a n d   t h e   e n d   o f          *
*                         a n   o p e r a t i o n                               *
*                                                                               *
********************************************************************************/
#include <atomic>
#include <chrono>
#include <thread>
#include <gtest/gtest.h>
#include "TestSupport.h"
#include "DeviceFixture.h"

using namespace FX;


namespace {

bool commandsEnabled(CMainWindow* w){
  return w->updateButton->isEnabled() && w->backupButton->isEnabled() && w->restoreButton->isEnabled();
  }

}


// finishOperation ends an operation once, and changes nothing outside an operation
TEST(Worker,FinishOperationInEveryState){
  CAppContext& context=testContext();
  struct { FXint state; FXint after; bool enabled; } rows[]={
    {STATE_UPDATE,STATE_IDLE,true},
    {STATE_BACKUP,STATE_IDLE,true},
    {STATE_RESTORE,STATE_IDLE,true},
    {STATE_IDLE,STATE_IDLE,false},
    {STATE_DISCONNECTED,STATE_DISCONNECTED,false},
    };
  for(auto& row : rows){
    SCOPED_TRACE(row.state);
    context.mainWindow->showDisconnected();
    context.device->state=row.state;
    context.device->step=2;
    std::thread([&](){ context.device->finishOperation(); }).join();
    runPendingEvents();
    EXPECT_EQ(row.after,context.device->state.load());
    EXPECT_EQ(row.enabled ? 0 : 2,context.device->step.load());
    EXPECT_EQ(row.enabled,commandsEnabled(context.mainWindow));
    }
  }


// A removal racing the end of an operation always leaves the device disconnected
TEST(Worker,FinishOperationLosesToADisconnect){
  CDevice& device=*testContext().device;
  for(int i=0; i<500; ++i){
    device.state=STATE_BACKUP;
    std::atomic<int> ready(0);
    std::thread worker([&](){ ++ready; while(ready<2){} device.finishOperation(); });
    ++ready;
    while(ready<2){}
    device.state=STATE_DISCONNECTED;
    worker.join();
    ASSERT_EQ(STATE_DISCONNECTED,device.state.load()) << "iteration " << i;
    }
  }


// While disconnected, every eleventh pass is a connection attempt; other states do not count
TEST(Worker,AttemptOnEveryEleventhPass){
  CAppContext& context=testContext();
  CDevice& device=*context.device;
  for(int round=0; round<3; ++round){
    for(int pass=1; pass<=10; ++pass){
      context.thread->pass();
      EXPECT_EQ(pass,device.reconnectCounter);
      }
    context.thread->pass();                 // the attempt finds nothing
    EXPECT_EQ(0,device.reconnectCounter);
    EXPECT_EQ(STATE_DISCONNECTED,device.state.load());
    }
  device.state=STATE_IDLE;
  context.thread->pass();
  EXPECT_EQ(0,device.reconnectCounter);
  }


// A step whose transfer fails leaves the device disconnected, its step as it was, and enables nothing
TEST(Worker,FailedTransferEndsTheOperationDisconnected){
  CAppContext& context=testContext();
  CDevice& device=*context.device;
  context.mainWindow->showConnected(PRODUCT_ARVO);
  device.productId=PRODUCT_ARVO;
  device.setFileName("unused.vbk");
  device.step=0;
  device.state=STATE_BACKUP;
  std::thread([&](){ context.thread->pass(); context.thread->pass(); }).join();   // clear the image; one block without a device
  runPendingEvents();
  EXPECT_EQ(STATE_DISCONNECTED,device.state.load());
  EXPECT_EQ(1,device.step.load());
  EXPECT_STREQ("Read error!",context.mainWindow->progressLabel->getText().text());
  EXPECT_STREQ("Disconnected",context.mainWindow->statusLabel->getText().text());
  EXPECT_FALSE(context.mainWindow->updateButton->isEnabled());
  }


// run returns 0 at once when running is clear, and a started worker ends once it is cleared
TEST(Worker,RunEndsWhenRunningIsCleared){
  CAppContext& context=testContext();
  context.thread->running=false;
  EXPECT_EQ(0,context.thread->run());

  context.thread->running=true;
  context.device->state=STATE_IDLE;
  ASSERT_TRUE(context.thread->start(0));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  context.thread->running=false;
  context.thread->wait();
  EXPECT_FALSE(context.thread->FXThread::running());
  }


class WorkerWithDevice : public DeviceFixture {};

// A successful attempt leaves the counter at 0: after the connection is lost, the next attempt is eleven passes away
TEST_F(WorkerWithDevice,CounterAfterASuccessfulAttempt){
  plugVeltor();
  for(int pass=1; pass<=11; ++pass) std::thread([&](){ context.thread->pass(); }).join();
  ASSERT_EQ(STATE_IDLE,device.state.load());
  EXPECT_EQ(0,device.reconnectCounter);
  EXPECT_EQ(1ul,host.callCount("SetupDiGetClassDevsW"));

  device.state=STATE_DISCONNECTED;                 // lost
  for(int pass=1; pass<=10; ++pass) std::thread([&](){ context.thread->pass(); }).join();
  EXPECT_EQ(1ul,host.callCount("SetupDiGetClassDevsW"));
  std::thread([&](){ context.thread->pass(); }).join();
  EXPECT_EQ(2ul,host.callCount("SetupDiGetClassDevsW"));
  EXPECT_EQ(STATE_IDLE,device.state.load());
  }


// A removal handled while an attempt connects, after its registration, leaves the device disconnected and
// shown so; the device is found again by the attempt eleven passes after it is plugged back in
TEST_F(WorkerWithDevice,RemovalOvertakesTheAttempt){
  auto veltor=plugVeltor();
  for(int pass=1; pass<=10; ++pass) std::thread([&](){ context.thread->pass(); }).join();

  // Right after the registration the device goes; the attempt goes on once the main thread has handled that
  std::atomic<bool> unplugged(false),handled(false),attempted(false);
  host.afterNextCall("RegisterDeviceNotificationW",[&](){
    host.unplug(veltor->path);
    unplugged=true;
    auto deadline=std::chrono::steady_clock::now()+std::chrono::seconds(10);
    while(!handled && std::chrono::steady_clock::now()<deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  std::thread worker([&](){ context.thread->pass(); attempted=true; });
  runEventsUntil([&](){                   // removed is set only by the handler, which has returned between events
    if(device.removed) handled=true;
    return attempted.load();
    },20000);
  worker.join();
  settle();
  ASSERT_TRUE(unplugged);
  EXPECT_TRUE(handled);
  EXPECT_EQ(STATE_DISCONNECTED,device.state.load());
  CMainWindow* w=context.mainWindow;
  EXPECT_STREQ("Disconnected",w->statusLabel->getText().text());
  EXPECT_STREQ("None",w->modelButton->getText().text());
  EXPECT_FALSE(w->updateButton->isEnabled() || w->backupButton->isEnabled() || w->restoreButton->isEnabled());

  host.plug(veltor);
  for(int pass=1; pass<=10; ++pass) std::thread([&](){ context.thread->pass(); }).join();
  EXPECT_EQ(STATE_DISCONNECTED,device.state.load());
  std::thread([&](){ context.thread->pass(); }).join();
  EXPECT_EQ(STATE_IDLE,device.state.load());
  EXPECT_EQ("Connected",statusText());
  EXPECT_TRUE(commandsEnabled(w));
  EXPECT_EQ(2ul,host.callCount("RegisterDeviceNotificationW"));
  }
