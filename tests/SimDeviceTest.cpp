/********************************************************************************
*                                                                               *
*       T h e   s i m u l a t e d   d e v i c e ' s   f a u l t s ,   a s      *
*                      t h e   p r o g r a m   m e e t s   t h e m              *
*                                                                               *
********************************************************************************/
#include <cerrno>
#include "DeviceFixture.h"

using namespace FX;

namespace {

/// A connected, idle Sima Lune
class SimDevice : public DeviceFixture {
protected:
  std::shared_ptr<SimVeltorDevice> lune;

  void SetUp(){
    lune=plugVeltor(LUNE_PATH,PRODUCT_SIMA_LUNE);
    ASSERT_TRUE(device.connect());
    device.state=STATE_IDLE;
    settle();
    context.mainWindow->progressLabel->setText("");
    }
  };

}


// Each fault on a block read: what the program's read sees, and whether the connection survives
TEST_F(SimDevice,EachFaultOnABlockRead){
  struct Case {
    SimFault    fault;
    int         value;
    const char* name;
    const char* text;                   // last text on the progress line
    bool        connected;              // still connected once the main thread has run
    unsigned    waited;                 // virtual milliseconds
    };
  const Case cases[]={
    {SimFault::WriteRefused,EPIPE,"write refused","Read data request error!",false,0},
    {SimFault::NoReply,0,"no reply","Read data error!",false,6000},
    {SimFault::ReplyError,0,"reply completes with an error","",true,0},
    {SimFault::ShortReply,4,"short reply","",true,0},
    {SimFault::WrongEcho,0,"wrong byte 1","",true,0},
    {SimFault::WrongCommand,0,"wrong command byte","",true,0},
    {SimFault::WrongChecksum,0,"wrong checksum","",true,0},
    {SimFault::UnplugOnWrite,0,"unplugged as the request comes","Read data request error!",false,0},
    {SimFault::UnplugAfterWrite,0,"unplugged after the request","",false,0},
    };
  for(const Case& c : cases){
    SCOPED_TRACE(c.name);
    if(device.state==STATE_DISCONNECTED){
      if(!lune->plugged()) host.plug(lune);
      ASSERT_TRUE(device.connect());
      }
    device.state=STATE_IDLE;
    context.mainWindow->progressLabel->setText("");
    unsigned long long before=host.virtualMs();
    lune->inject(c.fault,SimExchange::nth(lune->exchanges()+1),c.value);
    FXuchar data[2]={0xEE,0xEE};
    EXPECT_FALSE(device.readBlock(16,data,2));
    EXPECT_EQ(0xEE,data[0]);
    EXPECT_EQ(c.text,progressText());
    EXPECT_EQ(c.connected,device.state==STATE_IDLE);
    EXPECT_EQ(c.waited,host.virtualMs()-before);
    if(c.connected){ EXPECT_TRUE(device.readBlock(16,data,2)); }  // the fault struck once
    }
  }


// Where first, n-th, middle and last strike in a backup of the 512-byte area (blocks of 48)
TEST_F(SimDevice,ExchangesByPlace){
  struct Case { const char* name; SimExchange at; unsigned exchange; };
  const Case cases[]={
    {"third",SimExchange::nth(3),3},
    {"first",SimExchange::first(),1},
    {"middle: the block over byte 256",SimExchange::middle(),6},
    {"last",SimExchange::last(),11},
    };
  for(const Case& c : cases){
    SCOPED_TRACE(c.name);
    if(device.state==STATE_DISCONNECTED){ ASSERT_TRUE(device.connect()); }
    unsigned start=lune->exchanges();
    lune->inject(SimFault::WrongCommand,c.at);
    FXuchar block[48];
    unsigned failedAt=0;
    for(unsigned address=0, n=1; address<512; address+=48, ++n){
      if(!device.readBlock(address,block,(FXushort)std::min(48u,512-address)) && !failedAt) failedAt=n;
      }
    EXPECT_EQ(c.exchange,failedAt);
    EXPECT_EQ(11u,lune->exchanges()-start);
    }
  }
