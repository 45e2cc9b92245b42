/********************************************************************************
*                                                                               *
*        T h e   f i x t u r e   o f   t h e   o p e r a t i o n   t e s t s    *
*                                                                               *
********************************************************************************/
#ifndef CORVANE_OPERATIONFIXTURE_H
#define CORVANE_OPERATIONFIXTURE_H

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "DeviceFixture.h"


/// A file's bytes; empty when it cannot be read
Bytes fileBytes(const FX::FXString& name);

/// Writes a file with these bytes
void writeBytes(const FX::FXString& name,const Bytes& bytes);

/// n bytes that differ from the simulated device's pattern at every place
Bytes imageOf(size_t n,unsigned char seed);


/// What the window shows of an operation
struct Shown {
  std::string status;                   /// Status line
  std::string progress;                 /// Progress line
  std::string model;                    /// Model display
  FX::FXuint  bar;                      /// Progress bar, per cent
  bool        enabled;                  /// All three command buttons enabled
  bool        disabled;                 /// All three command buttons disabled
  };


/**
* A Veltor device found by the worker's passes as the program finds it, and two
* ways to run an operation on it as the program does: one worker pass at a time
* on a thread of its own, with the display requests and the device-change
* notifications applied on the main thread through FOX's loop after each; or the
* passes back to back on a worker thread while the main thread runs the loop.
* Every display request applied is kept in trace ("status:T", "progress:T",
* "bar:N", "enable", "connected:N", "disconnected").
*
* Threads: the test's own thread is the main thread.
*/
class OperationFixture : public DeviceFixture {
protected:
  std::shared_ptr<SimVeltorDevice> veltor;    /// The device plugged in last
  TempFolder                        folder;   /// Where the operations' files go
  std::vector<std::string>          trace;    /// Display requests applied, oldest first

  /// Watches the display requests as they are applied
  OperationFixture();

  /// Stops watching
  ~OperationFixture();

  /// Plugs in a fresh device (unplugging the one before) and runs passes until it is connected and shown
  void connectVeltor(unsigned short productId);

  /// Starts an operation on a file as the command handler leaves it: name, step 0, state, buttons disabled
  void start(FX::FXint state,const FX::FXString& file);


  /// One worker pass on a thread of its own (bounded, see onWorker), then settle
  void step();

  /// Steps until the operation has ended; before each pass, beforePass may act (it sees the pass number from 1)
  int runLockstep(const std::function<void(int)>& beforePass=std::function<void(int)>());

  /// Passes back to back on a worker thread until the operation has ended, the main thread running FOX's
  /// loop; a worker held in a wait that nothing could end, or still running after 60 s, fails the test
  void runFree();

  /// True while the device state is an operation's
  bool operating() const;

  /// What the window shows now
  Shown display() const;
  };

#endif
