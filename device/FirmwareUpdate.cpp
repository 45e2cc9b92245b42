/********************************************************************************
*                                                                               *
*        T h e   d e v i c e   o b j e c t :   f i r m w a r e   u p d a t e    *
*                                                                               *
********************************************************************************/
#include <cstring>
#include <new>
#include "device/CDevice.h"
#include "app/CMainWindow.h"

/*
  Notes:
  - Step 0 loads the file and announces its size, each step 1 sends one 32-byte
    piece, step 2 releases the image and ends the update.  Every reply must echo
    its request: 5 bytes for the size, 34 for a piece.
  - Only a file that is loaded whole is sent.  A file that cannot be opened, that
    is empty, that is 4 GiB or more (the size travels in 32 bits), whose image
    cannot be allocated, or that yields fewer bytes than its size is refused with
    "Update error!" and "File not found!", and nothing reaches the device.  So the
    size is never 0 when the percentage is computed.
*/

using namespace FX;


// Bytes of the request and reply buffers of one exchange
static const int BUFFER_SIZE=128;

// Image bytes in one piece
static const FXuint PIECE=32;


// Loads the firmware file whole as the image; false after the failure is shown and the update ended
bool CDevice::loadFirmware(){
  CMainWindow::postStatusText("Updating...");
  delete [] firmware;
  firmware=NULL;
  firmwareSize=0;
  FXFile file;
  if(file.open(fileName,FXIO::Reading,FXIO::OwnerReadWrite)){
    FXlong size=file.size();
    if(0<size && size<=(FXlong)0xFFFFFFFFu){
      firmware=new (std::nothrow) FXuchar[(size_t)size];
      if(firmware && file.readBlock(firmware,(FXival)size)==(FXival)size){
        firmwareSize=(FXuint)size;
        file.close();
        return true;
        }
      delete [] firmware;
      firmware=NULL;
      }
    file.close();
    }
  CMainWindow::postStatusText("Update error!");
  CMainWindow::postProgressText("File not found!");
  finishOperation();
  return false;
  }


// One step of the firmware update
void CDevice::stepUpdate(){
  FXuchar request[BUFFER_SIZE];
  FXuchar reply[BUFFER_SIZE];
  memset(request,0,sizeof(request));
  memset(reply,0,sizeof(reply));
  switch(step){
    case 0:
      if(!loadFirmware()) return;
      CMainWindow::postProgress(0);
      request[0]=CMD_FIRMWARE_SIZE;
      request[1]=(FXuchar)(firmwareSize>>24);
      request[2]=(FXuchar)(firmwareSize>>16);
      request[3]=(FXuchar)(firmwareSize>>8);
      request[4]=(FXuchar)firmwareSize;
      if(!writeReport(request)){ CMainWindow::postProgressText("Write error!"); finishOperation(); return; }
      if(!readReport(reply)){ CMainWindow::postProgressText("Read error!"); finishOperation(); return; }
      if(!bytesEqual(request,reply,5)){ CMainWindow::postProgressText("Responce error!"); finishOperation(); return; }
      firmwareOffset=0;
      step=1;
      return;
    case 1: {
      FXuint n=FXMIN(PIECE,firmwareSize-firmwareOffset);
      request[0]=CMD_FIRMWARE_DATA;
      request[1]=(FXuchar)PIECE;
      memcpy(request+2,firmware+firmwareOffset,n);
      if(!writeReport(request)){ CMainWindow::postProgressText("Write error!"); finishOperation(); return; }
      if(!readReport(reply)){ CMainWindow::postProgressText("Read error!"); finishOperation(); return; }
      if(!bytesEqual(request,reply,34)){ CMainWindow::postProgressText("Responce error!"); finishOperation(); return; }
      firmwareOffset+=PIECE;
      if(firmwareOffset>firmwareSize) firmwareOffset=firmwareSize;
      CMainWindow::postProgressText(FXString().format("Progress: %i/%i",firmwareOffset,firmwareSize));
      CMainWindow::postProgress((FXuint)((FXulong)firmwareOffset*100/firmwareSize));
      if(firmwareOffset<firmwareSize) return;
      CMainWindow::postStatusText("Update finished!");
      step=2;
      return;
      }
    case 2:
      delete [] firmware;
      firmware=NULL;
      firmwareSize=0;
      finishOperation();
      return;
    }
  }
