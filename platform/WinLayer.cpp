/********************************************************************************
*                                                                               *
*      T h e   W i n d o w s   s e r v i c e s ,   w h e r e   W i n d o w s    *
*                               i s   a b s e n t                               *
*                                                                               *
********************************************************************************/
#ifndef _WIN32
#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <map>
#include "platform/WinObjects.h"
#include "platform/WinTrace.h"

/*
  Notes:
  - This file holds the handle table, the last error and its texts, the choice of
    host, and the file and synchronisation services.  Device setup and HID are in
    WinSetupHid.cpp, device-change notifications in WinNotify.cpp.
  - Handles are numbers handed out by the table; NULL, INVALID_HANDLE_VALUE, a
    closed handle and a handle of the wrong kind are refused with EBADF.
  - An overlapped ReadFile makes its event non-signalled and asks the host to
    begin the read.  Mostly it begins: the read is recorded on the event, and
    ReadFile returns FALSE with ERROR_IO_PENDING.  When the host refuses it, the
    read fails at once as on Windows: FALSE with the host's error, nothing pending,
    and nothing will signal the event.
  - WaitForSingleObject on an event with a read pending performs the host's read
    with the wait's time-out; a read that ends with an error or short still
    completes and signals.  A read that timed out stays pending until CancelIo
    (from the thread that started it), CloseHandle, or the next ReadFile on the
    event.
  - A wait on an event with no read pending returns at once when it is signalled,
    else passes the time-out in the host's sleep (a simulated host passes it in
    virtual time).  An infinite wait that nothing could end would hold the thread
    for good on Windows; here the host is told (a simulated host holds the thread
    there, for a test to see) and the wait then fails.
  - An interface opens for query (access 0), for writing or for reading, not for
    both at once; only OPEN_EXISTING is known.
  - Error codes are errno values; FormatMessageW gives the C library's English text
    for one, with "\r\n" at its end as the Windows texts have, cut to the buffer.
*/


/*******************************  The handle table  ***************************/

namespace {

// The objects behind the handles
struct Table {
  std::mutex lock;
  std::map<uintptr_t,std::shared_ptr<WinObject> > objects;
  uintptr_t next=4;
  };

// The one table, made on first use
Table& table(){
  static Table* theTable=new Table;     // lives to the very end: handles are closed at exit
  return *theTable;
  }

// The trace's name of an object's kind
const char* kindName(WinKind kind,const WinObject* object){
  switch(kind){
    case WinKind::DeviceSet: return "set";
    case WinKind::Event: return "event";
    case WinKind::Registration: return "notify";
    case WinKind::Preparsed: return "preparsed";
    case WinKind::File:
      switch(static_cast<const WinFile*>(object)->access){
        case HidAccess::Query: return "query";
        case HidAccess::Write: return "write";
        case HidAccess::Read: return "read";
        }
    }
  return "?";
  }

thread_local DWORD lastError=0;

std::atomic<WinCallObserver*> observer(NULL);

}


// The table's lock
std::mutex& WinHandles::lock(){
  return table().lock;
  }


// Enters an object and returns its new handle
HANDLE WinHandles::add(std::shared_ptr<WinObject> object){
  std::lock_guard<std::mutex> guard(table().lock);
  uintptr_t value=table().next;
  table().next+=4;
  table().objects[value]=object;
  return reinterpret_cast<HANDLE>(value);
  }


// The object of a handle of that kind, else NULL
std::shared_ptr<WinObject> WinHandles::find(HANDLE handle,WinKind kind){
  auto found=table().objects.find(reinterpret_cast<uintptr_t>(handle));
  if(found==table().objects.end() || found->second->kind!=kind) return std::shared_ptr<WinObject>();
  return found->second;
  }


// Takes an object of that kind out of the table
std::shared_ptr<WinObject> WinHandles::remove(HANDLE handle,WinKind kind){
  std::lock_guard<std::mutex> guard(table().lock);
  std::shared_ptr<WinObject> object=find(handle,kind);
  if(object) table().objects.erase(reinterpret_cast<uintptr_t>(handle));
  return object;
  }


// Every object of a kind
std::vector<std::shared_ptr<WinObject> > WinHandles::all(WinKind kind){
  std::vector<std::shared_ptr<WinObject> > found;
  for(auto& entry : table().objects){
    if(entry.second->kind==kind) found.push_back(entry.second);
    }
  return found;
  }


// Name of a handle for the trace
std::string WinHandles::name(HANDLE handle){
  if(handle==NULL) return "NULL";
  if(handle==INVALID_HANDLE_VALUE) return "INVALID";
  std::lock_guard<std::mutex> guard(table().lock);
  uintptr_t value=reinterpret_cast<uintptr_t>(handle);
  auto found=table().objects.find(value);
  if(found==table().objects.end()) return "unknown:"+std::to_string(value/4);
  return std::string(kindName(found->second->kind,found->second.get()))+":"+std::to_string(value/4);
  }


// Ends the object of a handle of that kind, for the services that release one kind
BOOL releaseHandle(const char* service,HANDLE handle,WinKind kind){
  std::string name=tracingWinCalls() ? WinHandles::name(handle) : std::string();
  BOOL ok=WinHandles::remove(handle,kind) ? TRUE : FALSE;
  if(!ok) setWinError(EBADF);
  WIN_TRACE("%s(%s) -> %d",service,name.c_str(),ok);
  return ok;
  }


/*****************************  Errors and texts  *****************************/

// Sets the calling thread's last error
void setWinError(DWORD code){
  lastError=code;
  }


// The calling thread's last error code
DWORD GetLastError(){
  DWORD code=lastError;
  WIN_TRACE("GetLastError() -> %u",code);
  return code;
  }


// Sets the calling thread's last error code
void SetLastError(DWORD code){
  lastError=code;
  }


// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD
std::string utf8FromUtf16(const WCHAR* text){
  std::string result;
  for(size_t i=0; text && text[i]; ++i){
    uint32_t c=text[i];
    if(0xD800<=c && c<0xDC00 && 0xDC00<=text[i+1] && text[i+1]<0xE000){
      c=0x10000+((c-0xD800)<<10)+(text[i+1]-0xDC00);
      ++i;
      }
    else if(0xD800<=c && c<0xE000){
      c=0xFFFD;
      }
    if(c<0x80){ result+=(char)c; }
    else if(c<0x800){ result+=(char)(0xC0|(c>>6)); result+=(char)(0x80|(c&0x3F)); }
    else if(c<0x10000){ result+=(char)(0xE0|(c>>12)); result+=(char)(0x80|((c>>6)&0x3F)); result+=(char)(0x80|(c&0x3F)); }
    else{ result+=(char)(0xF0|(c>>18)); result+=(char)(0x80|((c>>12)&0x3F)); result+=(char)(0x80|((c>>6)&0x3F)); result+=(char)(0x80|(c&0x3F)); }
    }
  return result;
  }


// UTF-8 to UTF-16; a malformed byte becomes U+FFFD
std::vector<WCHAR> utf16FromUtf8(const std::string& text){
  std::vector<WCHAR> result;
  const unsigned char* s=(const unsigned char*)text.c_str();
  size_t n=text.size(),i=0;
  while(i<n){
    uint32_t c=s[i];
    size_t extra=c<0x80?0:(c>>5)==6?1:(c>>4)==14?2:(c>>3)==30?3:4;
    if(extra==4 || i+extra>=n+(extra?0:1)){ c=0xFFFD; extra=0; }
    else if(extra){
      c&=0x3F>>extra;
      for(size_t k=1; k<=extra; ++k){
        if((s[i+k]&0xC0)!=0x80){ c=0xFFFD; extra=k-1; break; }
        c=(c<<6)|(s[i+k]&0x3F);
        }
      }
    i+=extra+1;
    if(c>=0x10000 && c<0x110000){
      result.push_back((WCHAR)(0xD800+((c-0x10000)>>10)));
      result.push_back((WCHAR)(0xDC00+((c-0x10000)&0x3FF)));
      }
    else{
      result.push_back((WCHAR)(c<0x110000?c:0xFFFD));
      }
    }
  return result;
  }


// The system's text for an error code, "\r\n" at its end, at most nSize-1 characters
DWORD FormatMessageW(DWORD dwFlags,LPCVOID lpSource,DWORD dwMessageId,DWORD dwLanguageId,LPWSTR lpBuffer,DWORD nSize,va_list* Arguments){
  DWORD length=0;
  const char* text=NULL;
  if(!(dwFlags&FORMAT_MESSAGE_FROM_SYSTEM) || !lpBuffer || nSize==0 || dwMessageId>(DWORD)INT32_MAX){
    setWinError(EINVAL);
    }
  else if((text=strerrordesc_np((int)dwMessageId))==NULL){
    setWinError(ENOENT);
    }
  else{
    std::vector<WCHAR> wide=utf16FromUtf8(std::string(text)+"\r\n");
    length=(DWORD)std::min<size_t>(wide.size(),nSize-1);
    memcpy(lpBuffer,wide.data(),length*sizeof(WCHAR));
    lpBuffer[length]=0;
    }
  WIN_TRACE("FormatMessageW(0x%x, %s, %u, %u, buffer, %u, %s) -> %u",dwFlags,lpSource?"source":"NULL",dwMessageId,dwLanguageId,nSize,Arguments?"arguments":"NULL",length);
  return length;
  }


// The layer's UTF-16 text in the current locale's 8-bit text, as the C library's wcstombs
size_t wcstombs(char* dest,const WCHAR* src,size_t n){
  std::wstring wide;
  for(size_t i=0; src[i]; ++i){
    uint32_t c=src[i];
    if(0xD800<=c && c<0xDC00 && 0xDC00<=src[i+1] && src[i+1]<0xE000){
      c=0x10000+((c-0xD800)<<10)+(src[i+1]-0xDC00);
      ++i;
      }
    wide+=(wchar_t)c;
    }
  size_t result=::wcstombs(dest,wide.c_str(),n);
  WIN_TRACE("wcstombs(%s, text, %zu) -> %zd",dest?"buffer":"NULL",n,(ssize_t)result);
  return result;
  }


/******************************  Watching calls  ******************************/

// Sets the one observer of the layer's calls
void observeWinCalls(WinCallObserver* o){
  observer=o;
  }


// True while an observer watches
bool tracingWinCalls(){
  return observer.load()!=NULL;
  }


// Hands one formatted line to the observer
void traceWinCall(const char* format,...){
  WinCallObserver* o=observer.load();
  if(!o) return;
  char line[512];
  va_list args;
  va_start(args,format);
  vsnprintf(line,sizeof(line),format,args);
  va_end(args);
  o->called(line);
  }


/*****************************  The host in use  ******************************/

namespace {
std::mutex hostLock;
HidHost* installed=NULL;                // The host installed, or NULL for the system's
HidHost* systemHost=NULL;               // The system's own, made on first use
}


// The host in use: the one installed, else the system's own
HidHost& hidHost(){
  std::lock_guard<std::mutex> guard(hostLock);
  if(installed) return *installed;
  if(!systemHost){
    systemHost=createSystemHidHost();
    systemHost->setListener(&notificationListener());
    }
  return *systemHost;
  }


// Installs a host in place of the system's own; NULL goes back to the system's
void installHidHost(HidHost* host){
  std::lock_guard<std::mutex> guard(hostLock);
  HidHost* previous=installed ? installed : systemHost;
  if(previous && previous!=host) previous->setListener(NULL);
  installed=host;
  HidHost* current=installed ? installed : systemHost;
  if(current) current->setListener(&notificationListener());
  }


/***********************  Files and synchronisation  **************************/

namespace {

// The object of a handle of a kind, under the table's lock
template<class Kind> std::shared_ptr<Kind> lookUp(HANDLE handle,WinKind kind){
  std::lock_guard<std::mutex> guard(WinHandles::lock());
  return std::static_pointer_cast<Kind>(WinHandles::find(handle,kind));
  }

}


// Opens a device interface by path
HANDLE CreateFileW(LPCWSTR lpFileName,DWORD dwDesiredAccess,DWORD dwShareMode,LPSECURITY_ATTRIBUTES lpSecurityAttributes,DWORD dwCreationDisposition,DWORD dwFlagsAndAttributes,HANDLE hTemplateFile){
  HANDLE handle=INVALID_HANDLE_VALUE;
  std::string path=utf8FromUtf16(lpFileName);
  HidAccess access=dwDesiredAccess==GENERIC_READ ? HidAccess::Read : dwDesiredAccess==GENERIC_WRITE ? HidAccess::Write : HidAccess::Query;
  if(!lpFileName || dwCreationDisposition!=OPEN_EXISTING || (dwDesiredAccess!=0 && dwDesiredAccess!=GENERIC_READ && dwDesiredAccess!=GENERIC_WRITE)){
    setWinError(EINVAL);
    }
  else{
    int error=0;
    HidConnection* connection=hidHost().open(path,access,error);
    if(!connection){
      setWinError(error ? error : ENODEV);
      }
    else{
      auto file=std::make_shared<WinFile>();
      file->connection.reset(connection);
      file->access=access;
      file->overlapped=(dwFlagsAndAttributes&FILE_FLAG_OVERLAPPED)!=0;
      handle=WinHandles::add(file);
      }
    }
  WIN_TRACE("CreateFileW(\"%s\", 0x%x, %u, %s, %u, 0x%x, %s) -> %s",path.c_str(),dwDesiredAccess,dwShareMode,lpSecurityAttributes?"attributes":"NULL",dwCreationDisposition,dwFlagsAndAttributes,WinHandles::name(hTemplateFile).c_str(),WinHandles::name(handle).c_str());
  return handle;
  }


// Writes one output report; returns when the host has taken or refused it
BOOL WriteFile(HANDLE hFile,LPCVOID lpBuffer,DWORD nNumberOfBytesToWrite,LPDWORD lpNumberOfBytesWritten,LPOVERLAPPED lpOverlapped){
  std::string name=tracingWinCalls() ? WinHandles::name(hFile) : std::string();
  std::shared_ptr<WinFile> file=lookUp<WinFile>(hFile,WinKind::File);
  BOOL ok=FALSE;
  if(lpNumberOfBytesWritten) *lpNumberOfBytesWritten=0;
  if(!file){
    setWinError(EBADF);
    }
  else if(file->access!=HidAccess::Write){
    setWinError(EACCES);
    }
  else if(lpOverlapped || (!lpBuffer && nNumberOfBytesToWrite)){
    setWinError(EINVAL);
    }
  else{
    int error=file->connection->write((const unsigned char*)lpBuffer,nNumberOfBytesToWrite);
    if(error){
      setWinError(error);
      }
    else{
      if(lpNumberOfBytesWritten) *lpNumberOfBytesWritten=nNumberOfBytesToWrite;
      ok=TRUE;
      }
    }
  WIN_TRACE("WriteFile(%s, buffer, %u, %s, %s) -> %d",name.c_str(),nNumberOfBytesToWrite,lpNumberOfBytesWritten?"count":"NULL",lpOverlapped?"overlapped":"NULL",ok);
  return ok;
  }


// Starts the read of one input report; an overlapped one completes in the wait for its event
BOOL ReadFile(HANDLE hFile,LPVOID lpBuffer,DWORD nNumberOfBytesToRead,LPDWORD lpNumberOfBytesRead,LPOVERLAPPED lpOverlapped){
  std::string name=tracingWinCalls() ? WinHandles::name(hFile) : std::string();
  std::string eventName=tracingWinCalls() && lpOverlapped ? WinHandles::name(lpOverlapped->hEvent) : std::string("NULL");
  BOOL ok=FALSE;
  if(lpNumberOfBytesRead) *lpNumberOfBytesRead=0;
  std::unique_lock<std::mutex> guard(WinHandles::lock());
  std::shared_ptr<WinFile> file=std::static_pointer_cast<WinFile>(WinHandles::find(hFile,WinKind::File));
  std::shared_ptr<WinEvent> event=lpOverlapped ? std::static_pointer_cast<WinEvent>(WinHandles::find(lpOverlapped->hEvent,WinKind::Event)) : std::shared_ptr<WinEvent>();
  if(!file){
    setWinError(EBADF);
    }
  else if(file->access!=HidAccess::Read){
    setWinError(EACCES);
    }
  else if(!lpBuffer || (file->overlapped && !event)){
    setWinError(EINVAL);
    }
  else if(file->overlapped){
    guard.unlock();
    int error=file->connection->startRead();    // only this thread uses the file's connection
    guard.lock();
    event->signalled=false;
    if(error){
      setWinError(error);
      }
    else{
      WinPendingRead* read=new WinPendingRead;
      read->file=file;
      read->buffer=(unsigned char*)lpBuffer;
      read->length=nNumberOfBytesToRead;
      read->overlapped=lpOverlapped;
      read->thread=std::this_thread::get_id();
      lpOverlapped->Internal=ERROR_IO_PENDING;
      lpOverlapped->InternalHigh=0;
      event->pending.reset(read);
      setWinError(ERROR_IO_PENDING);
      }
    }
  else{
    guard.unlock();
    size_t count=0;
    HidReadResult result=file->connection->read((unsigned char*)lpBuffer,nNumberOfBytesToRead,INFINITE,count);
    if(result==HidReadResult::Completed){
      if(lpNumberOfBytesRead) *lpNumberOfBytesRead=(DWORD)count;
      ok=TRUE;
      }
    else{
      setWinError(result==HidReadResult::TimedOut ? ETIMEDOUT : EIO);
      }
    }
  if(guard.owns_lock()) guard.unlock();
  WIN_TRACE("ReadFile(%s, buffer, %u, %s, %s) -> %d",name.c_str(),nNumberOfBytesToRead,lpNumberOfBytesRead?"count":"NULL",lpOverlapped?("overlapped "+eventName).c_str():"NULL",ok);
  return ok;
  }


namespace {

// Completes a pending read: its status and count in the record, the event signalled
void complete(WinEvent& event,DWORD status,size_t count){
  event.pending->overlapped->Internal=status;
  event.pending->overlapped->InternalHigh=count;
  event.pending.reset();
  event.signalled=true;
  }


// Waits for an event: performs its pending read, or passes the time-out
DWORD waitForEvent(HANDLE handle,DWORD ms){
  std::unique_lock<std::mutex> guard(WinHandles::lock());
  std::shared_ptr<WinEvent> event=std::static_pointer_cast<WinEvent>(WinHandles::find(handle,WinKind::Event));
  if(!event){
    setWinError(EBADF);
    return WAIT_FAILED;
    }
  if(event->pending && event->pending->file->closed){
    complete(*event,ECANCELED,0);
    }
  if(!event->pending){
    if(event->signalled){
      if(!event->manualReset) event->signalled=false;
      return WAIT_OBJECT_0;
      }
    if(ms==INFINITE){
      guard.unlock();
      hidHost().waitForever();
      setWinError(EDEADLK);
      return WAIT_FAILED;
      }
    guard.unlock();
    hidHost().sleep(ms);
    return WAIT_TIMEOUT;
    }

  // The read, outside the lock; only this thread uses the file's connection
  std::shared_ptr<WinFile> file=event->pending->file;
  unsigned char* buffer=event->pending->buffer;
  DWORD length=event->pending->length;
  WinPendingRead* read=event->pending.get();
  guard.unlock();
  size_t count=0;
  HidReadResult result=file->connection->read(buffer,length,ms,count);
  guard.lock();
  if(event->pending.get()!=read){
    // Cancelled or replaced meanwhile: it ended without this wait
    if(event->signalled && !event->pending){
      if(!event->manualReset) event->signalled=false;
      return WAIT_OBJECT_0;
      }
    return WAIT_TIMEOUT;
    }
  if(result==HidReadResult::TimedOut) return WAIT_TIMEOUT;
  complete(*event,result==HidReadResult::Completed ? 0 : EIO,std::min<size_t>(count,length));
  if(!event->manualReset) event->signalled=false;
  return WAIT_OBJECT_0;
  }

}


// WAIT_OBJECT_0 when the event is signalled within the time, WAIT_TIMEOUT, or WAIT_FAILED
DWORD WaitForSingleObject(HANDLE hHandle,DWORD dwMilliseconds){
  DWORD result=waitForEvent(hHandle,dwMilliseconds);
  WIN_TRACE("WaitForSingleObject(%s, %u) -> 0x%x",WinHandles::name(hHandle).c_str(),dwMilliseconds,result);
  return result;
  }


// An event object
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes,BOOL bManualReset,BOOL bInitialState,LPCWSTR lpName){
  auto event=std::make_shared<WinEvent>();
  event->manualReset=bManualReset!=FALSE;
  event->signalled=bInitialState!=FALSE;
  HANDLE handle=WinHandles::add(event);
  WIN_TRACE("CreateEventW(%s, %d, %d, %s%s%s) -> %s",lpEventAttributes?"attributes":"NULL",bManualReset,bInitialState,lpName?"\"":"",lpName?utf8FromUtf16(lpName).c_str():"NULL",lpName?"\"":"",WinHandles::name(handle).c_str());
  return handle;
  }


// Makes an event non-signalled
BOOL ResetEvent(HANDLE hEvent){
  BOOL ok=FALSE;
  {
    std::lock_guard<std::mutex> guard(WinHandles::lock());
    std::shared_ptr<WinObject> event=WinHandles::find(hEvent,WinKind::Event);
    if(event){ static_cast<WinEvent*>(event.get())->signalled=false; ok=TRUE; }
    else setWinError(EBADF);
  }
  WIN_TRACE("ResetEvent(%s) -> %d",WinHandles::name(hEvent).c_str(),ok);
  return ok;
  }


// Cancels the reads that the calling thread started on the handle; their events are signalled
BOOL CancelIo(HANDLE hFile){
  BOOL ok=FALSE;
  {
    std::lock_guard<std::mutex> guard(WinHandles::lock());
    std::shared_ptr<WinObject> file=WinHandles::find(hFile,WinKind::File);
    if(file){
      for(auto& object : WinHandles::all(WinKind::Event)){
        WinEvent& event=*static_cast<WinEvent*>(object.get());
        if(event.pending && event.pending->file==file && event.pending->thread==std::this_thread::get_id()){
          complete(event,ECANCELED,0);
          }
        }
      ok=TRUE;
      }
    else setWinError(EBADF);
  }
  WIN_TRACE("CancelIo(%s) -> %d",WinHandles::name(hFile).c_str(),ok);
  return ok;
  }


// Closes an interface or an event; a read pending on a closed interface ends cancelled
BOOL CloseHandle(HANDLE hObject){
  std::string name=tracingWinCalls() ? WinHandles::name(hObject) : std::string();
  std::shared_ptr<WinObject> object=WinHandles::remove(hObject,WinKind::File);
  if(object){
    std::lock_guard<std::mutex> guard(WinHandles::lock());
    static_cast<WinFile*>(object.get())->closed=true;
    }
  else{
    object=WinHandles::remove(hObject,WinKind::Event);
    }
  if(!object) setWinError(EBADF);
  WIN_TRACE("CloseHandle(%s) -> %d",name.c_str(),object?1:0);
  return object ? TRUE : FALSE;
  }

#endif
