/********************************************************************************
*                                                                               *
*                  T h e   i d e n t i t y   o f   a   f i l e                  *
*                                                                               *
********************************************************************************/
#ifndef _WIN32
#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include "platform/FileIdentity.h"

/*
  Notes:
  - A file with more than one name is never replaced: its other names would keep
    the old file.
  - The owner and group are given first and the permission bits after, since a
    change of owner clears the set-user-id and set-group-id bits.  Whether the
    new file has them all is read back from it: the system refuses another
    owner to anyone but root, and quietly drops the set-group-id bit for a group
    the caller is not in.
  - Extended attributes (access control lists and security labels among them)
    are not carried over, so a file that has any is not replaced either.
*/

using namespace FX;


// True when the file has no extended attributes, or its file system keeps none
static bool hasNoAttributes(const FXString& name){
  ssize_t size=::listxattr(name.text(),NULL,0);
  return size==0 || (size<0 && errno==ENOTSUP);
  }


// True when the file is a regular file with one name and no extended attributes
bool isReplaceable(const FXString& name){
  struct stat info;
  return ::stat(name.text(),&info)==0 && S_ISREG(info.st_mode) && info.st_nlink==1 && hasNoAttributes(name);
  }


// Gives the open file the owner, group and permission bits of the named file
bool takeIdentity(FXFile& file,const FXString& name){
  struct stat wanted,own;
  int fd=(int)file.handle();
  if(::stat(name.text(),&wanted)!=0 || ::fstat(fd,&own)!=0) return false;
  uid_t user=(own.st_uid!=wanted.st_uid) ? wanted.st_uid : (uid_t)-1;
  gid_t group=(own.st_gid!=wanted.st_gid) ? wanted.st_gid : (gid_t)-1;
  if((user!=(uid_t)-1 || group!=(gid_t)-1) && ::fchown(fd,user,group)!=0) return false;
  if(::fchmod(fd,wanted.st_mode&07777)!=0 || ::fstat(fd,&own)!=0) return false;
  return own.st_uid==wanted.st_uid && own.st_gid==wanted.st_gid && (own.st_mode&07777)==(wanted.st_mode&07777);
  }

#endif
