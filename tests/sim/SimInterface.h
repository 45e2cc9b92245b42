/********************************************************************************
*                                                                               *
*                 A   s i m u l a t e d   H I D   i n t e r f a c e             *
*                                                                               *
*********************************************************************************
* One HID interface of the simulated host (SimHidHost.h): any vendor id,       *
* product id, path and report lengths.  It keeps every output report written   *
* to it and answers reads from a queue of input reports that the test (or a    *
* derived device, SimVeltorDevice.h) fills.                                    *
********************************************************************************/
#ifndef CORVANE_SIMINTERFACE_H
#define CORVANE_SIMINTERFACE_H

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <deque>
#include <vector>
#include "platform/HidHost.h"

class SimHidHost;

typedef std::vector<unsigned char> Bytes;


/**
* A plain HID interface.  It takes every output report (unless told to refuse)
* and answers a read with the oldest queued input report; with none queued the
* read times out (in the host's virtual time, at once, unless the host runs in
* real time); a read may also be made to fail as it starts.  Once unplugged,
* opens fail (ENOENT), writes fail (ENODEV) and reads complete at once with an
* error.
*
* Threads: any; the test thread and the worker may use it at the same time.
* Set the identity and the open/attribute/capability behaviour before plugging.
*/
class SimInterface {
public:
  const std::string    path;            /// Interface path (UTF-8)
  const unsigned short vendorId;        /// USB vendor id
  const unsigned short productId;       /// USB product id
  const unsigned short inputLength;     /// Input report length, report id included
  const unsigned short outputLength;    /// Output report length, report id included
public:

  /// An interface; report lengths count the report id byte as Windows does
  SimInterface(const std::string& path,unsigned short vendorId,unsigned short productId,unsigned short inputLength=65,unsigned short outputLength=65);

  /// Opens of this interface fail with error (0: they succeed again)
  void refuseOpen(int error);

  /// Opens with one kind of access fail with error (0: they succeed again)
  void refuseOpen(HidAccess access,int error);

  /// The attributes (vendor and product id) cannot be read
  void hideAttributes();

  /// The capabilities (report lengths) cannot be read
  void hideCapabilities();

  /// Every write fails with error until refuseWrites(0)
  void refuseWrites(int error);

  /// Queues an input report (report id first) for a later read; a longer one is cut to the read's length
  void queueInput(const Bytes& report);

  /// Queues a read that completes with an error and no data
  void queueReadError();

  /// The next read fails as it starts, with error: ReadFile returns FALSE and nothing is pending
  void failNextRead(int error);

  /// The output reports taken so far, report id first, as long as they were written
  std::vector<Bytes> written() const;

  /// True while plugged into a host
  bool plugged() const;

  virtual ~SimInterface();

protected:

  /// What becomes of one output report: refused with an error, and whether the device goes away
  struct Outcome {
    int  error;                         /// Non-zero: the write fails with this code, nothing is kept
    bool unplug;                        /// The interface is unplugged once the write has returned
    };

  /// The device's reaction to an output report; called with lock held.  Default: take it, or the refuseWrites error
  virtual Outcome receive(const Bytes& report);

  /// Queues an input report; with lock held
  void queueLocked(const Bytes& report,bool error);

  /// The next read fails as it starts; with lock held
  void failNextReadLocked(int error);

  mutable std::mutex lock;              /// Guards everything below and a derived device's state

private:
  struct Input { Bytes bytes; bool error; };
  friend class SimHidHost;
  friend class SimConnection;
  std::condition_variable changed;      // Inputs queued or unplugged
  std::deque<Input>       inputs;       // Waiting for reads, oldest first
  std::vector<Bytes>      reports;      // Output reports taken
  SimHidHost*             host;         // The host while plugged
  bool                    isPlugged;
  int                     openErrors[3];
  int                     writeError;
  int                     startError;   // The next read fails as it starts with this, unless 0
  bool                    attributesReadable;
  bool                    capabilitiesReadable;

  int write(const unsigned char* report,size_t length);
  int startRead();
  HidReadResult read(unsigned char* buffer,size_t length,unsigned timeoutMs,size_t& count);
  };

#endif
