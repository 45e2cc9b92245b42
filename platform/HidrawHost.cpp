// Placeholder until the Linux host lands: a host with no interfaces.
#include <chrono>
#include <thread>
#include "platform/HidHost.h"

namespace {
class NoHidHost : public HidHost {
public:
  std::vector<std::string> interfaces(){ return std::vector<std::string>(); }
  HidConnection* open(const std::string&,HidAccess,int& error){ error=2; return NULL; }
  void sleep(unsigned ms){ std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  void setListener(HidHostListener*){}
  };
}

HidHost* createSystemHidHost(){ return new NoHidHost; }
