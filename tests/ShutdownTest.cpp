/********************************************************************************
*                                                                               *
*                 S t a r t - u p   a n d   s h u t - d o w n                   *
*                                                                               *
********************************************************************************/
#include <chrono>
#include <thread>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include "TestSupport.h"
#include <X11/Xlib.h>                   // last: its macros clash with the test framework's names
#include <X11/Xutil.h>

using namespace FX;


namespace {

// A widget that notes, as it is destroyed, whether the worker's flag was still set
class Probe : public FXFrame {
public:
  static bool runningSeen;
  Probe(FXComposite* parent):FXFrame(parent){}
  ~Probe(){ runningSeen=g_context->thread->running; }
  };
bool Probe::runningSeen=true;


// The top-level window with the given title, or 0
Window findWindow(Display* display,Window parent,const char* title){
  Window root,up,*children=NULL;
  unsigned count=0;
  if(!XQueryTree(display,parent,&root,&up,&children,&count)) return 0;
  Window found=0;
  for(unsigned i=0; i<count && !found; ++i){
    char* name=NULL;
    if(XFetchName(display,children[i],&name) && name){
      if(strcmp(name,title)==0) found=children[i];
      XFree(name);
      }
    if(!found) found=findWindow(display,children[i],title);
    }
  if(children) XFree(children);
  return found;
  }


// Asks a window to close, as the window system's close command does
void sendClose(Display* display,Window window){
  XEvent event;
  memset(&event,0,sizeof(event));
  event.xclient.type=ClientMessage;
  event.xclient.window=window;
  event.xclient.message_type=XInternAtom(display,"WM_PROTOCOLS",False);
  event.xclient.format=32;
  event.xclient.data.l[0]=XInternAtom(display,"WM_DELETE_WINDOW",False);
  event.xclient.data.l[1]=CurrentTime;
  XSendEvent(display,window,False,NoEventMask,&event);
  XFlush(display);
  }


// An X server of the test's own, so that no other test's window is taken for the program's
class PrivateDisplay {
  pid_t server;
  FXString name;
public:
  PrivateDisplay():server(-1){
    int wire[2];
    if(pipe(wire)!=0) return;
    server=fork();
    if(server==0){
      close(wire[0]);
      FXString fd=FXStringVal(wire[1]);
      execlp("Xvfb","Xvfb","-displayfd",fd.text(),"-screen","0","1024x768x24","-nolisten","tcp",(char*)NULL);
      _exit(127);
      }
    close(wire[1]);
    char number[16]={0};
    ssize_t n=read(wire[0],number,sizeof(number)-1);
    close(wire[0]);
    if(n>0) name=":"+FXString(number).trim();
    }
  const FXString& display() const { return name; }
  ~PrivateDisplay(){ if(server>0){ kill(server,SIGTERM); waitpid(server,NULL,0); } }
  };


// Starts a program on its own display, waits for its window, closes it; the exit status, or
// -1 (no display), -3 (no window), -4 (did not end), -100-n (killed by signal n)
int runAndClose(const char* program,int settleMs){
  PrivateDisplay server;
  if(server.display().empty()) return -1;
  pid_t pid=fork();
  if(pid==0){
    setenv("DISPLAY",server.display().text(),1);
    execl(program,program,(char*)NULL);
    _exit(127);
    }
  Display* display=XOpenDisplay(server.display().text());
  if(!display){ kill(pid,SIGKILL); waitpid(pid,NULL,0); return -1; }
  Window window=0;
  auto deadline=std::chrono::steady_clock::now()+std::chrono::seconds(20);
  while(!(window=findWindow(display,DefaultRootWindow(display),"Corvane v.1.0")) && std::chrono::steady_clock::now()<deadline){
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
  if(window) sendClose(display,window);
  XCloseDisplay(display);
  int status=0;
  deadline=std::chrono::steady_clock::now()+std::chrono::seconds(20);
  while(waitpid(pid,&status,WNOHANG)==0){
    if(std::chrono::steady_clock::now()>deadline){ kill(pid,SIGKILL); waitpid(pid,NULL,0); return -4; }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  if(!window) return -3;
  if(WIFSIGNALED(status)) return -100-WTERMSIG(status);
  return WEXITSTATUS(status);
  }

}


// Closing the window clears the worker's flag before any child widget goes
TEST(Shutdown,ClosingClearsRunningBeforeTheWidgetsGo){
  CAppContext& context=testContext();
  Probe* probe=new Probe(context.mainWindow);
  probe->create();
  probe->reparent(context.mainWindow,context.mainWindow->getFirst());
  ASSERT_EQ(probe,context.mainWindow->getFirst());
  ASSERT_TRUE(context.thread->running);
  context.mainWindow->handle(context.mainWindow,FXSEL(SEL_COMMAND,FXTopWindow::ID_CLOSE),NULL);
  context.mainWindow=NULL;
  EXPECT_FALSE(Probe::runningSeen);
  }


// The program shows its window, and closing it ends the program with 0
TEST(Shutdown,ProgramReturnsZeroWhenClosed){
  EXPECT_EQ(0,runAndClose(CORVANE_PROGRAM,300));
  }
