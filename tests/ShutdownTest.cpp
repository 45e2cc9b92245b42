/********************************************************************************
*                                                                               *
*                 S t a r t - u p   a n d   s h u t - d o w n                   *
*                                                                               *
********************************************************************************/
#include <cerrno>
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
    size_t got=0;
    while(got<sizeof(number)-1 && !strchr(number,'\n')){
      ssize_t n=read(wire[0],number+got,sizeof(number)-1-got);
      if(n>0) got+=n;
      else if(n==0 || errno!=EINTR) break;
      }
    close(wire[0]);
    if(strchr(number,'\n')) name=":"+FXString(number).trim();
    }
  const FXString& display() const { return name; }
  ~PrivateDisplay(){ if(server>0){ kill(server,SIGTERM); waitpid(server,NULL,0); } }
  };


// A program of the build running on an X server of its own, driven as a user would
class RunningProgram {
  PrivateDisplay server;
  Display*       display;
  pid_t          pid;
public:
  explicit RunningProgram(const char* program,const char* folder=NULL):display(NULL),pid(-1){
    if(server.display().empty()) return;
    pid=fork();
    if(pid==0){
      setenv("DISPLAY",server.display().text(),1);
      if(folder && chdir(folder)!=0) _exit(126);
      execl(program,program,(char*)NULL);
      _exit(127);
      }
    display=XOpenDisplay(server.display().text());
    }

  // The top-level window with that title, waiting for it up to 20 s; 0 when none comes
  Window window(const char* title){
    auto deadline=std::chrono::steady_clock::now()+std::chrono::seconds(20);
    Window found=0;
    while(display && !(found=findWindow(display,DefaultRootWindow(display),title)) && std::chrono::steady_clock::now()<deadline){
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    return found;
    }

  // Runs xdotool on the program's display
  int xdotool(const FXString& arguments){
    return system(("DISPLAY="+server.display()+" xdotool "+arguments).text());
    }

  // Asks a window to close
  void close(Window window){ sendClose(display,window); }

  // The exit status once it ended, or -4 when it did not end within the time, -100-n when killed by signal n
  int exitStatus(int seconds){
    int status=0;
    auto deadline=std::chrono::steady_clock::now()+std::chrono::seconds(seconds);
    while(waitpid(pid,&status,WNOHANG)==0){
      if(std::chrono::steady_clock::now()>deadline){ kill(pid,SIGKILL); waitpid(pid,NULL,0); pid=-1; return -4; }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    pid=-1;
    return WIFSIGNALED(status) ? -100-WTERMSIG(status) : WEXITSTATUS(status);
    }

  ~RunningProgram(){
    if(pid>0){ kill(pid,SIGKILL); waitpid(pid,NULL,0); }
    if(display) XCloseDisplay(display);
    }
  };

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
  RunningProgram program(CORVANE_PROGRAM);
  Window window=program.window("Corvane v.1.0");
  ASSERT_NE(0u,window);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  program.close(window);
  EXPECT_EQ(0,program.exitStatus(20));
  }


// Closed while a backup waits for a reply that never comes: the program ends when the wait runs out, with 0
TEST(Shutdown,ProgramReturnsZeroWithAStepUnderWay){
  TempFolder folder;
  FXString backup=folder.file("silent.vbk");
  { FXFile file(backup,FXIO::Writing); file.writeBlock("kept",4); }

  // Backup, and in the dialog (which opens on the program's folder) the one backup file there
  RunningProgram program(CORVANE_SILENT_ARVO,FXPath::directory(backup).text());
  Window window=program.window("Corvane v.1.0");
  ASSERT_NE(0u,window);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));        // found on the eleventh pass
  program.xdotool(FXString().format("windowfocus --sync %lu key alt+b",window));
  Window dialog=program.window("Save backup file as...");
  ASSERT_NE(0u,dialog);
  program.xdotool(FXString().format("windowfocus --sync %lu sleep 0.2 key Down Down Return",dialog));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));        // the first block's read waits

  auto closed=std::chrono::steady_clock::now();
  program.close(window);
  EXPECT_EQ(0,program.exitStatus(20));
  auto waited=std::chrono::steady_clock::now()-closed;
  EXPECT_GT(waited,std::chrono::milliseconds(3000));                  // the step under way ran out its wait
  EXPECT_LT(waited,std::chrono::milliseconds(9000));
  FXFile file(backup,FXIO::Reading);
  EXPECT_EQ(4,file.size());                                           // the backup never got to its file
  }
