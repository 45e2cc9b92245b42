/********************************************************************************
*                                                                               *
*                 T h e   r e p o r t   d e s c r i p t o r                     *
*                                                                               *
*********************************************************************************
* A HID device describes its reports in its report descriptor.  This reads the  *
* lengths of its input and output reports from it as Windows gives them in      *
* HIDP_CAPS: the longest report of each kind, plus one byte for the report id.  *
********************************************************************************/
#ifndef CORVANE_HIDREPORTDESCRIPTOR_H
#define CORVANE_HIDREPORTDESCRIPTOR_H

#include <cstddef>


/**
* The report lengths of one report descriptor.  A plain value: any thread may
* use its own.
*/
class HidReportDescriptor {
public:
  unsigned short inputLength;           /// Longest input report in bytes, report id byte included; 0 when none
  unsigned short outputLength;          /// Longest output report in bytes, report id byte included; 0 when none
  bool           numbered;              /// The reports carry a report id (a Report ID item was seen)
public:

  /// No reports
  HidReportDescriptor();

  /// Reads the lengths from size bytes of descriptor; false, with no reports, when it is malformed
  bool parse(const unsigned char* data,size_t size);
  };

#endif
