/********************************************************************************
*                                                                               *
*           W h a t   a   s e a r c h   c o s t s   t h e   h o s t             *
*                                                                               *
*********************************************************************************
* The worker makes a connection attempt every eleven passes without pause.     *
* This measures the host's share of one attempt with no Veltor device and 20    *
* foreign HID interfaces present, in a stand-in sysfs: the list, then each      *
* interface opened for query, its attributes read and closed.  Beside it: the   *
* same with sysfs read on every attempt, and one report out and one in.         *
********************************************************************************/
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>
#include "platform/HidrawHost.h"
#include "sim/FakeSysfs.h"
#include "device/CDevice.h"

using namespace std::chrono;

/*
  Notes:
  - Measured at the HidHost interface, the level below the Windows names, with
    the steps that CDevice::connect makes through them.
  - Each figure is the median of 9 runs of many attempts, in microseconds.
*/


// 64-byte vendor-defined reports in and out
static const std::vector<unsigned char> DESCRIPTOR={0x06,0x00,0xFF,0x09,0x01,0xA1,0x01,0x75,0x08,0x95,0x40,0x09,0x01,0x81,0x02,0x95,0x40,0x09,0x01,0x91,0x02,0xC0};


// One attempt's host work: true when a Veltor device was found
static bool attempt(HidHost& host){
  std::vector<std::string> paths=host.interfaces();
  for(size_t i=0; i<paths.size(); ++i){
    int error=0;
    std::unique_ptr<HidConnection> connection(host.open(paths[i],HidAccess::Query,error));
    unsigned short vendor=0,product=0;
    if(connection && connection->attributes(vendor,product) && vendor==0xD5E3 && (product==1 || product==16)) return true;
    }
  return false;
  }


// Median microseconds of one call of work, over 9 runs of count calls
template<class Work>
static double median(int count,Work work){
  std::vector<double> runs;
  for(int run=0; run<9; ++run){
    steady_clock::time_point start=steady_clock::now();
    for(int i=0; i<count; ++i) work();
    runs.push_back(duration<double,std::micro>(steady_clock::now()-start).count()/count);
    }
  std::sort(runs.begin(),runs.end());
  return runs[runs.size()/2];
  }


int main(){
  FakeSysfs sys;
  for(int n=0; n<20; ++n) sys.add(n,"0003:0000046D:0000C3"+std::to_string(10+n),DESCRIPTOR);

  int pair[2];
  if(socketpair(AF_UNIX,SOCK_SEQPACKET|SOCK_CLOEXEC,0,pair)!=0) return 1;
  HidrawHost kept(sys.root,pair[1]);
  HidrawHost rescanning(sys.root,-1);

  printf("Host work of one connection attempt, no Veltor device, 20 foreign HID interfaces\n");
  double keptTime=median(2000,[&]{ attempt(kept); });
  printf("  list kept between hotplug messages: %8.2f us per attempt (%u sysfs reads in all)\n",keptTime,kept.scanCount());
  double scanTime=median(200,[&]{ attempt(rescanning); });
  printf("  sysfs read on every attempt:        %8.2f us per attempt\n",scanTime);

  // The program's own attempt, CDevice::connect, through the Windows-services layer
  installHidHost(&kept);
  {
    CDevice device;
    double connectTime=median(2000,[&]{ device.connect(); });
    printf("  CDevice::connect through the layer: %8.2f us per attempt (%u sysfs reads in all)\n",connectTime,kept.scanCount());
  }
  installHidHost(NULL);

  // One exchange: a 65-byte report out to a pipe, a 64-byte reply in from another
  std::string out=sys.add(20,"0003:0000D5E3:00000001",DESCRIPTOR);
  std::string in=sys.add(21,"0003:0000D5E3:00000001",DESCRIPTOR);
  rescanning.interfaces();
  int error=0;
  std::unique_ptr<HidConnection> reader(rescanning.open(in,HidAccess::Read,error));
  int deviceOut=open(sys.node(20).c_str(),O_RDONLY|O_NONBLOCK);
  if(!reader || deviceOut<0) return 1;
  int deviceIn=open(sys.node(21).c_str(),O_WRONLY);
  std::unique_ptr<HidConnection> writer(rescanning.open(out,HidAccess::Write,error));
  if(!writer || deviceIn<0) return 1;
  unsigned char report[128]={0},device[65]={0};
  double exchange=median(2000,[&]{
    size_t count=0;
    writer->write(report,65);
    if(read(deviceOut,device,sizeof(device))<0) return;
    if(write(deviceIn,device+1,64)<0) return;
    reader->read(report,65,6000,count);
    });
  printf("One report out and one in through the host (pipes standing for the device): %.2f us\n",exchange);
  close(deviceIn);
  close(deviceOut);
  close(pair[0]);
  return 0;
  }
