/********************************************************************************
*                                                                               *
*                          A   k e r n e l   u e v e n t                        *
*                                                                               *
*********************************************************************************
* The kernel describes a device in KEY=value lines: in the uevent file of its   *
* sysfs directory, one line each, and in the hotplug messages it broadcasts,    *
* "action@devpath" first and then one NUL-terminated line each.  This reads    *
* the lines that finding HID interfaces needs.                                  *
********************************************************************************/
#ifndef CORVANE_HIDUEVENT_H
#define CORVANE_HIDUEVENT_H

#include <cstddef>
#include <string>


/**
* The fields of one uevent that the HID host uses.  A plain value: any thread
* may use its own.
*/
class HidUevent {
public:
  std::string    action;                /// ACTION: "add", "remove", ...; empty in a uevent file
  std::string    devpath;               /// DEVPATH: the device's path below /sys
  std::string    subsystem;             /// SUBSYSTEM: "hidraw", "hid", ...
  std::string    devname;               /// DEVNAME: the device node below /dev, as "hidraw3"
  bool           hasId;                 /// HID_ID was present and well formed
  unsigned short bus;                   /// HID_ID's bus type (3 USB, 5 Bluetooth, ...)
  unsigned short vendorId;              /// HID_ID's vendor id
  unsigned short productId;             /// HID_ID's product id
public:

  /// An event with no fields
  HidUevent();

  /**
  * Reads size bytes of lines separated by line feeds or NULs; a hotplug message's
  * "action@devpath" header is taken too.  A malformed line is passed over and
  * leaves its field as it was; false when any was malformed.
  */
  bool parse(const char* text,size_t size);

  /// Reads "bus:vendor:product" in hexadecimal, as the kernel writes HID_ID; false when malformed
  static bool parseHidId(const std::string& value,unsigned short& bus,unsigned short& vendor,unsigned short& product);
  };

#endif
