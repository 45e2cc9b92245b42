/********************************************************************************
*                                                                               *
*      T h e   d e v i c e   o b j e c t :   b a c k u p   a n d   r e s t o r e*
*                                                                               *
********************************************************************************/
#include <cstring>
#include "device/CDevice.h"
#include "app/CMainWindow.h"

/*
  Notes:
  - A backup reads the data area in blocks of 48 bytes, a restore writes it in
    blocks of 32; the last block carries what remains.  The data area is 512
    bytes on the Sima Lune (product id 16) and 32,768 on every other model.
  - The backup file is the raw image, exactly the data size long, no header.
  - The image is written to a new file beside the backup file and put in its
    place only once all of it is written and flushed.  A backup that fails (the
    folder does not exist, the file is read-only, the disk is full) so leaves the
    file it was to replace as it was, and leaves no partial file behind.  Where
    the folder takes no new file but the backup file itself may be written, the
    image is written over it in place, as the only way left.  A name
    that is a symbolic link is written through: the file it leads to is replaced,
    the link stays.
  - A restore takes up to the data size from the start of the file: a shorter
    file leaves the rest of the image 0, the bytes of a longer one past the data
    size are not read.
*/

using namespace FX;


// Bytes in one backup block and in one restore block
static const FXint READ_BLOCK=48;
static const FXint WRITE_BLOCK=32;

// How many names beside the backup file are tried for the new image
static const FXint SPARE_NAMES=100;


// Size of the data area of the connected model
FXint CDevice::dataSize() const {
  return productId==PRODUCT_SIMA_LUNE ? 512 : 32768;
  }


// Posts the percentage and the count after a block that succeeded
void CDevice::reportProgress(){
  CMainWindow::postProgress((FXuint)(position*100/dataSize()));
  CMainWindow::postProgressText(FXString().format("Progress: %i/%i",(FXint)position,dataSize()));
  }


// Writes size bytes to an open file, flushes and closes it; true when all of it is written
static bool writeWhole(FXFile& file,const FXuchar* bytes,FXint size){
  bool written=(file.writeBlock(bytes,size)==size);
  written=file.flush() && written;
  written=file.close() && written;
  return written;
  }


// Writes size bytes over an existing file in place; true when all of it is written
static bool writeWhole(const FXString& name,const FXuchar* bytes,FXint size){
  FXFile file;
  return file.open(name,FXIO::Writing,FXIO::OwnerReadWrite) && writeWhole(file,bytes,size);
  }


// The file a backup name stands for: the name itself, or where its symbolic links lead
static FXString backupTarget(const FXString& name){
  FXString target=name;
  for(FXint hops=0; hops<16 && FXStat::isLink(target); ++hops){
    target=FXPath::absolute(FXPath::directory(target),FXFile::symlink(target));
    }
  return target;
  }


// Writes the image to the backup file, replacing it only once it is written whole
bool CDevice::saveBackup(){
  FXint size=dataSize();
  FXString target=backupTarget(fileName);
  if(FXStat::exists(target) && (!FXStat::isFile(target) || !FXStat::isWritable(target))) return false;
  FXFile file;
  FXString part;
  for(FXint n=0; n<SPARE_NAMES && !file.isOpen(); ++n){
    part=target+FXString().format(".%d.part",n);
    file.open(part,FXIO::Writing|FXIO::Exclusive,FXIO::OwnerReadWrite);
    }
  if(!file.isOpen()) return FXStat::exists(target) && writeWhole(target,data,size);
  bool written=writeWhole(file,data,size);
  if(written && FXStat::exists(target)) FXStat::mode(part,FXStat::mode(target));
  if(written && FXFile::rename(part,target)) return true;
  FXFile::remove(part);
  return false;
  }


// One step of the backup
void CDevice::stepBackup(){
  FXint size=dataSize();
  switch(step){
    case 0:
      memset(data,0,size);
      step=1;
      position=0;
      return;
    case 1: {
      FXushort length=(FXushort)FXMIN(READ_BLOCK,size-position);
      if(!readBlock(position,data+position,length)){
        CMainWindow::postProgressText("Read error!");
        finishOperation();
        return;
        }
      position+=length;
      if(position>=size) step=2;
      reportProgress();
      return;
      }
    case 2:
      if(!saveBackup()) CMainWindow::postProgressText("Data file write error!");
      finishOperation();
      return;
    }
  }


// One step of the restore
void CDevice::stepRestore(){
  FXint size=dataSize();
  switch(step){
    case 0: {
      memset(data,0,size);
      FXFile file;
      file.open(fileName,FXIO::Reading);
      FXival count=file.readBlock(data,size);
      file.close();
      if(count<0){
        CMainWindow::postProgressText("Data file read error!");
        finishOperation();
        return;
        }
      step=1;
      position=0;
      CMainWindow::postProgress(0);
      return;
      }
    case 1: {
      FXushort length=(FXushort)FXMIN(WRITE_BLOCK,size-position);
      if(!writeBlock(position,data+position,length)){
        CMainWindow::postProgressText("Write error!");
        finishOperation();
        return;
        }
      position+=length;
      if(position>=size) step=2;
      reportProgress();
      return;
      }
    case 2:
      finishOperation();
      return;
    }
  }
