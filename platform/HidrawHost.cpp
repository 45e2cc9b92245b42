/********************************************************************************
*                                                                               *
*                     T h e   L i n u x   H I D   h o s t                       *
*                                                                               *
********************************************************************************/
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <poll.h>
#include <system_error>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include "platform/HidrawHost.h"
#include "platform/HidUevent.h"

/*
  Notes:
  - The interfaces are the entries of /sys/class/hidraw.  The ids come from the
    parent HID device's uevent (HID_ID), the report lengths and numbering from
    its report_descriptor.  No udev daemon is needed, nor libudev.
  - The path handed out is the interface's real path in sysfs (below the
    host's root), "/sys/devices/.../0003:D5E3:0001.0007/hidraw/hidraw3".  The
    kernel's hotplug message names the same path (DEVPATH, below /sys), so a
    removal names it exactly.  The HID device's directory ends in a number the
    kernel counts up for every HID device, so the path of one device is no part
    of another's: not of hidraw10's when it is hidraw1, nor of the next device
    that gets the same node.  A bare "/dev/hidraw1" would be part of both.
  - Hotplug: the kernel's uevents on NETLINK_KOBJECT_UEVENT, group 1, which the
    kernel sends whether a udev daemon runs or not; messages of any other sender
    are dropped.  Only hidraw "add" and "remove" count.  Each marks the list
    stale before the listener is told, so a search the notification sets off
    finds the list read anew.  When messages were lost (the socket overflowed)
    the list is marked stale all the same.  Without the socket, or once it has
    failed, the list is read on every call.
  - A search opens every interface for query.  That reads nothing from sysfs;
    it only checks that the node may be opened for reading and writing, so that
    a device which this user may not use (such as one whose permissions udev
    has not yet set after it arrived) is passed over, like an interface Windows
    cannot open, and found by a later search once it may be used.
  - The thread sleeps in poll on the socket and an event counter; the
    destructor wakes it and joins it.  A host never destroyed does not keep the
    process from ending.
*/


// Largest report descriptor the kernel accepts
static const size_t MAX_DESCRIPTOR=4096;

// Largest uevent file or message read
static const size_t MAX_UEVENT=8192;


// Reads at most max bytes of a file into text; false when it cannot be read
static bool readFile(const std::string& name,size_t max,std::string& text){
  int fd=::open(name.c_str(),O_RDONLY|O_CLOEXEC);
  if(fd<0) return false;
  text.assign(max,'\0');
  size_t size=0;
  while(size<max){
    ssize_t got=::read(fd,&text[size],max-size);
    if(got<0 && errno==EINTR) continue;
    if(got<=0){
      if(got<0){ ::close(fd); return false; }
      break;
      }
    size+=got;
    }
  ::close(fd);
  text.resize(size);
  return true;
  }


// The number of a "hidrawN" name, or -1 when it is not one
static long hidrawNumber(const char* name){
  if(strncmp(name,"hidraw",6)!=0 || !name[6]) return -1;
  long number=0;
  for(const char* c=name+6; *c; ++c){
    if(*c<'0' || *c>'9' || number>INT_MAX/10) return -1;
    number=number*10+(*c-'0');
    }
  return number;
  }


// The canonical form of a directory, without a trailing slash ("" for "/")
static std::string canonicalRoot(const std::string& root){
  char* real=realpath(root.c_str(),NULL);
  std::string canonical(real ? real : root.c_str());
  free(real);
  while(!canonical.empty() && canonical[canonical.size()-1]=='/') canonical.erase(canonical.size()-1);
  return canonical;
  }


// The host told of changes by the kernel
HidrawHost::HidrawHost(const std::string& r):root(canonicalRoot(r)),stale(true),live(false),scans(0),listener(NULL),events(-1),wake(-1){
  int socket=::socket(AF_NETLINK,SOCK_DGRAM|SOCK_CLOEXEC,NETLINK_KOBJECT_UEVENT);
  if(socket>=0){
    struct sockaddr_nl address;
    memset(&address,0,sizeof(address));
    address.nl_family=AF_NETLINK;
    address.nl_groups=1;
    if(bind(socket,(struct sockaddr*)&address,sizeof(address))!=0){
      ::close(socket);
      socket=-1;
      }
    }
  start(socket);
  }


// The host told of changes by the messages on socket
HidrawHost::HidrawHost(const std::string& r,int socket):root(canonicalRoot(r)),stale(true),live(false),scans(0),listener(NULL),events(-1),wake(-1){
  start(socket);
  }


// Starts the thread on the socket; without one, or without the thread, there is no hotplug
void HidrawHost::start(int socket){
  if(socket<0) return;
  wake=eventfd(0,EFD_CLOEXEC);
  if(wake<0){
    ::close(socket);
    return;
    }
  events=socket;
  live=true;
  try{
    thread=std::thread(&HidrawHost::receive,this);
    }
  catch(const std::system_error&){
    ::close(events);
    ::close(wake);
    events=wake=-1;
    live=false;
    }
  }


// The thread: receives the hotplug messages until woken, or until the socket fails
void HidrawHost::receive(){
  std::vector<char> message(MAX_UEVENT);
  for(;;){
    struct pollfd wait[2]={{events,POLLIN,0},{wake,POLLIN,0}};
    if(::poll(wait,2,-1)<0){
      if(errno==EINTR) continue;
      break;
      }
    if(wait[1].revents) return;
    if(wait[0].revents&POLLIN){
      struct sockaddr_storage sender;
      socklen_t senderSize=sizeof(sender);
      memset(&sender,0,sizeof(sender));
      ssize_t size=recvfrom(events,message.data(),message.size(),MSG_DONTWAIT,(struct sockaddr*)&sender,&senderSize);
      if(size>0){
        if(sender.ss_family==AF_NETLINK && ((struct sockaddr_nl*)&sender)->nl_pid!=0) continue;
        handle(message.data(),(size_t)size);
        continue;
        }
      if(size<0 && errno==ENOBUFS){            // messages were lost: any of them may have been a hidraw one
        std::lock_guard<std::mutex> guard(lock);
        stale=true;
        continue;
        }
      if(size<0 && (errno==EAGAIN || errno==EINTR)) continue;
      if(size==0 && !(wait[0].revents&POLLHUP)) continue;
      break;
      }
    if(wait[0].revents) break;
    }
  std::lock_guard<std::mutex> guard(lock);     // no more messages: read sysfs on every call
  live=false;
  stale=true;
  }


// Acts on one hotplug message: marks the list stale and tells the listener
void HidrawHost::handle(const char* message,size_t size){
  HidUevent event;
  event.parse(message,size);
  if(event.subsystem!="hidraw" || event.devpath.empty()) return;
  bool arrived=(event.action=="add");
  if(!arrived && event.action!="remove") return;
  {
    std::lock_guard<std::mutex> guard(lock);
    stale=true;
  }
  std::string name="/sys"+event.devpath;
  std::lock_guard<std::mutex> guard(listenerLock);
  if(listener){
    if(arrived) listener->interfaceArrived(name);
    else listener->interfaceRemoved(name);
    }
  }


// Reads the interfaces from sysfs into the list; lock held
void HidrawHost::scan(){
  std::vector<std::pair<long,HidrawInterface> > found;
  std::string classDir=root+"/sys/class/hidraw";
  stale=false;
  ++scans;
  DIR* dir=opendir(classDir.c_str());
  if(dir){
    while(struct dirent* entry=readdir(dir)){
      long number=hidrawNumber(entry->d_name);
      if(number<0) continue;
      std::string name(entry->d_name);
      std::string classPath=classDir+"/"+name;
      HidrawInterface item;
      item.path="/sys/class/hidraw/"+name;
      char* real=realpath(classPath.c_str(),NULL);
      if(real && strncmp(real,root.c_str(),root.size())==0 && real[root.size()]=='/') item.path=real+root.size();
      free(real);
      item.node=root+"/dev/"+name;
      item.hasId=false;
      item.vendorId=item.productId=0;
      std::string text;
      if(readFile(classPath+"/device/uevent",MAX_UEVENT,text)){
        HidUevent uevent;
        uevent.parse(text.data(),text.size());
        item.hasId=uevent.hasId;
        item.vendorId=uevent.vendorId;
        item.productId=uevent.productId;
        }
      item.hasLengths=readFile(classPath+"/device/report_descriptor",MAX_DESCRIPTOR,text) && item.descriptor.parse((const unsigned char*)text.data(),text.size());
      found.push_back(std::make_pair(number,item));
      }
    closedir(dir);
    }
  std::sort(found.begin(),found.end(),[](const std::pair<long,HidrawInterface>& a,const std::pair<long,HidrawInterface>& b){ return a.first<b.first; });
  list.clear();
  for(size_t i=0; i<found.size(); ++i) list.push_back(found[i].second);
  }


// Finds an interface by path in the list, read anew when a hotplug message made it stale
bool HidrawHost::find(const std::string& path,HidrawInterface& found){
  std::lock_guard<std::mutex> guard(lock);
  if(stale) scan();
  for(size_t i=0; i<list.size(); ++i){
    if(list[i].path==path){
      found=list[i];
      return true;
      }
    }
  return false;
  }


// Paths of the present interfaces
std::vector<std::string> HidrawHost::interfaces(){
  std::lock_guard<std::mutex> guard(lock);
  if(stale || !live) scan();
  std::vector<std::string> paths;
  for(size_t i=0; i<list.size(); ++i) paths.push_back(list[i].path);
  return paths;
  }


// Opens an interface for query, writing or reading
HidConnection* HidrawHost::open(const std::string& path,HidAccess access,int& error){
  HidrawInterface item;
  if(!find(path,item)){
    error=ENOENT;
    return NULL;
    }
  int fd=-1;
  switch(access){
    case HidAccess::Query:
      if(faccessat(AT_FDCWD,item.node.c_str(),R_OK|W_OK,AT_EACCESS)!=0){
        error=errno;
        return NULL;
        }
      break;
    case HidAccess::Write:
      fd=::open(item.node.c_str(),O_WRONLY|O_CLOEXEC);
      break;
    case HidAccess::Read:
      fd=::open(item.node.c_str(),O_RDONLY|O_NONBLOCK|O_CLOEXEC);
      break;
    }
  if(access!=HidAccess::Query && fd<0){
    error=errno;
    return NULL;
    }
  error=0;
  return new HidrawConnection(fd,access,item);
  }


// Sleeps for ms milliseconds
void HidrawHost::sleep(unsigned ms){
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }


// Sets the listener; once this returns, the one before is called no more
void HidrawHost::setListener(HidHostListener* l){
  std::lock_guard<std::mutex> guard(listenerLock);
  listener=l;
  }


// How often sysfs has been read
unsigned HidrawHost::scanCount(){
  std::lock_guard<std::mutex> guard(lock);
  return scans;
  }


// Whether hotplug messages keep the list
bool HidrawHost::hotplug(){
  std::lock_guard<std::mutex> guard(lock);
  return live;
  }


// Ends the thread and closes the socket
HidrawHost::~HidrawHost(){
  if(thread.joinable()){
    uint64_t one=1;
    while(::write(wake,&one,sizeof(one))<0 && errno==EINTR){}
    thread.join();
    }
  if(wake>=0) ::close(wake);
  if(events>=0) ::close(events);
  }


// Makes the system's own host
HidHost* createSystemHidHost(){
  return new HidrawHost("/");
  }
