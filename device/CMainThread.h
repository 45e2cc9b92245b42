/********************************************************************************
*                                                                               *
*                         T h e   w o r k e r   t h r e a d                     *
*                                                                               *
********************************************************************************/
#ifndef CORVANE_CMAINTHREAD_H
#define CORVANE_CMAINTHREAD_H

#include <atomic>
#include <fx.h>


/**
* The worker thread: one loop for the program's life that searches for the
* device while it is disconnected and performs one step of the running
* operation per pass.  The main thread starts it, clears running and waits for
* its end (wait); everything else of it runs on the worker.
*/
class CMainThread : public FX::FXThread {
public:
  std::atomic<bool> running;            /// The loop runs while this is set
private:
  FX::FXThreadID    native;             /// The thread as started, for the wait at shut-down
public:

  /// The thread object, not started, with running set
  CMainThread();

  /// The worker loop; returns 0 once running is found clear
  virtual FX::FXint run();

  /// One pass of the loop over the device state
  void pass();

  /// Starts the thread with the given stack size (0: the system's default)
  FX::FXbool start(unsigned long stacksize=0);

  /// Waits until the thread has returned from run; at once when it never started
  void wait();

  virtual ~CMainThread();
  };

#endif
