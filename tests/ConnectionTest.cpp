/********************************************************************************
*                                                                               *
*                    F i n d i n g   a n d   o p e n i n g   t h e   d e v i c e *
*                                                                               *
********************************************************************************/
#include <algorithm>
#include <cerrno>
#include <functional>
#include "DeviceFixture.h"

using namespace FX;

namespace {

// The expected call lines of the successful attempt quote this path verbatim, so changing it means
// changing those lines too.
const std::string SHORT_PATH="\\\\?\\hid#vid_d5e3&pid_0001#a";

class Connection : public DeviceFixture {
protected:

  /// The calls whose lines start with prefix
  size_t count(const std::string& prefix){
    auto calls=host.calls();
    // A line matches when its first prefix.size() characters equal the prefix, so "CreateFileW"
    // counts every open whatever its access, and a line shorter than the prefix never matches.
    return std::count_if(calls.begin(),calls.end(),[&](const std::string& line){ return line.compare(0,prefix.size(),prefix)==0; });
    }
  };

}


// A successful attempt calls the platform in the order and with the arguments the device code binds
TEST_F(Connection,SuccessfulAttemptCallsInOrder){
  plugVeltor(SHORT_PATH);
  // Clearing after the plug leaves only the calls of connect(), so the expected list can begin at
  // HidD_GetHidGuid.
  host.clearCalls();
  ASSERT_TRUE(device.connect());

  char registration[128];
  // The main window's id is known only at run time, so the registration line is formatted here
  // rather than written into the list.
  snprintf(registration,sizeof(registration),"RegisterDeviceNotificationW(0x%lx, size=32 type=5 class={HID}, 0) -> notify:4",(unsigned long)context.mainWindowId);
  // The detail is asked for twice: first with no buffer to learn the required 60 bytes, then with
  // the buffer. The query handle is opened with access 0 to read the attributes and capabilities,
  // and the preparsed data is freed once the capabilities are read. The device info list is
  // destroyed last.
  std::vector<std::string> expected={
    "HidD_GetHidGuid() -> {HID}",
    "SetupDiGetClassDevsW({HID}, NULL, NULL, 0x16) -> set:1",
    "SetupDiEnumDeviceInterfaces(set:1, NULL, {HID}, 0, cbSize=32) -> 1",
    "SetupDiGetDeviceInterfaceDetailW(set:1, 0, NULL, 0, size, NULL) -> 0, required 60",
    "SetupDiGetDeviceInterfaceDetailW(set:1, 0, cbSize=8, 60, size, NULL) -> 1, required 60",
    "CreateFileW(\"\\\\?\\hid#vid_d5e3&pid_0001#a\", 0x0, 3, NULL, 3, 0x0, NULL) -> query:2",
    "HidD_GetAttributes(query:2, Size=12) -> 1, D5E3:0001",
    "HidD_GetPreparsedData(query:2) -> 1, preparsed:3",
    "HidP_GetCaps(preparsed:3) -> 0x110000, in 65 out 65",
    "HidD_FreePreparsedData(preparsed:3) -> 1",
    "HidD_GetHidGuid() -> {HID}",
    registration,
    "CreateFileW(\"\\\\?\\hid#vid_d5e3&pid_0001#a\", 0x40000000, 3, NULL, 3, 0x0, NULL) -> write:5",
    "CreateFileW(\"\\\\?\\hid#vid_d5e3&pid_0001#a\", 0x80000000, 3, NULL, 3, 0x40000000, NULL) -> read:6",
    "CreateEventW(NULL, 1, 1, \"\") -> event:7",
    "SetupDiDestroyDeviceInfoList(set:1) -> 1"
    };
  // The whole list is compared, so any extra, missing or reordered call fails the test.
  EXPECT_EQ(expected,host.calls());

  EXPECT_EQ(1u,device.productId);
  EXPECT_STREQ(SHORT_PATH.c_str(),device.devicePath.text());
  EXPECT_NE((HDEVNOTIFY)NULL,device.hNotify);
  EXPECT_EQ(65,device.caps.InputReportByteLength);
  EXPECT_EQ(65,device.caps.OutputReportByteLength);
  // The overlapped record carries the event made by this attempt, with both offsets zero.
  EXPECT_EQ(device.hEvent,device.overlapped.hEvent);
  EXPECT_EQ(0u,device.overlapped.Offset);
  EXPECT_EQ(0u,device.overlapped.OffsetHigh);
  EXPECT_EQ(nullptr,device.detail);
  }


// No interface, or none that is the device: false, nothing open, path and product id kept
TEST_F(Connection,NothingFoundLeavesNothingOpen){
  // Values set beforehand let the test check that failed attempts leave them as they were.
  device.productId=16;
  device.devicePath="earlier";
  EXPECT_FALSE(device.connect());
  auto mouse=std::make_shared<SimInterface>(MOUSE_PATH,MOUSE_VENDOR,MOUSE_PRODUCT);
  host.plug(mouse);
  EXPECT_FALSE(device.connect());
  EXPECT_EQ(INVALID_HANDLE_VALUE,device.hDevice);
  EXPECT_EQ(INVALID_HANDLE_VALUE,device.hRead);
  EXPECT_EQ(INVALID_HANDLE_VALUE,device.hWrite);
  EXPECT_EQ((HDEVNOTIFY)NULL,device.hNotify);
  EXPECT_EQ(16u,device.productId);
  EXPECT_STREQ("earlier",device.devicePath.text());
  // Every handle opened while looking is closed again: the open and close counts must match.
  EXPECT_EQ(count("CreateFileW"),count("CloseHandle"));
  }


// Interfaces that are not the device are passed over, their query handle closed; the next one is found
TEST_F(Connection,InterfacesPassedOver){
  // Each case builds an interface that must be skipped; calls lists what the code does with it
  // from its first CreateFileW on.
  struct Case {
    const char* name;
    std::function<std::shared_ptr<SimInterface>()> make;
    std::vector<std::string> calls;      // for the interface passed over, after its path was read
    };
  const std::vector<std::string> foreign={"CreateFileW","HidD_GetAttributes","CloseHandle"};
  // When the capabilities are read, the preparsed data is got and freed before the query handle is
  // closed.
  const std::vector<std::string> oversized={"CreateFileW","HidD_GetAttributes","HidD_GetPreparsedData","HidP_GetCaps","HidD_FreePreparsedData","CloseHandle"};
  const Case cases[]={
    {"other vendor",[]{ return std::make_shared<SimInterface>(MOUSE_PATH,MOUSE_VENDOR,MOUSE_PRODUCT); },foreign},
    {"product id 2",[]{ return std::make_shared<SimVeltorDevice>(ARVO_PATH,2); },foreign},
    {"cannot be opened",[]{ auto i=std::make_shared<SimVeltorDevice>(ARVO_PATH,1); i->refuseOpen(HidAccess::Query,EACCES); return i; },{"CreateFileW"}},
    {"attributes unreadable",[]{ auto i=std::make_shared<SimVeltorDevice>(ARVO_PATH,1); i->hideAttributes(); return i; },foreign},
    {"capabilities unreadable",[]{ auto i=std::make_shared<SimVeltorDevice>(ARVO_PATH,1); i->hideCapabilities(); return i; },{"CreateFileW","HidD_GetAttributes","HidD_GetPreparsedData","CloseHandle"}},
    {"input report over 128",[]{ return std::make_shared<SimVeltorDevice>(ARVO_PATH,1,129,65); },oversized},
    {"output report over 128",[]{ return std::make_shared<SimVeltorDevice>(ARVO_PATH,1,65,129); },oversized},
    };
  for(const Case& c : cases){
    SCOPED_TRACE(c.name);
    // The interface to pass over is plugged before the Lune, so its calls are the first
    // CreateFileW onward.
    auto passedOver=c.make();
    host.plug(passedOver);
    plugVeltor(LUNE_PATH,PRODUCT_SIMA_LUNE);
    host.clearCalls();
    ASSERT_TRUE(device.connect());
    EXPECT_EQ(16u,device.productId);
    EXPECT_STREQ(LUNE_PATH.c_str(),device.devicePath.text());

    auto names=host.callNames();
    auto start=std::find(names.begin(),names.end(),"CreateFileW");
    // There must be room for the expected calls plus the enumeration call that follows them.
    ASSERT_GE(names.end()-start,(long)c.calls.size()+1);
    EXPECT_EQ(c.calls,std::vector<std::string>(start,start+c.calls.size()));
    // After giving up on an interface, the code goes on enumerating rather than failing the
    // attempt.
    EXPECT_EQ("SetupDiEnumDeviceInterfaces",start[c.calls.size()]);
    EXPECT_TRUE(passedOver->written().empty());

    // Unplugging both and releasing the registration gives each case the same starting point.
    host.unplug(passedOver->path);
    host.unplug(LUNE_PATH);
    device.unregisterNotification();
    }
  }


// Report lengths up to the buffers' 128 bytes are taken
TEST_F(Connection,ReportLengthsUpTo128Accepted){
  // 128 is the largest length taken; the 129 cases above are skipped.
  plugVeltor(ARVO_PATH,PRODUCT_ARVO,128,128);
  ASSERT_TRUE(device.connect());
  EXPECT_EQ(128,device.caps.InputReportByteLength);
  EXPECT_EQ(128,device.caps.OutputReportByteLength);
  }


// Of two interfaces that are the device, the first is opened and the second never looked at
TEST_F(Connection,FirstMatchingInterfaceWins){
  plugVeltor(ARVO_PATH,PRODUCT_ARVO);
  plugVeltor(LUNE_PATH,PRODUCT_SIMA_LUNE);
  host.clearCalls();
  ASSERT_TRUE(device.connect());
  EXPECT_EQ(1u,device.productId);
  EXPECT_STREQ(ARVO_PATH.c_str(),device.devicePath.text());
  // Only one enumeration call is made: the search stops at the first interface that is the device,
  // so nothing is closed.
  EXPECT_EQ(1u,count("SetupDiEnumDeviceInterfaces"));
  EXPECT_EQ(0u,count("CloseHandle"));
  }


// A second connection closes the first's handles first, reuses the event, holds one registration
TEST_F(Connection,ReconnectionAfterFailedTransferOrRemoval){
  for(bool removalHandled : {false,true}){
    SCOPED_TRACE(removalHandled ? "registration released by the removal" : "registration left by a failed transfer");
    plugVeltor(ARVO_PATH);
    host.clearCalls();
    ASSERT_TRUE(device.connect());
    HANDLE event=device.hEvent;
    // The fixture's device lives through both runs, so the event made in the first run is reused
    // in the second, which makes none.
    EXPECT_EQ(removalHandled ? 0u : 1u,count("CreateEventW"));   // made by the first connection only

    host.unplug(ARVO_PATH);
    if(removalHandled) device.unregisterNotification();
    plugVeltor(LUNE_PATH,PRODUCT_SIMA_LUNE);
    host.clearCalls();
    ASSERT_TRUE(device.connect());

    auto calls=host.calls();
    ASSERT_GE(calls.size(),3u);
    // The second connect first closes the old handles, in the order query, read, write.
    EXPECT_EQ(0u,calls[0].find("CloseHandle(query:")) << calls[0];
    EXPECT_EQ(0u,calls[1].find("CloseHandle(read:")) << calls[1];
    EXPECT_EQ(0u,calls[2].find("CloseHandle(write:")) << calls[2];
    // A registration left by a failed transfer is released by the new connection; one already
    // released by the removal is not released again.
    EXPECT_EQ(removalHandled ? 0u : 1u,count("UnregisterDeviceNotification"));
    EXPECT_EQ(1u,count("RegisterDeviceNotificationW"));
    EXPECT_EQ(0u,count("CreateEventW"));
    EXPECT_EQ(event,device.hEvent);
    EXPECT_STREQ(LUNE_PATH.c_str(),device.devicePath.text());

    // Unplugging and releasing here leaves no registration for the next run.
    host.unplug(LUNE_PATH);
    device.unregisterNotification();
    }
  }
