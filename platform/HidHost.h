/********************************************************************************
*                                                                               *
*                           T h e   H I D   h o s t                             *
*                                                                               *
*********************************************************************************
* What the Windows-services layer (WinLayer.cpp) needs of the system's HID      *
* support: the present interfaces, opening one, one report out, one report in   *
* with a time-out, and word of interfaces coming and going.  One host serves    *
* the program: the system's own (HidrawHost on Linux), or a simulated one that  *
* the tests install.                                                            *
********************************************************************************/
#ifndef CORVANE_HIDHOST_H
#define CORVANE_HIDHOST_H

#include <cstddef>
#include <string>
#include <vector>


/// How an interface is opened
enum class HidAccess {
  Query,                                /// No access rights: attributes and capabilities only
  Write,                                /// Output reports
  Read                                  /// Input reports
  };


/// How a read of an input report ended
enum class HidReadResult {
  Completed,                            /// A report (or a part of one) arrived
  CompletedWithError,                   /// The read ended with an error; no data, but it ended
  TimedOut                              /// Nothing arrived within the time allowed
  };


/**
* One open interface.  Used by one thread at a time (the layer's handle
* table serialises nothing: each handle belongs to the thread that uses it).
*/
class HidConnection {
public:

  /// Vendor and product id; false when the interface does not tell them
  virtual bool attributes(unsigned short& vendorId,unsigned short& productId) = 0;

  /// Report lengths as Windows counts them, report id byte included; false when unknown
  virtual bool reportLengths(unsigned short& inputLength,unsigned short& outputLength) = 0;

  /// Writes one output report, report id in byte 0; 0 when written, else the error code
  virtual int write(const unsigned char* report,size_t length) = 0;

  /**
  * Begins the read of one input report: 0 when the read is under way and read()
  * will end it, else the error code of a read that fails at once, with nothing
  * pending (as Windows' ReadFile fails on a device that went away between the
  * request and the read).  By default every read begins.
  */
  virtual int startRead(){ return 0; }

  /**
  * Waits at most timeoutMs for one input report and puts it at buffer, report id
  * in byte 0, at most length bytes; count is set to the bytes stored.
  */
  virtual HidReadResult read(unsigned char* buffer,size_t length,unsigned timeoutMs,size_t& count) = 0;

  /// Closes the interface
  virtual ~HidConnection() {}
  };


/// Receives word of interfaces coming and going; called on any thread
class HidHostListener {
public:
  virtual void interfaceArrived(const std::string& name) = 0;
  virtual void interfaceRemoved(const std::string& name) = 0;
  virtual ~HidHostListener() {}
  };


/**
* The system's HID support.  All members are safe to call from any thread.
*/
class HidHost {
public:

  /// Paths of the HID interfaces present now, in enumeration order
  virtual std::vector<std::string> interfaces() = 0;

  /// Opens an interface; NULL on failure, with the error code in error
  virtual HidConnection* open(const std::string& path,HidAccess access,int& error) = 0;

  /// Sleeps for ms milliseconds of the host's own time (a waited-out time-out)
  virtual void sleep(unsigned ms) = 0;

  /**
  * A wait that nothing can end, where Windows would hold the calling thread for
  * good.  The system's host returns at once and the layer fails the wait, so the
  * program never hangs there; a simulated host may hold the thread as Windows
  * would, so that a test sees the hang.
  */
  virtual void waitForever(){}

  /// Sets the one listener for arrivals and removals, or NULL for none
  virtual void setListener(HidHostListener* listener) = 0;

  virtual ~HidHost() {}
  };


/// The host in use: the one installed, else the system's own, made on first use
HidHost& hidHost();

/// Installs a host in place of the system's own (tests); NULL goes back to the system's
void installHidHost(HidHost* host);

/// Makes the system's own host; provided by the build's host for this system
HidHost* createSystemHidHost();

#endif
