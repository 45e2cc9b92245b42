/********************************************************************************
*                                                                               *
*        T h e   d e v i c e   o b j e c t :   r e p o r t   t r a n s f e r    *
*                                                                               *
********************************************************************************/
#include <cstring>
#include "device/CDevice.h"
#include "app/CMainWindow.h"

/*
  Notes:
  - Reports are framed in place in the caller's 128-byte buffer: report id 0 in
    byte 0, request bytes 0..62 in bytes 1..63.  The connection admits only devices
    whose report lengths fit that buffer.
  - Without a read handle no read is started, and a read may also fail as it
    starts (the device went away between the request and the read, the driver
    refused the buffer): then nothing is pending and nothing will signal the event.
    The event is made non-signalled in both cases, so that a signal left from its
    creation or from an earlier read cannot pass for a reply, and the wait ends by
    its time-out.
  - A failed transfer closes the handles and marks the device disconnected; the
    worker then searches for it again.  Its text is followed at once by the
    caller's own message.
  - A pending read that did not complete is cancelled before the transfer
    returns, also when the wait itself failed, and the transfer waits for the
    cancelled read to end (a cancel is only a request; the read's event tells when
    it has ended), so nothing is written into the caller's buffer after it
    returned.  That wait has no bound, so it is made only for a read that is in
    fact pending: one that failed as it started would never signal the event.
*/

using namespace FX;


// How long a reply may take
static const DWORD READ_TIMEOUT=6000;

// Request and reply bytes that travel in one report
static const size_t PAYLOAD=63;


// Ends a failed transfer: closes the handles, marks the device disconnected and shows it
static void disconnect(CDevice* device){
  device->closeHandles();
  device->state=STATE_DISCONNECTED;
  CMainWindow::postDisconnected();
  }


// Writes request bytes 0..62 as one output report
int CDevice::writeReport(FXuchar* request){
  if(state==STATE_DISCONNECTED || !request) return 0;
  memmove(request+1,request,PAYLOAD);
  request[0]=0;
  DWORD written=0;
  BOOL ok=FALSE;
  if(hWrite!=INVALID_HANDLE_VALUE){
    ok=WriteFile(hWrite,request,caps.OutputReportByteLength,&written,NULL);
    }
  if(!ok){
    WCHAR message[254];
    char text[254];
    DWORD code=GetLastError();
    if(!FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM|FORMAT_MESSAGE_IGNORE_INSERTS,NULL,code,0,message,254,NULL)) message[0]=0;
    if(wcstombs(text,message,sizeof(text))==(size_t)-1) text[0]=0;
    text[sizeof(text)-1]=0;
    FXString error;
    error.format("Write Error: %s",text);
    error.trimEnd();
    CMainWindow::postProgressText(error);
    disconnect(this);
    }
  memmove(request,request+1,PAYLOAD);
  return ok ? 1 : 0;
  }


// Reads one input report within 6000 ms into reply bytes 0..62
int CDevice::readReport(FXuchar* reply){
  if(state==STATE_DISCONNECTED || !reply) return 0;
  DWORD count=0;
  bool pending=false;
  if(hRead!=INVALID_HANDLE_VALUE){
    pending=ReadFile(hRead,reply,caps.InputReportByteLength,&count,&overlapped) || GetLastError()==ERROR_IO_PENDING;
    }
  if(!pending) ResetEvent(hEvent);
  DWORD result=WaitForSingleObject(hEvent,READ_TIMEOUT);
  if(result==WAIT_OBJECT_0){
    memmove(reply,reply+1,PAYLOAD);
    ResetEvent(hEvent);
    return 1;
    }
  CMainWindow::postProgressText(result==WAIT_TIMEOUT ? "Read Timeout!" : "Undefined Error!");
  CancelIo(hRead);
  if(pending) WaitForSingleObject(hEvent,INFINITE);
  disconnect(this);
  ResetEvent(hEvent);
  return 0;
  }
