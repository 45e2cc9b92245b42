/********************************************************************************
*                                                                               *
*          C o n n e c t i o n   d i s p l a y   a n d   d i s p l a y          *
*                              r e q u e s t s                                  *
*                                                                               *
********************************************************************************/
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <gtest/gtest.h>
#include "TestSupport.h"

using namespace FX;


namespace {

// What the four connection controls and the progress controls show
struct Display {
  FXString status,progress,model;
  FXuint bar;
  bool update,backup,restore;
  FXColor header;
  };

Display displayOf(CMainWindow* w){
  return Display{w->statusLabel->getText(),w->progressLabel->getText(),w->modelButton->getText(),
                 w->progressBar->getProgress(),w->updateButton->isEnabled()!=0,w->backupButton->isEnabled()!=0,
                 w->restoreButton->isEnabled()!=0,w->titleLabel->getTextColor()};
  }

void expectDisplay(const Display& d,const char* status,bool enabled,FXColor header,const char* model){
  EXPECT_STREQ(status,d.status.text());
  EXPECT_EQ(enabled,d.update);
  EXPECT_EQ(enabled,d.backup);
  EXPECT_EQ(enabled,d.restore);
  EXPECT_EQ(header,d.header);
  EXPECT_STREQ(model,d.model.text());
  }

const FXColor GREY=FXRGB(170,170,170);
const FXColor GREY_GREEN=FXRGB(153,170,153);


// Runs the posts on a thread of their own, as the worker makes them
void postFromWorker(const std::function<void()>& posts){
  std::thread worker(posts);
  worker.join();
  }


// The requests applied since watching began, named by requestText, oldest first; main thread
std::vector<std::string> applied;

// Keeps one applied request
void keepApplied(const DisplayRequest& request){
  applied.push_back(requestText(request));
  }

// Watches the requests as they are applied, from now on
void watchApplied(){
  applied.clear();
  CMainWindow::requestApplied=keepApplied;
  }

// Expects the requests applied to be those made, naming the first that differs
void expectApplied(const std::vector<std::string>& made){
  EXPECT_EQ(made.size(),applied.size());
  auto differs=std::mismatch(made.begin(),made.end(),applied.begin(),applied.end());
  if(differs.first!=made.end() || differs.second!=applied.end()){
    ADD_FAILURE() << "request " << (differs.first-made.begin()) << ": made " << (differs.first!=made.end() ? *differs.first : "none")
                  << ", applied " << (differs.second!=applied.end() ? *differs.second : "none");
    }
  }


}


// The connected display names the model of each product id
TEST(DisplayRequests,ConnectedDisplayPerProductId){
  CMainWindow* window=testContext().mainWindow;
  struct { FXuint productId; const char* model; } rows[]={
    {1,"Veltor Arvo"},{16,"Veltor Sima Lune"},{0,"Unknown"},{2,"Unknown"},
    };
  for(auto& row : rows){
    SCOPED_TRACE(row.productId);
    window->showDisconnected();
    g_context->device->productId=row.productId;
    postFromWorker([](){ CMainWindow::postConnected(); });
    runPendingEvents();
    expectDisplay(displayOf(window),"Connected",true,GREY_GREEN,row.model);
    }
  }


// The connected request carries the product id as it was when the request was made
TEST(DisplayRequests,ConnectedRequestKeepsItsProductId){
  CMainWindow* window=testContext().mainWindow;
  g_context->device->productId=16;
  postFromWorker([](){ CMainWindow::postConnected(); });
  g_context->device->productId=1;
  runPendingEvents();
  EXPECT_STREQ("Veltor Sima Lune",window->modelButton->getText().text());
  }


// The disconnected display leaves the progress line and bar; twice looks like once; connected restores all
TEST(DisplayRequests,DisconnectedDisplayKeepsTheProgress){
  CMainWindow* window=testContext().mainWindow;
  window->showConnected(1);
  postFromWorker([](){
    CMainWindow::postProgress(40);
    CMainWindow::postProgressText("Write error!");
    CMainWindow::postDisconnected();
    });
  runPendingEvents();
  Display once=displayOf(window);
  expectDisplay(once,"Disconnected",false,GREY,"None");
  EXPECT_STREQ("Write error!",once.progress.text());
  EXPECT_EQ(40u,once.bar);

  postFromWorker([](){ CMainWindow::postDisconnected(); });
  runPendingEvents();
  Display twice=displayOf(window);
  expectDisplay(twice,"Disconnected",false,GREY,"None");
  EXPECT_STREQ("Write error!",twice.progress.text());

  g_context->device->productId=1;
  postFromWorker([](){ CMainWindow::postConnected(); });
  runPendingEvents();
  expectDisplay(displayOf(window),"Connected",true,GREY_GREEN,"Veltor Arvo");
  }


// Every request reaches the widgets, one by one in the order made, a burst included; none is merged with another of its kind
TEST(DisplayRequests,OrderIsKept){
  CMainWindow* window=testContext().mainWindow;
  watchApplied();
  postFromWorker([](){
    CMainWindow::postProgressText("first");
    CMainWindow::postProgress(10);
    CMainWindow::postProgress(15);
    CMainWindow::postProgressText("second");
    CMainWindow::postProgress(20);
    CMainWindow::postStatusText("Updating...");
    CMainWindow::postStatusText("Update finished!");
    CMainWindow::postDisconnected();
    CMainWindow::postEnableCommands();  // after the disconnected display: the buttons end enabled
    });
  runPendingEvents();
  expectApplied({"progress:first","bar:10","bar:15","progress:second","bar:20","status:Updating...","status:Update finished!","disconnected","enable"});
  Display d=displayOf(window);
  EXPECT_STREQ("second",d.progress.text());
  EXPECT_EQ(20u,d.bar);
  EXPECT_STREQ("Disconnected",d.status.text());
  EXPECT_TRUE(d.update && d.backup && d.restore);

  // A long burst while the main thread applies requests as they come
  watchApplied();
  std::vector<std::string> made;
  for(FXuint i=1; i<=20000; ++i){
    made.push_back("progress:"+std::to_string(i));
    made.push_back("bar:"+std::to_string(i%101));
    }
  std::atomic<bool> done(false);
  std::thread worker([&done](){
    for(FXuint i=1; i<=20000; ++i){
      CMainWindow::postProgressText(FXStringVal(i));
      CMainWindow::postProgress(i%101);
      }
    done=true;
    });
  runEventsUntil([&](){ return done && applied.size()>=made.size(); },20000);
  worker.join();
  runPendingEvents();
  expectApplied(made);
  EXPECT_STREQ("20000",window->progressLabel->getText().text());
  EXPECT_EQ(20000u%101,window->progressBar->getProgress());
  }


// A post never waits for the main thread, however many pile up while it is busy
TEST(DisplayRequests,PostsNeverWait){
  CMainWindow* window=testContext().mainWindow;
  auto start=std::chrono::steady_clock::now();
  postFromWorker([](){
    for(FXuint i=0; i<50000; ++i) CMainWindow::postProgress(i%101);
    CMainWindow::postProgressText("last");
    });
  EXPECT_LT(std::chrono::steady_clock::now()-start,std::chrono::seconds(20));
  EXPECT_STREQ("Progress: 0/0",window->progressLabel->getText().text());
  runPendingEvents();
  EXPECT_STREQ("last",window->progressLabel->getText().text());
  }


// Requests pending when the window goes are never applied; posts afterwards are dropped at once
TEST(DisplayRequests,NothingReachesAWindowAfterItsDestruction){
  CAppContext& context=testContext();
  watchApplied();
  postFromWorker([](){ CMainWindow::postProgressText("pending"); CMainWindow::postProgress(50); });
  delete context.mainWindow;
  context.mainWindow=NULL;

  auto start=std::chrono::steady_clock::now();
  postFromWorker([](){
    CMainWindow::postStatusText("late");
    CMainWindow::postProgressText("late");
    CMainWindow::postProgress(70);
    CMainWindow::postEnableCommands();
    CMainWindow::postConnected();
    CMainWindow::postDisconnected();
    });
  EXPECT_LT(std::chrono::steady_clock::now()-start,std::chrono::seconds(1));
  runPendingEvents();

  // A window built afterwards starts clean: nothing of the earlier requests reaches it
  CMainWindow* next=new CMainWindow(context.app);
  next->create();
  context.mainWindow=next;
  runPendingEvents();
  Display d=displayOf(next);
  EXPECT_STREQ("Progress: 0/0",d.progress.text());
  EXPECT_EQ(0u,d.bar);
  expectDisplay(d,"Disconnected",false,GREY,"None");

  // A request made for the new window is applied, and it alone
  postFromWorker([](){ CMainWindow::postProgressText("fresh"); });
  runPendingEvents();
  expectApplied({"progress:fresh"});
  EXPECT_STREQ("fresh",next->progressLabel->getText().text());
  EXPECT_EQ(0u,next->progressBar->getProgress());
  }
