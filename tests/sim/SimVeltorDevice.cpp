/********************************************************************************
*                                                                               *
*                 A   s i m u l a t e d   V e l t o r   d e v i c e             *
*                                                                               *
********************************************************************************/
#include <algorithm>
#include <cerrno>
#include <cstring>
#include "sim/SimVeltorDevice.h"

/*
  Notes:
  - A request is the output report's payload: report byte 1 on.  A reply is laid
    into 63 payload bytes and sent as one input report of the interface's input
    length, report id 0 first; a shorter input length cuts it.
  - Byte 1 of a read-block reply is A5, so that a checksum that leaves it out fails.
*/


namespace {

const unsigned char NOT_ACCEPTED=0xFF;

// 8-bit additive checksum
unsigned char checksum(const unsigned char* bytes,size_t count){
  unsigned sum=0;
  for(size_t i=0; i<count; ++i) sum+=bytes[i];
  return (unsigned char)sum;
  }

// Big-endian 32-bit value
unsigned long bigEndian(const unsigned char* bytes){
  return ((unsigned long)bytes[0]<<24)|((unsigned long)bytes[1]<<16)|((unsigned long)bytes[2]<<8)|bytes[3];
  }

}


// A device with its data area in the pattern
SimVeltorDevice::SimVeltorDevice(const std::string& path,unsigned short productId,unsigned short inputLength,unsigned short outputLength):
  SimInterface(path,0xD5E3,productId,inputLength,outputLength),announced(-1),count(0){
  area.resize(productId==16 ? 512 : 32768);
  for(size_t i=0; i<area.size(); ++i) area[i]=patternByte(i);
  }


// Makes one exchange go wrong
void SimVeltorDevice::inject(SimFault fault,SimExchange at,int value){
  std::lock_guard<std::mutex> guard(lock);
  Injected injected={fault,at,value};
  faults.push_back(injected);
  }


// The data area's first content
unsigned char SimVeltorDevice::patternByte(size_t i){
  return (unsigned char)(i*31+7);
  }


// The data area
Bytes SimVeltorDevice::data() const{
  std::lock_guard<std::mutex> guard(lock);
  return area;
  }


// Replaces the data area's content
void SimVeltorDevice::setData(const Bytes& content){
  std::lock_guard<std::mutex> guard(lock);
  std::copy(content.begin(),content.begin()+std::min(content.size(),area.size()),area.begin());
  }


// The firmware size last announced
long long SimVeltorDevice::announcedSize() const{
  std::lock_guard<std::mutex> guard(lock);
  return announced;
  }


// The firmware bytes received
Bytes SimVeltorDevice::firmware() const{
  std::lock_guard<std::mutex> guard(lock);
  return received;
  }


// Output reports written so far
unsigned SimVeltorDevice::exchanges() const{
  std::lock_guard<std::mutex> guard(lock);
  return count;
  }


// True when the exchange of this request (count already advanced) is the one meant
bool SimVeltorDevice::strikes(const SimExchange& at,const Bytes& request) const{
  if(at.kind==SimExchange::Nth) return count==at.n;
  unsigned char command=request[0];
  if(at.kind==SimExchange::First) return command==0x20 || ((command==0x40 || command==0x41) && bigEndian(&request[1])==0);
  unsigned long start,length,total;
  if(command==0x40 || command==0x41){
    start=bigEndian(&request[1]); length=request[5]; total=area.size();
    }
  else if(command==0x21 && announced>=0){
    start=received.size(); length=32; total=(unsigned long)announced;
    }
  else{
    return false;
    }
  if(at.kind==SimExchange::Last) return start<total && start+length>=total;
  return start<=total/2 && total/2<start+length;
  }


// The reply to a request, as 63 payload bytes; empty for none
Bytes SimVeltorDevice::answer(const Bytes& request){
  Bytes reply(63,0);
  unsigned long address=bigEndian(&request[1]);
  unsigned length=request[5];
  switch(request[0]){
    case 0x20:
      announced=bigEndian(&request[1]);
      received.clear();
      std::copy(request.begin(),request.begin()+63,reply.begin());
      return reply;
    case 0x21:
      received.insert(received.end(),request.begin()+2,request.begin()+34);
      std::copy(request.begin(),request.begin()+63,reply.begin());
      return reply;
    case 0x40:
      if(length>48 || address+length>area.size() || checksum(&request[0],6)!=request[6]){
        reply[0]=NOT_ACCEPTED;
        return reply;
        }
      reply[0]=0x40;
      reply[1]=0xA5;
      std::copy(area.begin()+address,area.begin()+address+length,reply.begin()+2);
      reply[length+2]=checksum(&reply[0],length+2);
      return reply;
    case 0x41:
      if(length>56 || address+length>area.size() || checksum(&request[0],length+6)!=request[length+6]){
        reply[0]=NOT_ACCEPTED;
        return reply;
        }
      std::copy(request.begin()+6,request.begin()+6+length,area.begin()+address);
      reply[0]=0x41;
      return reply;
    }
  return Bytes();
  }


// One output report: the command, its reply, and the fault that strikes it
SimInterface::Outcome SimVeltorDevice::receive(const Bytes& report){
  Outcome outcome=SimInterface::receive(report);
  if(outcome.error) return outcome;
  ++count;
  Bytes request(report.begin()+std::min<size_t>(1,report.size()),report.end());
  request.resize(std::max<size_t>(request.size(),64),0);
  const Injected* fault=NULL;
  for(auto i=faults.begin(); i!=faults.end(); ++i){
    if(strikes(i->at,request)){ fault=&*i; break; }
    }
  Injected struck={SimFault::NoReply,SimExchange::first(),0};
  if(fault){
    struck=*fault;
    faults.erase(faults.begin()+(fault-&faults[0]));
    switch(struck.fault){
      case SimFault::WriteRefused: outcome.error=struck.value ? struck.value : EIO; return outcome;
      case SimFault::UnplugOnWrite: outcome.error=ENODEV; outcome.unplug=true; return outcome;
      default: break;
      }
    }
  Bytes reply=answer(request);
  if(fault){
    switch(struck.fault){
      case SimFault::NoReply: return outcome;
      case SimFault::ReadFailsAtOnce: failNextReadLocked(struck.value ? struck.value : ENODEV); return outcome;
      case SimFault::UnplugAfterWrite: outcome.unplug=true; return outcome;
      case SimFault::ReplyError: queueLocked(Bytes(),true); return outcome;
      case SimFault::WrongCommand: if(!reply.empty()) reply[0]^=0x80; break;
      case SimFault::WrongEcho:
        if(!reply.empty()) reply[request[0]==0x20 ? 4 : request[0]==0x21 ? 33 : 1]^=0x01;
        break;
      case SimFault::WrongChecksum:
        if(!reply.empty()){
          if(request[0]==0x40 && reply[0]==0x40) reply[request[5]+2]+=1;
          else reply[62]^=0x01;
          }
        break;
      default: break;
      }
    }
  if(reply.empty()) return outcome;
  Bytes input(64,0);
  memcpy(&input[1],reply.data(),63);
  input.resize(inputLength,0);
  if(fault && struck.fault==SimFault::ShortReply) input.resize(std::min<size_t>(input.size(),struck.value>0 ? struck.value : 1));
  queueLocked(input,false);
  return outcome;
  }
