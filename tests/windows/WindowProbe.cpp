/********************************************************************************
*                                                                               *
*              A   p r o b e   o f   t h e   r u n n i n g   p r o g r a m      *
*                                                                               *
*********************************************************************************
* Run beside corvane.exe (under wine in the smoke test), from outside it:       *
*   WindowProbe wait SECONDS   waits until the main window is shown             *
*   WindowProbe devicechange   sends it device-change messages; each must be    *
*                              answered with 1                                  *
*   WindowProbe close          asks it to close, as the window manager does     *
* Exit code 0 when the step succeeded.                                          *
********************************************************************************/
#include <windows.h>
#include <dbt.h>
#include <stdio.h>
#include <string.h>
#include <stdlib.h>
#include <stddef.h>


// The main window, by its class and title; NULL while it is not there
static HWND mainWindow(){
  return FindWindowW(L"FXTopWindow",L"Corvane v.1.0");
  }


// Waits at most seconds for the main window to be shown
static int waitForWindow(int seconds){
  for(int tenths=0; tenths<seconds*10; ++tenths){
    HWND window=mainWindow();
    if(window && IsWindowVisible(window)){
      printf("window \"Corvane v.1.0\" shown\n");
      return 0;
      }
    Sleep(100);
    }
  fprintf(stderr,"window \"Corvane v.1.0\" not shown within %d s\n",seconds);
  return 1;
  }


// Sends device-change messages, with and without an interface record; every answer must be 1
static int sendDeviceChanges(){
  HWND window=mainWindow();
  if(!window){ fprintf(stderr,"no main window\n"); return 1; }

  // An interface record, as Windows sends with an arrival or a removal
  static const wchar_t name[]=L"\\\\?\\HID#VID_1234&PID_5678#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
  size_t size=offsetof(DEV_BROADCAST_DEVICEINTERFACE_W,dbcc_name)+sizeof(name);
  DEV_BROADCAST_DEVICEINTERFACE_W* record=(DEV_BROADCAST_DEVICEINTERFACE_W*)calloc(1,size);
  if(!record) return 1;
  record->dbcc_size=(DWORD)size;
  record->dbcc_devicetype=DBT_DEVTYP_DEVICEINTERFACE;
  memcpy(record->dbcc_name,name,sizeof(name));

  const struct { WPARAM code; const char* name; LPARAM data; } cases[]={
    {DBT_DEVNODES_CHANGED,"DBT_DEVNODES_CHANGED",0},
    {DBT_CONFIGCHANGED,"DBT_CONFIGCHANGED",0},
    {DBT_QUERYCHANGECONFIG,"DBT_QUERYCHANGECONFIG",0},
    {DBT_DEVICEREMOVECOMPLETE,"DBT_DEVICEREMOVECOMPLETE without a record",0},
    {DBT_DEVICEARRIVAL,"DBT_DEVICEARRIVAL with a record",(LPARAM)record},
    {DBT_DEVICEREMOVECOMPLETE,"DBT_DEVICEREMOVECOMPLETE with a record",(LPARAM)record},
    };
  int failures=0;
  for(size_t i=0; i<sizeof(cases)/sizeof(cases[0]); ++i){
    DWORD_PTR answer=0;
    if(!SendMessageTimeoutW(window,WM_DEVICECHANGE,cases[i].code,cases[i].data,SMTO_ABORTIFHUNG,5000,&answer)){
      fprintf(stderr,"WM_DEVICECHANGE %s: no answer\n",cases[i].name);
      ++failures;
      continue;
      }
    printf("WM_DEVICECHANGE %s answered %lu\n",cases[i].name,(unsigned long)answer);
    if(answer!=1) ++failures;
    }
  free(record);

  // A broadcast reaches every top-level window of the toolkit (the tool tip too): all answer 1
  struct Broadcast { DWORD process; int windows,failures; } broadcast={0,0,0};
  GetWindowThreadProcessId(window,&broadcast.process);
  EnumWindows([](HWND hwnd,LPARAM data)->BOOL{
    Broadcast* b=(Broadcast*)data;
    DWORD process=0;
    wchar_t name[64]={0};
    GetWindowThreadProcessId(hwnd,&process);
    GetClassNameW(hwnd,name,63);
    if(process!=b->process || wcsncmp(name,L"FX",2)!=0) return TRUE;
    DWORD_PTR answer=0;
    ++b->windows;
    if(!SendMessageTimeoutW(hwnd,WM_DEVICECHANGE,DBT_DEVNODES_CHANGED,0,SMTO_ABORTIFHUNG,5000,&answer) || answer!=1){
      fwprintf(stderr,L"a window of class %ls did not answer 1\n",name);
      ++b->failures;
      }
    return TRUE;
    },(LPARAM)&broadcast);
  printf("WM_DEVICECHANGE DBT_DEVNODES_CHANGED to the toolkit's %d top-level windows answered 1: %s\n",broadcast.windows,broadcast.failures ? "no" : "yes");
  failures+=broadcast.failures;
  return failures ? 1 : 0;
  }


// Asks the main window to close
static int closeWindow(){
  HWND window=mainWindow();
  if(!window){ fprintf(stderr,"no main window\n"); return 1; }
  return PostMessageW(window,WM_CLOSE,0,0) ? 0 : 1;
  }


int main(int argc,char** argv){
  if(argc==3 && !strcmp(argv[1],"wait")) return waitForWindow(atoi(argv[2]));
  if(argc==2 && !strcmp(argv[1],"devicechange")) return sendDeviceChanges();
  if(argc==2 && !strcmp(argv[1],"close")) return closeWindow();
  fprintf(stderr,"usage: WindowProbe wait SECONDS | devicechange | close\n");
  return 2;
  }
