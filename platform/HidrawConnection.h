/********************************************************************************
*                                                                               *
*                 A n   o p e n   h i d r a w   i n t e r f a c e               *
*                                                                               *
*********************************************************************************
* One HID interface opened through the kernel's hidraw driver, with the report  *
* framing of Windows: report id in byte 0 of every report, both ways.           *
********************************************************************************/
#ifndef CORVANE_HIDRAWCONNECTION_H
#define CORVANE_HIDRAWCONNECTION_H

#include <string>
#include "platform/HidHost.h"
#include "platform/HidReportDescriptor.h"


/// What the host knows of one hidraw interface from sysfs
struct HidrawInterface {
  std::string         path;             /// The path handed out: the interface's sysfs path, as "/sys/devices/.../hidraw/hidraw3"
  std::string         node;             /// Its device node, as "/dev/hidraw3" below the host's root
  bool                hasId;            /// The parent HID device told its ids
  unsigned short      vendorId;         /// USB (or other bus) vendor id
  unsigned short      productId;        /// Product id
  bool                hasLengths;       /// The report descriptor was read and understood
  HidReportDescriptor descriptor;       /// Report lengths and numbering
  };


/**
* An open hidraw interface.  A query connection holds no descriptor and only
* answers from what sysfs told; a write connection writes output reports, a
* read connection reads input reports.  Used by one thread at a time.
*/
class HidrawConnection : public HidConnection {
private:
  int             fd;                   /// The open device node, or -1 for a query connection
  HidAccess       access;               /// What it was opened for
  HidrawInterface info;                 /// What sysfs told of it
public:

  /// Takes over fd (or -1), opened for access on the interface info
  HidrawConnection(int fd,HidAccess access,const HidrawInterface& info);

  /// Vendor and product id from the parent HID device
  virtual bool attributes(unsigned short& vendorId,unsigned short& productId);

  /// Report lengths from the report descriptor, report id byte included
  virtual bool reportLengths(unsigned short& inputLength,unsigned short& outputLength);

  /// Writes one output report, report id in byte 0; 0 when written, else errno
  virtual int write(const unsigned char* report,size_t length);

  /// Waits at most timeoutMs for one input report, report id in byte 0
  virtual HidReadResult read(unsigned char* buffer,size_t length,unsigned timeoutMs,size_t& count);

  /// Closes the device node
  virtual ~HidrawConnection();
  };

#endif
