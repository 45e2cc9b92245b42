/********************************************************************************
*                                                                               *
*                    T h e   s i m u l a t e d   H I D   h o s t                *
*                                                                               *
*********************************************************************************
* Stands in for the system's HID support in the tests; never part of the       *
* program.  A test makes one, installs it, plugs interfaces into it (plain      *
* SimInterface ones, or SimVeltorDevice), and reads back what happened:         *
*                                                                               *
*   SimHidHost host;                         // installs itself                 *
*   auto arvo=std::make_shared<SimVeltorDevice>("\\\\?\\hid#arvo",PRODUCT_ARVO); *
*   host.plug(arvo);                         // arrival notification            *
*   arvo->inject(SimFault::NoReply,SimExchange::last());                        *
*   ... run the program's code ...                                              *
*   host.calls();      // the Windows services the device code called, in order *
*   arvo->written();   // the output reports that reached the device           *
*   host.unplug(arvo->path);                 // removal notification            *
*                                                                               *
* Time: a read that gets no reply and a wait with nothing to wait for pass     *
* their time-out in virtual time, at once (virtualMs() adds it up); a test      *
* that wants real waiting calls setRealTime(true).  A wait that nothing could   *
* end holds its thread, as Windows would, until letGo(); unendingWaits() tells  *
* a test at once that a thread is held there.                                   *
********************************************************************************/
#ifndef CORVANE_SIMHIDHOST_H
#define CORVANE_SIMHIDHOST_H

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "platform/HidHost.h"
#include "platform/WinTrace.h"
#include "sim/SimInterface.h"


/**
* The simulated host.  The constructor installs it as the host in use and as the
* observer of the Windows calls; the destructor puts the system's host back.
* Make it before the worker starts and let it go only after the worker ended.
*
* Threads: every member may be called from any thread.
*/
class SimHidHost : public HidHost, public WinCallObserver {
public:

  /// Installs the host, with no interfaces plugged
  SimHidHost();

  /// Plugs an interface in, after those already present; raises the arrival
  void plug(std::shared_ptr<SimInterface> interface);

  /// Unplugs the interface with that path, if plugged; raises the removal
  void unplug(const std::string& path);

  /// The Windows services called so far, one line a call (WinTrace.h), oldest first
  std::vector<std::string> calls() const;

  /// The names alone of the calls so far
  std::vector<std::string> callNames() const;

  /// Forgets the calls recorded so far
  void clearCalls();

  /// Keeps the lines of the calls (true, the default) or only counts them (false), for long runs
  void recordCalls(bool lines);

  /// How many calls of a service were made since the host was made
  unsigned long callCount(const std::string& name) const;

  /// Milliseconds of virtual time passed in time-outs and sleeps
  unsigned long long virtualMs() const;

  /// Real waiting for time-outs and sleeps (true), or virtual time (false, the default)
  void setRealTime(bool real);

  /// True while waits are real
  bool realTime() const;

  /// Passes ms of virtual time
  void elapse(unsigned ms);

  /// Waits entered so far that nothing could end; Windows would hold each thread there for good
  unsigned unendingWaits() const;

  /// Lets the threads held in such waits go on, and every later one at once (the wait then fails)
  void letGo();

  /// Runs fn once, right after the next call of the service named, on the calling thread, outside the host's lock
  void afterNextCall(const std::string& service,const std::function<void()>& fn);

  /// Puts the system's host back and stops recording
  virtual ~SimHidHost();

public:   // HidHost and WinCallObserver
  std::vector<std::string> interfaces();
  HidConnection* open(const std::string& path,HidAccess access,int& error);
  void sleep(unsigned ms);
  void waitForever();
  void setListener(HidHostListener* listener);
  void called(const std::string& line);

private:
  mutable std::mutex lock;                              // Guards the fields below
  std::vector<std::shared_ptr<SimInterface> > present;  // Plugged, in enumeration order
  std::vector<std::string> record;                      // The Windows calls
  std::map<std::string,unsigned long> counts;           // Calls per service
  bool recording;                                       // Lines are kept
  HidHostListener* listener;
  std::atomic<unsigned long long> virtualTime;
  std::atomic<bool> real;
  std::string afterService;                             // The service whose next call runs afterCall
  std::function<void()> afterCall;                      // Runs once, then is cleared
  mutable std::mutex holdLock;                          // Guards the two fields below
  std::condition_variable held;                         // The waits were let go
  unsigned hung;                                        // Unending waits entered
  bool released;                                        // Such waits return at once
  };

#endif
