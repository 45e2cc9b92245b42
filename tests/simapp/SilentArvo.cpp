/********************************************************************************
*                                                                               *
*        T h e   p r o g r a m   w i t h   a n   A r v o   t h a t   i s        *
*                              s i l e n t                                      *
*                                                                               *
*********************************************************************************
* Linked with the program's own main into corvane_silent_arvo, for the         *
* shut-down tests: before main runs, a simulated host is installed with one    *
* Arvo that takes the first request and never answers it, in real time, so a   *
* step stays under way for the whole 6000 ms wait of its read.                  *
********************************************************************************/
#include <memory>
#include "sim/SimHidHost.h"
#include "sim/SimVeltorDevice.h"
#include "device/CDevice.h"

namespace {

struct SilentArvo {
  SimHidHost host;
  SilentArvo(){
    host.setRealTime(true);
    host.recordCalls(false);
    auto arvo=std::make_shared<SimVeltorDevice>("\\\\?\\hid#vid_d5e3&pid_0001#silent",PRODUCT_ARVO);
    arvo->inject(SimFault::NoReply,SimExchange::first());
    host.plug(arvo);
    }
  };

SilentArvo silentArvo;

}
