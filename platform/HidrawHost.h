/********************************************************************************
*                                                                               *
*                     T h e   L i n u x   H I D   h o s t                       *
*                                                                               *
*********************************************************************************
* The system's own HID support on Linux: the kernel's hidraw interfaces, found  *
* in sysfs, opened through their device nodes, and followed through the         *
* kernel's hotplug messages (uevents), which need no udev daemon.               *
********************************************************************************/
#ifndef CORVANE_HIDRAWHOST_H
#define CORVANE_HIDRAWHOST_H

#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "platform/HidHost.h"
#include "platform/HidrawConnection.h"


/**
* The hidraw host.  It keeps the list of interfaces and reads sysfs again only
* when a hotplug message says that a hidraw interface came or went (or on every
* call when it has no hotplug messages).  A thread of its own receives the
* messages and tells the listener.  All members are safe to call from any
* thread; a listener must not call setListener from its callback.
*/
class HidrawHost : public HidHost {
private:
  std::string                  root;          /// Directory that stands for "/": "/" but in tests
  std::mutex                   lock;          /// Guards the list, stale, live and scans
  std::vector<HidrawInterface> list;          /// The interfaces as last read from sysfs
  bool                         stale;         /// A hotplug message came since the list was read
  bool                         live;          /// Hotplug messages arrive: the list is kept between calls
  unsigned                     scans;         /// How often sysfs was read
  std::mutex                   listenerLock;  /// Held while the listener is set or called
  HidHostListener*             listener;      /// Told of arrivals and removals, or NULL
  int                          events;        /// Socket of the hotplug messages, or -1 for none
  int                          wake;          /// Event counter that ends the thread
  std::thread                  thread;        /// Receives the hotplug messages
private:
  void start(int socket);
  void receive();
  void handle(const char* message,size_t size);
  void scan();
  bool find(const std::string& path,HidrawInterface& found);
public:

  /// The host over the system below root, told of changes by the kernel
  explicit HidrawHost(const std::string& root="/");

  /**
  * The host over the system below root, told of changes by the messages that
  * arrive on socket, kernel uevents in their form; the host takes it over.  With
  * -1 it is told of nothing and reads sysfs again on every call.
  */
  HidrawHost(const std::string& root,int socket);

  /// Paths of the present hidraw interfaces, in the order of their numbers
  virtual std::vector<std::string> interfaces();

  /// Opens an interface by the path handed out; NULL with errno in error on failure
  virtual HidConnection* open(const std::string& path,HidAccess access,int& error);

  /// Sleeps for ms milliseconds
  virtual void sleep(unsigned ms);

  /// Sets the listener for arrivals and removals, or NULL
  virtual void setListener(HidHostListener* listener);

  /// How often sysfs has been read
  unsigned scanCount();

  /// Whether hotplug messages keep the list, rather than a read on every call
  bool hotplug();

  /// Ends the thread and closes the socket
  virtual ~HidrawHost();
  };

#endif
