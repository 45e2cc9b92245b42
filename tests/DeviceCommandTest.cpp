/********************************************************************************
*                                                                               *
*             T h e   d e v i c e   c o m m a n d s   o n   t h e   w i r e     *
*                                                                               *
********************************************************************************/
#include <algorithm>
#include <functional>
#include "OperationFixture.h"

using namespace FX;

namespace {

// Payload bytes, zeros after them up to the report's 63
Bytes payload(std::initializer_list<int> bytes,size_t zeros=0){
  Bytes p;
  for(int b : bytes) p.push_back((unsigned char)b);
  p.insert(p.end(),zeros,0);
  p.resize(63,0);
  return p;
  }


/**
* A Veltor interface whose replies the test writes: answer turns the payload of
* each request into the payload of the reply (empty: no reply).
* Threads: any, like SimInterface; answer runs with the interface's lock held.
*/
class Responder : public SimInterface {
public:
  std::function<Bytes(const Bytes&)> answer;   /// The reply to a request
  Responder(const std::string& path):SimInterface(path,VELTOR_VENDOR_ID,PRODUCT_SIMA_LUNE){}
protected:
  // Takes the report and queues the reply to its payload
  Outcome receive(const Bytes& report){
    Outcome outcome=SimInterface::receive(report);
    Bytes request(63,0);
    std::copy(report.begin()+1,report.begin()+std::min<size_t>(report.size(),64),request.begin());
    Bytes reply=answer ? answer(request) : Bytes();
    if(!reply.empty()){
      Bytes input(64,0);                        // report id 0, then the reply
      std::copy(reply.begin(),reply.begin()+std::min<size_t>(reply.size(),63),input.begin()+1);
      queueLocked(input,false);
      }
    return outcome;
    }
  };


/**
* The device object connected to a responder, or to the simulated Veltor
* device.  Threads: the test's own thread is the main thread.
*/
class DeviceCommands : public OperationFixture {
protected:
  std::shared_ptr<Responder> responder;

  // Connects to a responder answering with answer
  void connectResponder(const std::function<Bytes(const Bytes&)>& answer){
    responder=std::make_shared<Responder>(LUNE_PATH);
    responder->answer=answer;
    host.plug(responder);
    ASSERT_TRUE(device.connect());
    device.state=STATE_IDLE;
    context.mainWindow->progressLabel->setText("");
    }

  // Connects to a simulated Sima Lune, with the progress line cleared
  void connectLune(){
    connectVeltor(PRODUCT_SIMA_LUNE);
    context.mainWindow->progressLabel->setText("");
    }

  // The payloads of the output reports that reached an interface
  static std::vector<Bytes> requests(const SimInterface& to){
    std::vector<Bytes> all;
    for(const Bytes& report : to.written()){
      EXPECT_EQ(0,report[0]);                   // report id
      EXPECT_EQ(0,report[64]);                  // request buffer byte 64, zero like all after the request
      all.push_back(Bytes(report.begin()+1,report.begin()+64));
      }
    return all;
    }

  // Runs an update of a firmware file of these bytes until it has ended
  void update(const Bytes& image){
    FXString file=folder.file("firmware.bin");
    writeBytes(file,image);
    start(STATE_UPDATE,file);
    runLockstep();
    }
  };

}


// The worked examples, as the requests reach the device; every byte after the last defined one is 0
TEST_F(DeviceCommands,RequestsAsTheyReachTheDevice){
  connectLune();
  FXuchar data[48];
  FXuchar zeros[32]={0};
  FXuchar counting[32];
  for(int i=0; i<32; ++i) counting[i]=(FXuchar)(i+1);
  EXPECT_TRUE(device.readBlock(0,data,48));
  EXPECT_TRUE(device.readBlock(48,data,48));
  EXPECT_TRUE(device.readBlock(0x1F0,data,0));
  EXPECT_TRUE(device.writeBlock(0,zeros,32));
  EXPECT_TRUE(device.writeBlock(0x1E0,counting,32));   // 0x41+0x01+0xE0+0x20+(1+...+32) = 0x352
  Bytes written=payload({0x41,0x00,0x00,0x01,0xE0,0x20});
  for(int i=0; i<32; ++i) written[6+i]=(unsigned char)(i+1);
  written[38]=0x52;
  std::vector<Bytes> expected={
    payload({0x40,0x00,0x00,0x00,0x00,0x30,0x70}),
    payload({0x40,0x00,0x00,0x00,0x30,0x30,0xA0}),
    payload({0x40,0x00,0x00,0x01,0xF0,0x00,0x31}),
    payload({0x41,0x00,0x00,0x00,0x00,0x20},32)
    };
  expected[3][38]=0x61;
  expected.push_back(written);
  EXPECT_EQ(expected,requests(*veltor));
  settle();
  EXPECT_EQ("",display().progress);

  // The firmware size for 5,000 bytes; a piece of 3 bytes, zeros up to offset 33 and after
  Bytes image(5000,0x77);
  veltor->inject(SimFault::WrongCommand,SimExchange::nth(6));   // the update ends after its size
  update(image);
  EXPECT_EQ(payload({0x20,0x00,0x00,0x13,0x88}),requests(*veltor).back());
  update(Bytes{0xAA,0xBB,0xCC});
  std::vector<Bytes> last=requests(*veltor);
  EXPECT_EQ(payload({0x20,0x00,0x00,0x00,0x03}),last[last.size()-2]);
  EXPECT_EQ(payload({0x21,0x20,0xAA,0xBB,0xCC}),last.back());
  EXPECT_EQ("Update finished!",display().status);
  }


// Replies are judged by the bytes the tests name, whatever the others hold
TEST_F(DeviceCommands,BlockRepliesJudgedByTheirTestedBytes){
  Bytes reply;
  connectResponder([&reply](const Bytes&){ return reply; });
  Bytes noise(63,0xEE);
  auto with=[&noise](std::initializer_list<int> head){
    Bytes r=noise;
    size_t i=0;
    for(int b : head) r[i++]=(unsigned char)b;
    return r;
    };
  struct Case {
    const char* name;
    bool        read;                   // read block (else write block)
    FXushort    length;
    Bytes       reply;
    bool        accepted;
    Bytes       data;                   // the destination afterwards
    };
  const Case cases[]={
    {"read of 2: the worked example",true,2,payload({0x40,0x02,0x12,0x34,0x88}),true,{0x12,0x34}},
    {"read of 2: any byte 1 the checksum covers",true,2,with({0x40,0x77,0x12,0x34,0xFD}),true,{0x12,0x34}},
    {"read of 2: checksum off",true,2,payload({0x40,0x02,0x12,0x34,0x89}),false,{0xD0,0xD1}},
    {"read of 2: checksum without byte 1",true,2,payload({0x40,0x02,0x12,0x34,0x86}),false,{0xD0,0xD1}},
    {"read of 2: another command",true,2,payload({0x41,0x02,0x12,0x34,0x89}),false,{0xD0,0xD1}},
    {"read of 0: byte 2 sums bytes 0 and 1",true,0,with({0x40,0x05,0x45}),true,{0xD0,0xD1}},
    {"read of 0: byte 2 off",true,0,payload({0x40,0x05,0x44}),false,{0xD0,0xD1}},
    {"read of 48: checksum at byte 50",true,48,with({0x40,0x00}),false,{0xD0,0xD1}},
    {"write: byte 0 alone is tested",false,32,with({0x41}),true,{}},
    {"write: another command",false,32,payload({0x40}),false,{}},
    {"write: an all-zero reply",false,32,payload({}),false,{}},
    };
  for(const Case& c : cases){
    SCOPED_TRACE(c.name);
    reply=c.reply;
    if(c.length==48) reply[50]=(unsigned char)(0x40+0xEE*48+1);   // one more than the sum of bytes 0..49
    FXuchar data[48]={0xD0,0xD1};
    bool result=c.read ? device.readBlock(0,data,c.length) : device.writeBlock(0,data,c.length);
    EXPECT_EQ(c.accepted,result);
    if(c.read){ EXPECT_EQ(c.data,Bytes(data,data+2)); }
    settle();
    EXPECT_EQ("",display().progress);           // a reply that fails its tests shows nothing
    EXPECT_EQ(STATE_IDLE,device.state.load());
    }
  }


// The firmware replies must echo the request over 5 and 34 bytes; what follows is not looked at
TEST_F(DeviceCommands,FirmwareEchoOverItsBytes){
  struct Case { const char* name; int command; size_t flipped; bool accepted; };
  const Case cases[]={
    {"size, byte 4",0x20,4,false},
    {"size, byte 5",0x20,5,true},
    {"size, byte 62",0x20,62,true},
    {"piece, byte 0",0x21,0,false},
    {"piece, byte 2",0x21,2,false},
    {"piece, byte 33",0x21,33,false},
    {"piece, byte 34",0x21,34,true},
    {"piece, byte 62",0x21,62,true},
    };
  const Case* current=NULL;
  connectResponder([&current](const Bytes& request){
    Bytes echo=request;
    if(current && request[0]==current->command) echo[current->flipped]^=0x10;
    return echo;
    });
  Bytes image(40);
  for(size_t i=0; i<image.size(); ++i) image[i]=(unsigned char)(i+0x80);
  for(const Case& c : cases){
    SCOPED_TRACE(c.name);
    current=&c;
    context.mainWindow->statusLabel->setText("Connected");
    update(image);
    EXPECT_EQ(c.accepted ? "Update finished!" : "Updating...",display().status);
    EXPECT_EQ(c.accepted ? "Progress: 40/40" : "Responce error!",display().progress);
    EXPECT_EQ(STATE_IDLE,device.state.load());
    EXPECT_TRUE(display().enabled);
    }
  }


// A read longer than 48 sends nothing and says nothing; so does a write longer than 56
TEST_F(DeviceCommands,OverlongBlocksSendNothing){
  connectLune();
  FXuchar data[64]={0};
  EXPECT_FALSE(device.readBlock(0,data,49));
  EXPECT_FALSE(device.writeBlock(0,data,57));
  EXPECT_EQ(0u,veltor->exchanges());
  EXPECT_TRUE(device.writeBlock(0,data,56));    // the longest that fits a report
  EXPECT_EQ(1u,veltor->exchanges());
  settle();
  EXPECT_EQ("",display().progress);
  EXPECT_EQ(STATE_IDLE,device.state.load());
  }


// With the device marked disconnected both block commands fail at the request, and nothing reaches the device
TEST_F(DeviceCommands,DisconnectedDeviceGetsNothing){
  connectLune();
  device.state=STATE_DISCONNECTED;
  for(bool read : {true,false}){
    SCOPED_TRACE(read ? "read block" : "write block");
    context.mainWindow->progressLabel->setText("");
    FXuchar data[32]={0xD0,0xD1};
    EXPECT_FALSE(read ? device.readBlock(0,data,32) : device.writeBlock(0,data,32));
    settle();
    EXPECT_EQ("Read data request error!",display().progress);
    EXPECT_EQ(0xD0,data[0]);
    EXPECT_EQ(0u,veltor->exchanges());
    EXPECT_EQ(STATE_DISCONNECTED,device.state.load());
    }
  }
