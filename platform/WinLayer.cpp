// Placeholder until the layer lands: no interfaces, every service fails.
#include <cerrno>
#include "platform/WinLayer.h"
static thread_local DWORD lastError=0;
void HidD_GetHidGuid(LPGUID g){ *g=GUID(); }
HDEVINFO SetupDiGetClassDevsW(const GUID*,LPCWSTR,HWND,DWORD){ return INVALID_HANDLE_VALUE; }
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO,PSP_DEVINFO_DATA,const GUID*,DWORD,PSP_DEVICE_INTERFACE_DATA){ return FALSE; }
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO,PSP_DEVICE_INTERFACE_DATA,PSP_DEVICE_INTERFACE_DETAIL_DATA_W,DWORD,PDWORD,PSP_DEVINFO_DATA){ return FALSE; }
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO){ return FALSE; }
BOOLEAN HidD_GetAttributes(HANDLE,PHIDD_ATTRIBUTES){ return FALSE; }
BOOLEAN HidD_GetPreparsedData(HANDLE,PHIDP_PREPARSED_DATA*){ return FALSE; }
NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA,PHIDP_CAPS){ return 0; }
BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA){ return FALSE; }
HANDLE CreateFileW(LPCWSTR,DWORD,DWORD,LPSECURITY_ATTRIBUTES,DWORD,DWORD,HANDLE){ lastError=ENODEV; return INVALID_HANDLE_VALUE; }
BOOL WriteFile(HANDLE,LPCVOID,DWORD,LPDWORD,LPOVERLAPPED){ lastError=EBADF; return FALSE; }
BOOL ReadFile(HANDLE,LPVOID,DWORD,LPDWORD,LPOVERLAPPED){ lastError=EBADF; return FALSE; }
DWORD WaitForSingleObject(HANDLE,DWORD){ return WAIT_FAILED; }
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES,BOOL,BOOL,LPCWSTR){ return NULL; }
BOOL ResetEvent(HANDLE){ return FALSE; }
BOOL CancelIo(HANDLE){ return FALSE; }
BOOL CloseHandle(HANDLE){ return FALSE; }
DWORD GetLastError(){ return lastError; }
void SetLastError(DWORD code){ lastError=code; }
DWORD FormatMessageW(DWORD,LPCVOID,DWORD,DWORD,LPWSTR,DWORD,va_list*){ return 0; }
size_t wcstombs(char* d,const WCHAR*,size_t n){ if(n) d[0]=0; return 0; }
HDEVNOTIFY RegisterDeviceNotificationW(HANDLE,LPVOID,DWORD){ return NULL; }
BOOL UnregisterDeviceNotification(HDEVNOTIFY){ return FALSE; }
