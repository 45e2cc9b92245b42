/********************************************************************************
*                                                                               *
*          T h e   o p e r a t i o n s   u n d e r   e v e r y   f a u l t      *
*                                                                               *
********************************************************************************/
#include <algorithm>
#include <csignal>
#include <random>
#include <set>
#include <sys/resource.h>
#include "OperationFixture.h"

/*
  Notes:
  - One table of cells: each operation, each fault, where it strikes.  What a
    cell must end with is built by a few rules from the texts of each operation
    below, not written out cell by cell.  A failed report write or read shows
    the transfer's own text, disconnects, then shows the block command's text
    (the firmware commands have none) and last the step's text, and leaves the
    buttons disabled; a reply that fails its tests shows the step's text alone
    and leaves the device idle with the buttons enabled; a removal ends the
    operation where it stands, with the buttons disabled.
  - A removal is either raised by the device as a request comes or after it was
    taken, or made by the test before the pass that would make an exchange; it
    always reaches the main window through FOX's loop.
  - The firmware is 100 bytes: the size, then four pieces (the middle one carries
    image bytes 32 to 63, the last one 4 bytes).
*/

using namespace FX;

namespace {

enum { UPDATE, BACKUP, RESTORE };

/// An operation and the texts it shows when an exchange fails
struct Operation {
  const char* name;
  FXint       state;
  const char* requestText;              /// The command's text after a failed report write; NULL: none
  const char* replyText;                /// The command's text after a failed report read; NULL: none
  const char* writeFailed;              /// The step's text after a failed report write
  const char* readFailed;               /// The step's text after a failed report read
  const char* rejected;                 /// The step's text after a reply that failed its tests
  };

const Operation operations[]={
  {"update",STATE_UPDATE,NULL,NULL,"Write error!","Read error!","Responce error!"},
  {"backup",STATE_BACKUP,"Read data request error!","Read data error!","Read error!","Read error!","Read error!"},
  {"restore",STATE_RESTORE,"Read data request error!","Read data error!","Write error!","Write error!","Write error!"},
  };

const unsigned FIRMWARE_SIZE=100;


/// What goes wrong
enum Kind {
  EXCHANGE,                             /// A fault of the simulated device at one exchange
  REMOVAL,                              /// The device is unplugged before the pass that would make the exchange
  FILE_MISSING,                         /// The operation's file does not exist
  FILE_EMPTY,                           /// The firmware file is empty
  FILE_SHORT,                           /// The backup file to restore has 100 bytes
  FOLDER_IN_PLACE,                      /// A folder stands where the file to read should be
  FOLDER_MISSING,                       /// The backup's folder does not exist
  DISK_FULL                             /// The backup file cannot grow past 100 bytes
  };

enum Where { FIRST, MIDDLE, LAST, FILE_STEP };
const char* whereNames[]={"first exchange","middle exchange","last exchange","file step"};

struct Fault {
  const char* name;
  Kind        kind;
  SimFault    sim;
  };

const Fault exchangeFaults[]={
  {"write refused",EXCHANGE,SimFault::WriteRefused},
  {"no reply",EXCHANGE,SimFault::NoReply},
  {"reply error",EXCHANGE,SimFault::ReplyError},
  {"short reply",EXCHANGE,SimFault::ShortReply},
  {"wrong echo",EXCHANGE,SimFault::WrongEcho},
  {"wrong command byte",EXCHANGE,SimFault::WrongCommand},
  {"wrong checksum",EXCHANGE,SimFault::WrongChecksum},
  {"unplugged as the request comes",EXCHANGE,SimFault::UnplugOnWrite},
  {"unplugged after the request",EXCHANGE,SimFault::UnplugAfterWrite},
  {"read fails as it starts",EXCHANGE,SimFault::ReadFailsAtOnce},
  };

const Fault removal={"removed between passes",REMOVAL,SimFault::NoReply};

/// The file faults of each operation
struct FileFault {
  int         op;
  Kind        kind;
  const char* name;
  bool        inStepOnly;                      /// Needs the passes in step with the test
  };

const FileFault fileFaults[]={
  {UPDATE,FILE_MISSING,"firmware file missing",false},
  {UPDATE,FILE_EMPTY,"firmware file empty",false},
  {BACKUP,FOLDER_MISSING,"backup folder missing",false},
  {BACKUP,DISK_FULL,"disk full",true},
  {RESTORE,FILE_MISSING,"backup file missing",false},
  {RESTORE,FOLDER_IN_PLACE,"a folder in the backup file's place",false},
  {RESTORE,FILE_SHORT,"backup file of 100 bytes",false},
  };


/// One cell of the matrix
struct Cell {
  int            op;
  Fault          fault;
  Where          where;
  unsigned short model;
  };


/// How a fault at an exchange ends the exchange
enum Effect { WRITE_FAILS, READ_FAILS, REJECTED, ACCEPTED };

// How a fault of the simulated device ends the exchange it strikes, in an operation
Effect effectOf(SimFault fault,int op){
  switch(fault){
    case SimFault::WriteRefused: case SimFault::UnplugOnWrite: return WRITE_FAILS;
    case SimFault::NoReply: case SimFault::ReadFailsAtOnce: return READ_FAILS;
    case SimFault::WrongEcho: return op==RESTORE ? ACCEPTED : REJECTED;       // a write block's reply is tested by byte 0 only
    case SimFault::WrongChecksum: return op==BACKUP ? REJECTED : ACCEPTED;    // elsewhere byte 62 differs, which no test reads
    default: return REJECTED;                                                 // the reply arrives, all or partly zero, or wrong
    }
  }


// Bytes of the data area, or of the firmware image
unsigned sizeOf(const Cell& c){
  if(c.op==UPDATE) return FIRMWARE_SIZE;
  return c.model==PRODUCT_SIMA_LUNE ? 512 : 32768;
  }

// Bytes one exchange carries
unsigned unitOf(const Cell& c){
  return c.op==BACKUP ? 48 : 32;
  }

// Exchanges of the whole operation: the firmware's size first, then the pieces; or the blocks
unsigned exchangesOf(const Cell& c){
  unsigned units=(sizeOf(c)+unitOf(c)-1)/unitOf(c);
  return c.op==UPDATE ? 1+units : units;
  }

// The exchange a fault strikes, from 1; the file step comes after the last
unsigned exchangeAt(const Cell& c){
  switch(c.where){
    case FIRST: return 1;
    case MIDDLE: return (c.op==UPDATE ? 2 : 1)+sizeOf(c)/2/unitOf(c);
    case LAST: return exchangesOf(c);
    default: return exchangesOf(c)+1;
    }
  }


/// What a cell ends with
struct Expected {
  std::vector<std::string> texts;       /// Requests applied, bars and counts left out
  std::string status;
  std::string progress;
  FXuint      bar;
  bool        connected;                /// Idle, buttons enabled, model shown; else disconnected, buttons disabled, "None"
  bool        closed;                   /// A failed transfer closed the device's handles
  unsigned    exchanges;                /// Output reports the device met, refused ones included
  unsigned    taken;                    /// Output reports the device took
  bool        backupWritten;
  };


// The display and the device after j exchanges that went well
void progressAfter(const Cell& c,unsigned j,bool started,Expected& e){
  unsigned units=(c.op==UPDATE) ? (j ? j-1 : 0) : j;
  unsigned done=std::min(units*unitOf(c),sizeOf(c));
  e.progress=units ? "Progress: "+std::to_string(done)+"/"+std::to_string(sizeOf(c)) : "ready";
  e.bar=units ? done*100/sizeOf(c) : (started && c.op!=BACKUP) ? 0 : 77;
  e.exchanges=e.taken=j;
  }


// The rules: what a cell must end with
Expected expect(const Cell& c){
  const Operation& op=operations[c.op];
  unsigned all=exchangesOf(c);
  unsigned k=exchangeAt(c);
  Expected e;
  e.connected=true;
  e.closed=false;
  e.backupWritten=false;
  e.status="Connected";
  bool started=!(c.op==UPDATE && c.fault.kind==REMOVAL && k==1);    // a removal before the update's first pass: no step runs
  if(c.op==UPDATE && started) e.texts.push_back("status:Updating...");

  Effect effect=(c.fault.kind==EXCHANGE) ? effectOf(c.fault.sim,c.op) : ACCEPTED;
  if(c.fault.kind==REMOVAL){
    progressAfter(c,k-1,started,e);
    e.connected=false;
    }
  else if(effect==WRITE_FAILS || effect==READ_FAILS){
    progressAfter(c,k-1,true,e);
    bool write=(effect==WRITE_FAILS);
    e.texts.push_back(write ? std::string("progress:Write Error: ")+(c.fault.sim==SimFault::UnplugOnWrite ? "No such device" : "Input/output error") : "progress:Read Timeout!");
    e.texts.push_back("disconnected");
    const char* command=write ? op.requestText : op.replyText;
    if(command) e.texts.push_back(std::string("progress:")+command);
    e.texts.push_back(std::string("progress:")+(write ? op.writeFailed : op.readFailed));
    e.progress=write ? op.writeFailed : op.readFailed;
    e.exchanges=k;
    e.taken=write ? k-1 : k;
    e.connected=false;
    e.closed=true;
    }
  else if(effect==REJECTED){
    progressAfter(c,k-1,true,e);
    e.texts.push_back(std::string("progress:")+op.rejected);
    e.texts.push_back("enable");
    e.progress=op.rejected;
    e.exchanges=e.taken=k;
    e.connected=(c.fault.sim!=SimFault::UnplugAfterWrite);
    if(c.op==UPDATE) e.status="Updating...";
    }
  else{
    progressAfter(c,all,true,e);
    if(c.op==UPDATE){ e.texts.push_back("status:Update finished!"); e.status="Update finished!"; }
    e.texts.push_back("enable");
    e.backupWritten=(c.op==BACKUP);
    }
  if(!e.connected) e.status="Disconnected";
  return e;
  }


// What the file faults end with
Expected expectFileFault(const Cell& c){
  Expected e;
  e.connected=true;
  e.closed=false;
  e.backupWritten=false;
  e.status="Connected";
  switch(c.fault.kind){
    case FILE_MISSING: case FILE_EMPTY: case FOLDER_IN_PLACE:
      if(c.op==UPDATE){
        e.texts={"status:Updating...","status:Update error!","progress:File not found!","enable"};
        e.status="Update error!";
        e.progress="File not found!";
        }
      else{
        e.texts={"progress:Data file read error!","enable"};
        e.progress="Data file read error!";
        }
      e.bar=77;
      e.exchanges=e.taken=0;
      break;
    case FILE_SHORT:                    // restored like any other file, with zeros after its bytes
      progressAfter(c,exchangesOf(c),true,e);
      e.texts={"enable"};
      break;
    default:                            // the backup's file cannot be written: every block was read first
      progressAfter(c,exchangesOf(c),true,e);
      e.texts={"progress:Data file write error!","enable"};
      e.progress="Data file write error!";
      break;
    }
  return e;
  }


// The model display of a connected device
std::string modelName(unsigned short model){
  return model==PRODUCT_ARVO ? "Veltor Arvo" : "Veltor Sima Lune";
  }


/**
* The operations under faults, one cell after the other, each on a freshly
* plugged device.  Threads: the test's own thread is the main thread.
*/
class OperationFaults : public OperationFixture {
protected:

  // Runs one cell, in step with the main thread or freely, and checks how it ended
  void run(const Cell& c,bool lockstep){
    const Operation& op=operations[c.op];
    SCOPED_TRACE(std::string(op.name)+", "+c.fault.name+", "+whereNames[c.where]+(c.model==PRODUCT_ARVO ? ", Arvo" : ""));
    connectVeltor(c.model);
    context.mainWindow->progressLabel->setText("ready");
    context.mainWindow->progressBar->setProgress(77);

    FXString file;
    Bytes image;
    switch(c.op){
      case UPDATE:
        file=folder.file("firmware.bin");
        image=imageOf(c.fault.kind==FILE_EMPTY ? 0 : FIRMWARE_SIZE,0x3C);
        writeBytes(file,image);
        break;
      case BACKUP:
        file=folder.file(c.fault.kind==FOLDER_MISSING ? "missing/backup.vbk" : "backup.vbk");
        if(c.fault.kind==DISK_FULL) writeBytes(file,Bytes(7,'o'));
        break;
      case RESTORE:
        file=folder.file("restore.vbk");
        image=imageOf(c.fault.kind==FILE_SHORT ? 100 : sizeOf(c),0x3C);
        writeBytes(file,image);
        break;
      }
    if(c.fault.kind==FILE_MISSING) FXFile::remove(file);
    if(c.fault.kind==FOLDER_IN_PLACE){ FXFile::remove(file); FXDir::create(file); }

    if(c.fault.kind==EXCHANGE){
      SimExchange where[]={SimExchange::first(),SimExchange::middle(),SimExchange::last()};
      veltor->inject(c.fault.sim,where[c.where]);
      }
    Expected e=(c.fault.kind==EXCHANGE || c.fault.kind==REMOVAL) ? expect(c) : expectFileFault(c);
    std::vector<std::string> present=folder.names();   // what the operation must leave as it is

    trace.clear();
    start(op.state,file);
    if(!lockstep){
      runFree();
      }
    else{
      unsigned k=exchangeAt(c);
      struct rlimit limit,unlimited;
      getrlimit(RLIMIT_FSIZE,&unlimited);
      limit={100,unlimited.rlim_max};                       // the soft limit alone, so it can be raised again
      runLockstep([&](int){
        FXint now=device.step;
        bool exchanging=(now==1 || (now==0 && c.op==UPDATE));
        if(c.fault.kind==REMOVAL && veltor->plugged() && ((exchanging && veltor->exchanges()==k-1) || (now==2 && c.where==FILE_STEP))){
          host.unplug(veltor->path);
          settle();
          }
        if(c.fault.kind==DISK_FULL && now==2) setrlimit(RLIMIT_FSIZE,&limit);
        });
      setrlimit(RLIMIT_FSIZE,&unlimited);
      }

    // The display and the state
    bool raced=!lockstep && (c.fault.sim==SimFault::UnplugAfterWrite) && c.fault.kind==EXCHANGE;
    std::vector<std::string> texts;
    for(const std::string& t : trace) if(t.compare(0,4,"bar:")!=0 && t.compare(0,19,"progress:Progress: ")!=0) texts.push_back(t);
    if(!raced){ EXPECT_EQ(e.texts,texts); }
    Shown d=display();
    EXPECT_EQ(e.status,d.status);
    if(raced && c.op==UPDATE && d.progress=="Read error!") e.progress=d.progress;   // the removal came before the read
    EXPECT_EQ(e.progress,d.progress);
    EXPECT_EQ(e.bar,d.bar);
    EXPECT_EQ(e.connected,d.enabled);
    EXPECT_EQ(!e.connected,d.disabled);
    EXPECT_EQ(e.connected ? modelName(c.model) : "None",d.model);
    EXPECT_EQ(e.connected ? STATE_IDLE : STATE_DISCONNECTED,device.state.load());
    if(e.closed){
      EXPECT_EQ(INVALID_HANDLE_VALUE,device.hDevice);
      EXPECT_EQ(INVALID_HANDLE_VALUE,device.hRead);
      EXPECT_EQ(INVALID_HANDLE_VALUE,device.hWrite);
      }

    // What reached the device, and what is on disk
    EXPECT_EQ(e.exchanges,veltor->exchanges());
    EXPECT_EQ(e.taken,veltor->written().size());
    Bytes area=veltor->data();
    Bytes pattern(area.size());
    for(size_t i=0; i<pattern.size(); ++i) pattern[i]=SimVeltorDevice::patternByte(i);
    switch(c.op){
      case UPDATE: {
        EXPECT_EQ(e.taken ? (long long)image.size() : -1LL,veltor->announcedSize());
        Bytes sent(image.begin(),image.begin()+std::min<size_t>(image.size(),e.taken ? (e.taken-1)*32 : 0));
        sent.resize(e.taken ? (e.taken-1)*32 : 0,0);
        EXPECT_EQ(sent,veltor->firmware());
        EXPECT_EQ(pattern,area);
        if(c.fault.kind==FILE_MISSING){ EXPECT_FALSE(FXStat::exists(file)); }
        break;
        }
      case BACKUP: {
        std::set<std::string> names(present.begin(),present.end());   // what was there and the backup file: no other name
        if(e.backupWritten) names.insert("backup.vbk");
        EXPECT_EQ(pattern,area);
        if(e.backupWritten){ EXPECT_EQ(area,fileBytes(file)); }
        else if(c.fault.kind==DISK_FULL){ EXPECT_EQ(Bytes(7,'o'),fileBytes(file)); }
        else{ EXPECT_FALSE(FXStat::exists(file)); }
        EXPECT_EQ(std::vector<std::string>(names.begin(),names.end()),folder.names());
        FXFile::remove(file);
        break;
        }
      case RESTORE: {
        Bytes expected=pattern;
        size_t written=std::min<size_t>(e.taken*32,area.size());
        Bytes content=image;
        content.resize(area.size(),0);                  // a short file is restored with zeros after it
        std::copy(content.begin(),content.begin()+written,expected.begin());
        EXPECT_EQ(expected,area);
        if(c.fault.kind==FILE_MISSING){ EXPECT_FALSE(FXStat::exists(file)); }
        if(c.fault.kind==FOLDER_IN_PLACE) FXDir::remove(file);
        break;
        }
      }
    }

  // Every cell of one operation on the 512-byte model, and one on the 32,768-byte one; the removals
  // the test makes and the full disk only when the passes go in step with the test
  std::vector<Cell> cellsOf(int op,bool lockstep) const {
    std::vector<Cell> cells;
    for(const Fault& fault : exchangeFaults){
      for(Where where : {FIRST,MIDDLE,LAST}) cells.push_back(Cell{op,fault,where,PRODUCT_SIMA_LUNE});
      }
    if(lockstep){
      for(Where where : {FIRST,MIDDLE,LAST,FILE_STEP}){
        if(op!=UPDATE || where!=FILE_STEP) cells.push_back(Cell{op,removal,where,PRODUCT_SIMA_LUNE});
        }
      }
    for(const FileFault& file : fileFaults){
      if(file.op==op && (lockstep || !file.inStepOnly)) cells.push_back(Cell{op,Fault{file.name,file.kind,SimFault::NoReply},FILE_STEP,PRODUCT_SIMA_LUNE});
      }
    const SimFault arvo[]={SimFault::WrongEcho,SimFault::WriteRefused,SimFault::NoReply};
    for(const Fault& fault : exchangeFaults){
      if(fault.sim==arvo[op]) cells.push_back(Cell{op,fault,op==BACKUP ? LAST : MIDDLE,PRODUCT_ARVO});
      }
    return cells;
    }
  };

}


// The firmware update under every fault, one pass at a time
TEST_F(OperationFaults,Update){
  signal(SIGXFSZ,SIG_IGN);
  for(const Cell& c : cellsOf(UPDATE,true)) run(c,true);
  }


// The backup under every fault, one pass at a time
TEST_F(OperationFaults,Backup){
  signal(SIGXFSZ,SIG_IGN);
  for(const Cell& c : cellsOf(BACKUP,true)) run(c,true);
  }


// The restore under every fault, one pass at a time
TEST_F(OperationFaults,Restore){
  signal(SIGXFSZ,SIG_IGN);
  for(const Cell& c : cellsOf(RESTORE,true)) run(c,true);
  }


// The same cells with the worker's passes back to back while the main thread runs its loop
TEST_F(OperationFaults,FreeRunningWorker){
  for(int op : {UPDATE,BACKUP,RESTORE}){
    for(const Cell& c : cellsOf(op,false)) run(c,false);
    }
  }


// A removal handled just as an operation ends leaves the buttons disabled, in whatever order the two threads go
TEST_F(OperationFaults,RemovalAsTheOperationEnds){
  veltor=plugVeltor(LUNE_PATH,PRODUCT_SIMA_LUNE);
  std::minstd_rand random(5);
  for(int round=0; round<1500; ++round){
    if(!veltor->plugged()) host.plug(veltor);
    ASSERT_TRUE(device.connect());
    context.mainWindow->showConnected(PRODUCT_SIMA_LUNE);
    start(STATE_BACKUP,folder.file("unused.vbk"));
    int delay=(int)(random()%20000);
    std::atomic<bool> go(false),done(false);
    std::thread worker([&](){
      while(!go){}
      for(volatile int spin=0; spin<delay; ++spin){}
      device.finishOperation();
      done=true;
      });
    go=true;
    host.unplug(veltor->path);
    runEventsUntil([&](){ return done && device.state==STATE_DISCONNECTED; },5000);
    worker.join();
    settle();
    ASSERT_EQ(STATE_DISCONNECTED,device.state.load()) << "round " << round;
    ASSERT_TRUE(display().disabled) << "round " << round << ", the worker " << delay << " spins late";
    }
  }
