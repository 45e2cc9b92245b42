/********************************************************************************
*                                                                               *
*          T h e   w h o l e   a p p l i c a t i o n   o v e r   t h e          *
*                         s i m u l a t e d   h o s t                           *
*                                                                               *
********************************************************************************/
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include "DeviceFixture.h"

using namespace FX;

namespace {

class Application : public DeviceFixture {
protected:

  /// The model display once the pending display requests are applied
  std::string model(){
    settle();
    return context.mainWindow->modelButton->getText().text();
    }

  /// Waits, running the event loop, until the status line shows text
  bool waitForStatus(const char* text){
    return runEventsUntil([&]{ return context.mainWindow->statusLabel->getText()==text; },5000);
    }

  /// Runs worker passes on this thread until the operation under way has ended
  void runOperation(){
    for(int pass=0; pass<10000 && device.state>=STATE_UPDATE; ++pass) context.thread->pass();
    settle();
    }

  /// A file's bytes
  static Bytes contents(const std::string& name){
    std::ifstream file(name,std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file),std::istreambuf_iterator<char>());
    }
  };

}


// Found on the eleventh pass and shown, shown disconnected at once when unplugged, found again when back
TEST_F(Application,FindsShowsAndFollowsTheDevice){
  host.recordCalls(false);
  auto arvo=plugVeltor(ARVO_PATH,PRODUCT_ARVO);
  for(int pass=1; pass<=10; ++pass) context.thread->pass();
  EXPECT_EQ(0u,host.callCount("SetupDiGetClassDevsW"));
  context.thread->pass();
  EXPECT_EQ(1u,host.callCount("SetupDiGetClassDevsW"));
  EXPECT_EQ("Connected",statusText());
  EXPECT_EQ("Veltor Arvo",model());
  EXPECT_TRUE(context.mainWindow->backupButton->isEnabled());

  context.thread->start();
  host.unplug(ARVO_PATH);
  EXPECT_EQ("Disconnected",statusText());
  EXPECT_EQ("None",model());
  EXPECT_FALSE(context.mainWindow->backupButton->isEnabled());

  host.plug(arvo);
  ASSERT_TRUE(waitForStatus("Connected"));
  EXPECT_EQ("Veltor Arvo",model());

  host.unplug(ARVO_PATH);
  ASSERT_TRUE(waitForStatus("Disconnected"));
  plugVeltor(LUNE_PATH,PRODUCT_SIMA_LUNE);
  ASSERT_TRUE(waitForStatus("Connected"));
  EXPECT_EQ("Veltor Sima Lune",model());
  }


// The simulated device answers the program's own operations: backup, restore and update end to end
TEST_F(Application,OperationsOverTheSimulatedDevice){
  auto lune=plugVeltor(LUNE_PATH,PRODUCT_SIMA_LUNE);
  ASSERT_TRUE(device.connect());
  device.state=STATE_IDLE;
  std::string backup="/tmp/corvane-sim-"+std::to_string(getpid())+".vbk";
  std::string firmware="/tmp/corvane-sim-"+std::to_string(getpid())+".bin";

  device.setFileName(backup.c_str()); device.step=0; device.state=STATE_BACKUP;
  runOperation();
  EXPECT_EQ(STATE_IDLE,device.state);
  EXPECT_EQ(lune->data(),contents(backup));
  EXPECT_EQ("Progress: 512/512",progressText());

  Bytes changed(512);
  for(size_t i=0; i<changed.size(); ++i) changed[i]=(unsigned char)(255-i);
  std::ofstream(backup,std::ios::binary).write((const char*)changed.data(),changed.size());
  device.setFileName(backup.c_str()); device.step=0; device.state=STATE_RESTORE;
  runOperation();
  EXPECT_EQ(STATE_IDLE,device.state);
  EXPECT_EQ(changed,lune->data());

  Bytes image(100);
  for(size_t i=0; i<image.size(); ++i) image[i]=(unsigned char)(i*3+1);
  std::ofstream(firmware,std::ios::binary).write((const char*)image.data(),image.size());
  device.setFileName(firmware.c_str()); device.step=0; device.state=STATE_UPDATE;
  runOperation();
  EXPECT_EQ(STATE_IDLE,device.state);
  EXPECT_EQ(100,lune->announcedSize());
  Bytes expected=image;
  expected.resize(128,0);                      // four pieces of 32, the last padded with zeros
  EXPECT_EQ(expected,lune->firmware());
  EXPECT_EQ("Update finished!",statusText());

  // A fault where the transfer ends: the backup's last block gets no reply
  lune->inject(SimFault::NoReply,SimExchange::last());
  unsigned before=lune->exchanges();
  device.setFileName(backup.c_str()); device.step=0; device.state=STATE_BACKUP;
  runOperation();
  EXPECT_EQ(STATE_DISCONNECTED,device.state);
  EXPECT_EQ("Read error!",progressText());
  EXPECT_EQ(11u,lune->exchanges()-before);     // 512 bytes in blocks of 48: the eleventh is the last
  EXPECT_EQ(6000u,host.virtualMs());
  remove(backup.c_str());
  remove(firmware.c_str());
  }
