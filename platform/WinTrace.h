/********************************************************************************
*                                                                               *
*              W a t c h i n g   t h e   W i n d o w s   c a l l s              *
*                                                                               *
*********************************************************************************
* The layer (WinLayer.cpp) can tell an observer of every Windows service called *
* through it, one line a call, so that tests can check what the device code     *
* calls, with which arguments, in which order.  Not used by the program.        *
********************************************************************************/
#ifndef CORVANE_WINTRACE_H
#define CORVANE_WINTRACE_H

#include <string>


/**
* Receives one line per call, in the form  Name(argument, ...) -> result.
* Handles appear as kind:number (set, query, write, read, event, notify,
* preparsed), INVALID or NULL.  Called on the thread that made the call.
*/
class WinCallObserver {
public:
  virtual void called(const std::string& line) = 0;
  virtual ~WinCallObserver() {}
  };


/// Sets the one observer of the layer's calls, or NULL for none
void observeWinCalls(WinCallObserver* observer);

#endif
