/********************************************************************************
*                                                                               *
*                        H I D   r e p o r t   t r a n s f e r                  *
*                                                                               *
********************************************************************************/
#include <cerrno>
#include <cstring>
#include "DeviceFixture.h"

using namespace FX;

namespace {

const std::string PATH="\\\\?\\hid#vid_d5e3&pid_0001#plain";

/// A connected device behind a plain interface whose input reports the test queues
class ReportTransfer : public DeviceFixture {
protected:
  std::shared_ptr<SimInterface> plain;

  /// Connects to a fresh plain interface with these report lengths
  void connectTo(unsigned short inputLength,unsigned short outputLength){
    if(plain){
      host.unplug(PATH);
      settle();                                 // the removal, before the path is used again
      }
    plain=std::make_shared<SimInterface>(PATH,VELTOR_VENDOR_ID,PRODUCT_ARVO,inputLength,outputLength);
    host.plug(plain);
    ASSERT_TRUE(device.connect());
    device.state=STATE_IDLE;
    settle();
    context.mainWindow->progressLabel->setText("");
    context.mainWindow->statusLabel->setText("Connected");
    host.clearCalls();
    }

  /// A 128-byte buffer holding 1, 2, 3 ...
  static Bytes counting(){
    Bytes buffer(128);
    for(size_t i=0; i<buffer.size(); ++i) buffer[i]=(unsigned char)(i+1);
    return buffer;
    }

  /// True when the device was disconnected by the transfer
  bool disconnected(){
    return device.state==STATE_DISCONNECTED && device.hDevice==INVALID_HANDLE_VALUE &&
           device.hRead==INVALID_HANDLE_VALUE && device.hWrite==INVALID_HANDLE_VALUE &&
           statusText()=="Disconnected";
    }
  };

}


// The output report: id 0, request bytes 0..62, then buffer bytes from 64 on; request bytes restored
TEST_F(ReportTransfer,WriteFramesRequestInPlace){
  for(unsigned short length : {8,64,65,128}){
    SCOPED_TRACE(length);
    connectTo(65,length);
    Bytes request=counting();
    ASSERT_EQ(1,device.writeReport(request.data()));

    Bytes expected(length);
    for(unsigned short i=1; i<length; ++i) expected[i]=(unsigned char)(i<64 ? i : i+1);
    ASSERT_EQ(1u,plain->written().size());
    EXPECT_EQ(expected,plain->written()[0]);
    Bytes after=counting();
    after[63]=request[63];                      // byte 63 may change
    EXPECT_EQ(after,request);
    EXPECT_EQ(STATE_IDLE,device.state);
    }
  }


// A failed write shows the system's text, trimmed, disconnects and restores request bytes 0..62
TEST_F(ReportTransfer,WriteFailures){
  struct Case { const char* name; int error; bool noHandle; const char* text; };
  const Case cases[]={
    {"refused",EIO,false,"Write Error: Input/output error"},
    {"no write handle",ENODEV,true,"Write Error: No such device"},
    {"a code without text",4095,false,"Write Error:"},
    };
  for(const Case& c : cases){
    SCOPED_TRACE(c.name);
    connectTo(65,65);
    if(c.noHandle){
      CloseHandle(device.hWrite);
      device.hWrite=INVALID_HANDLE_VALUE;
      SetLastError(c.error);
      }
    else{
      plain->refuseWrites(c.error);
      }
    Bytes request=counting();
    EXPECT_EQ(0,device.writeReport(request.data()));
    EXPECT_EQ(c.text,progressText());
    EXPECT_TRUE(disconnected());
    EXPECT_TRUE(plain->written().empty());
    EXPECT_TRUE(std::equal(request.begin(),request.begin()+63,counting().begin()));
    EXPECT_TRUE(std::equal(request.begin()+64,request.end(),counting().begin()+64));
    }
  }


// What a read hands back for each kind of input report
TEST_F(ReportTransfer,ReadDropsReportIdAndKeepsTheRest){
  struct Case {
    const char* name;
    unsigned short inputLength;
    size_t reportLength;                // 0: a read completing with an error
    };
  const Case cases[]={
    {"64-byte report",65,65},
    {"10-byte report",10,10},
    {"report shorter than its length",65,5},
    {"read completing with an error",65,0},
    };
  for(const Case& c : cases){
    SCOPED_TRACE(c.name);
    connectTo(c.inputLength,65);
    Bytes report=counting();
    report.resize(c.reportLength);
    if(c.reportLength) plain->queueInput(report); else plain->queueReadError();
    Bytes reply(128,0);
    ASSERT_EQ(1,device.readReport(reply.data()));

    Bytes expected(128,0);
    for(size_t i=0; i<63; ++i) expected[i]=i+1<c.reportLength ? report[i+1] : 0;
    if(c.reportLength>63) expected[63]=report[63];     // byte 63 keeps report byte 63
    if(c.reportLength>64) expected[64]=report[64];     // a longer report stays in place
    EXPECT_EQ(expected,reply);
    EXPECT_EQ(STATE_IDLE,device.state);
    EXPECT_EQ(WAIT_TIMEOUT,WaitForSingleObject(device.hEvent,0));
    }
  }


// Reads that fail: the text, the disconnect, the event left non-signalled, and the transfer returns
TEST_F(ReportTransfer,ReadFailures){
  struct Case { const char* name; void (*prepare)(CDevice&,SimInterface&); const char* text; unsigned long long waited; };
  const Case cases[]={
    {"no reply",[](CDevice&,SimInterface&){},"Read Timeout!",6000},
    {"no read handle, event signalled since its creation",[](CDevice& d,SimInterface&){ CloseHandle(d.hRead); d.hRead=INVALID_HANDLE_VALUE; },"Read Timeout!",6000},
    {"no event",[](CDevice& d,SimInterface&){ d.hEvent=NULL; d.overlapped.hEvent=NULL; },"Undefined Error!",0},
    {"read fails as it starts, event signalled since its creation",[](CDevice&,SimInterface& i){ i.failNextRead(ENODEV); },"Read Timeout!",6000},
    };
  for(const Case& c : cases){
    SCOPED_TRACE(c.name);
    connectTo(65,65);
    HANDLE event=device.hEvent;
    c.prepare(device,*plain);
    unsigned long long before=host.virtualMs();
    Bytes reply(128,0);
    int result=-1;
    EXPECT_TRUE(onWorker([&](){ result=device.readReport(reply.data()); }));
    EXPECT_EQ(0,result);
    EXPECT_EQ(c.text,progressText());
    EXPECT_TRUE(disconnected());
    EXPECT_EQ(Bytes(128,0),reply);
    EXPECT_EQ(c.waited,host.virtualMs()-before);
    device.hEvent=event;
    device.overlapped.hEvent=event;
    EXPECT_EQ(WAIT_TIMEOUT,WaitForSingleObject(event,0));
    }
  }


// While disconnected, or given no buffer, both transfers return 0 and touch nothing
TEST_F(ReportTransfer,RefusedAtEntry){
  connectTo(65,65);
  plain->queueInput(counting());
  Bytes buffer=counting();
  device.state=STATE_DISCONNECTED;
  EXPECT_EQ(0,device.writeReport(buffer.data()));
  EXPECT_EQ(0,device.readReport(buffer.data()));
  device.state=STATE_IDLE;
  EXPECT_EQ(0,device.writeReport(NULL));
  EXPECT_EQ(0,device.readReport(NULL));
  EXPECT_EQ(counting(),buffer);
  EXPECT_TRUE(host.calls().empty());
  EXPECT_EQ("",progressText());
  EXPECT_EQ("Connected",statusText());
  EXPECT_NE(INVALID_HANDLE_VALUE,device.hWrite);
  }
