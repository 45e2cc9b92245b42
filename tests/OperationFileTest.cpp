/********************************************************************************
*                                                                               *
*       T h e   f i l e   s t e p s   o f   t h e   o p e r a t i o n s         *
*                                                                               *
********************************************************************************/
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <gtest/gtest.h>
#include "TestSupport.h"

using namespace FX;


namespace {

void writeFile(const FXString& name,const std::string& bytes){
  FXFile file(name,FXIO::Writing);
  file.writeBlock(bytes.data(),bytes.size());
  }

std::string readFile(const FXString& name){
  FXFile file(name,FXIO::Reading);
  std::string bytes(file.isOpen() ? (size_t)file.size() : 0,'\0');
  if(!bytes.empty()) file.readBlock(&bytes[0],bytes.size());
  return bytes;
  }


// The device object as an operation at a step finds it, on the worker thread
CDevice& deviceAt(FXint state,FXint step,FXuint productId,const FXString& fileName){
  CAppContext& context=testContext();
  CDevice& device=*context.device;
  context.mainWindow->showConnected(productId);
  context.mainWindow->progressLabel->setText("Progress: 512/512");
  device.productId=productId;
  device.setFileName(fileName);
  device.step=step;
  device.state=state;
  return device;
  }

void onWorker(const std::function<void()>& fn){
  std::thread(fn).join();
  runPendingEvents();
  }

FXString progressText(){ return testContext().mainWindow->progressLabel->getText(); }
FXString statusText(){ return testContext().mainWindow->statusLabel->getText(); }

}


// The backup file is the image, exactly the data size, replacing what the file held
TEST(BackupFile,ReplacesTheFileWithTheImage){
  TempFolder folder;
  FXString target=folder.file("data.vbk");
  writeFile(target,std::string(40000,'x'));
  for(FXuint productId : {PRODUCT_SIMA_LUNE,PRODUCT_ARVO}){
    SCOPED_TRACE(productId);
    CDevice& device=deviceAt(STATE_BACKUP,2,productId,target);
    for(int i=0; i<32768; ++i) device.data[i]=(FXuchar)(i*7);
    onWorker([&](){ device.stepBackup(); });
    size_t size=productId==PRODUCT_SIMA_LUNE ? 512 : 32768;
    EXPECT_EQ(std::string((const char*)device.data,size),readFile(target));
    EXPECT_EQ(STATE_IDLE,device.state.load());
    EXPECT_STREQ("Progress: 512/512",progressText().text());
    EXPECT_EQ(std::vector<std::string>{"data.vbk"},folder.names());
    }
  }


// A backup that cannot write its file says so, keeps the old file and leaves nothing behind
TEST(BackupFile,FailureKeepsTheOldFile){
  TempFolder folder;
  FXString existing=folder.file("keep.vbk");
  writeFile(existing,"old contents");
  struct { const char* name; FXString target; } rows[]={
    {"folder that does not exist",folder.file("missing/data.vbk")},
    {"a folder in the file's place",folder.file("")},
    {"disk full",existing},
    };
  for(auto& row : rows){
    SCOPED_TRACE(row.name);
    CDevice& device=deviceAt(STATE_BACKUP,2,PRODUCT_ARVO,row.target);
    onWorker([&](){
      struct rlimit limit={1000,1000},old;
      if(row.target==existing){ signal(SIGXFSZ,SIG_IGN); getrlimit(RLIMIT_FSIZE,&old); setrlimit(RLIMIT_FSIZE,&limit); }
      device.stepBackup();
      if(row.target==existing) setrlimit(RLIMIT_FSIZE,&old);
      });
    EXPECT_STREQ("Data file write error!",progressText().text());
    EXPECT_EQ(STATE_IDLE,device.state.load());
    EXPECT_EQ("old contents",readFile(existing));
    EXPECT_EQ(std::vector<std::string>{"keep.vbk"},folder.names());
    }
  }


// A backup to a symbolic link replaces the file it leads to and keeps the link
TEST(BackupFile,WritesThroughASymbolicLink){
  TempFolder folder,elsewhere;
  FXString real=elsewhere.file("real.vbk");
  writeFile(real,"old contents");
  FXString link=folder.file("link.vbk");
  ASSERT_EQ(0,symlink(real.text(),link.text()));
  CDevice& device=deviceAt(STATE_BACKUP,2,PRODUCT_SIMA_LUNE,link);
  for(int i=0; i<512; ++i) device.data[i]=(FXuchar)(i+3);
  onWorker([&](){ device.stepBackup(); });
  EXPECT_TRUE(FXStat::isLink(link));
  EXPECT_EQ(std::string((const char*)device.data,512),readFile(real));
  EXPECT_EQ(std::vector<std::string>{"real.vbk"},elsewhere.names());
  EXPECT_EQ(std::vector<std::string>{"link.vbk"},folder.names());
  }


// A writable backup file in a folder that takes no new file is written in place
TEST(BackupFile,WrittenInPlaceWhenTheFolderIsClosed){
  if(geteuid()==0) GTEST_SKIP() << "root may write in any folder";
  TempFolder folder;
  FXString target=folder.file("data.vbk");
  writeFile(target,"old contents");
  FXString directory=FXPath::directory(target);
  FXStat::mode(directory,FXIO::OwnerRead|FXIO::OwnerExec);
  CDevice& device=deviceAt(STATE_BACKUP,2,PRODUCT_SIMA_LUNE,target);
  for(int i=0; i<512; ++i) device.data[i]=(FXuchar)(i+5);
  onWorker([&](){ device.stepBackup(); });
  FXStat::mode(directory,FXIO::OwnerFull);
  EXPECT_STREQ("Progress: 512/512",progressText().text());
  EXPECT_EQ(std::string((const char*)device.data,512),readFile(target));
  }


// A read-only backup file is refused as the owner would be refused
TEST(BackupFile,ReadOnlyFileIsRefused){
  if(geteuid()==0) GTEST_SKIP() << "root may write a read-only file";
  TempFolder folder;
  FXString target=folder.file("locked.vbk");
  writeFile(target,"locked");
  FXStat::mode(target,FXIO::OwnerRead);
  CDevice& device=deviceAt(STATE_BACKUP,2,PRODUCT_ARVO,target);
  onWorker([&](){ device.stepBackup(); });
  EXPECT_STREQ("Data file write error!",progressText().text());
  EXPECT_EQ("locked",readFile(target));
  }


// The restore takes up to the data size from the start of the file; a missing file ends it
TEST(RestoreFile,ReadsUpToTheDataSize){
  TempFolder folder;
  std::string longer(32768,'\0');
  for(size_t i=0; i<longer.size(); ++i) longer[i]=(char)(i%251+1);
  writeFile(folder.file("short.vbk"),longer.substr(0,100));
  writeFile(folder.file("long.vbk"),longer);
  writeFile(folder.file("empty.vbk"),"");
  struct { const char* name; FXuint productId; std::string expected; } rows[]={
    {"short.vbk",PRODUCT_SIMA_LUNE,longer.substr(0,100)+std::string(412,'\0')},
    {"long.vbk",PRODUCT_SIMA_LUNE,longer.substr(0,512)},
    {"long.vbk",PRODUCT_ARVO,longer},
    {"empty.vbk",PRODUCT_ARVO,std::string(32768,'\0')},
    };
  for(auto& row : rows){
    SCOPED_TRACE(row.name);
    CDevice& device=deviceAt(STATE_RESTORE,0,row.productId,folder.file(row.name));
    memset(device.data,0xEE,sizeof(device.data));
    testContext().mainWindow->progressBar->setProgress(77);
    onWorker([&](){ device.stepRestore(); });
    EXPECT_EQ(row.expected,std::string((const char*)device.data,row.expected.size()));
    EXPECT_EQ(1,device.step.load());
    EXPECT_EQ(0,device.position);
    EXPECT_EQ(0u,testContext().mainWindow->progressBar->getProgress());
    EXPECT_STREQ("Progress: 512/512",progressText().text());
    }

  CDevice& device=deviceAt(STATE_RESTORE,0,PRODUCT_ARVO,folder.file("absent.vbk"));
  onWorker([&](){ device.stepRestore(); });
  EXPECT_STREQ("Data file read error!",progressText().text());
  EXPECT_EQ(STATE_IDLE,device.state.load());
  EXPECT_FALSE(FXStat::exists(folder.file("absent.vbk")));
  }


// A firmware file that cannot be loaded whole is refused before anything is sent
TEST(FirmwareFile,RefusedUnlessLoadedWhole){
  TempFolder folder;
  writeFile(folder.file("empty.bin"),"");
  FXString huge=folder.file("huge.bin");
  { FXFile file(huge,FXIO::Writing); file.truncate((FXlong)1<<32); }   // 4 GiB, sparse
  struct { const char* name; FXString file; } rows[]={
    {"missing",folder.file("absent.bin")},
    {"empty",folder.file("empty.bin")},
    {"a folder",folder.file("")},
    {"4 GiB",huge},
    };
  for(auto& row : rows){
    SCOPED_TRACE(row.name);
    CDevice& device=deviceAt(STATE_UPDATE,0,PRODUCT_ARVO,row.file);
    testContext().mainWindow->progressBar->setProgress(33);
    onWorker([&](){ device.stepUpdate(); });
    EXPECT_STREQ("Update error!",statusText().text());
    EXPECT_STREQ("File not found!",progressText().text());
    EXPECT_EQ(33u,testContext().mainWindow->progressBar->getProgress());
    EXPECT_EQ(STATE_IDLE,device.state.load());
    EXPECT_EQ(NULL,device.firmware);
    }
  }
