/********************************************************************************
*                                                                               *
*             T h e   l a y e r ' s   o b j e c t s   a n d   h a n d l e s     *
*                                                                               *
*********************************************************************************
* Shared by the layer's own files only (WinLayer.cpp, WinSetupHid.cpp,          *
* WinNotify.cpp): the objects behind the handles the layer gives out, the table *
* that maps handles to them, the last error, text conversion and the trace.     *
********************************************************************************/
#ifndef CORVANE_WINOBJECTS_H
#define CORVANE_WINOBJECTS_H

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "platform/WinLayer.h"
#include "platform/HidHost.h"


/// What a handle stands for
enum class WinKind {
  DeviceSet,                            /// A snapshot of the present interfaces
  File,                                 /// An opened interface
  Event,                                /// An event object
  Registration,                         /// A device-change registration
  Preparsed                             /// Report lengths read from an opened interface
  };


/// An object behind a handle; the table owns it, a call in progress may hold it too
struct WinObject {
  WinKind kind;
  explicit WinObject(WinKind k):kind(k){}
  virtual ~WinObject(){}
  };


/// The paths present when the set was made, in enumeration order
struct WinDeviceSet : public WinObject {
  std::vector<std::string> paths;
  WinDeviceSet():WinObject(WinKind::DeviceSet){}
  };


/// An opened interface
struct WinFile : public WinObject {
  std::unique_ptr<HidConnection> connection;    /// The host's connection; one user at a time
  HidAccess access;                             /// How it was opened
  bool      overlapped;                         /// Reads start and complete through an event
  bool      closed;                             /// CloseHandle came; a read still pending ends
  WinFile():WinObject(WinKind::File),access(HidAccess::Query),overlapped(false),closed(false){}
  };


/// A read started with ReadFile and not yet completed; kept on its event
struct WinPendingRead {
  std::shared_ptr<WinFile> file;        /// The interface it reads from
  unsigned char*           buffer;      /// Where the report goes
  DWORD                    length;      /// Bytes asked for
  OVERLAPPED*              overlapped;  /// Gets the status and the count when it completes
  std::thread::id          thread;      /// The thread that started it, for CancelIo
  };


/// An event object
struct WinEvent : public WinObject {
  bool signalled;                               /// The state
  bool manualReset;                             /// Stays signalled after a wait
  std::unique_ptr<WinPendingRead> pending;      /// The read that will signal it, if any
  WinEvent():WinObject(WinKind::Event),signalled(false),manualReset(true){}
  };


/// A window registered for device-interface notifications
struct WinRegistration : public WinObject {
  HANDLE recipient;
  WinRegistration():WinObject(WinKind::Registration),recipient(NULL){}
  };


/// What HidD_GetPreparsedData read of an interface
struct WinPreparsed : public WinObject {
  USHORT inputLength;
  USHORT outputLength;
  WinPreparsed():WinObject(WinKind::Preparsed),inputLength(0),outputLength(0){}
  };


/**
* The handle table.  Handles are small multiples of 4, never NULL nor
* INVALID_HANDLE_VALUE, and never given out twice.  Any thread.
*/
namespace WinHandles {

  /// The lock of the table and of the objects' plain fields
  std::mutex& lock();

  /// Enters an object and returns its new handle
  HANDLE add(std::shared_ptr<WinObject> object);

  /// The object of a handle when it is of that kind, else NULL; with lock() held
  std::shared_ptr<WinObject> find(HANDLE handle,WinKind kind);

  /// Takes an object of that kind out of the table; NULL when there is none
  std::shared_ptr<WinObject> remove(HANDLE handle,WinKind kind);

  /// Every object of a kind; with lock() held
  std::vector<std::shared_ptr<WinObject> > all(WinKind kind);

  /// Name of a handle for the trace: kind:number, INVALID or NULL
  std::string name(HANDLE handle);
  }


/// Ends the object of a handle of that kind and traces service(handle); EBADF when there is none
BOOL releaseHandle(const char* service,HANDLE handle,WinKind kind);

/// Sets the calling thread's last error (errno values)
void setWinError(DWORD code);

/// UTF-16 (NUL-terminated) to UTF-8
std::string utf8FromUtf16(const WCHAR* text);

/// UTF-8 to UTF-16, without the terminating NUL
std::vector<WCHAR> utf16FromUtf8(const std::string& text);

/// The HID interface class
extern const GUID hidInterfaceClass;

/// True while an observer watches the calls
bool tracingWinCalls();

/// Hands one formatted line to the observer
void traceWinCall(const char* format,...) __attribute__((format(printf,1,2)));

/// Traces a call, formatting its line only while it is watched
#define WIN_TRACE(...) do{ if(tracingWinCalls()) traceWinCall(__VA_ARGS__); }while(0)

/// The listener through which the host's arrivals and removals become notifications
HidHostListener& notificationListener();

#endif
