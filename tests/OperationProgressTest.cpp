/********************************************************************************
*                                                                               *
*        T h e   p r o g r e s s   o f   t h e   o p e r a t i o n s ,          *
*                        s t e p   b y   s t e p                                *
*                                                                               *
********************************************************************************/
#include <memory>
#include "OperationFixture.h"

using namespace FX;

namespace {

/**
* A connected device whose window shows known values before the operation
* starts.  Threads: the test's own thread is the main thread.
*/
class OperationProgress : public OperationFixture {
protected:

  // Connects a device of that model and marks the progress line and bar
  void ready(unsigned short productId){
    connectVeltor(productId);
    context.mainWindow->progressLabel->setText("ready");
    context.mainWindow->progressBar->setProgress(77);
    }

  // The payload of the last output report that reached the device
  Bytes lastRequest() const {
    std::vector<Bytes> reports=veltor->written();
    return Bytes(reports.back().begin()+1,reports.back().begin()+64);
    }
  };

// The progress line's count
std::string progress(unsigned done,unsigned total){
  return "Progress: "+std::to_string(done)+"/"+std::to_string(total);
  }

// What one block of a backup or restore applies: its bar, then its count
std::vector<std::string> blockApplied(unsigned bar,unsigned done,unsigned total){
  return {"bar:"+std::to_string(bar),"progress:"+progress(done,total)};
  }

// What one firmware piece applies: its count, then its bar; after the last piece, the finished status
std::vector<std::string> pieceApplied(unsigned bar,unsigned done,unsigned total,bool last){
  std::vector<std::string> applied={"progress:"+progress(done,total),"bar:"+std::to_string(bar)};
  if(last) applied.push_back("status:Update finished!");
  return applied;
  }

}


// A backup shows each block's percentage, then its count, and at last writes the data area to the file
TEST_F(OperationProgress,BackupBlockByBlock){
  struct Case { unsigned short productId; unsigned size,blocks; std::vector<unsigned> bars; };
  const Case cases[]={
    {PRODUCT_SIMA_LUNE,512,11,{9,18,28,37,46,56,65,75,84,93,100}},
    {PRODUCT_ARVO,32768,683,{}},                // every block: position*100/32768
    };
  for(const Case& c : cases){
    SCOPED_TRACE(c.productId);
    ready(c.productId);
    FXString file=folder.file(c.productId==PRODUCT_ARVO ? "arvo.vbk" : "lune.vbk");
    start(STATE_BACKUP,file);
    step();                                     // clears the image: nothing shown
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ("ready",display().progress);
    EXPECT_EQ(77u,display().bar);

    std::vector<unsigned> bars;
    for(unsigned block=1; block<=c.blocks; ++block){
      trace.clear();
      step();
      unsigned position=std::min(block*48,c.size);
      ASSERT_EQ(progress(position,c.size),display().progress) << "block " << block;
      bars.push_back(display().bar);
      ASSERT_EQ(blockApplied(bars.back(),position,c.size),trace) << "block " << block;
      if(c.bars.empty()){ ASSERT_EQ(position*100/c.size,bars.back()) << "block " << block; }
      }
    if(!c.bars.empty()){ EXPECT_EQ(c.bars,bars); }
    Bytes last=lastRequest();                   // the last block: 32 bytes at size-32
    EXPECT_EQ(0x40,last[0]);
    EXPECT_EQ(c.size-32,(unsigned)(last[3]<<8|last[4]));
    EXPECT_EQ(32,last[5]);
    EXPECT_EQ(STATE_BACKUP,device.state.load());
    EXPECT_FALSE(FXStat::exists(file));         // the file comes with the next call

    step();
    EXPECT_EQ(STATE_IDLE,device.state.load());
    EXPECT_EQ(veltor->data(),fileBytes(file));
    EXPECT_EQ(c.size,veltor->data().size());
    EXPECT_EQ(c.blocks,veltor->exchanges());
    Shown d=display();
    EXPECT_EQ("Connected",d.status);            // no completion text
    EXPECT_EQ(progress(c.size,c.size),d.progress);
    EXPECT_EQ(100u,d.bar);
    EXPECT_TRUE(d.enabled);
    }
  }


// A restore shows 0 after reading its file, then each block's percentage followed by its count
TEST_F(OperationProgress,RestoreBlockByBlock){
  struct Case { unsigned short productId; unsigned size,blocks; std::vector<unsigned> bars; };
  const Case cases[]={
    {PRODUCT_SIMA_LUNE,512,16,{6,12,18,25,31,37,43,50,56,62,68,75,81,87,93,100}},
    {PRODUCT_ARVO,32768,1024,{}},               // every block: position*100/32768
    };
  for(const Case& c : cases){
    SCOPED_TRACE(c.productId);
    ready(c.productId);
    FXString file=folder.file("restore.vbk");
    Bytes image=imageOf(c.size,(unsigned char)c.productId);
    writeBytes(file,image);
    start(STATE_RESTORE,file);
    step();                                     // reads the file: only the percentage 0
    EXPECT_EQ(std::vector<std::string>{"bar:0"},trace);
    EXPECT_EQ("ready",display().progress);
    EXPECT_EQ(0u,veltor->exchanges());

    std::vector<unsigned> bars;
    for(unsigned block=1; block<=c.blocks; ++block){
      trace.clear();
      step();
      ASSERT_EQ(progress(block*32,c.size),display().progress) << "block " << block;
      bars.push_back(display().bar);
      ASSERT_EQ(blockApplied(bars.back(),block*32,c.size),trace) << "block " << block;
      if(c.bars.empty()){ ASSERT_EQ(block*32*100/c.size,bars.back()) << "block " << block; }
      }
    if(!c.bars.empty()){ EXPECT_EQ(c.bars,bars); }
    EXPECT_EQ(image,veltor->data());
    EXPECT_EQ(STATE_RESTORE,device.state.load());

    step();
    EXPECT_EQ(STATE_IDLE,device.state.load());
    EXPECT_EQ(c.blocks,veltor->exchanges());
    Shown d=display();
    EXPECT_EQ("Connected",d.status);
    EXPECT_EQ(progress(c.size,c.size),d.progress);
    EXPECT_EQ(100u,d.bar);
    EXPECT_TRUE(d.enabled);
    }
  }


// A firmware image goes in pieces of 32, the last padded with zeros; each piece shows its count, then its bar
TEST_F(OperationProgress,FirmwarePieceByPiece){
  struct Case { unsigned size; std::vector<unsigned> offsets,bars; };
  const Case cases[]={
    {32,{32},{100}},
    {33,{32,33},{96,100}},
    {100,{32,64,96,100},{32,64,96,100}},
    {5000,{},{}},                               // 157 pieces: offset*100/5000
    };
  for(const Case& c : cases){
    SCOPED_TRACE(c.size);
    ready(PRODUCT_SIMA_LUNE);
    context.mainWindow->statusLabel->setText("Connected");
    FXString file=folder.file("firmware.bin");
    Bytes image=imageOf(c.size,0x5A);
    writeBytes(file,image);
    start(STATE_UPDATE,file);
    step();                                     // loads the file and announces its size
    EXPECT_EQ((std::vector<std::string>{"status:Updating...","bar:0"}),trace);
    EXPECT_EQ("ready",display().progress);
    EXPECT_EQ((long long)c.size,veltor->announcedSize());

    unsigned pieces=(c.size+31)/32;
    std::vector<unsigned> offsets,bars;
    for(unsigned piece=1; piece<=pieces; ++piece){
      trace.clear();
      step();
      unsigned offset=std::min(piece*32,c.size);
      ASSERT_EQ(progress(offset,c.size),display().progress) << "piece " << piece;
      offsets.push_back(offset);
      bars.push_back(display().bar);
      ASSERT_EQ(pieceApplied(bars.back(),offset,c.size,piece==pieces),trace) << "piece " << piece;
      if(c.bars.empty()){ ASSERT_EQ(offset*100/c.size,bars.back()) << "piece " << piece; }
      if(piece<pieces){ ASSERT_EQ("Updating...",display().status); }
      }
    if(!c.offsets.empty()){
      EXPECT_EQ(c.offsets,offsets);
      EXPECT_EQ(c.bars,bars);
      }
    Bytes last=lastRequest();                   // 0x21, the length byte 0x20, what remains, zeros
    Bytes expected(63,0);
    expected[0]=0x21;
    expected[1]=0x20;
    unsigned rest=c.size-(pieces-1)*32;
    std::copy(image.end()-rest,image.end(),expected.begin()+2);
    EXPECT_EQ(expected,last);
    Bytes padded=image;
    padded.resize(pieces*32,0);
    EXPECT_EQ(padded,veltor->firmware());
    EXPECT_EQ("Update finished!",display().status);
    EXPECT_TRUE(display().disabled);

    step();                                     // releases the image and ends the update
    EXPECT_EQ(STATE_IDLE,device.state.load());
    EXPECT_EQ(NULL,device.firmware);
    Shown d=display();
    EXPECT_EQ("Update finished!",d.status);
    EXPECT_EQ(progress(c.size,c.size),d.progress);
    EXPECT_EQ(100u,d.bar);
    EXPECT_TRUE(d.enabled);
    EXPECT_EQ(1+pieces,veltor->exchanges());
    }
  }


// An update after a failed one reads the file anew and sends it from its first byte
TEST_F(OperationProgress,UpdateAfterAFailureStartsAgain){
  ready(PRODUCT_SIMA_LUNE);
  FXString file=folder.file("firmware.bin");
  writeBytes(file,imageOf(100,0x11));
  veltor->inject(SimFault::WrongEcho,SimExchange::middle());
  start(STATE_UPDATE,file);
  runLockstep();
  EXPECT_EQ("Responce error!",display().progress);
  EXPECT_EQ(STATE_IDLE,device.state.load());
  EXPECT_EQ(3u,veltor->exchanges());            // the size and two pieces

  Bytes image=imageOf(70,0x22);                 // the file changed meanwhile
  writeBytes(file,image);
  start(STATE_UPDATE,file);
  runLockstep();
  EXPECT_EQ("Update finished!",display().status);
  EXPECT_EQ("Progress: 70/70",display().progress);
  EXPECT_EQ(70,veltor->announcedSize());
  image.resize(96,0);
  EXPECT_EQ(image,veltor->firmware());
  EXPECT_EQ(3u+1+3,veltor->exchanges());
  std::vector<Bytes> reports=veltor->written();
  EXPECT_EQ(0x20,reports[3][1]);                // the second update's first request is its size
  EXPECT_EQ(0x21,reports[4][1]);
  EXPECT_TRUE(std::equal(image.begin(),image.begin()+32,reports[4].begin()+3));
  }


// A piece's percentage is offset*100/size formed in 64 bits: past 42,949,672 bytes the product no longer fits
// in 32.  The image is set up in place, not loaded; only the pieces sent are ever touched.
TEST_F(OperationProgress,FirmwarePercentageOfALargeImage){
  const FXuint size=50000000;
  struct Case { FXuint offset; unsigned bar; bool last; };
  const Case cases[]={
    {44999968,90,false},                        // 45,000,000*100 in 32 bits would give 4
    {49999968,100,true},                        // 50,000,000*100 in 32 bits would give 14
    };
  ready(PRODUCT_SIMA_LUNE);
  std::unique_ptr<FXuchar[]> image(new FXuchar[size]);
  Bytes sent;
  for(const Case& c : cases){
    SCOPED_TRACE(c.offset);
    Bytes piece=imageOf(32,(unsigned char)c.offset);
    std::copy(piece.begin(),piece.end(),image.get()+c.offset);
    sent.insert(sent.end(),piece.begin(),piece.end());
    device.firmware=image.get();
    device.firmwareSize=size;
    device.firmwareOffset=c.offset;
    device.step=1;
    device.state=STATE_UPDATE;
    trace.clear();
    step();
    EXPECT_EQ(pieceApplied(c.bar,c.offset+32,size,c.last),trace);
    EXPECT_EQ(c.offset+32,device.firmwareOffset);
    EXPECT_EQ(c.last ? 2 : 1,device.step.load());
    }
  EXPECT_EQ(sent,veltor->firmware());
  device.firmware=NULL;
  device.firmwareSize=0;
  device.state=STATE_IDLE;
  }
