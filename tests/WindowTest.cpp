/********************************************************************************
*                                                                               *
*              T h e   m a i n   w i n d o w ,   a s   b u i l t                *
*                                                                               *
********************************************************************************/
#include <gtest/gtest.h>
#include "TestSupport.h"
#include <fxkeys.h>

using namespace FX;


namespace {

struct WidgetRow {
  const char* name;
  FXWindow* (*widget)(CMainWindow*);
  const char* text;                     // label text, without the tool tip
  const char* tip;
  FXint x,y,width,height;               // width and height 0: the natural size
  FXuint layout;
  FXuint frame;
  };

#define WIDGET(field) [](CMainWindow* w)->FXWindow*{ return w->field; }

const WidgetRow widgets[]={
  {"title",    WIDGET(titleLabel),    "Veltor Corvane", "",               30, 30,  0,  0,  LAYOUT_FIX_X|LAYOUT_FIX_Y, FRAME_NONE},
  {"update",   WIDGET(updateButton),  "&Update",        "Update firmware", 5,  5,   80, 21, LAYOUT_EXPLICIT, FRAME_RAISED|FRAME_THICK},
  {"backup",   WIDGET(backupButton),  "&Backup",        "Backup data",     105,5,   80, 21, LAYOUT_EXPLICIT, FRAME_RAISED|FRAME_THICK},
  {"restore",  WIDGET(restoreButton), "&Restore",       "Restore data",    205,5,   80, 21, LAYOUT_EXPLICIT, FRAME_RAISED|FRAME_THICK},
  {"status",   WIDGET(statusLabel),   "Disconnected",   "",               5,  80,  0,  0,  LAYOUT_FIX_X|LAYOUT_FIX_Y, FRAME_NONE},
  {"progress", WIDGET(progressLabel), "Progress: 0/0",  "",               100,80,  0,  0,  LAYOUT_FIX_X|LAYOUT_FIX_Y, FRAME_NONE},
  {"bar",      WIDGET(progressBar),   NULL,             NULL,              5,  100, 280,15, LAYOUT_EXPLICIT, FRAME_SUNKEN|FRAME_THICK},
  {"model",    WIDGET(modelButton),   "None",           "",               5,  120, 280,21, LAYOUT_EXPLICIT, FRAME_SUNKEN|FRAME_THICK},
  };


// A main window laid out and shown
CMainWindow* shownWindow(){
  CMainWindow* window=testContext().mainWindow;
  runEventsUntil([window](){ return window->shown() && window->getWidth()==290; });
  runPendingEvents();
  return window;
  }


// The title of the modal dialog that a command opens, or "" when none opens
FXString dialogOpenedBy(const std::function<void()>& command){
  FXString title;
  onModalDialog(100,[&title](FXWindow* dialog){
    if(dialog){ title=((FXTopWindow*)dialog)->getTitle(); cancelDialog(dialog); }
    });
  command();
  runEventsUntil([](){ return false; },300);
  return title;
  }


// Presses and releases a key with Alt held, as the window receives it
void altKey(CMainWindow* window,FXuint key){
  FXEvent event;
  event.code=key;
  event.state=ALTMASK;
  window->handle(window,FXSEL(SEL_KEYPRESS,0),&event);
  window->handle(window,FXSEL(SEL_KEYRELEASE,0),&event);
  }

}


// Right after start-up: every widget with its text, place, size, frame and tool tip
TEST(Window,IsBuiltAsTheUserFirstSeesIt){
  CMainWindow* window=shownWindow();
  EXPECT_STREQ("Corvane v.1.0",window->getTitle().text());
  EXPECT_EQ((FXuint)(DECOR_TITLE|DECOR_MINIMIZE|DECOR_CLOSE|DECOR_BORDER),window->getDecorations());
  EXPECT_EQ(290,window->getWidth());
  EXPECT_EQ(145,window->getHeight());
  FXWindow* root=testContext().app->getRootWindow();
  EXPECT_NEAR((root->getWidth()-290)/2,window->getX(),2);
  EXPECT_NEAR((root->getHeight()-145)/2,window->getY(),2);

  for(const WidgetRow& row : widgets){
    SCOPED_TRACE(row.name);
    FXWindow* widget=row.widget(window);
    EXPECT_EQ(window,widget->getParent());
    EXPECT_EQ(row.x,widget->getX());
    EXPECT_EQ(row.y,widget->getY());
    EXPECT_EQ(row.width ? row.width : widget->getDefaultWidth(),widget->getWidth());
    EXPECT_EQ(row.height ? row.height : widget->getDefaultHeight(),widget->getHeight());
    EXPECT_EQ(row.layout,widget->getLayoutHints());
    EXPECT_EQ(row.frame,((FXFrame*)widget)->getFrameStyle());
    FXFrame* frame=(FXFrame*)widget;
    EXPECT_EQ(2,frame->getPadLeft()); EXPECT_EQ(2,frame->getPadRight());
    EXPECT_EQ(2,frame->getPadTop()); EXPECT_EQ(2,frame->getPadBottom());
    if(row.text){
      FXLabel* label=(FXLabel*)widget;
      FXString text=label->getText();
      EXPECT_STREQ(FXString(row.text).substitute("&","").text(),text.text());
      EXPECT_STREQ(row.tip,label->getTipText().text());
      EXPECT_EQ(NULL,label->getIcon());
      }
    }

  EXPECT_EQ(FXRGB(170,170,170),window->titleLabel->getTextColor());
  FXFont* font=window->titleLabel->getFont();
  EXPECT_STREQ("FixedSys",font->getName().text());
  EXPECT_EQ(180u,font->getSize());
  EXPECT_EQ((FXuint)FXFont::Normal,font->getWeight());
  EXPECT_EQ((FXuint)FXFont::Straight,font->getSlant());
  EXPECT_EQ((FXuint)FXFont::NonExpanded,font->getSetWidth());

  EXPECT_EQ(0u,window->progressBar->getProgress());
  EXPECT_EQ(100u,window->progressBar->getTotal());
  EXPECT_EQ(100,window->progressBar->getBarSize());
  EXPECT_EQ((FXColor)0,window->progressBar->getBarColor());
  EXPECT_EQ(0u,window->progressBar->getBarStyle()&(PROGRESSBAR_PERCENTAGE|PROGRESSBAR_VERTICAL));

  for(FXButton* button : {window->updateButton,window->backupButton,window->restoreButton,window->modelButton}){
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(0u,button->getButtonStyle());
    }
  EXPECT_EQ((FXSelector)CMainWindow::ID_UPDATE,window->updateButton->getSelector());
  EXPECT_EQ((FXSelector)CMainWindow::ID_BACKUP,window->backupButton->getSelector());
  EXPECT_EQ((FXSelector)CMainWindow::ID_RESTORE,window->restoreButton->getSelector());
  EXPECT_EQ((FXSelector)64,window->modelButton->getSelector());

  bool toolTip=false;
  for(FXWindow* w=root->getFirst(); w; w=w->getNext()) toolTip|=w->isMemberOf(FXMETACLASS(FXToolTip));
  EXPECT_TRUE(toolTip);
  }


// The model display stays disabled through a connected display
TEST(Window,ModelDisplayIsNeverEnabled){
  CMainWindow* window=shownWindow();
  window->showConnected(PRODUCT_ARVO);
  EXPECT_FALSE(window->modelButton->isEnabled());
  EXPECT_STREQ("Veltor Arvo",window->modelButton->getText().text());
  }


// Alt+U, Alt+B and Alt+R press their buttons while enabled, and each command opens its own dialog
TEST(Window,ShortcutLettersSendTheCommands){
  CMainWindow* window=shownWindow();
  struct { FXuint key; const char* title; } rows[]={
    {KEY_u,"Select firmware file"},
    {KEY_b,"Save backup file as..."},
    {KEY_r,"Load backup file..."},
    };
  g_context->device->state=STATE_IDLE;
  for(auto& row : rows){
    SCOPED_TRACE(row.title);
    window->showDisconnected();
    EXPECT_STREQ("",dialogOpenedBy([&](){ altKey(window,row.key); }).text());
    window->showConnected(PRODUCT_ARVO);
    EXPECT_STREQ(row.title,dialogOpenedBy([&](){ altKey(window,row.key); }).text());
    }
  }


// Messages the map does not hold take the base class's handling and reach no handler
TEST(Window,MessagesOutsideTheMapReachNoHandler){
  CMainWindow* window=shownWindow();
  CDevice* device=g_context->device;
  device->state=STATE_IDLE;
  device->devicePath="/dev/hidraw0";
  window->showConnected(PRODUCT_ARVO);

  for(FXuint id : {63u,64u}){
    SCOPED_TRACE(id);
    EXPECT_STREQ("",dialogOpenedBy([&](){ window->handle(window,FXSEL(SEL_COMMAND,id),NULL); }).text());
    }

  // A removal of the connected device, once with a foreign identifier, then as the window gets it
  sendRemoval("/dev/hidraw0",1);
  EXPECT_EQ(STATE_IDLE,device->state.load());
  EXPECT_STREQ("Connected",window->statusLabel->getText().text());

  sendRemoval("/dev/hidraw0");
  EXPECT_EQ(STATE_DISCONNECTED,device->state.load());
  EXPECT_STREQ("Disconnected",window->statusLabel->getText().text());
  }


FXObject* keptFactoryWindow=NULL;

// A window made by the factory has no child widgets
TEST(Window,FactoryMakesAnEmptyWindow){
  testContext();
  FXObject* object=CMainWindow::manufacture();
  ASSERT_TRUE(object->isMemberOf(FXMETACLASS(CMainWindow)));
  EXPECT_EQ(0,((CMainWindow*)object)->numChildren());
  EXPECT_EQ(NULL,((CMainWindow*)object)->statusLabel);
  // A FOX window made by a factory gets its application only when it is loaded
  // from a stream, and cannot be deleted before; it is kept, not leaked.
  keptFactoryWindow=object;
  }
