/********************************************************************************
*                                                                               *
*               T h e   c o m m a n d s ,   w i t h   t h e i r                 *
*                     r e a l   f i l e   d i a l o g s                         *
*                                                                               *
********************************************************************************/
#include <gtest/gtest.h>
#include "TestSupport.h"

using namespace FX;


namespace {

struct Command {
  FXuint id;
  const char* title;
  const char* pattern;
  FXint state;
  const char* missing;
  };

const Command commands[]={
  {CMainWindow::ID_UPDATE,"Select firmware file","*.bin",STATE_UPDATE,"Firmware file not selected!"},
  {CMainWindow::ID_BACKUP,"Save backup file as...","*.vbk",STATE_BACKUP,"Backup file not specified!"},
  {CMainWindow::ID_RESTORE,"Load backup file...","*.vbk",STATE_RESTORE,"Backup file not specified!"},
  };


// What the dialog looked like while it was open
struct DialogSeen {
  bool opened=false;
  FXString title,pattern;
  FXint width=0,height=0;
  FXWindow* owner=NULL;
  };


// Sends a command to a connected, idle device's window; answer() acts on the dialog once it is open
long sendCommand(const Command& command,DialogSeen& seen,const std::function<void(FXFileDialog*)>& answer){
  CMainWindow* window=testContext().mainWindow;
  onModalDialog(200,[&seen,answer](FXWindow* modal){
    FXFileDialog* dialog=dynamic_cast<FXFileDialog*>(modal);
    if(!dialog) return;
    seen.opened=true;
    seen.title=dialog->getTitle();
    seen.pattern=dialog->getPattern();
    seen.width=dialog->getWidth();
    seen.height=dialog->getHeight();
    seen.owner=dialog->getOwner();
    answer(dialog);
    });
  long result=window->handle(window,FXSEL(SEL_COMMAND,command.id),NULL);
  runPendingEvents();
  return result;
  }


// A connected, idle device with something on every line of the window
void connectedAndIdle(){
  CAppContext& context=testContext();
  context.device->state=STATE_IDLE;
  context.device->step=1;
  context.device->setFileName("earlier.bin");
  context.mainWindow->showConnected(PRODUCT_ARVO);
  context.mainWindow->progressLabel->setText("Progress: 48/512");
  context.mainWindow->progressBar->setProgress(9);
  }


bool commandsEnabled(){
  CMainWindow* w=testContext().mainWindow;
  return w->updateButton->isEnabled() && w->backupButton->isEnabled() && w->restoreButton->isEnabled();
  }


}


// An accepted name is stored, the operation selected with step 0, and the buttons disabled
TEST(Commands,AcceptedNameStartsTheOperation){
  for(const Command& command : commands){
    SCOPED_TRACE(command.title);
    connectedAndIdle();
    DialogSeen seen;
    EXPECT_EQ(1,sendCommand(command,seen,[](FXFileDialog* d){ acceptFileDialog(d,"/tmp/chosen file"); }));
    ASSERT_TRUE(seen.opened);
    EXPECT_STREQ(command.title,seen.title.text());
    EXPECT_STREQ(command.pattern,seen.pattern.text());
    EXPECT_EQ(500,seen.width);
    EXPECT_EQ(300,seen.height);
    EXPECT_EQ(NULL,seen.owner);

    CAppContext& context=testContext();
    EXPECT_STREQ("/tmp/chosen file",context.device->fileName.text());
    EXPECT_EQ(0,context.device->step.load());
    EXPECT_EQ(command.state,context.device->state.load());
    EXPECT_FALSE(context.mainWindow->updateButton->isEnabled());
    EXPECT_FALSE(context.mainWindow->backupButton->isEnabled());
    EXPECT_FALSE(context.mainWindow->restoreButton->isEnabled());
    EXPECT_STREQ("Connected",context.mainWindow->statusLabel->getText().text());
    EXPECT_STREQ("Progress: 48/512",context.mainWindow->progressLabel->getText().text());
    EXPECT_EQ(9u,context.mainWindow->progressBar->getProgress());
    }
  }


// Cancelling changes nothing; an empty name shows the command's message and changes nothing else
TEST(Commands,CancelledOrEmptyChangesNothing){
  for(const Command& command : commands){
    SCOPED_TRACE(command.title);
    CAppContext& context=testContext();

    connectedAndIdle();
    DialogSeen cancelled;
    EXPECT_EQ(1,sendCommand(command,cancelled,[](FXFileDialog* d){ cancelDialog(d); }));
    EXPECT_TRUE(cancelled.opened);
    EXPECT_STREQ("Progress: 48/512",context.mainWindow->progressLabel->getText().text());

    DialogSeen empty;
    EXPECT_EQ(1,sendCommand(command,empty,[](FXFileDialog* d){ acceptFileDialog(d,""); }));
    EXPECT_TRUE(empty.opened);
    EXPECT_STREQ(command.missing,context.mainWindow->progressLabel->getText().text());

    EXPECT_EQ(STATE_IDLE,context.device->state.load());
    EXPECT_EQ(1,context.device->step.load());
    EXPECT_STREQ("earlier.bin",context.device->fileName.text());
    EXPECT_TRUE(commandsEnabled());
    EXPECT_STREQ("Connected",context.mainWindow->statusLabel->getText().text());
    }
  }


// A command while the device is not idle opens no dialog and changes nothing
TEST(Commands,IgnoredUnlessIdle){
  for(FXint state : {STATE_DISCONNECTED,STATE_UPDATE,STATE_BACKUP,STATE_RESTORE}){
    for(const Command& command : commands){
      SCOPED_TRACE(command.title);
      connectedAndIdle();
      testContext().device->state=state;
      DialogSeen seen;
      EXPECT_EQ(1,sendCommand(command,seen,[](FXFileDialog* d){ cancelDialog(d); }));
      EXPECT_FALSE(seen.opened);
      EXPECT_EQ(state,testContext().device->state.load());
      EXPECT_EQ(1,testContext().device->step.load());
      EXPECT_STREQ("Progress: 48/512",testContext().mainWindow->progressLabel->getText().text());
      EXPECT_TRUE(commandsEnabled());
      }
    }
  }


// A removal while the dialog is open shows at once; the name accepted afterwards still selects the operation
TEST(Commands,RemovalWhileTheDialogIsOpen){
  CAppContext& context=testContext();
  connectedAndIdle();
  context.device->devicePath="\\\\?\\hid#vid_d5e3&pid_0001";
  FXString statusWhileOpen;
  bool buttonsWhileOpen=true;
  DialogSeen seen;
  sendCommand(commands[1],seen,[&](FXFileDialog* d){
    sendRemoval("\\\\?\\HID#VID_D5E3&PID_0001#7&1a2b");
    statusWhileOpen=context.mainWindow->statusLabel->getText();
    buttonsWhileOpen=commandsEnabled();
    acceptFileDialog(d,"/tmp/after-removal.vbk");
    });
  EXPECT_STREQ("Disconnected",statusWhileOpen.text());
  EXPECT_FALSE(buttonsWhileOpen);
  EXPECT_EQ(STATE_BACKUP,context.device->state.load());
  EXPECT_EQ(0,context.device->step.load());
  EXPECT_STREQ("/tmp/after-removal.vbk",context.device->fileName.text());
  EXPECT_FALSE(commandsEnabled());
  }
