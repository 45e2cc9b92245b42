/********************************************************************************
*                                                                               *
*      T h e   d e v i c e   o b j e c t :   b a c k u p   a n d   r e s t o r e*
*                                                                               *
********************************************************************************/
#include <cstring>
#include "device/CDevice.h"
#include "app/CMainWindow.h"
#include "platform/FileIdentity.h"

/*
  Notes:
  - A backup reads the data area in blocks of 48 bytes, a restore writes it in
    blocks of 32; the last block carries what remains.  The data area is 512
    bytes on the Sima Lune (product id 16) and 32,768 on every other model.
  - The backup file is the raw image, exactly the data size long, no header.
  - The backup file is written as opening it with truncation writes it, and
    keeps all that such a write keeps: its other names (hard links), owner,
    group and mode, and what it is (a FIFO or a device is written through).  The
    name is followed through its symbolic links as the open follows them, up to
    the system's 40 hops, each relative link taken from its own folder as it
    stands (not shortened by name, which would be wrong below a linked folder);
    a loop fails as the open does, a dangling link leads to the file it names.
  - Where a replacement keeps all of it (no file yet, or a regular file with one
    name whose owner, group and mode the new file can be given), the image goes
    to a new file of a short fixed-length name in the same folder, made there
    alone, written whole, flushed, and then renamed over the backup file.  A
    backup that fails there (the disk is full) so leaves the old file as it was
    and nothing beside it.  Where the new file cannot be made or given the old
    one's identity (a closed folder, a name or path at the system's limits,
    another user's file), and where the rename fails (a file mounted over the
    name, a file held open), the file is written in place as the only way left.
    On Windows an existing file is always written in place (platform/win/
    FileIdentity.cpp says why).
  - A folder in the file's place is refused, and so is a file without any write
    permission, whoever runs the program (FOX's isWritable reads the mode alone).
  - A FIFO or a device takes no flush (the system refuses to sync it): there the
    write and the close alone must succeed.
  - A restore takes up to the data size from the start of the file: a shorter
    file leaves the rest of the image 0, the bytes of a longer one past the data
    size are not read.
*/

using namespace FX;


// Bytes in one backup block and in one restore block
static const FXint READ_BLOCK=48;
static const FXint WRITE_BLOCK=32;

// Symbolic links a name is followed through before it counts as a loop, as the system counts them
static const FXint MAX_HOPS=40;

// Names tried for the new file before the folder counts as taking none
static const FXint SPARE_TRIES=8;


// Size of the data area of the connected model
FXint CDevice::dataSize() const {
  return productId==PRODUCT_SIMA_LUNE ? 512 : 32768;
  }


// Posts the percentage and the count after a block that succeeded
void CDevice::reportProgress(){
  CMainWindow::postProgress((FXuint)(position*100/dataSize()));
  CMainWindow::postProgressText(FXString().format("Progress: %i/%i",(FXint)position,dataSize()));
  }


// Writes size bytes to an open file, flushes and closes it; true when all of it is written and,
// where synced is set, flushed
static bool writeWhole(FXFile& file,const FXuchar* bytes,FXint size,bool synced){
  bool written=(file.writeBlock(bytes,size)==size);
  written=(file.flush() || !synced) && written;
  written=file.close() && written;
  return written;
  }


// Opens the file by name with truncation, creating it when missing, and writes size bytes to it
static bool writeInPlace(const FXString& name,const FXuchar* bytes,FXint size,bool synced){
  FXFile file;
  return file.open(name,FXIO::Writing,FXIO::OwnerReadWrite) && writeWhole(file,bytes,size,synced);
  }


// A name in a folder; the name alone when the folder is the current one
static FXString inFolder(const FXString& folder,const FXString& name){
  return folder.empty() ? name : folder+PATHSEPSTRING+name;
  }


// Where one symbolic link leads: its text, from the link's own folder when relative
static FXString linkTarget(const FXString& link){
  FXString text=FXFile::symlink(link);
  return FXPath::isAbsolute(text) ? text : inFolder(FXPath::directory(link),text);
  }


// Makes a new file of a short name in a folder, alone there; false when the folder takes none
static bool openSpare(FXFile& file,FXString& name,const FXString& folder){
  FXuint seed=(FXuint)FXSystem::now()^(FXuint)(FXuval)&file;
  for(FXint tries=0; tries<SPARE_TRIES; ++tries){
    name=inFolder(folder,FXString().format(".corvane-%08x",fxrandom(seed)));
    if(file.open(name,FXIO::Writing|FXIO::Exclusive,FXIO::OwnerReadWrite)) return true;
    FXStat taken;
    if(!FXStat::statLink(name,taken)) return false;   // not a name already taken: no new file here
    }
  return false;
  }


// Writes the image to the backup file as opening it with truncation would, all or nothing where
// a new file can take its place
bool CDevice::saveBackup(){
  FXint size=dataSize();
  FXString target=fileName;
  for(FXint hops=0; FXStat::isLink(target); ++hops){
    if(hops==MAX_HOPS) return false;
    target=linkTarget(target);
    }
  FXStat info;
  bool exists=FXStat::statFile(target,info);
  if(exists && (info.isDirectory() || !info.isWritable())) return false;
  if(exists && !info.isFile()) return writeInPlace(target,data,size,false);
  if(exists && !isReplaceable(target)) return writeInPlace(target,data,size,true);
  FXFile file;
  FXString spare;
  if(!openSpare(file,spare,FXPath::directory(target))) return writeInPlace(target,data,size,true);
  if(exists && !takeIdentity(file,target)){
    file.close();
    FXFile::remove(spare);
    return writeInPlace(target,data,size,true);
    }
  if(!writeWhole(file,data,size,true)){
    FXFile::remove(spare);
    return false;
    }
  if(FXFile::rename(spare,target)) return true;
  FXFile::remove(spare);
  return writeInPlace(target,data,size,true);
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
