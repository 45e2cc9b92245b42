/********************************************************************************
*                                                                               *
*              T h e   W i n d o w s   s e r v i c e s   l a y e r              *
*                                                                               *
********************************************************************************/
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <functional>
#include <thread>
#include <gtest/gtest.h>
#include "platform/Win32.h"
#include "platform/DeviceNotifications.h"
#include "sim/SimHidHost.h"

namespace {

const std::string PATH="\\\\?\\hid#vid_d5e3&pid_0001#layer";

/// UTF-16 text of ASCII
std::vector<WCHAR> wide(const char* text){
  std::vector<WCHAR> result(text,text+strlen(text));
  result.push_back(0);
  return result;
  }

/// The simulated host with one plain interface opened for reading, and an event
class Layer : public ::testing::Test {
protected:
  SimHidHost host;
  std::shared_ptr<SimInterface> plain;
  HANDLE reader;
  HANDLE event;
  OVERLAPPED overlapped;
  unsigned char buffer[128];

  Layer():plain(std::make_shared<SimInterface>(PATH,0xD5E3,1)){
    host.plug(plain);
    reader=CreateFileW(wide(PATH.c_str()).data(),GENERIC_READ,FILE_SHARE_READ|FILE_SHARE_WRITE,NULL,OPEN_EXISTING,FILE_FLAG_OVERLAPPED,NULL);
    event=CreateEventW(NULL,TRUE,TRUE,wide("").data());
    memset(&overlapped,0,sizeof(overlapped));
    overlapped.hEvent=event;
    memset(buffer,0,sizeof(buffer));
    }
  };

}


// NULL, INVALID_HANDLE_VALUE, unknown and closed handles are refused with EBADF
TEST_F(Layer,BadHandlesRefused){
  HANDLE closed=CreateEventW(NULL,TRUE,FALSE,NULL);
  ASSERT_TRUE(CloseHandle(closed));
  DWORD count;
  HIDD_ATTRIBUTES attributes;
  const std::vector<std::pair<const char*,std::function<bool(HANDLE)> > > services={
    {"CloseHandle",[](HANDLE h){ return CloseHandle(h)!=FALSE; }},
    {"WriteFile",[&](HANDLE h){ return WriteFile(h,buffer,65,&count,NULL)!=FALSE; }},
    {"ReadFile",[&](HANDLE h){ return ReadFile(h,buffer,65,&count,&overlapped)!=FALSE; }},
    {"WaitForSingleObject",[](HANDLE h){ return WaitForSingleObject(h,10)!=WAIT_FAILED; }},
    {"ResetEvent",[](HANDLE h){ return ResetEvent(h)!=FALSE; }},
    {"CancelIo",[](HANDLE h){ return CancelIo(h)!=FALSE; }},
    {"HidD_GetAttributes",[&](HANDLE h){ return HidD_GetAttributes(h,&attributes)!=FALSE; }},
    {"SetupDiDestroyDeviceInfoList",[](HANDLE h){ return SetupDiDestroyDeviceInfoList(h)!=FALSE; }},
    {"UnregisterDeviceNotification",[](HANDLE h){ return UnregisterDeviceNotification(h)!=FALSE; }},
    };
  const std::pair<const char*,HANDLE> handles[]={{"NULL",NULL},{"INVALID_HANDLE_VALUE",INVALID_HANDLE_VALUE},{"unknown",(HANDLE)(uintptr_t)0x7770},{"closed",closed}};
  for(auto& service : services){
    for(auto& handle : handles){
      SCOPED_TRACE(std::string(service.first)+" on "+handle.first);
      SetLastError(0);
      EXPECT_FALSE(service.second(handle.second));
      EXPECT_EQ((DWORD)EBADF,GetLastError());
      }
    }
  EXPECT_TRUE(plain->written().empty());
  }


// The last error belongs to the thread that set it
TEST(LayerErrors,LastErrorPerThread){
  SetLastError(EIO);
  DWORD seen=1,after=0;
  std::thread other([&]{ seen=GetLastError(); SetLastError(ENODEV); after=GetLastError(); });
  other.join();
  EXPECT_EQ(0u,seen);
  EXPECT_EQ((DWORD)ENODEV,after);
  EXPECT_EQ((DWORD)EIO,GetLastError());
  }


// The system's text for a code: "\r\n" at its end, cut to the buffer, none for an unknown code
TEST(LayerErrors,FormatMessageTexts){
  struct Case { DWORD code; DWORD size; const char* text; };
  const Case cases[]={
    {EIO,254,"Input/output error\r\n"},
    {ENODEV,254,"No such device\r\n"},
    {EIO,6,"Input"},
    {EIO,1,""},
    {4095,254,NULL},
    };
  for(const Case& c : cases){
    SCOPED_TRACE(c.code);
    WCHAR message[254];
    std::fill(message,message+254,0xFFFF);
    DWORD length=FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM|FORMAT_MESSAGE_IGNORE_INSERTS,NULL,c.code,0,message,c.size,NULL);
    if(!c.text){ EXPECT_EQ(0u,length); continue; }
    std::vector<WCHAR> expected=wide(c.text);
    ASSERT_EQ(expected.size()-1,length);
    EXPECT_TRUE(std::equal(expected.begin(),expected.end(),message));
    EXPECT_EQ(0xFFFF,message[length+1]);
    }
  EXPECT_EQ(0u,FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM,NULL,EIO,0,NULL,254,NULL));
  EXPECT_EQ(0u,FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM,NULL,EIO,0,(LPWSTR)"",0,NULL));
  }


// UTF-16 to the locale's 8-bit text, as the C library converts
TEST(LayerErrors,WideTextToLocaleText){
  const WCHAR accented[]={'n',0xE9,0xD83D,0xDE00,0};   // n, e acute, a face beyond the BMP
  char text[16];
  ASSERT_TRUE(setlocale(LC_ALL,"C"));
  EXPECT_EQ(2u,wcstombs(text,wide("ok").data(),sizeof(text)));
  EXPECT_STREQ("ok",text);
  EXPECT_EQ((size_t)-1,wcstombs(text,accented,sizeof(text)));
  ASSERT_TRUE(setlocale(LC_ALL,"C.UTF-8"));
  EXPECT_EQ(7u,wcstombs(text,accented,sizeof(text)));
  EXPECT_STREQ("n\xC3\xA9\xF0\x9F\x98\x80",text);
  EXPECT_EQ(3u,wcstombs(text,accented,3));                 // the limit holds: no partial character
  setlocale(LC_ALL,"C");
  }


// Manual-reset event: signalled state, reset, a wait with nothing pending passes its time in the host
TEST_F(Layer,EventStates){
  auto started=std::chrono::steady_clock::now();
  EXPECT_EQ(WAIT_OBJECT_0,WaitForSingleObject(event,6000));
  EXPECT_EQ(WAIT_OBJECT_0,WaitForSingleObject(event,6000));   // manual reset: stays signalled
  ASSERT_TRUE(ResetEvent(event));
  EXPECT_EQ(WAIT_TIMEOUT,WaitForSingleObject(event,6000));
  EXPECT_EQ(6000u,host.virtualMs());
  EXPECT_LT(std::chrono::steady_clock::now()-started,std::chrono::seconds(1));
  }


// An infinite wait that nothing could end holds the thread, as on Windows, until the host lets it go; then it fails
TEST_F(Layer,UnendingWaitHoldsTheThread){
  DWORD result=0;
  std::thread waiter([&]{ result=WaitForSingleObject(event,6000); ResetEvent(event); result=WaitForSingleObject(event,INFINITE); });
  auto end=std::chrono::steady_clock::now()+std::chrono::seconds(10);
  while(host.unendingWaits()==0 && std::chrono::steady_clock::now()<end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(1u,host.unendingWaits());
  host.letGo();
  waiter.join();
  EXPECT_EQ(WAIT_FAILED,result);
  }


// A read that fails as it starts: FALSE with the host's error, nothing pending, the event non-signalled for good
TEST_F(Layer,ReadFailingAsItStarts){
  plain->failNextRead(ENODEV);
  plain->queueInput(Bytes{0,0x40});
  EXPECT_EQ(WAIT_OBJECT_0,WaitForSingleObject(event,0));         // signalled since its creation
  EXPECT_FALSE(ReadFile(reader,buffer,65,NULL,&overlapped));
  EXPECT_EQ((DWORD)ENODEV,GetLastError());
  EXPECT_EQ(WAIT_TIMEOUT,WaitForSingleObject(event,6000));       // the queued report is read by no one
  EXPECT_EQ(6000u,host.virtualMs());
  EXPECT_TRUE(CancelIo(reader));
  EXPECT_EQ(WAIT_TIMEOUT,WaitForSingleObject(event,0));
  EXPECT_EQ(0,buffer[1]);

  EXPECT_FALSE(ReadFile(reader,buffer,65,NULL,&overlapped));     // the next read begins again
  EXPECT_EQ((DWORD)ERROR_IO_PENDING,GetLastError());
  EXPECT_EQ(WAIT_OBJECT_0,WaitForSingleObject(event,6000));
  EXPECT_EQ(0x40,buffer[1]);
  EXPECT_EQ(0u,host.unendingWaits());
  }


// An overlapped read: non-signalled from its start, completed by the wait, also with an error
TEST_F(Layer,OverlappedReadCompletesInTheWait){
  plain->queueInput(Bytes{0,0x40,0x41,0x42});
  EXPECT_FALSE(ReadFile(reader,buffer,65,NULL,&overlapped));
  EXPECT_EQ((DWORD)ERROR_IO_PENDING,GetLastError());
  EXPECT_EQ(0,buffer[1]);                                       // nothing yet
  EXPECT_EQ(WAIT_OBJECT_0,WaitForSingleObject(event,6000));
  EXPECT_EQ(0x42,buffer[3]);
  EXPECT_EQ(4u,overlapped.InternalHigh);
  EXPECT_EQ(0u,overlapped.Internal);

  plain->queueReadError();
  ReadFile(reader,buffer,65,NULL,&overlapped);
  EXPECT_EQ(WAIT_OBJECT_0,WaitForSingleObject(event,6000));
  EXPECT_EQ((ULONG_PTR)EIO,overlapped.Internal);

  ReadFile(reader,buffer,65,NULL,&overlapped);                  // no reply: times out, stays pending
  EXPECT_EQ(WAIT_TIMEOUT,WaitForSingleObject(event,6000));
  plain->queueInput(Bytes{0,1});
  EXPECT_EQ(WAIT_OBJECT_0,WaitForSingleObject(event,6000));
  EXPECT_EQ(6000u,host.virtualMs());
  }


// CancelIo ends only the reads the calling thread started; closing the handle ends them too
TEST_F(Layer,CancelAndCloseEndPendingRead){
  ReadFile(reader,buffer,65,NULL,&overlapped);
  std::thread other([&]{ EXPECT_TRUE(CancelIo(reader)); });
  other.join();
  EXPECT_EQ(WAIT_TIMEOUT,WaitForSingleObject(event,0));          // still pending
  ASSERT_TRUE(CancelIo(reader));
  EXPECT_EQ(WAIT_OBJECT_0,WaitForSingleObject(event,0));
  EXPECT_EQ((ULONG_PTR)ECANCELED,overlapped.Internal);

  plain->queueInput(Bytes{0,9});
  ReadFile(reader,buffer,65,NULL,&overlapped);
  ASSERT_TRUE(CloseHandle(reader));
  EXPECT_EQ(WAIT_OBJECT_0,WaitForSingleObject(event,6000));
  EXPECT_EQ((ULONG_PTR)ECANCELED,overlapped.Internal);
  EXPECT_EQ(0,buffer[1]);                                       // the closed handle read nothing
  }


// Writes go to write handles only; reads to read handles only
TEST_F(Layer,AccessOfHandlesHolds){
  HANDLE writer=CreateFileW(wide(PATH.c_str()).data(),GENERIC_WRITE,3,NULL,OPEN_EXISTING,0,NULL);
  HANDLE query=CreateFileW(wide(PATH.c_str()).data(),0,3,NULL,OPEN_EXISTING,0,NULL);
  DWORD count=0;
  buffer[1]=0x20;
  EXPECT_TRUE(WriteFile(writer,buffer,65,&count,NULL));
  EXPECT_EQ(65u,count);
  EXPECT_FALSE(WriteFile(reader,buffer,65,&count,NULL));
  EXPECT_EQ((DWORD)EACCES,GetLastError());
  EXPECT_FALSE(WriteFile(query,buffer,65,&count,NULL));
  EXPECT_FALSE(ReadFile(writer,buffer,65,&count,&overlapped));
  EXPECT_EQ((DWORD)EACCES,GetLastError());
  ASSERT_EQ(1u,plain->written().size());
  EXPECT_EQ(65u,plain->written()[0].size());
  EXPECT_EQ(INVALID_HANDLE_VALUE,CreateFileW(wide("\\\\?\\hid#absent").data(),0,3,NULL,OPEN_EXISTING,0,NULL));
  EXPECT_EQ((DWORD)ENOENT,GetLastError());
  }


// With real time, a read waits for its reply, which another thread may deliver
TEST_F(Layer,RealTimeReadWaits){
  host.setRealTime(true);
  auto started=std::chrono::steady_clock::now();
  ReadFile(reader,buffer,65,NULL,&overlapped);
  EXPECT_EQ(WAIT_TIMEOUT,WaitForSingleObject(event,100));
  EXPECT_GE(std::chrono::steady_clock::now()-started,std::chrono::milliseconds(100));
  std::thread device([&]{ std::this_thread::sleep_for(std::chrono::milliseconds(50)); plain->queueInput(Bytes{0,7}); });
  EXPECT_EQ(WAIT_OBJECT_0,WaitForSingleObject(event,5000));
  device.join();
  EXPECT_EQ(7,buffer[1]);
  EXPECT_LT(std::chrono::steady_clock::now()-started,std::chrono::seconds(3));
  EXPECT_EQ(0u,host.virtualMs());
  }


// Each live registration gets one notification per arrival or removal, naming the interface
TEST_F(Layer,NotificationsFollowRegistrations){
  DEV_BROADCAST_DEVICEINTERFACE_W filter;
  memset(&filter,0,sizeof(filter));
  filter.dbcc_size=sizeof(filter);
  filter.dbcc_devicetype=DBT_DEVTYP_DEVICEINTERFACE;
  HidD_GetHidGuid(&filter.dbcc_classguid);
  HDEVNOTIFY registration=RegisterDeviceNotificationW((HANDLE)0x4400001,&filter,DEVICE_NOTIFY_WINDOW_HANDLE);
  ASSERT_NE((HDEVNOTIFY)NULL,registration);

  host.unplug(PATH);
  host.plug(plain);
  DeviceNotification notification;
  for(DWORD code : {DBT_DEVICEREMOVECOMPLETE,DBT_DEVICEARRIVAL}){
    ASSERT_TRUE(takeDeviceNotification(notification));
    EXPECT_EQ((HANDLE)0x4400001,notification.recipient);
    EXPECT_EQ(code,notification.code);
    const DEV_BROADCAST_DEVICEINTERFACE_W* record=(const DEV_BROADCAST_DEVICEINTERFACE_W*)notification.record;
    EXPECT_EQ((DWORD)DBT_DEVTYP_DEVICEINTERFACE,record->dbcc_devicetype);
    std::vector<WCHAR> name=wide(PATH.c_str());
    EXPECT_TRUE(std::equal(name.begin(),name.end(),record->dbcc_name));
    EXPECT_EQ(offsetof(DEV_BROADCAST_DEVICEINTERFACE_W,dbcc_name)+name.size()*sizeof(WCHAR),record->dbcc_size);
    freeDeviceNotification(notification);
    }
  EXPECT_FALSE(takeDeviceNotification(notification));

  EXPECT_TRUE(UnregisterDeviceNotification(registration));
  EXPECT_FALSE(UnregisterDeviceNotification(registration));
  host.unplug(PATH);
  EXPECT_FALSE(takeDeviceNotification(notification));
  }
