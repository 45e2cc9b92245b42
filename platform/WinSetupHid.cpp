/********************************************************************************
*                                                                               *
*        D e v i c e   s e t u p   a n d   H I D ,   w h e r e   W i n d o w s  *
*                               i s   a b s e n t                               *
*                                                                               *
********************************************************************************/
#ifndef _WIN32
#include <cerrno>
#include <cstddef>
#include <cstring>
#include "platform/WinObjects.h"

/*
  Notes:
  - A device set is a snapshot of the host's interfaces when it was made; only
    the HID interface class is known, so enumerating any other class finds nothing.
  - The interface record keeps the member index (plus 1) in its Reserved field,
    so the detail read finds the path again.
  - Preparsed data holds the two report lengths that the host reports; it is a
    handle of the table like any other, refused once freed.
*/


// The HID interface class {4D1E55B2-F16F-11CF-88CB-001111000030}
const GUID hidInterfaceClass={0x4D1E55B2,0xF16F,0x11CF,{0x88,0xCB,0x00,0x11,0x11,0x00,0x00,0x30}};


namespace {

// True when two GUIDs are the same
bool sameGuid(const GUID* a,const GUID& b){
  return a && memcmp(a,&b,sizeof(GUID))==0;
  }

// A GUID for the trace
std::string guidText(const GUID* guid){
  if(!guid) return "NULL";
  if(sameGuid(guid,hidInterfaceClass)) return "{HID}";
  char text[48];
  snprintf(text,sizeof(text),"{%08X-%04X-%04X-...}",guid->Data1,guid->Data2,guid->Data3);
  return text;
  }

// The path of a set's member named by an interface record, or NULL
const std::string* memberPath(const WinDeviceSet& set,const SP_DEVICE_INTERFACE_DATA* data){
  if(!data || data->Reserved==0 || data->Reserved>set.paths.size()) return NULL;
  return &set.paths[data->Reserved-1];
  }

// The opened interface of a handle, or NULL with the error set
std::shared_ptr<WinFile> openFile(HANDLE handle){
  std::lock_guard<std::mutex> guard(WinHandles::lock());
  std::shared_ptr<WinFile> file=std::static_pointer_cast<WinFile>(WinHandles::find(handle,WinKind::File));
  if(!file) setWinError(EBADF);
  return file;
  }

}


/******************************  Device setup  ********************************/

// The device set of the present interfaces
HDEVINFO SetupDiGetClassDevsW(const GUID* ClassGuid,LPCWSTR Enumerator,HWND hwndParent,DWORD Flags){
  HDEVINFO handle=INVALID_HANDLE_VALUE;
  if(!(Flags&DIGCF_DEVICEINTERFACE) || (!ClassGuid && !(Flags&DIGCF_ALLCLASSES))){
    setWinError(EINVAL);
    }
  else{
    auto set=std::make_shared<WinDeviceSet>();
    set->paths=hidHost().interfaces();
    handle=WinHandles::add(set);
    }
  WIN_TRACE("SetupDiGetClassDevsW(%s, %s, %s, 0x%x) -> %s",guidText(ClassGuid).c_str(),Enumerator?"enumerator":"NULL",hwndParent?"window":"NULL",Flags,WinHandles::name(handle).c_str());
  return handle;
  }


// The interface at MemberIndex
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet,PSP_DEVINFO_DATA DeviceInfoData,const GUID* InterfaceClassGuid,DWORD MemberIndex,PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData){
  BOOL ok=FALSE;
  DWORD size=DeviceInterfaceData ? DeviceInterfaceData->cbSize : 0;
  {
    std::lock_guard<std::mutex> guard(WinHandles::lock());
    std::shared_ptr<WinObject> object=WinHandles::find(DeviceInfoSet,WinKind::DeviceSet);
    const WinDeviceSet* set=static_cast<const WinDeviceSet*>(object.get());
    if(!set) setWinError(EBADF);
    else if(!DeviceInterfaceData || DeviceInterfaceData->cbSize!=sizeof(SP_DEVICE_INTERFACE_DATA) || DeviceInfoData) setWinError(EINVAL);
    else if(!sameGuid(InterfaceClassGuid,hidInterfaceClass) || MemberIndex>=set->paths.size()) setWinError(ENOENT);
    else{
      DeviceInterfaceData->InterfaceClassGuid=hidInterfaceClass;
      DeviceInterfaceData->Flags=1;
      DeviceInterfaceData->Reserved=MemberIndex+1;
      ok=TRUE;
      }
  }
  WIN_TRACE("SetupDiEnumDeviceInterfaces(%s, %s, %s, %u, cbSize=%u) -> %d",WinHandles::name(DeviceInfoSet).c_str(),DeviceInfoData?"device":"NULL",guidText(InterfaceClassGuid).c_str(),MemberIndex,size,ok);
  return ok;
  }


// The interface's path; without a buffer only the size it needs
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO DeviceInfoSet,PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,PSP_DEVICE_INTERFACE_DETAIL_DATA_W DeviceInterfaceDetailData,DWORD DeviceInterfaceDetailDataSize,PDWORD RequiredSize,PSP_DEVINFO_DATA DeviceInfoData){
  BOOL ok=FALSE;
  DWORD required=0;
  DWORD size=DeviceInterfaceDetailData ? DeviceInterfaceDetailData->cbSize : 0;
  {
    std::lock_guard<std::mutex> guard(WinHandles::lock());
    std::shared_ptr<WinObject> object=WinHandles::find(DeviceInfoSet,WinKind::DeviceSet);
    const WinDeviceSet* set=static_cast<const WinDeviceSet*>(object.get());
    const std::string* path=set ? memberPath(*set,DeviceInterfaceData) : NULL;
    if(!set) setWinError(EBADF);
    else if(!path || DeviceInfoData) setWinError(EINVAL);
    else{
      std::vector<WCHAR> wide=utf16FromUtf8(*path);
      required=(DWORD)(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W,DevicePath)+(wide.size()+1)*sizeof(WCHAR));
      if(RequiredSize) *RequiredSize=required;
      if(!DeviceInterfaceDetailData){
        setWinError(DeviceInterfaceDetailDataSize ? EINVAL : ENOBUFS);
        }
      else if(DeviceInterfaceDetailData->cbSize!=sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)){
        setWinError(EINVAL);
        }
      else if(DeviceInterfaceDetailDataSize<required){
        setWinError(ENOBUFS);
        }
      else{
        memcpy(DeviceInterfaceDetailData->DevicePath,wide.data(),wide.size()*sizeof(WCHAR));
        DeviceInterfaceDetailData->DevicePath[wide.size()]=0;
        ok=TRUE;
        }
      }
  }
  WIN_TRACE("SetupDiGetDeviceInterfaceDetailW(%s, %u, %s, %u, %s, %s) -> %d, required %u",WinHandles::name(DeviceInfoSet).c_str(),DeviceInterfaceData?(unsigned)DeviceInterfaceData->Reserved-1:0u,DeviceInterfaceDetailData?("cbSize="+std::to_string(size)).c_str():"NULL",DeviceInterfaceDetailDataSize,RequiredSize?"size":"NULL",DeviceInfoData?"device":"NULL",ok,required);
  return ok;
  }


// Releases a device set
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet){
  return releaseHandle("SetupDiDestroyDeviceInfoList",DeviceInfoSet,WinKind::DeviceSet);
  }


/*******************************  HID services  *******************************/

// The HID interface class
void HidD_GetHidGuid(LPGUID HidGuid){
  *HidGuid=hidInterfaceClass;
  WIN_TRACE("HidD_GetHidGuid() -> {HID}");
  }


// Vendor id and product id of the interface open on the handle
BOOLEAN HidD_GetAttributes(HANDLE HidDeviceObject,PHIDD_ATTRIBUTES Attributes){
  BOOLEAN ok=FALSE;
  ULONG size=Attributes ? Attributes->Size : 0;
  std::shared_ptr<WinFile> file=openFile(HidDeviceObject);
  unsigned short vendorId=0,productId=0;
  if(file && !Attributes){
    setWinError(EINVAL);
    }
  else if(file && !file->connection->attributes(vendorId,productId)){
    setWinError(EIO);
    }
  else if(file){
    Attributes->Size=sizeof(HIDD_ATTRIBUTES);
    Attributes->VendorID=vendorId;
    Attributes->ProductID=productId;
    Attributes->VersionNumber=0;
    ok=TRUE;
    }
  WIN_TRACE("HidD_GetAttributes(%s, Size=%u) -> %d, %04X:%04X",WinHandles::name(HidDeviceObject).c_str(),size,ok,vendorId,productId);
  return ok;
  }


// The report lengths of the interface open on the handle, as preparsed data
BOOLEAN HidD_GetPreparsedData(HANDLE HidDeviceObject,PHIDP_PREPARSED_DATA* PreparsedData){
  BOOLEAN ok=FALSE;
  HANDLE handle=NULL;
  std::shared_ptr<WinFile> file=openFile(HidDeviceObject);
  unsigned short inputLength=0,outputLength=0;
  if(file && !PreparsedData){
    setWinError(EINVAL);
    }
  else if(file && !file->connection->reportLengths(inputLength,outputLength)){
    setWinError(EIO);
    }
  else if(file){
    auto preparsed=std::make_shared<WinPreparsed>();
    preparsed->inputLength=inputLength;
    preparsed->outputLength=outputLength;
    handle=WinHandles::add(preparsed);
    *PreparsedData=reinterpret_cast<PHIDP_PREPARSED_DATA>(handle);
    ok=TRUE;
    }
  WIN_TRACE("HidD_GetPreparsedData(%s) -> %d, %s",WinHandles::name(HidDeviceObject).c_str(),ok,WinHandles::name(handle).c_str());
  return ok;
  }


// The capabilities held in preparsed data: the two report lengths, all else 0
NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA PreparsedData,PHIDP_CAPS Capabilities){
  const NTSTATUS invalid=(NTSTATUS)0xC0110001;
  NTSTATUS status=invalid;
  HANDLE handle=reinterpret_cast<HANDLE>(PreparsedData);
  {
    std::lock_guard<std::mutex> guard(WinHandles::lock());
    std::shared_ptr<WinObject> object=WinHandles::find(handle,WinKind::Preparsed);
    if(object && Capabilities){
      const WinPreparsed& preparsed=*static_cast<const WinPreparsed*>(object.get());
      memset(Capabilities,0,sizeof(HIDP_CAPS));
      Capabilities->InputReportByteLength=preparsed.inputLength;
      Capabilities->OutputReportByteLength=preparsed.outputLength;
      status=HIDP_STATUS_SUCCESS;
      }
  }
  WIN_TRACE("HidP_GetCaps(%s) -> 0x%X, in %u out %u",WinHandles::name(handle).c_str(),(unsigned)status,status==invalid?0u:Capabilities->InputReportByteLength,status==invalid?0u:Capabilities->OutputReportByteLength);
  return status;
  }


// Releases preparsed data
BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA PreparsedData){
  return (BOOLEAN)releaseHandle("HidD_FreePreparsedData",reinterpret_cast<HANDLE>(PreparsedData),WinKind::Preparsed);
  }

#endif
