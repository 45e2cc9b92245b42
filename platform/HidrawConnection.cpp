/********************************************************************************
*                                                                               *
*                 A n   o p e n   h i d r a w   i n t e r f a c e               *
*                                                                               *
********************************************************************************/
#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <poll.h>
#include <unistd.h>
#include "platform/HidrawConnection.h"

/*
  Notes:
  - hidraw takes an output report with its report number first, 0 when the
    device numbers no reports: the very bytes Windows takes, so a write passes
    them on unchanged.  A report the driver takes only in part counts as failed.
  - hidraw hands an unnumbered input report over without an id byte; the read
    puts 0 in front, as Windows does.  A numbered report comes with its id.  A
    report longer than the buffer is cut to it by the driver, so nothing is
    stored past the buffer (Windows refuses such a read instead).
  - The read waits in poll for the time given and ends early only when a
    report arrives (or the interface fails): a signal or a wake-up without data
    goes back to waiting for the time still left.
  - A device that is removed while open makes poll report a hang-up or an error
    and read fail with EIO: the read then completes with an error, as a pending
    read of a removed device does on Windows, and any later write fails with
    ENODEV.  The connection itself ends through the kernel's removal uevent or
    that failed write.
  - Every read begins (startRead is not overridden), also on a device that has
    gone: its read then ends at once with an error, so the step under way shows
    its own message at once.  Failing the read as it starts, as Windows may,
    would only hold the worker for the transfer's whole 6000 ms time-out first.
*/

using namespace std::chrono;


// Takes over fd, opened for access on the interface
HidrawConnection::HidrawConnection(int f,HidAccess a,const HidrawInterface& i):fd(f),access(a),info(i){
  }


// Vendor and product id from the parent HID device
bool HidrawConnection::attributes(unsigned short& vendorId,unsigned short& productId){
  if(!info.hasId) return false;
  vendorId=info.vendorId;
  productId=info.productId;
  return true;
  }


// Report lengths from the report descriptor
bool HidrawConnection::reportLengths(unsigned short& inputLength,unsigned short& outputLength){
  if(!info.hasLengths) return false;
  inputLength=info.descriptor.inputLength;
  outputLength=info.descriptor.outputLength;
  return true;
  }


// Writes one output report as it stands, report number first
int HidrawConnection::write(const unsigned char* report,size_t length){
  if(fd<0 || access!=HidAccess::Write) return EBADF;
  for(;;){
    ssize_t written=::write(fd,report,length);
    if(written<0 && errno==EINTR) continue;
    if(written<0) return errno;
    return (size_t)written==length ? 0 : EIO;
    }
  }


// Waits at most timeoutMs for one input report and stores it with its id in front
HidReadResult HidrawConnection::read(unsigned char* buffer,size_t length,unsigned timeoutMs,size_t& count){
  bool numbered=info.descriptor.numbered;
  count=0;
  if(fd<0 || access!=HidAccess::Read || !buffer || length<(numbered ? 1u : 2u)) return HidReadResult::CompletedWithError;
  unsigned char* into=numbered ? buffer : buffer+1;
  size_t room=numbered ? length : length-1;

  steady_clock::time_point deadline=steady_clock::now()+milliseconds(timeoutMs);
  for(;;){
    milliseconds left=duration_cast<milliseconds>(deadline-steady_clock::now()+microseconds(999));
    struct pollfd wait={fd,POLLIN,0};
    int ready=::poll(&wait,1,(int)std::min<milliseconds::rep>(std::max<milliseconds::rep>(left.count(),0),INT_MAX));
    if(ready<0 && errno==EINTR) continue;
    if(ready<0) return HidReadResult::CompletedWithError;
    if(ready==0) return HidReadResult::TimedOut;
    if(!(wait.revents&POLLIN)) return HidReadResult::CompletedWithError;
    ssize_t got=::read(fd,into,room);
    if(got<0 && (errno==EAGAIN || errno==EINTR)) continue;
    if(got<=0) return HidReadResult::CompletedWithError;
    if(!numbered) buffer[0]=0;
    count=(size_t)got+(numbered ? 0 : 1);
    return HidReadResult::Completed;
    }
  }


// Closes the device node
HidrawConnection::~HidrawConnection(){
  if(fd>=0) ::close(fd);
  }
