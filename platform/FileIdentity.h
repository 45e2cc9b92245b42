/********************************************************************************
*                                                                               *
*                  T h e   i d e n t i t y   o f   a   f i l e                  *
*                                                                               *
*********************************************************************************
* A file that is replaced by a new one (written beside it, then renamed over    *
* it) keeps only what the new file is given.  FOX tells neither how many names  *
* a file has nor how to give a file an owner, so these two do, on the system's  *
* own terms: platform/FileIdentity.cpp on POSIX systems, platform/win/ on       *
* Windows.                                                                      *
********************************************************************************/
#ifndef CORVANE_FILEIDENTITY_H
#define CORVANE_FILEIDENTITY_H

#include <fx.h>


/**
* True when the existing file at name may give way to a new file that is then
* given its identity (takeIdentity): a regular file with no other name (hard
* link) and nothing else a new file would not get (extended attributes).  False
* where a new file could not stand in for it, and when it cannot be examined.
* Any thread.
*/
bool isReplaceable(const FX::FXString& name);

/**
* Gives the open new file the owner, group and permission bits of the existing
* file at name, changing only what differs; true when it has all of them.  Any
* thread.
*/
bool takeIdentity(FX::FXFile& file,const FX::FXString& name);

#endif
