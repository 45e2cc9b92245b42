/********************************************************************************
*                                                                               *
*         T h e   d e v i c e   o b j e c t :   b l o c k   c o m m a n d s     *
*                                                                               *
********************************************************************************/
#include <cstring>
#include "device/CDevice.h"
#include "app/CMainWindow.h"

/*
  Notes:
  - Every request is laid into a zeroed 128-byte buffer that lives in the call,
    so its bytes after the last defined one are 0; the reply buffer is zeroed too,
    so reply bytes the report does not cover read as 0.
  - Numbers of more than one byte travel big-endian; the checksum is the 8-bit
    wrap-around sum of the bytes it covers.
  - A read block holds at most 48 data bytes; a write block at most 56, so that
    the request fits the 63 bytes of a report.  A longer write is refused like a
    longer read: nothing is sent.
*/

using namespace FX;


// Bytes of the request and reply buffers of one exchange
static const int BUFFER_SIZE=128;

// Longest blocks that fit one report
static const FXushort MAX_READ_BLOCK=48;
static const FXushort MAX_WRITE_BLOCK=56;


// True when count is 0 or less, or when the first count bytes of a and b agree
bool bytesEqual(const FXuchar* a,const FXuchar* b,FXint count){
  for(FXint i=0; i<count; ++i){
    if(a[i]!=b[i]) return false;
    }
  return true;
  }


// The 8-bit wrap-around sum of count bytes
static FXuchar checksum(const FXuchar* bytes,FXint count){
  FXuchar sum=0;
  for(FXint i=0; i<count; ++i) sum+=bytes[i];
  return sum;
  }


// Lays a command byte and a big-endian 32-bit address into request bytes 0..4
static void layAddress(FXuchar* request,FXuchar command,FXuint address){
  request[0]=command;
  request[1]=(FXuchar)(address>>24);
  request[2]=(FXuchar)(address>>16);
  request[3]=(FXuchar)(address>>8);
  request[4]=(FXuchar)address;
  }


// Reads length bytes of the data area at address into destination
bool CDevice::readBlock(FXuint address,FXuchar* destination,FXushort length){
  FXuchar request[BUFFER_SIZE];
  FXuchar reply[BUFFER_SIZE];
  if(length>MAX_READ_BLOCK) return false;
  memset(reply,0,sizeof(reply));
  memset(request,0,sizeof(request));
  layAddress(request,CMD_READ_BLOCK,address);
  request[5]=(FXuchar)length;
  request[6]=checksum(request,6);
  if(!writeReport(request)){
    CMainWindow::postProgressText("Read data request error!");
    return false;
    }
  if(!readReport(reply)){
    CMainWindow::postProgressText("Read data error!");
    return false;
    }
  if(reply[0]!=CMD_READ_BLOCK) return false;
  if(checksum(reply,length+2)!=reply[length+2]) return false;
  memcpy(destination,reply+2,length);
  return true;
  }


// Writes length bytes from source to the data area at address
bool CDevice::writeBlock(FXuint address,const FXuchar* source,FXushort length){
  FXuchar request[BUFFER_SIZE];
  FXuchar reply[BUFFER_SIZE];
  if(length>MAX_WRITE_BLOCK) return false;
  memset(reply,0,sizeof(reply));
  memset(request,0,sizeof(request));
  layAddress(request,CMD_WRITE_BLOCK,address);
  request[5]=(FXuchar)length;
  memcpy(request+6,source,length);
  request[length+6]=checksum(request,length+6);
  if(!writeReport(request)){
    CMainWindow::postProgressText("Read data request error!");
    return false;
    }
  if(!readReport(reply)){
    CMainWindow::postProgressText("Read data error!");
    return false;
    }
  return reply[0]==CMD_WRITE_BLOCK;
  }
