/********************************************************************************
*                                                                               *
*          T h e   d e v i c e   o b j e c t :   f i n d i n g   i t            *
*                                                                               *
********************************************************************************/
#include <cstdlib>
#include <cstring>
#include "device/CDevice.h"
#include "app/CAppContext.h"

/*
  Notes:
  - The first present HID interface with vendor 0xD5E3, product 1 or 16, whose
    capabilities can be read and whose report lengths fit the 128-byte request and
    reply buffers, is the device.  The lengths are tested with the identity, so a
    device that could make a transfer run past its buffers is passed over like any
    other interface; for that the capabilities are read before the device's path
    is kept and the window registered, not after.
  - The path is kept before the registration is made, so every notification that
    reaches isOwnNotification meets the path of a device that was opened.
  - notifyLock is held for a copy, a store or an exchange only, never across a
    call of the system.
*/

using namespace FX;


// Longest report the callers' buffers hold
static const USHORT REPORT_BUFFER_SIZE=128;


// Reads the capabilities of the interface open on handle; false when it cannot
static bool readCapabilities(HANDLE handle,HIDP_CAPS& capabilities){
  PHIDP_PREPARSED_DATA preparsed=NULL;
  if(!HidD_GetPreparsedData(handle,&preparsed)) return false;
  bool ok=(HidP_GetCaps(preparsed,&capabilities)==HIDP_STATUS_SUCCESS);
  HidD_FreePreparsedData(preparsed);
  return ok;
  }


// Connection attempt: closes what is left, then finds, opens and registers the device
bool CDevice::connect(){
  static const WCHAR unnamed[]={0};
  bool found=false;
  GUID hidGuid;

  closeHandles();

  HidD_GetHidGuid(&hidGuid);
  HDEVINFO set=SetupDiGetClassDevsW(&hidGuid,NULL,NULL,DIGCF_PRESENT|DIGCF_ALLCLASSES|DIGCF_DEVICEINTERFACE);
  if(set==INVALID_HANDLE_VALUE) return false;

  for(DWORD index=0; !found; ++index){
    SP_DEVICE_INTERFACE_DATA interfaceData;
    memset(&interfaceData,0,sizeof(interfaceData));
    interfaceData.cbSize=sizeof(SP_DEVICE_INTERFACE_DATA);
    if(!SetupDiEnumDeviceInterfaces(set,NULL,&hidGuid,index,&interfaceData)) break;

    // The interface path
    DWORD required=0,unused=0;
    SetupDiGetDeviceInterfaceDetailW(set,&interfaceData,NULL,0,&required,NULL);
    if(required<sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
    detail=(PSP_DEVICE_INTERFACE_DETAIL_DATA_W)malloc(required);
    if(!detail) continue;
    detail->cbSize=sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if(!SetupDiGetDeviceInterfaceDetailW(set,&interfaceData,detail,required,&unused,NULL)){
      free(detail); detail=NULL;
      continue;
      }

    // Is it the device?
    hDevice=CreateFileW(detail->DevicePath,0,FILE_SHARE_READ|FILE_SHARE_WRITE,NULL,OPEN_EXISTING,0,NULL);
    HIDD_ATTRIBUTES attributes;
    HIDP_CAPS capabilities;
    attributes.Size=sizeof(HIDD_ATTRIBUTES);
    bool isDevice=hDevice!=INVALID_HANDLE_VALUE &&
                  HidD_GetAttributes(hDevice,&attributes) &&
                  attributes.VendorID==VELTOR_VENDOR_ID &&
                  (attributes.ProductID==PRODUCT_ARVO || attributes.ProductID==PRODUCT_SIMA_LUNE) &&
                  readCapabilities(hDevice,capabilities) &&
                  capabilities.InputReportByteLength<=REPORT_BUFFER_SIZE &&
                  capabilities.OutputReportByteLength<=REPORT_BUFFER_SIZE;
    if(!isDevice){
      if(hDevice!=INVALID_HANDLE_VALUE){ CloseHandle(hDevice); hDevice=INVALID_HANDLE_VALUE; }
      free(detail); detail=NULL;
      continue;
      }

    // The device: keep what identifies it, register, open it for the transfers
    productId=attributes.ProductID;
    FXString path;
    path=(const FXnchar*)detail->DevicePath;
    notifyLock.lock();
    devicePath=path;
    notifyLock.unlock();
    registerNotification();
    caps=capabilities;
    hWrite=CreateFileW(detail->DevicePath,GENERIC_WRITE,FILE_SHARE_READ|FILE_SHARE_WRITE,NULL,OPEN_EXISTING,0,NULL);
    hRead=CreateFileW(detail->DevicePath,GENERIC_READ,FILE_SHARE_READ|FILE_SHARE_WRITE,NULL,OPEN_EXISTING,FILE_FLAG_OVERLAPPED,NULL);
    if(!hEvent){
      hEvent=CreateEventW(NULL,TRUE,TRUE,unnamed);
      memset(&overlapped,0,sizeof(overlapped));
      overlapped.hEvent=hEvent;
      }
    free(detail); detail=NULL;
    found=true;
    }

  SetupDiDestroyDeviceInfoList(set);
  return found;
  }


// Registers the main window for device-change notifications of the HID class
void CDevice::registerNotification(){
  DEV_BROADCAST_DEVICEINTERFACE_W filter;
  unregisterNotification();
  memset(&filter,0,sizeof(filter));
  filter.dbcc_size=sizeof(DEV_BROADCAST_DEVICEINTERFACE_W);
  filter.dbcc_devicetype=DBT_DEVTYP_DEVICEINTERFACE;
  HidD_GetHidGuid(&filter.dbcc_classguid);
  HDEVNOTIFY registration=RegisterDeviceNotificationW(reinterpret_cast<HANDLE>(g_context->mainWindowId),&filter,DEVICE_NOTIFY_WINDOW_HANDLE);
  notifyLock.lock();
  hNotify=registration;
  notifyLock.unlock();
  }


// Releases the registration, if any; each one exactly once, whichever thread comes first
void CDevice::unregisterNotification(){
  notifyLock.lock();
  HDEVNOTIFY registration=hNotify;
  hNotify=NULL;
  notifyLock.unlock();
  if(registration) UnregisterDeviceNotification(registration);
  }


// True when a removal record names the interface that the last attempt opened
bool CDevice::isOwnNotification(DEV_BROADCAST_HDR* header){
  if(header->dbch_devicetype!=DBT_DEVTYP_DEVICEINTERFACE) return false;
  FXString name;
  name=(const FXnchar*)((DEV_BROADCAST_DEVICEINTERFACE_W*)header)->dbcc_name;
  notifyLock.lock();
  FXString path=devicePath;
  notifyLock.unlock();
  name.lower();
  path.lower();
  return name.contains(path)>0;
  }
