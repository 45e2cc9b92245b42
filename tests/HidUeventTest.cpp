// Reading uevent files and kernel hotplug messages.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "platform/HidUevent.h"

namespace {

// One row of the table: the text handed to parse, whether parse should call it well formed,
// whether an HID_ID was found, and the bus, vendor and product expected, all zero where no id is
// read.
struct Case {
  const char*    name;
  std::string    text;
  bool           wellFormed;
  bool           hasId;
  unsigned short bus;
  unsigned short vendor;
  unsigned short product;
  };

}


// A malformed HID_ID value leaves hasId false and all three numbers zero, while a stray line, or
// an action header after the first line, makes parse return false yet keeps a good HID_ID already
// or later read.
TEST(HidUevent,HidIdFromUeventFiles){
  const Case cases[]={
    {"USB device","DRIVER=hid-generic\nHID_ID=0003:0000D5E3:00000001\nHID_NAME=Veltor Arvo\nHID_PHYS=usb-0000:00:14.0-2/input0\n",true,true,3,0xD5E3,1},
    {"Bluetooth kept","HID_ID=0005:0000046D:0000B01A\nHID_NAME=Mouse\n",true,true,5,0x046D,0xB01A},
    {"I2C kept","HID_ID=0018:000004F3:00003057\n",true,true,0x18,0x04F3,0x3057},
    {"lower case, no final line feed","HID_ID=0003:0000d5e3:00000010",true,true,3,0xD5E3,16},
    {"no HID_ID","DRIVER=hid-generic\nMODALIAS=hid:b0003g0001v0000D5E3p00000001\n",true,false,0,0,0},
    {"two fields","HID_ID=0003:0000D5E3\n",false,false,0,0,0},
    {"vendor over 16 bits is not cut","HID_ID=0003:0001D5E3:00000001\n",false,false,0,0,0},
    {"nine digits","HID_ID=0003:0000D5E3:000000001\n",false,false,0,0,0},
    {"not hexadecimal","HID_ID=0003:0000D5G3:00000001\n",false,false,0,0,0},
    {"empty field","HID_ID=0003::00000001\n",false,false,0,0,0},
    {"empty value","HID_ID=\n",false,false,0,0,0},
    {"sign","HID_ID=0003:-000D5E3:00000001\n",false,false,0,0,0},
    {"line without =, HID_ID still read","garbage\nHID_ID=0003:0000D5E3:00000001\n",false,true,3,0xD5E3,1},
    {"empty key","=value\n",false,false,0,0,0},
    {"action header only first","HID_ID=0003:0000D5E3:00000001\nadd@/devices/x\n",false,true,3,0xD5E3,1},
    };
  for(const Case& c : cases){
    // A fresh event per row, so no field can carry over from an earlier row.
    HidUevent event;
    EXPECT_EQ(c.wellFormed,event.parse(c.text.data(),c.text.size())) << c.name;
    EXPECT_EQ(c.hasId,event.hasId) << c.name;
    EXPECT_EQ(c.bus,event.bus) << c.name;
    EXPECT_EQ(c.vendor,event.vendorId) << c.name;
    EXPECT_EQ(c.product,event.productId) << c.name;
    EXPECT_TRUE(event.action.empty()) << c.name;
    }
  }


TEST(HidUevent,KernelHotplugMessage){
  // Fields are NUL-separated, led by an action@devpath header.
  static const char message[]=
    "remove@/devices/pci0000:00/usb1/1-2/1-2:1.0/0003:D5E3:0001.0007/hidraw/hidraw3\0"
    "ACTION=remove\0DEVPATH=/devices/pci0000:00/usb1/1-2/1-2:1.0/0003:D5E3:0001.0007/hidraw/hidraw3\0"
    "SUBSYSTEM=hidraw\0MAJOR=243\0MINOR=3\0DEVNAME=hidraw3\0SEQNUM=5121";   // no final NUL
  HidUevent event;
  // sizeof minus one drops the literal's own terminating NUL, so the last field ends exactly at
  // the buffer's end.
  EXPECT_TRUE(event.parse(message,sizeof(message)-1));
  EXPECT_EQ("remove",event.action);
  EXPECT_EQ("/devices/pci0000:00/usb1/1-2/1-2:1.0/0003:D5E3:0001.0007/hidraw/hidraw3",event.devpath);
  EXPECT_EQ("hidraw",event.subsystem);
  EXPECT_EQ("hidraw3",event.devname);
  // The message holds no HID_ID field, so no id is set.
  EXPECT_FALSE(event.hasId);
  }


// Random bytes, in buffers exactly their size, are read or refused and never read past
TEST(HidUevent,ArbitraryBytesStayInBounds){
  // A fixed seed makes every run draw the same texts, so a failure repeats.
  srand(1);
  const char alphabet[]="HID_=:0123456789abcdefDEF@\n\0xyz";
  for(int round=0; round<2000; ++round){
    // Lengths run from 0 to 63, the empty buffer included.
    std::vector<char> text(rand()%64);
    // Even rounds draw from the alphabet, which holds an embedded NUL but not its terminator; odd
    // rounds take any byte.
    for(char& c : text) c=(round%2) ? (char)rand() : alphabet[rand()%(sizeof(alphabet)-1)];
    HidUevent event;
    event.parse(text.data(),text.size());
    if(event.hasId){
      EXPECT_NE(std::string::npos,std::string(text.begin(),text.end()).find("HID_ID="));
      }
    }
  }
