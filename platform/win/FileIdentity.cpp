/********************************************************************************
*                                                                               *
*                  T h e   i d e n t i t y   o f   a   f i l e                  *
*                                                                               *
********************************************************************************/
#include "platform/FileIdentity.h"

/*
  Notes:
  - On Windows an existing file is never replaced by a new one.  The move that
    would put it in place (MoveFileEx, ReplaceFile) gives the name the new
    file's attributes and security descriptor, or keeps some of the old ones but
    not all (owner, alternate streams, other hard links), and fails while
    another program holds the file open.  Writing the file in place keeps all of
    it, as opening it with truncation always did.
  - A file that does not exist yet is still made through a new file: it takes
    the folder's inherited security either way.
*/

using namespace FX;


// No existing file is replaced on Windows
bool isReplaceable(const FXString&){
  return false;
  }


// A new file cannot take another file's identity on Windows
bool takeIdentity(FXFile&,const FXString&){
  return false;
  }
