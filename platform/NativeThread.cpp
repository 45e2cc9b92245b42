/********************************************************************************
*                                                                               *
*                       W a i t i n g   f o r   a   t h r e a d                 *
*                                                                               *
********************************************************************************/
#include "platform/NativeThread.h"
#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif


// Waits until the thread has ended and releases what the system kept of it
void joinNativeThread(FX::FXThreadID thread){
#ifdef _WIN32
  WaitForSingleObject((HANDLE)thread,INFINITE);
  CloseHandle((HANDLE)thread);
#else
  pthread_join((pthread_t)thread,NULL);
#endif
  }
