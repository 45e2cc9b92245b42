/********************************************************************************
*                                                                               *
*    D e v i c e - c h a n g e   n o t i f i c a t i o n s ,   w h e r e        *
*                       W i n d o w s   i s   a b s e n t                       *
*                                                                               *
********************************************************************************/
#ifndef _WIN32
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include "platform/WinObjects.h"
#include "platform/DeviceNotifications.h"

/*
  Notes:
  - The layer listens to the host in use.  For each arrival or removal of an
    interface it queues one notification per live registration of the HID class,
    with a record of its own whose dbcc_name is the interface path, then wakes the
    main thread through what the hook installed.  The hook takes the notifications
    out in order and frees each record after the window has handled it.
  - A notification queued before its registration was released is still handed
    on, as a message already posted would be; the recipient's handler copes.
  - The wake is called outside every lock.
*/


namespace {

// Notifications not yet taken.  The system's host reports from a thread of its
// own that runs until the process ends, so the queue and the listener are never
// destroyed: no report can meet them half gone while the program exits.
std::mutex queueLock;                           // Guards queued, wake, wakeData
std::deque<DeviceNotification>& queued=*new std::deque<DeviceNotification>;  // Oldest first
void (*wake)(void*)=NULL;                       // Wakes the main thread
void* wakeData=NULL;


// Queues one notification for each live registration and wakes the main thread
void notifyAll(DWORD code,const std::string& name){
  std::vector<WCHAR> wide=utf16FromUtf8(name);
  size_t size=offsetof(DEV_BROADCAST_DEVICEINTERFACE_W,dbcc_name)+(wide.size()+1)*sizeof(WCHAR);
  std::vector<HANDLE> recipients;
  {
    std::lock_guard<std::mutex> guard(WinHandles::lock());
    for(auto& object : WinHandles::all(WinKind::Registration)){
      recipients.push_back(static_cast<WinRegistration*>(object.get())->recipient);
      }
  }
  if(recipients.empty()) return;
  void (*wakeNow)(void*)=NULL;
  void* data=NULL;
  {
    std::lock_guard<std::mutex> guard(queueLock);
    for(HANDLE recipient : recipients){
      DEV_BROADCAST_DEVICEINTERFACE_W* record=(DEV_BROADCAST_DEVICEINTERFACE_W*)calloc(1,size<sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)?sizeof(DEV_BROADCAST_DEVICEINTERFACE_W):size);
      if(!record) continue;
      record->dbcc_size=(DWORD)size;
      record->dbcc_devicetype=DBT_DEVTYP_DEVICEINTERFACE;
      record->dbcc_classguid=hidInterfaceClass;
      memcpy(record->dbcc_name,wide.data(),wide.size()*sizeof(WCHAR));
      DeviceNotification notification;
      notification.recipient=recipient;
      notification.code=code;
      notification.record=(DEV_BROADCAST_HDR*)record;
      queued.push_back(notification);
      }
    wakeNow=wake;
    data=wakeData;
  }
  if(wakeNow) wakeNow(data);
  }


// Turns the host's word of interfaces into notifications
class Listener : public HidHostListener {
public:
  void interfaceArrived(const std::string& name){ notifyAll(DBT_DEVICEARRIVAL,name); }
  void interfaceRemoved(const std::string& name){ notifyAll(DBT_DEVICEREMOVECOMPLETE,name); }
  };

}


// The listener the host in use reports to
HidHostListener& notificationListener(){
  static Listener* listener=new Listener;       // never destroyed, as the queue
  return *listener;
  }


// Sets what wakes the main thread when a notification is queued
void setDeviceNotificationWake(void (*function)(void*),void* data){
  std::lock_guard<std::mutex> guard(queueLock);
  wake=function;
  wakeData=data;
  }


// Takes the oldest queued notification out
bool takeDeviceNotification(DeviceNotification& notification){
  std::lock_guard<std::mutex> guard(queueLock);
  if(queued.empty()) return false;
  notification=queued.front();
  queued.pop_front();
  return true;
  }


// Frees a notification's record
void freeDeviceNotification(DeviceNotification& notification){
  free(notification.record);
  notification.record=NULL;
  }


// Registers a window for the device-interface notifications of the HID class
HDEVNOTIFY RegisterDeviceNotificationW(HANDLE hRecipient,LPVOID NotificationFilter,DWORD Flags){
  const DEV_BROADCAST_DEVICEINTERFACE_W* filter=(const DEV_BROADCAST_DEVICEINTERFACE_W*)NotificationFilter;
  HANDLE handle=NULL;
  if(!hRecipient || !filter || Flags!=DEVICE_NOTIFY_WINDOW_HANDLE ||
     filter->dbcc_devicetype!=DBT_DEVTYP_DEVICEINTERFACE ||
     filter->dbcc_size<offsetof(DEV_BROADCAST_DEVICEINTERFACE_W,dbcc_name) ||
     memcmp(&filter->dbcc_classguid,&hidInterfaceClass,sizeof(GUID))!=0){
    setWinError(EINVAL);
    }
  else{
    auto registration=std::make_shared<WinRegistration>();
    registration->recipient=hRecipient;
    handle=WinHandles::add(registration);
    }
  WIN_TRACE("RegisterDeviceNotificationW(0x%lx, size=%u type=%u class=%s, %u) -> %s",(unsigned long)(uintptr_t)hRecipient,filter?filter->dbcc_size:0,filter?filter->dbcc_devicetype:0,filter&&memcmp(&filter->dbcc_classguid,&hidInterfaceClass,sizeof(GUID))==0?"{HID}":"other",Flags,WinHandles::name(handle).c_str());
  return handle;
  }


// Ends a registration
BOOL UnregisterDeviceNotification(HDEVNOTIFY Handle){
  return releaseHandle("UnregisterDeviceNotification",Handle,WinKind::Registration);
  }

#endif
