/********************************************************************************
*                                                                               *
*                  A   s t a n d - i n   s y s f s   a n d   / d e v            *
*                                                                               *
********************************************************************************/
#ifndef CORVANE_FAKESYSFS_H
#define CORVANE_FAKESYSFS_H

#include <string>
#include <vector>


/**
* A temporary directory laid out as the kernel lays out sysfs and /dev for
* hidraw interfaces, for a HidrawHost made on it: each interface's directory
* below its HID device, the class link, the HID device's uevent and
* report_descriptor, and a device node.  Removed with everything in it when
* destroyed.  Used by one thread.
*/
class FakeSysfs {
public:

  /// What stands at an interface's device node
  enum Node {
    Fifo,                               /// A named pipe: the test plays the device at its other end
    Full,                               /// A link to /dev/full: every write fails with ENOSPC
    Gone,                               /// A node of the kernel's hidraw driver with no device behind it, where the system allows one
    Absent                              /// Nothing
    };

  std::string root;                     /// The directory that stands for "/"

private:
  unsigned    sequence;                 /// Number of the next HID device, as the kernel numbers them

public:

  /// An empty tree in a new temporary directory
  FakeSysfs();

  /**
  * Adds hidraw<number> below a new HID device whose uevent says HID_ID=hidId
  * (no HID_ID line when empty), with the descriptor's bytes; returns the path
  * that the host hands out for it.
  */
  std::string add(int number,const std::string& hidId,const std::vector<unsigned char>& descriptor,Node node=Fifo);

  /// Removes hidraw<number>'s class link and device node, as the kernel does on removal
  void remove(int number);

  /// The device node of hidraw<number>
  std::string node(int number) const;

  /// A kernel hotplug message for the interface at path ("/sys/devices/...")
  static std::string message(const std::string& action,const std::string& path,const std::string& subsystem="hidraw");

  /// Removes the directory and everything in it
  ~FakeSysfs();
  };

#endif
