// The Linux HID host on a stand-in sysfs and /dev: enumeration, the kept list and
// hotplug messages, and report I/O with Windows framing over named pipes.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include "platform/HidrawHost.h"
#include "sim/FakeSysfs.h"

using namespace std::chrono;

namespace {

typedef std::vector<unsigned char> Bytes;

// 64-byte input and output reports without report ids (65 and 65 as Windows counts them)
const Bytes VENDOR_64={0x06,0x00,0xFF,0x09,0x01,0xA1,0x01,0x75,0x08,0x95,0x40,0x09,0x01,0x81,0x02,0x95,0x40,0x09,0x01,0x91,0x02,0xC0};

// Input report 2 of 8 bytes and output report 3 of 8 bytes (9 and 9)
const Bytes NUMBERED_8={0x06,0x00,0xFF,0x09,0x01,0xA1,0x01,0x75,0x08,0x95,0x08,0x85,0x02,0x09,0x01,0x81,0x02,0x85,0x03,0x09,0x01,0x91,0x02,0xC0};

const char* const VELTOR="0003:0000D5E3:00000001";
const char* const KEYBOARD="0003:0000046D:0000C31C";

// Records the notifications of a host
class Listener : public HidHostListener {
public:
  std::mutex               lock;
  std::condition_variable  changed;
  std::vector<std::string> arrived,removed;
  void interfaceArrived(const std::string& name){ std::lock_guard<std::mutex> g(lock); arrived.push_back(name); changed.notify_all(); }
  void interfaceRemoved(const std::string& name){ std::lock_guard<std::mutex> g(lock); removed.push_back(name); changed.notify_all(); }
  // Waits up to two seconds until count notifications in all have come
  bool waitFor(size_t count){
    std::unique_lock<std::mutex> g(lock);
    return changed.wait_for(g,seconds(2),[&]{ return arrived.size()+removed.size()>=count; });
    }
  };

// Opens a path; fails the test when it cannot
std::unique_ptr<HidConnection> openOrFail(HidHost& host,const std::string& path,HidAccess access){
  int error=-1;
  HidConnection* connection=host.open(path,access,error);
  EXPECT_TRUE(connection) << path << ": " << strerror(error);
  return std::unique_ptr<HidConnection>(connection);
  }

// A host on a stand-in tree, with hotplug messages sent through a socket pair
struct Hotplug {
  FakeSysfs                   sys;
  int                         kernel;   // the sending end
  std::unique_ptr<HidrawHost> host;
  Hotplug(){
    int pair[2];
    if(socketpair(AF_UNIX,SOCK_SEQPACKET|SOCK_CLOEXEC,0,pair)!=0) throw std::runtime_error("socketpair");
    kernel=pair[0];
    sys.add(0,KEYBOARD,VENDOR_64);
    host.reset(new HidrawHost(sys.root,pair[1]));
    }
  void send(const std::string& message){ ASSERT_EQ((ssize_t)message.size(),::send(kernel,message.data(),message.size(),0)); }
  ~Hotplug(){ host.reset(); if(kernel>=0) close(kernel); }
  };

}


// Interfaces come in the order of their numbers, with ids and lengths from sysfs
TEST(HidrawHost,EnumeratesTheStandInSysfs){
  FakeSysfs sys;
  std::string keyboard=sys.add(10,KEYBOARD,{0x05,0x01,0x09,0x06,0xA1,0x01,0x75,0x08,0x95,0x08,0x81,0x02,0xC0});
  std::string veltor=sys.add(2,VELTOR,VENDOR_64);
  std::string noId=sys.add(3,"",VENDOR_64);
  std::string badDescriptor=sys.add(4,"0003:0000D5E3:00000010",{0x26,0xFF});
  std::string noNode=sys.add(5,VELTOR,VENDOR_64,FakeSysfs::Absent);
  close(open((sys.root+"/sys/class/hidraw/notes").c_str(),O_CREAT|O_WRONLY,0600));   // not an interface
  HidrawHost host(sys.root,-1);

  std::vector<std::string> expected={veltor,noId,badDescriptor,noNode,keyboard};
  EXPECT_EQ(expected,host.interfaces());
  EXPECT_EQ(0u,veltor.find("/sys/devices/")) << veltor;

  struct { std::string path; bool ids; unsigned short vendor,product; bool lengths; unsigned short input,output; } cases[]={
    {veltor,true,0xD5E3,1,true,65,65},
    {keyboard,true,0x046D,0xC31C,true,9,0},
    {noId,false,0,0,true,65,65},
    {badDescriptor,true,0xD5E3,16,false,0,0},
    };
  for(const auto& c : cases){
    std::unique_ptr<HidConnection> query=openOrFail(host,c.path,HidAccess::Query);
    ASSERT_TRUE(query);
    unsigned short vendor=0,product=0,input=0,output=0;
    EXPECT_EQ(c.ids,query->attributes(vendor,product)) << c.path;
    EXPECT_EQ(c.vendor,vendor) << c.path;
    EXPECT_EQ(c.product,product) << c.path;
    EXPECT_EQ(c.lengths,query->reportLengths(input,output)) << c.path;
    EXPECT_EQ(c.input,input) << c.path;
    EXPECT_EQ(c.output,output) << c.path;
    }

  int error=0;
  EXPECT_EQ(nullptr,host.open(noNode,HidAccess::Query,error));
  EXPECT_EQ(ENOENT,error);
  EXPECT_EQ(nullptr,host.open("/sys/devices/elsewhere/hidraw/hidraw9",HidAccess::Query,error));
  EXPECT_EQ(ENOENT,error);
  }


// Without hotplug messages sysfs is read on every search; with them, only after a change
TEST(HidrawHost,KeepsTheListUntilAHotplugMessage){
  FakeSysfs plain;
  HidrawHost rescanning(plain.root,-1);
  EXPECT_FALSE(rescanning.hotplug());
  rescanning.interfaces();
  rescanning.interfaces();
  EXPECT_EQ(2u,rescanning.scanCount());

  {
    HidrawHost kernel(plain.root);          // the kernel's own messages, where this system gives them
    kernel.interfaces();
    kernel.interfaces();
    EXPECT_EQ(kernel.hotplug() ? 1u : 2u,kernel.scanCount());
  }

  Hotplug h;
  Listener listener;
  h.host->setListener(&listener);
  EXPECT_TRUE(h.host->hotplug());
  for(int attempt=0; attempt<100; ++attempt) EXPECT_EQ(1u,h.host->interfaces().size());
  EXPECT_EQ(1u,h.host->scanCount());

  // Messages of other subsystems and actions change nothing
  std::string veltor=h.sys.add(7,VELTOR,VENDOR_64);
  h.send(FakeSysfs::message("add",veltor.substr(0,veltor.find("/hidraw/")),"hid"));
  h.send(FakeSysfs::message("change",veltor));
  h.send(FakeSysfs::message("add",veltor));
  ASSERT_TRUE(listener.waitFor(1));
  EXPECT_EQ(std::vector<std::string>{veltor},listener.arrived);
  EXPECT_EQ(2u,h.host->interfaces().size());
  EXPECT_EQ(2u,h.host->scanCount());

  // A removal names the path handed out; the list is read again
  h.sys.remove(7);
  h.send(FakeSysfs::message("remove",veltor));
  ASSERT_TRUE(listener.waitFor(2));
  EXPECT_EQ(std::vector<std::string>{veltor},listener.removed);
  EXPECT_EQ(1u,h.host->interfaces().size());
  int error=0;
  EXPECT_EQ(nullptr,h.host->open(veltor,HidAccess::Query,error));

  // Once the listener is taken away it hears nothing more
  h.host->setListener(NULL);
  h.send(FakeSysfs::message("add",veltor));
  h.send(FakeSysfs::message("remove",veltor));
  for(int wait=0; wait<100 && h.host->scanCount()<4; ++wait){ h.host->interfaces(); std::this_thread::sleep_for(milliseconds(5)); }
  EXPECT_EQ(2u,listener.arrived.size()+listener.removed.size());

  // When the messages stop coming for good, every search reads sysfs
  close(h.kernel);
  h.kernel=-1;
  for(int wait=0; wait<400 && h.host->hotplug(); ++wait) std::this_thread::sleep_for(milliseconds(5));
  EXPECT_FALSE(h.host->hotplug());
  unsigned before=h.host->scanCount();
  h.host->interfaces();
  h.host->interfaces();
  EXPECT_EQ(before+2,h.host->scanCount());
  }


// A removal's name holds the path of its own interface, in any case, and of no other
TEST(HidrawHost,RemovalNamesIdentifyTheirInterfaceOnly){
  Hotplug h;
  Listener listener;
  h.host->setListener(&listener);
  std::string one=h.sys.add(1,VELTOR,VENDOR_64);
  std::string ten=h.sys.add(10,VELTOR,VENDOR_64);
  h.send(FakeSysfs::message("remove",ten));
  h.send(FakeSysfs::message("remove",one));
  ASSERT_TRUE(listener.waitFor(2));
  auto lower=[](std::string s){ std::transform(s.begin(),s.end(),s.begin(),::tolower); return s; };
  EXPECT_EQ(std::string::npos,lower(listener.removed[0]).find(lower(one)));
  EXPECT_NE(std::string::npos,lower(listener.removed[1]).find(lower(one)));
  EXPECT_NE(std::string::npos,lower(listener.removed[0]).find(lower(ten)));
  EXPECT_EQ(std::string::npos,lower(listener.removed[1]).find(lower(ten)));
  }


namespace {

// One direction of framing: what the host is given or finds, and what results
struct Framing {
  const char* name;
  Bytes       descriptor;
  Bytes       wire;                     // the bytes hidraw takes or hands over
  Bytes       windows;                  // the same report as Windows frames it
  };

const Framing FRAMINGS[]={
  {"unnumbered",VENDOR_64,{0x11,0x22,0x33},{0x00,0x11,0x22,0x33}},
  {"numbered",NUMBERED_8,{0x02,0x11,0x22},{0x02,0x11,0x22}},
  };

}


// A write passes the report on as it stands: hidraw too wants the report number first
TEST(HidrawHost,WritesReportsWithTheirNumberFirst){
  for(const Framing& f : FRAMINGS){
    FakeSysfs sys;
    std::string path=sys.add(0,VELTOR,f.descriptor);
    HidrawHost host(sys.root,-1);
    host.interfaces();
    int device=open(sys.node(0).c_str(),O_RDONLY|O_NONBLOCK);
    std::unique_ptr<HidConnection> out=openOrFail(host,path,HidAccess::Write);
    ASSERT_TRUE(out);
    EXPECT_EQ(0,out->write(f.windows.data(),f.windows.size())) << f.name;
    Bytes got(16);
    got.resize(std::max<ssize_t>(0,read(device,got.data(),got.size())));
    EXPECT_EQ(f.windows,got) << f.name;
    close(device);
    }
  }


namespace {

// A host on a stand-in tree with one interface open for reading, and the device's end of it
struct ReadingDevice {
  FakeSysfs                      sys;
  std::unique_ptr<HidrawHost>    host;
  std::unique_ptr<HidConnection> in;
  int                            device;
  explicit ReadingDevice(const Bytes& descriptor):device(-1){
    std::string path=sys.add(0,VELTOR,descriptor);
    host.reset(new HidrawHost(sys.root,-1));
    host->interfaces();
    in=openOrFail(*host,path,HidAccess::Read);
    if(in) device=open(sys.node(0).c_str(),O_WRONLY);
    }
  ~ReadingDevice(){ if(device>=0) close(device); }
  };

}


// A read puts report id 0 in front of an unnumbered report, and takes a numbered one as it comes
TEST(HidrawHost,ReadsReportsWithTheirIdFirst){
  for(const Framing& f : FRAMINGS){
    ReadingDevice r(f.descriptor);
    ASSERT_TRUE(r.in);
    ASSERT_EQ((ssize_t)f.wire.size(),write(r.device,f.wire.data(),f.wire.size()));
    Bytes buffer(128,0xEE);
    size_t count=0;
    EXPECT_EQ(HidReadResult::Completed,r.in->read(buffer.data(),buffer.size(),6000,count)) << f.name;
    EXPECT_EQ(f.windows,Bytes(buffer.begin(),buffer.begin()+count)) << f.name;
    EXPECT_EQ(0xEE,buffer[count]) << f.name;
    }
  }


// A report longer than the buffer is cut to it: nothing is stored past the buffer
TEST(HidrawHost,ReadStaysWithinTheBuffer){
  ReadingDevice r(VENDOR_64);
  ASSERT_TRUE(r.in);
  Bytes report(100,0x5A);
  ASSERT_EQ(100,write(r.device,report.data(),report.size()));
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[10]);     // exactly 10, for AddressSanitizer
  size_t count=0;
  EXPECT_EQ(HidReadResult::Completed,r.in->read(buffer.get(),10,6000,count));
  EXPECT_EQ(10u,count);
  EXPECT_EQ(0,buffer[0]);
  EXPECT_EQ(0x5A,buffer[9]);
  EXPECT_EQ(HidReadResult::CompletedWithError,r.in->read(buffer.get(),1,6000,count));   // no room beside the id byte
  }


// The wait ends as soon as a report arrives, runs out its time when none does, and ends
// at once with an error when the device hangs up
TEST(HidrawHost,ReadWaitsForAReplyATimeOutOrAHangUp){
  ReadingDevice r(VENDOR_64);
  ASSERT_TRUE(r.in);
  HidConnection* in=r.in.get();
  int device=r.device;
  unsigned char buffer[65];
  size_t count=0;

  std::thread reply([device]{ std::this_thread::sleep_for(milliseconds(100)); unsigned char r[64]={0x42}; (void)!write(device,r,sizeof(r)); });
  steady_clock::time_point start=steady_clock::now();
  EXPECT_EQ(HidReadResult::Completed,in->read(buffer,sizeof(buffer),6000,count));
  milliseconds waited=duration_cast<milliseconds>(steady_clock::now()-start);
  reply.join();
  EXPECT_GE(waited.count(),90);
  EXPECT_LT(waited.count(),3000);
  EXPECT_EQ(65u,count);
  EXPECT_EQ(0x42,buffer[1]);

  start=steady_clock::now();
  EXPECT_EQ(HidReadResult::TimedOut,in->read(buffer,sizeof(buffer),200,count));
  waited=duration_cast<milliseconds>(steady_clock::now()-start);
  EXPECT_GE(waited.count(),200);
  EXPECT_LT(waited.count(),3000);
  EXPECT_EQ(0u,count);

  close(device);                                                    // the device is gone
  r.device=-1;
  start=steady_clock::now();
  EXPECT_EQ(HidReadResult::CompletedWithError,in->read(buffer,sizeof(buffer),6000,count));
  EXPECT_LT(duration_cast<milliseconds>(steady_clock::now()-start).count(),3000);
  EXPECT_EQ(0u,count);
  }


// A refused write gives the system's error code; a handle opened for something else refuses
TEST(HidrawHost,WriteErrorsAreTheSystemsCodes){
  FakeSysfs sys;
  std::string full=sys.add(0,VELTOR,VENDOR_64,FakeSysfs::Full);
  std::string pipe=sys.add(1,VELTOR,VENDOR_64);
  HidrawHost host(sys.root,-1);
  host.interfaces();
  unsigned char report[65]={0};
  size_t count=0;

  std::unique_ptr<HidConnection> out=openOrFail(host,full,HidAccess::Write);
  ASSERT_TRUE(out);
  EXPECT_EQ(ENOSPC,out->write(report,sizeof(report)));

  std::unique_ptr<HidConnection> query=openOrFail(host,full,HidAccess::Query);
  ASSERT_TRUE(query);
  EXPECT_EQ(EBADF,query->write(report,sizeof(report)));
  EXPECT_EQ(HidReadResult::CompletedWithError,query->read(report,sizeof(report),10,count));
  EXPECT_EQ(HidReadResult::CompletedWithError,out->read(report,sizeof(report),10,count));

  // A device whose reader has gone refuses the write
  signal(SIGPIPE,SIG_IGN);
  int device=open(sys.node(1).c_str(),O_RDONLY|O_NONBLOCK);
  out=openOrFail(host,pipe,HidAccess::Write);
  ASSERT_TRUE(out);
  close(device);
  EXPECT_EQ(EPIPE,out->write(report,sizeof(report)));
  }


// The hidraw driver refuses every open of a node whose device has gone with ENODEV
TEST(HidrawHost,AGoneDeviceCannotBeOpened){
  FakeSysfs sys;
  std::string path=sys.add(0,VELTOR,VENDOR_64,FakeSysfs::Gone);
  if(access(sys.node(0).c_str(),F_OK)!=0) GTEST_SKIP() << "no hidraw driver, or device nodes not allowed in " << sys.root;
  HidrawHost host(sys.root,-1);
  host.interfaces();
  for(HidAccess access : {HidAccess::Write,HidAccess::Read}){
    int error=0;
    EXPECT_EQ(nullptr,host.open(path,access,error));
    EXPECT_EQ(ENODEV,error);
    }
  }
