/********************************************************************************
*                                                                               *
*                          A   k e r n e l   u e v e n t                        *
*                                                                               *
********************************************************************************/
#include <cstring>
#include "platform/HidUevent.h"

/*
  Notes:
  - The kernel writes HID_ID as "%04X:%08X:%08X": bus, vendor and product in
    hexadecimal.  Every bus is kept (USB, Bluetooth, I2C, virtual); a value that
    does not fit 16 bits is refused rather than cut, since a cut value could pass
    for another vendor's id.
  - A line without "=" (but for a first line "action@devpath"), an empty key,
    or a HID_ID of another form is malformed.
    Unknown keys are well formed and ignored.  Nothing here trusts the text to
    be terminated: every read stays within the size given.
*/


// Reads up to eight hexadecimal digits of a HID_ID field; false when malformed or over max
static bool hexField(const std::string& text,size_t from,size_t to,unsigned long max,unsigned short& value){
  if(to<=from || to-from>8) return false;
  unsigned long number=0;
  for(size_t i=from; i<to; ++i){
    char c=text[i];
    int digit;
    if(c>='0' && c<='9') digit=c-'0';
    else if(c>='a' && c<='f') digit=c-'a'+10;
    else if(c>='A' && c<='F') digit=c-'A'+10;
    else return false;
    number=number*16+digit;
    }
  if(number>max) return false;
  value=(unsigned short)number;
  return true;
  }


// An event with no fields
HidUevent::HidUevent():hasId(false),bus(0),vendorId(0),productId(0){
  }


// Reads "bus:vendor:product" in hexadecimal
bool HidUevent::parseHidId(const std::string& value,unsigned short& bus,unsigned short& vendor,unsigned short& product){
  size_t first=value.find(':');
  if(first==std::string::npos) return false;
  size_t second=value.find(':',first+1);
  if(second==std::string::npos) return false;
  unsigned short b,v,p;
  if(!hexField(value,0,first,0xFFFF,b)) return false;
  if(!hexField(value,first+1,second,0xFFFF,v)) return false;
  if(!hexField(value,second+1,value.size(),0xFFFF,p)) return false;
  bus=b;
  vendor=v;
  product=p;
  return true;
  }


// Reads the lines of a uevent file or a hotplug message
bool HidUevent::parse(const char* text,size_t size){
  bool wellFormed=true;
  size_t at=0;
  while(at<size){
    bool first=(at==0);
    size_t end=at;
    while(end<size && text[end]!='\n' && text[end]!='\0') ++end;
    std::string line(text+at,end-at);
    at=end+1;
    if(line.empty()) continue;
    size_t equals=line.find('=');
    if(equals==std::string::npos){
      size_t sign=line.find('@');
      if(first && sign!=std::string::npos && sign>0){
        action=line.substr(0,sign);
        devpath=line.substr(sign+1);
        }
      else{
        wellFormed=false;
        }
      continue;
      }
    if(equals==0){
      wellFormed=false;
      continue;
      }
    std::string key=line.substr(0,equals);
    std::string value=line.substr(equals+1);
    if(key=="ACTION") action=value;
    else if(key=="DEVPATH") devpath=value;
    else if(key=="SUBSYSTEM") subsystem=value;
    else if(key=="DEVNAME") devname=value;
    else if(key=="HID_ID"){
      if(parseHidId(value,bus,vendorId,productId)) hasId=true;
      else wellFormed=false;
      }
    }
  return wellFormed;
  }
