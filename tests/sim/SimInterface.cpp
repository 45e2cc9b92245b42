/********************************************************************************
*                                                                               *
*                 A   s i m u l a t e d   H I D   i n t e r f a c e             *
*                                                                               *
********************************************************************************/
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include "sim/SimInterface.h"
#include "sim/SimHidHost.h"


// An interface that opens, reads its attributes and capabilities, and takes every report
SimInterface::SimInterface(const std::string& p,unsigned short v,unsigned short pid,unsigned short in,unsigned short out):
  path(p),vendorId(v),productId(pid),inputLength(in),outputLength(out),host(NULL),isPlugged(false),
  writeError(0),startError(0),attributesReadable(true),capabilitiesReadable(true){
  std::fill(openErrors,openErrors+3,0);
  }


// Opens of every kind fail with error
void SimInterface::refuseOpen(int error){
  std::lock_guard<std::mutex> guard(lock);
  std::fill(openErrors,openErrors+3,error);
  }


// Opens of one kind fail with error
void SimInterface::refuseOpen(HidAccess access,int error){
  std::lock_guard<std::mutex> guard(lock);
  openErrors[(int)access]=error;
  }


// The attributes cannot be read
void SimInterface::hideAttributes(){
  std::lock_guard<std::mutex> guard(lock);
  attributesReadable=false;
  }


// The capabilities cannot be read
void SimInterface::hideCapabilities(){
  std::lock_guard<std::mutex> guard(lock);
  capabilitiesReadable=false;
  }


// Every write fails with error
void SimInterface::refuseWrites(int error){
  std::lock_guard<std::mutex> guard(lock);
  writeError=error;
  }


// Queues an input report for a later read
void SimInterface::queueInput(const Bytes& report){
  std::lock_guard<std::mutex> guard(lock);
  queueLocked(report,false);
  }


// Queues a read that completes with an error
void SimInterface::queueReadError(){
  std::lock_guard<std::mutex> guard(lock);
  queueLocked(Bytes(),true);
  }


// The next read fails as it starts
void SimInterface::failNextRead(int error){
  std::lock_guard<std::mutex> guard(lock);
  failNextReadLocked(error);
  }


// The next read fails as it starts, with lock held
void SimInterface::failNextReadLocked(int error){
  startError=error;
  }


// Queues an input, with lock held
void SimInterface::queueLocked(const Bytes& report,bool error){
  Input input;
  input.bytes=report;
  input.error=error;
  inputs.push_back(input);
  changed.notify_all();
  }


// The output reports taken so far
std::vector<Bytes> SimInterface::written() const{
  std::lock_guard<std::mutex> guard(lock);
  return reports;
  }


// True while plugged
bool SimInterface::plugged() const{
  std::lock_guard<std::mutex> guard(lock);
  return isPlugged;
  }


// Takes the report, or refuses it with the error set by refuseWrites
SimInterface::Outcome SimInterface::receive(const Bytes&){
  Outcome outcome={writeError,false};
  return outcome;
  }


// One output report from a connection
int SimInterface::write(const unsigned char* report,size_t length){
  Outcome outcome={0,false};
  SimHidHost* owner=NULL;
  {
    std::lock_guard<std::mutex> guard(lock);
    if(!isPlugged) return ENODEV;
    Bytes bytes(report,report+length);
    outcome=receive(bytes);
    if(!outcome.error) reports.push_back(bytes);
    owner=host;
  }
  if(outcome.unplug && owner) owner->unplug(path);
  return outcome.error;
  }


// Begins a read: 0, or the error of a read that fails as it starts
int SimInterface::startRead(){
  std::lock_guard<std::mutex> guard(lock);
  int error=startError;
  startError=0;
  return error;
  }


// One input report for a connection, or the time-out
HidReadResult SimInterface::read(unsigned char* buffer,size_t length,unsigned timeoutMs,size_t& count){
  count=0;
  std::unique_lock<std::mutex> guard(lock);
  SimHidHost* owner=host;
  if(owner && owner->realTime()){
    changed.wait_for(guard,std::chrono::milliseconds(timeoutMs),[this]{ return !inputs.empty() || !isPlugged; });
    }
  if(!inputs.empty()){
    Input input=inputs.front();
    inputs.pop_front();
    count=std::min(length,input.bytes.size());
    if(count) memcpy(buffer,input.bytes.data(),count);
    return input.error ? HidReadResult::CompletedWithError : HidReadResult::Completed;
    }
  if(!isPlugged) return HidReadResult::CompletedWithError;
  guard.unlock();
  if(owner && !owner->realTime()) owner->elapse(timeoutMs);
  return HidReadResult::TimedOut;
  }


SimInterface::~SimInterface(){
  }
