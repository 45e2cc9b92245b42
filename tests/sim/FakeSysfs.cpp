/********************************************************************************
*                                                                               *
*                  A   s t a n d - i n   s y s f s   a n d   / d e v            *
*                                                                               *
********************************************************************************/
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include "sim/FakeSysfs.h"

/*
  Notes:
  - The kernel's layout, shortened: /sys/devices/virtual/misc/uhid/<HID device>
    holds uevent and report_descriptor; its hidraw/hidrawN directory has a
    "device" link back to it; /sys/class/hidraw/hidrawN links to that directory.
  - The HID device's name is "BUS:VENDOR:PRODUCT.SEQUENCE" with a sequence the
    tree never repeats, as the kernel names it.
*/

namespace fs=std::filesystem;


// Writes text to a new file; throws when it cannot
static void writeFile(const std::string& name,const std::string& text){
  std::ofstream file(name,std::ios::binary);
  file.write(text.data(),text.size());
  if(!file) throw std::runtime_error("cannot write "+name);
  }


// An empty tree in a new temporary directory
FakeSysfs::FakeSysfs():sequence(1){
  char pattern[]="/tmp/corvane-sysfs-XXXXXX";
  if(!mkdtemp(pattern)) throw std::runtime_error("cannot make a temporary directory");
  root=pattern;
  fs::create_directories(root+"/sys/class/hidraw");
  fs::create_directories(root+"/dev");
  }


// Adds hidraw<number> below a new HID device; returns its path
std::string FakeSysfs::add(int number,const std::string& hidId,const std::vector<unsigned char>& descriptor,Node node){
  char device[64];
  unsigned bus=0,vendor=0,product=0;
  if(!hidId.empty()) sscanf(hidId.c_str(),"%x:%x:%x",&bus,&vendor,&product);
  snprintf(device,sizeof(device),"%04X:%04X:%04X.%04X",bus,vendor,product,sequence++);
  std::string name="hidraw"+std::to_string(number);
  std::string devicePath="/sys/devices/virtual/misc/uhid/"+std::string(device);
  std::string path=devicePath+"/hidraw/"+name;
  fs::create_directories(root+path);
  writeFile(root+devicePath+"/uevent","DRIVER=hid-generic\n"+(hidId.empty() ? std::string() : "HID_ID="+hidId+"\n")+"HID_NAME=Test device\nMODALIAS=hid:b0003\n");
  writeFile(root+devicePath+"/report_descriptor",std::string(descriptor.begin(),descriptor.end()));
  fs::create_directory_symlink("../..",root+path+"/device");
  fs::create_directory_symlink("../.."+path.substr(4),root+"/sys/class/hidraw/"+name);
  if(node==Fifo && mkfifo(this->node(number).c_str(),0600)!=0) throw std::runtime_error("cannot make a named pipe");
  if(node==Full) fs::create_symlink("/dev/full",this->node(number));
  if(node==Gone){
    unsigned major=0;
    std::ifstream devices("/proc/devices");
    std::string line;
    while(std::getline(devices,line)){
      char name[32];
      if(sscanf(line.c_str(),"%u %31s",&major,name)==2 && std::string(name)=="hidraw") break;
      major=0;
      }
    if(major) (void)!mknod(this->node(number).c_str(),S_IFCHR|0600,makedev(major,63));   // the last minor, unlikely in use
    }
  return path;
  }


// Removes hidraw<number>'s class link and node
void FakeSysfs::remove(int number){
  std::string name="hidraw"+std::to_string(number);
  fs::remove(root+"/sys/class/hidraw/"+name);
  fs::remove(node(number));
  }


// The device node of hidraw<number>
std::string FakeSysfs::node(int number) const {
  return root+"/dev/hidraw"+std::to_string(number);
  }


// A kernel hotplug message for the interface at path
std::string FakeSysfs::message(const std::string& action,const std::string& path,const std::string& subsystem){
  std::string devpath=path.substr(4);
  std::string text=action+"@"+devpath+'\0';
  text+="ACTION="+action+'\0';
  text+="DEVPATH="+devpath+'\0';
  text+="SUBSYSTEM="+subsystem+'\0';
  text+="DEVNAME="+devpath.substr(devpath.rfind('/')+1)+'\0';
  text+="SEQNUM=4711"+std::string(1,'\0');
  return text;
  }


// Removes the directory
FakeSysfs::~FakeSysfs(){
  std::error_code ignored;
  fs::remove_all(root,ignored);
  }
