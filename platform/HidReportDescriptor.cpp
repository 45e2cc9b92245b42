/********************************************************************************
*                                                                               *
*                 T h e   r e p o r t   d e s c r i p t o r                     *
*                                                                               *
********************************************************************************/
#include <cstdint>
#include <map>
#include <vector>
#include "platform/HidReportDescriptor.h"

/*
  Notes:
  - Each Input and Output main item adds Report Size x Report Count bits to the
    report of the current Report ID.  A report's length is its bits rounded up to
    whole bytes; the length given is that of the longest report of its kind, plus
    the report id byte, which Windows counts also when the device numbers no
    reports (a 64-byte report gives 65).
  - Push and Pop save and restore the global items; only Report Size, Report
    Count and Report ID matter here.  Local items and collections do not change
    a length.  Long items are stepped over.
  - A descriptor is refused when an item runs past its end, a Pop finds nothing
    pushed, pushes nest deeper than any real device needs, a Report ID is 0 or
    above 255, or a report would not fit the 16-bit length.
*/


// Item types of a short item's prefix
static const unsigned TYPE_MAIN=0;
static const unsigned TYPE_GLOBAL=1;

// Main item tags
static const unsigned MAIN_INPUT=0x8;
static const unsigned MAIN_OUTPUT=0x9;

// Global item tags
static const unsigned GLOBAL_REPORT_SIZE=0x7;
static const unsigned GLOBAL_REPORT_ID=0x8;
static const unsigned GLOBAL_REPORT_COUNT=0x9;
static const unsigned GLOBAL_PUSH=0xA;
static const unsigned GLOBAL_POP=0xB;

// Prefix of a long item
static const unsigned char LONG_ITEM=0xFE;

// Deepest nesting of Push items accepted
static const size_t MAX_PUSH=32;

// Longest report, in bits, whose length with its id byte fits 16 bits
static const uint64_t MAX_REPORT_BITS=(uint64_t)(0xFFFF-1)*8;


namespace {

// The global items that decide a report's length
struct Globals {
  uint32_t reportSize;
  uint32_t reportCount;
  uint32_t reportId;
  };

}


// Longest of the reports, in bytes with the id byte; 0 when there are none
static unsigned short longest(const std::map<uint32_t,uint64_t>& reports){
  uint64_t bits=0;
  for(std::map<uint32_t,uint64_t>::const_iterator it=reports.begin(); it!=reports.end(); ++it){
    if(it->second>bits) bits=it->second;
    }
  if(reports.empty()) return 0;
  return (unsigned short)((bits+7)/8+1);
  }


// No reports
HidReportDescriptor::HidReportDescriptor():inputLength(0),outputLength(0),numbered(false){
  }


// Reads the lengths from the descriptor; false when it is malformed
bool HidReportDescriptor::parse(const unsigned char* data,size_t size){
  std::map<uint32_t,uint64_t> input,output;
  std::vector<Globals> stack;
  Globals globals={0,0,0};
  bool ids=false;
  size_t at=0;

  inputLength=outputLength=0;
  numbered=false;

  while(at<size){
    unsigned char prefix=data[at];

    // A long item: its data size, its tag, then its data
    if(prefix==LONG_ITEM){
      if(size-at<3 || size-at-3<data[at+1]) return false;
      at+=3+data[at+1];
      continue;
      }

    // A short item: 0, 1, 2 or 4 bytes of data, little-endian
    size_t length=(prefix&3)==3 ? 4 : (prefix&3);
    if(size-at-1<length) return false;
    uint32_t value=0;
    for(size_t i=0; i<length; ++i) value|=(uint32_t)data[at+1+i]<<(8*i);
    unsigned type=(prefix>>2)&3;
    unsigned tag=prefix>>4;
    at+=1+length;

    if(type==TYPE_MAIN && (tag==MAIN_INPUT || tag==MAIN_OUTPUT)){
      uint64_t& bits=(tag==MAIN_INPUT ? input : output)[globals.reportId];
      bits+=(uint64_t)globals.reportSize*globals.reportCount;
      if(bits>MAX_REPORT_BITS) return false;
      }
    else if(type==TYPE_GLOBAL){
      switch(tag){
        case GLOBAL_REPORT_SIZE: globals.reportSize=value; break;
        case GLOBAL_REPORT_COUNT: globals.reportCount=value; break;
        case GLOBAL_REPORT_ID:
          if(value==0 || value>255) return false;
          globals.reportId=value;
          ids=true;
          break;
        case GLOBAL_PUSH:
          if(stack.size()>=MAX_PUSH) return false;
          stack.push_back(globals);
          break;
        case GLOBAL_POP:
          if(stack.empty()) return false;
          globals=stack.back();
          stack.pop_back();
          break;
        }
      }
    }

  inputLength=longest(input);
  outputLength=longest(output);
  numbered=ids;
  return true;
  }
