/********************************************************************************
*                                                                               *
*                    T h e   s i m u l a t e d   H I D   h o s t                *
*                                                                               *
********************************************************************************/
#include <cerrno>
#include <chrono>
#include <thread>
#include "sim/SimHidHost.h"

/*
  Notes:
  - Arrivals and removals go to the listener outside every lock of the host, on
    the thread that plugged or unplugged (the worker's, for a fault injected
    at an exchange).
*/


/**
* An opened simulated interface; used by one thread at a time, like every
* HidConnection.
*/
class SimConnection : public HidConnection {
public:
  std::shared_ptr<SimInterface> interface;     /// The interface opened
  explicit SimConnection(std::shared_ptr<SimInterface> i):interface(i){}
  bool attributes(unsigned short& vendorId,unsigned short& productId);
  bool reportLengths(unsigned short& inputLength,unsigned short& outputLength);
  int write(const unsigned char* report,size_t length){ return interface->write(report,length); }
  int startRead(){ return interface->startRead(); }
  HidReadResult read(unsigned char* buffer,size_t length,unsigned timeoutMs,size_t& count){ return interface->read(buffer,length,timeoutMs,count); }
  };


// Vendor and product id, unless hidden
bool SimConnection::attributes(unsigned short& vendorId,unsigned short& productId){
  std::lock_guard<std::mutex> guard(interface->lock);
  if(!interface->attributesReadable || !interface->isPlugged) return false;
  vendorId=interface->vendorId;
  productId=interface->productId;
  return true;
  }


// Report lengths, unless hidden
bool SimConnection::reportLengths(unsigned short& inputLength,unsigned short& outputLength){
  std::lock_guard<std::mutex> guard(interface->lock);
  if(!interface->capabilitiesReadable || !interface->isPlugged) return false;
  inputLength=interface->inputLength;
  outputLength=interface->outputLength;
  return true;
  }


/*******************************************************************************/

// Installs the host
SimHidHost::SimHidHost():recording(true),listener(NULL),virtualTime(0),real(false),hung(0),released(false){
  installHidHost(this);
  observeWinCalls(this);
  }


// Plugs an interface in and raises its arrival
void SimHidHost::plug(std::shared_ptr<SimInterface> interface){
  HidHostListener* told=NULL;
  {
    std::lock_guard<std::mutex> guard(lock);
    present.push_back(interface);
    told=listener;
  }
  {
    std::lock_guard<std::mutex> guard(interface->lock);
    interface->host=this;
    interface->isPlugged=true;
  }
  if(told) told->interfaceArrived(interface->path);
  }


// Unplugs an interface and raises its removal
void SimHidHost::unplug(const std::string& path){
  std::shared_ptr<SimInterface> gone;
  HidHostListener* told=NULL;
  {
    std::lock_guard<std::mutex> guard(lock);
    for(auto i=present.begin(); i!=present.end(); ++i){
      if((*i)->path==path){ gone=*i; present.erase(i); break; }
      }
    told=listener;
  }
  if(!gone) return;
  {
    std::lock_guard<std::mutex> guard(gone->lock);
    gone->isPlugged=false;
    gone->changed.notify_all();
  }
  if(told) told->interfaceRemoved(path);
  }


// The Windows calls so far
std::vector<std::string> SimHidHost::calls() const{
  std::lock_guard<std::mutex> guard(lock);
  return record;
  }


// The names of the calls so far
std::vector<std::string> SimHidHost::callNames() const{
  std::vector<std::string> names;
  for(const std::string& line : calls()) names.push_back(line.substr(0,line.find('(')));
  return names;
  }


// Forgets the calls so far
void SimHidHost::clearCalls(){
  std::lock_guard<std::mutex> guard(lock);
  record.clear();
  }


// Keeps the lines of the calls, or only counts them
void SimHidHost::recordCalls(bool lines){
  std::lock_guard<std::mutex> guard(lock);
  recording=lines;
  }


// Calls of a service so far
unsigned long SimHidHost::callCount(const std::string& name) const{
  std::lock_guard<std::mutex> guard(lock);
  auto found=counts.find(name);
  return found==counts.end() ? 0 : found->second;
  }


// Virtual time passed
unsigned long long SimHidHost::virtualMs() const{
  return virtualTime.load();
  }


// Real or virtual waiting
void SimHidHost::setRealTime(bool r){
  real=r;
  }


// True while waits are real
bool SimHidHost::realTime() const{
  return real.load();
  }


// Passes virtual time
void SimHidHost::elapse(unsigned ms){
  virtualTime+=ms;
  }


// Unending waits entered so far
unsigned SimHidHost::unendingWaits() const{
  std::lock_guard<std::mutex> guard(holdLock);
  return hung;
  }


// Lets the held threads go on
void SimHidHost::letGo(){
  std::lock_guard<std::mutex> guard(holdLock);
  released=true;
  held.notify_all();
  }


// Holds the thread until the test lets it go
void SimHidHost::waitForever(){
  std::unique_lock<std::mutex> guard(holdLock);
  ++hung;
  held.wait(guard,[this]{ return released; });
  }


// Paths of the plugged interfaces
std::vector<std::string> SimHidHost::interfaces(){
  std::vector<std::string> paths;
  std::lock_guard<std::mutex> guard(lock);
  for(auto& interface : present) paths.push_back(interface->path);
  return paths;
  }


// Opens a plugged interface, unless it refuses
HidConnection* SimHidHost::open(const std::string& path,HidAccess access,int& error){
  std::shared_ptr<SimInterface> found;
  {
    std::lock_guard<std::mutex> guard(lock);
    for(auto& interface : present) if(interface->path==path) found=interface;
  }
  if(!found){ error=ENOENT; return NULL; }
  std::lock_guard<std::mutex> guard(found->lock);
  error=found->openErrors[(int)access];
  return error ? NULL : new SimConnection(found);
  }


// Sleeps in virtual time, or really
void SimHidHost::sleep(unsigned ms){
  if(real) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  else elapse(ms);
  }


// The one listener
void SimHidHost::setListener(HidHostListener* l){
  std::lock_guard<std::mutex> guard(lock);
  listener=l;
  }


// Records one Windows call, then runs what waits for it
void SimHidHost::called(const std::string& line){
  std::function<void()> then;
  {
    std::lock_guard<std::mutex> guard(lock);
    std::string name=line.substr(0,line.find('('));
    ++counts[name];
    if(recording) record.push_back(line);
    if(afterCall && name==afterService) then.swap(afterCall);
  }
  if(then) then();
  }


// Runs fn once after the next call of a service
void SimHidHost::afterNextCall(const std::string& service,const std::function<void()>& fn){
  std::lock_guard<std::mutex> guard(lock);
  afterService=service;
  afterCall=fn;
  }


// Puts the system's host back
SimHidHost::~SimHidHost(){
  letGo();
  observeWinCalls(NULL);
  installHidHost(NULL);
  }
