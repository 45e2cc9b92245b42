/********************************************************************************
*                                                                               *
*          T h e   f i x t u r e   o f   t h e   d e v i c e   t e s t s        *
*                                                                               *
********************************************************************************/
#ifndef CORVANE_DEVICEFIXTURE_H
#define CORVANE_DEVICEFIXTURE_H

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <gtest/gtest.h>
#include "TestSupport.h"
#include "sim/SimHidHost.h"
#include "sim/SimVeltorDevice.h"


/// Interface paths as the system names them
const std::string ARVO_PATH="\\\\?\\hid#vid_d5e3&pid_0001#6&2f0a1c&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
const std::string LUNE_PATH="\\\\?\\hid#vid_d5e3&pid_0010#6&11aa02&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
const std::string MOUSE_PATH="\\\\?\\hid#vid_2a7b&pid_0042#7&3b1e&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";

/// Identity of another maker's HID device (a mouse)
const unsigned short MOUSE_VENDOR=0x2A7B;
const unsigned short MOUSE_PRODUCT=0x0042;


/**
* The program's context with the simulated host installed and no interface
* plugged; the worker is not started, so the test thread plays its part.
*/
class DeviceFixture : public ::testing::Test {
protected:
  SimHidHost   host;
  CAppContext& context;
  CDevice&     device;

  DeviceFixture():context(testContext()),device(*testContext().device){}

  /// A worker the test started has ended before the host goes
  ~DeviceFixture(){ stopWorker(); }

  /// Ends the worker's loop and waits for it; nothing when it never started
  void stopWorker(){
    context.thread->running=false;
    context.thread->wait();
    }

  /**
  * Runs fn on a thread of its own, as the worker would, and waits for it, at
  * most seconds; with events set, the main thread runs FOX's loop meanwhile.  A
  * thread held in a wait that nothing could end (where Windows would hang it for
  * good) fails the test at once, and so does one still busy at the end; either
  * is then let go.  True when fn returned by itself, never held.
  */
  bool onWorker(const std::function<void()>& fn,int seconds=30,bool events=false){
    std::atomic<bool> done(false);
    unsigned before=host.unendingWaits();
    std::thread worker([&](){ fn(); done=true; });
    auto over=[&](){ return done || host.unendingWaits()>before; };
    if(events){
      runEventsUntil(over,seconds*1000);
      }
    else{
      auto end=std::chrono::steady_clock::now()+std::chrono::seconds(seconds);
      while(!over() && std::chrono::steady_clock::now()<end) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    bool returned=done && host.unendingWaits()==before;
    if(!returned){
      ADD_FAILURE() << (host.unendingWaits()>before ? "the worker hangs in a wait that nothing can end" : "the worker is still busy at the end of its time");
      host.letGo();
      }
    worker.join();
    return returned;
    }

  /// Plugs a Veltor device in and returns it
  std::shared_ptr<SimVeltorDevice> plugVeltor(const std::string& path=ARVO_PATH,unsigned short productId=PRODUCT_ARVO,unsigned short inputLength=65,unsigned short outputLength=65){
    auto veltor=std::make_shared<SimVeltorDevice>(path,productId,inputLength,outputLength);
    host.plug(veltor);
    return veltor;
    }

  /// Runs the events pending now: display requests and device-change notifications.
  /// (runOneEvent returns false also after it handled an input, so it is called a
  /// fixed number of times rather than until it returns false.)
  void settle(){ runPendingEvents(); }

  /// The progress line once the pending display requests are applied
  std::string progressText(){
    settle();
    return context.mainWindow->progressLabel->getText().text();
    }

  /// The status line once the pending display requests are applied
  std::string statusText(){
    settle();
    return context.mainWindow->statusLabel->getText().text();
    }
  };

#endif
