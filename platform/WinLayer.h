/********************************************************************************
*                                                                               *
*      T h e   W i n d o w s   s e r v i c e s ,   w h e r e   W i n d o w s    *
*                               i s   a b s e n t                               *
*                                                                               *
*********************************************************************************
* The device code speaks to the system in the names of the Windows HID,        *
* device-setup, file, synchronisation and device-notification services.  On a  *
* system without them this header declares those names, with the argument      *
* lists, records and constants that the device code relies on, and WinLayer.cpp *
* provides them over a HidHost (HidHost.h).  Include it through Win32.h only.   *
********************************************************************************/
#ifndef CORVANE_WINLAYER_H
#define CORVANE_WINLAYER_H

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

/*
  Notes:
  - Widths are those of 64-bit Windows: DWORD and ULONG are 32 bits, handles and
    ULONG_PTR are pointer sized.  Records keep the Windows member order.
  - WCHAR is a UTF-16 code unit, the same type as FOX's FXnchar on this system, so
    an interface path converts to an FXString exactly as it does on Windows.
  - Error codes are the host system's own (errno values); FormatMessageW gives
    their text, ending in a line break as the Windows texts do.
  - Every call here is thread-safe; GetLastError is per thread.
*/

typedef int             BOOL;
typedef unsigned char   BOOLEAN;
typedef unsigned char   BYTE;
typedef uint16_t        WORD;
typedef uint16_t        USHORT;
typedef uint32_t        DWORD;
typedef uint32_t        ULONG;
typedef int32_t         LONG;
typedef int32_t         NTSTATUS;
typedef uintptr_t       ULONG_PTR;
typedef unsigned short  WCHAR;
typedef void*           PVOID;
typedef void*           LPVOID;
typedef const void*     LPCVOID;
typedef DWORD*          LPDWORD;
typedef DWORD*          PDWORD;
typedef WCHAR*          LPWSTR;
typedef const WCHAR*    LPCWSTR;
typedef void*           HANDLE;
typedef HANDLE          HWND;
typedef HANDLE          HDEVINFO;
typedef PVOID           HDEVNOTIFY;

#ifndef TRUE
#define TRUE  1
#define FALSE 0
#endif

/// The value of a handle that is not open: what a failed CreateFileW returns
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)


/// A globally unique identifier, as Windows lays it out
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t  Data4[8];
  };
typedef GUID* LPGUID;

/// Security attributes; never given here, always NULL
struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

/// Record of an overlapped (asynchronous) read or write
struct OVERLAPPED {
  ULONG_PTR Internal;                   /// Status of the request (the layer's own)
  ULONG_PTR InternalHigh;               /// Bytes transferred by the request
  DWORD     Offset;                     /// File offset, low half; 0 for a device
  DWORD     OffsetHigh;                 /// File offset, high half; 0 for a device
  HANDLE    hEvent;                     /// Event signalled when the request completes
  };
typedef OVERLAPPED* LPOVERLAPPED;


/*******************************  Device setup  *******************************/

#define DIGCF_PRESENT           0x00000002
#define DIGCF_ALLCLASSES        0x00000004
#define DIGCF_DEVICEINTERFACE   0x00000010

/// A device record of a device set; never given here, always NULL
struct SP_DEVINFO_DATA;
typedef SP_DEVINFO_DATA* PSP_DEVINFO_DATA;

/// One device interface of a device set
struct SP_DEVICE_INTERFACE_DATA {
  DWORD     cbSize;                     /// sizeof(SP_DEVICE_INTERFACE_DATA), set by the caller
  GUID      InterfaceClassGuid;         /// Class of the interface
  DWORD     Flags;                      /// Interface flags
  ULONG_PTR Reserved;                   /// The layer's index of the interface
  };
typedef SP_DEVICE_INTERFACE_DATA* PSP_DEVICE_INTERFACE_DATA;

/// Path of a device interface; allocated by the caller at the size asked for
struct SP_DEVICE_INTERFACE_DETAIL_DATA_W {
  DWORD cbSize;                         /// Size of the fixed part, set by the caller
  WCHAR DevicePath[1];                  /// The interface path, NUL-terminated UTF-16
  };
typedef SP_DEVICE_INTERFACE_DETAIL_DATA_W* PSP_DEVICE_INTERFACE_DETAIL_DATA_W;

/// The device set of the present interfaces of a class; INVALID_HANDLE_VALUE on failure
HDEVINFO SetupDiGetClassDevsW(const GUID* ClassGuid,LPCWSTR Enumerator,HWND hwndParent,DWORD Flags);

/// The interface at MemberIndex; FALSE when there is none (the normal end of a search)
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet,PSP_DEVINFO_DATA DeviceInfoData,const GUID* InterfaceClassGuid,DWORD MemberIndex,PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData);

/// The interface's path; with no buffer, only the RequiredSize (and FALSE)
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO DeviceInfoSet,PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,PSP_DEVICE_INTERFACE_DETAIL_DATA_W DeviceInterfaceDetailData,DWORD DeviceInterfaceDetailDataSize,PDWORD RequiredSize,PSP_DEVINFO_DATA DeviceInfoData);

/// Releases a device set
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet);


/*******************************  HID services  *******************************/

#define HIDP_STATUS_SUCCESS ((NTSTATUS)0x00110000)

/// Attributes of a HID device
struct HIDD_ATTRIBUTES {
  ULONG  Size;                          /// sizeof(HIDD_ATTRIBUTES), 12, set by the caller
  USHORT VendorID;                      /// USB vendor id
  USHORT ProductID;                     /// USB product id
  USHORT VersionNumber;                 /// Device release number
  };
typedef HIDD_ATTRIBUTES* PHIDD_ATTRIBUTES;

/// Capabilities of a HID device; report lengths include the report id byte
struct HIDP_CAPS {
  USHORT Usage;
  USHORT UsagePage;
  USHORT InputReportByteLength;
  USHORT OutputReportByteLength;
  USHORT FeatureReportByteLength;
  USHORT Reserved[17];
  USHORT NumberLinkCollectionNodes;
  USHORT NumberInputButtonCaps;
  USHORT NumberInputValueCaps;
  USHORT NumberInputDataIndices;
  USHORT NumberOutputButtonCaps;
  USHORT NumberOutputValueCaps;
  USHORT NumberOutputDataIndices;
  USHORT NumberFeatureButtonCaps;
  USHORT NumberFeatureValueCaps;
  USHORT NumberFeatureDataIndices;
  };
typedef HIDP_CAPS* PHIDP_CAPS;

/// Parsed report descriptor of an opened device
struct _HIDP_PREPARSED_DATA;
typedef _HIDP_PREPARSED_DATA* PHIDP_PREPARSED_DATA;

/// The interface class of HID devices
void HidD_GetHidGuid(LPGUID HidGuid);

/// Vendor id, product id and version of the device open on HidDeviceObject
BOOLEAN HidD_GetAttributes(HANDLE HidDeviceObject,PHIDD_ATTRIBUTES Attributes);

/// The device's parsed report descriptor; release it with HidD_FreePreparsedData
BOOLEAN HidD_GetPreparsedData(HANDLE HidDeviceObject,PHIDP_PREPARSED_DATA* PreparsedData);

/// The capabilities in parsed data; HIDP_STATUS_SUCCESS when they were read
NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA PreparsedData,PHIDP_CAPS Capabilities);

/// Releases parsed data
BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA PreparsedData);


/*************************  Files and synchronisation  ************************/

#define GENERIC_READ            0x80000000u
#define GENERIC_WRITE           0x40000000u
#define FILE_SHARE_READ         0x00000001
#define FILE_SHARE_WRITE        0x00000002
#define OPEN_EXISTING           3
#define FILE_FLAG_OVERLAPPED    0x40000000u

/// The error of an overlapped ReadFile that is under way
#define ERROR_IO_PENDING        EINPROGRESS

#define INFINITE                0xFFFFFFFFu
#define WAIT_OBJECT_0           0x00000000u
#define WAIT_TIMEOUT            0x00000102u
#define WAIT_FAILED             0xFFFFFFFFu

#define FORMAT_MESSAGE_IGNORE_INSERTS  0x00000200
#define FORMAT_MESSAGE_FROM_SYSTEM     0x00001000

/// Opens a device interface by path; INVALID_HANDLE_VALUE on failure
HANDLE CreateFileW(LPCWSTR lpFileName,DWORD dwDesiredAccess,DWORD dwShareMode,LPSECURITY_ATTRIBUTES lpSecurityAttributes,DWORD dwCreationDisposition,DWORD dwFlagsAndAttributes,HANDLE hTemplateFile);

/// Writes one output report (report id first); returns when it is written or refused
BOOL WriteFile(HANDLE hFile,LPCVOID lpBuffer,DWORD nNumberOfBytesToWrite,LPDWORD lpNumberOfBytesWritten,LPOVERLAPPED lpOverlapped);

/// Starts the read of one input report (report id first) and returns at once.  An
/// overlapped read returns FALSE with ERROR_IO_PENDING: its event is non-signalled
/// from its start and signalled when it completes.  A read that fails at once returns
/// FALSE with another error: nothing is pending, and nothing will signal the event
BOOL ReadFile(HANDLE hFile,LPVOID lpBuffer,DWORD nNumberOfBytesToRead,LPDWORD lpNumberOfBytesRead,LPOVERLAPPED lpOverlapped);

/// WAIT_OBJECT_0 when the object is signalled within dwMilliseconds, WAIT_TIMEOUT, or WAIT_FAILED
DWORD WaitForSingleObject(HANDLE hHandle,DWORD dwMilliseconds);

/// An event object; NULL on failure
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes,BOOL bManualReset,BOOL bInitialState,LPCWSTR lpName);

/// Makes an event non-signalled
BOOL ResetEvent(HANDLE hEvent);

/// Cancels the reads that the calling thread started on the handle
BOOL CancelIo(HANDLE hFile);

/// Closes a handle of any kind; FALSE for INVALID_HANDLE_VALUE or an unknown handle
BOOL CloseHandle(HANDLE hObject);

/// The calling thread's last error code
DWORD GetLastError();

/// Sets the calling thread's last error code
void SetLastError(DWORD dwErrCode);

/// The system's text for an error code, NUL-terminated; its length, or 0 when there is none
DWORD FormatMessageW(DWORD dwFlags,LPCVOID lpSource,DWORD dwMessageId,DWORD dwLanguageId,LPWSTR lpBuffer,DWORD nSize,va_list* Arguments);

/// The C library's wcstombs takes wchar_t text; this one takes the layer's UTF-16 text
size_t wcstombs(char* dest,const WCHAR* src,size_t n);


/*************************  Device-change notifications  **********************/

#define DEVICE_NOTIFY_WINDOW_HANDLE     0x00000000
#define DBT_DEVTYP_DEVICEINTERFACE      0x00000005
#define DBT_DEVNODES_CHANGED            0x0007
#define DBT_DEVICEARRIVAL               0x8000
#define DBT_DEVICEREMOVECOMPLETE        0x8004

/// Head of every device-change broadcast record
struct DEV_BROADCAST_HDR {
  DWORD dbch_size;                      /// Size of the whole record
  DWORD dbch_devicetype;                /// Kind of record
  DWORD dbch_reserved;
  };
typedef DEV_BROADCAST_HDR* PDEV_BROADCAST_HDR;

/// A device-interface record: the registration filter, and the record of a notification
struct DEV_BROADCAST_DEVICEINTERFACE_W {
  DWORD dbcc_size;                      /// Size of the whole record
  DWORD dbcc_devicetype;                /// DBT_DEVTYP_DEVICEINTERFACE
  DWORD dbcc_reserved;
  GUID  dbcc_classguid;                 /// Interface class
  WCHAR dbcc_name[1];                   /// Interface name, NUL-terminated UTF-16
  };
typedef DEV_BROADCAST_DEVICEINTERFACE_W* PDEV_BROADCAST_DEVICEINTERFACE_W;

/// Registers a window for the device-change notifications the filter selects; NULL on failure
HDEVNOTIFY RegisterDeviceNotificationW(HANDLE hRecipient,LPVOID NotificationFilter,DWORD Flags);

/// Ends a registration
BOOL UnregisterDeviceNotification(HDEVNOTIFY Handle);

#endif
