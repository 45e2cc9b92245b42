/********************************************************************************
*                                                                               *
*       T h e   f i l e   s t e p s   o f   t h e   o p e r a t i o n s         *
*                                                                               *
********************************************************************************/
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <sched.h>
#include <set>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <gtest/gtest.h>
#include "TestSupport.h"

/*
  Notes:
  - The backup's file step is checked against one table of names and files.
    Every case lists all that lies below its folder (and the paths it watches
    outside) before and after the step: type, owner, group, mode, number of
    names, where links lead, the bytes of regular files.  Afterwards the listing
    must be the same but for the paths the case names as written (they hold the
    image) or made (a new file of the runner's with mode 0600 less the umask),
    so a stray file of any name fails the case.
  - Cases for an unprivileged user run, when the suite runs as root, in a child
    process that drops to user and group 65534 first; a case with a file mounted
    over the chosen name runs as root in a child with a mount namespace of its
    own.  The child runs the step on its own thread (it may start no thread
    after the fork), never speaks to the X server, and answers through its exit
    status; the test's own process makes and checks the files.
*/

using namespace FX;


namespace {

void writeFile(const FXString& name,const std::string& bytes){
  FXFile file(name,FXIO::Writing);
  file.writeBlock(bytes.data(),bytes.size());
  }

std::string readFile(const FXString& name){
  FXFile file(name,FXIO::Reading);
  std::string bytes(file.isOpen() ? (size_t)file.size() : 0,'\0');
  if(!bytes.empty()) file.readBlock(&bytes[0],bytes.size());
  return bytes;
  }


// The device object as an operation at a step finds it, on the worker thread
CDevice& deviceAt(FXint state,FXint step,FXuint productId,const FXString& fileName){
  CAppContext& context=testContext();
  CDevice& device=*context.device;
  context.mainWindow->showConnected(productId);
  context.mainWindow->progressLabel->setText("Progress: 512/512");
  device.productId=productId;
  device.setFileName(fileName);
  device.step=step;
  device.state=state;
  return device;
  }

void onWorker(const std::function<void()>& fn){
  std::thread(fn).join();
  runPendingEvents();
  }

FXString progressText(){ return testContext().mainWindow->progressLabel->getText(); }
FXString statusText(){ return testContext().mainWindow->statusLabel->getText(); }


/*******************************************************************************/

// Ids the cases give to files and runners: an unprivileged user and its group, another user, a group they share
const uid_t NOBODY=65534;
const gid_t NOGROUP=65534;
const uid_t OTHER_USER=65533;
const gid_t SHARED_GROUP=65532;

// Exit status of a child that could not become what its case needs
const int CANNOT=3;

// True in a child forked to run a case: no new thread, no X
bool forked=false;


/// Who runs a case's file step
enum Runner {
  SUITE,                                /// The suite's own user
  USER,                                 /// An unprivileged user: a child dropped to NOBODY when the suite is root
  MEMBER,                               /// A child dropped to NOBODY in SHARED_GROUP, among files root gave to others
  ROOT,                                 /// Root itself
  ROOT_MOUNTS                           /// Root in a child with a mount namespace of its own
  };


/// One file, directory, link or node as lstat and a read find it
struct Entry {
  mode_t      type;                     /// S_IFREG, S_IFDIR, S_IFLNK, S_IFIFO, S_IFCHR...
  uid_t       user;                     /// Owner
  gid_t       group;                    /// Group
  mode_t      mode;                     /// Permission bits, 07777
  nlink_t     links;                    /// Names of the file
  dev_t       device;                   /// Device number of a node
  std::string text;                     /// Where a link leads
  std::string bytes;                    /// Contents of a regular file
  std::string attributes;               /// Extended attributes, "name=value;" each
  bool operator==(const Entry& o) const {
    return type==o.type && user==o.user && group==o.group && mode==o.mode && links==o.links && device==o.device && text==o.text && bytes==o.bytes && attributes==o.attributes;
    }
  };

// Shows an entry in a failure message: its contents by size and first bytes
void PrintTo(const Entry& e,std::ostream* out){
  *out << "type " << std::oct << e.type << " mode " << e.mode << std::dec << " owner " << e.user << ":" << e.group
       << " links " << e.links << " device " << e.device << " -> \"" << e.text << "\" attributes \"" << e.attributes << "\" "
       << e.bytes.size() << " bytes";
  for(size_t i=0; i<e.bytes.size() && i<12; ++i) *out << " " << (int)(unsigned char)e.bytes[i];
  }

typedef std::map<std::string,Entry> Listing;

// The extended attributes of a path, links not followed, as "name=value;" each
std::string attributesOf(const std::string& path){
  std::string names(4096,'\0'),result;
  ssize_t size=llistxattr(path.c_str(),&names[0],names.size());
  for(ssize_t at=0; at<size; at+=strlen(&names[at])+1){
    std::string value(4096,'\0');
    ssize_t length=lgetxattr(path.c_str(),&names[at],&value[0],value.size());
    result+=std::string(&names[at])+"="+value.substr(0,length<0 ? 0 : length)+";";
    }
  return result;
  }

// One entry by its path, links not followed
Entry entryAt(const std::string& path){
  struct stat info;
  Entry e{0,0,0,0,0,0,"","",""};
  if(lstat(path.c_str(),&info)!=0) return e;
  e={info.st_mode&S_IFMT,info.st_uid,info.st_gid,info.st_mode&07777,info.st_nlink,info.st_rdev,"","",attributesOf(path)};
  if(S_ISLNK(info.st_mode)) e.text=FXFile::symlink(path.c_str()).text();
  if(S_ISREG(info.st_mode)) e.bytes=readFile(path.c_str());
  return e;
  }

// Everything below a folder, through no link, into listing
void listInto(Listing& listing,const std::string& folder){
  DIR* dir=opendir(folder.c_str());
  if(!dir) return;
  while(dirent* d=readdir(dir)){
    std::string name=d->d_name;
    if(name=="." || name=="..") continue;
    std::string path=folder+"/"+name;
    listing[path]=entryAt(path);
    if(listing[path].type==S_IFDIR) listInto(listing,path);
    }
  closedir(dir);
  }

// The end of a path short enough to read in a message
std::string shown(const std::string& path){
  return path.size()<=80 ? path : "..."+path.substr(path.size()-60);
  }


/**
* The files of one case, made under its folder by the test's own process, and
* what the case expects of them: the name the user chose, the paths that hold
* the image afterwards, the paths made new, paths outside the folder that must
* stay as they were, a FIFO reader opened before the step, a file the runner
* mounts over the chosen name before the step.  Files are the runner's unless
* given another owner.
*/
struct Scene {
  std::string root;                     /// The case's folder
  uid_t       user;                     /// The runner's user id
  gid_t       group;                    /// The runner's group id
  std::string chosen;                   /// The name the user chose
  std::set<std::string> written;        /// Paths that hold the image afterwards
  std::set<std::string> created;        /// Paths made by the step
  std::vector<std::string> watched;     /// Paths outside the folder that must not change
  int         reader;                   /// Read end of a FIFO, opened before the step; -1 for none
  std::string mountFrom;                /// A file the runner mounts over the chosen name; empty for none

  /// A path in the folder
  std::string at(const std::string& name) const { return root+"/"+name; }

  /// A regular file with these bytes and mode, the runner's unless given another owner
  std::string file(const std::string& name,const std::string& bytes,mode_t mode=0644,uid_t u=(uid_t)-1,gid_t g=(gid_t)-1){
    std::string path=at(name);
    writeFile(path.c_str(),bytes);
    own(path,u,g,mode);
    return path;
    }

  /// A symbolic link with this text
  std::string link(const std::string& name,const std::string& text){
    std::string path=at(name);
    EXPECT_EQ(0,symlink(text.c_str(),path.c_str())) << name;
    EXPECT_EQ(0,lchown(path.c_str(),user,group)) << name;
    return path;
    }

  /// A folder, the runner's
  std::string folder(const std::string& name){
    std::string path=at(name);
    EXPECT_EQ(0,mkdir(path.c_str(),0755)) << shown(path);
    own(path,(uid_t)-1,(gid_t)-1,0755);
    return path;
    }

  /// Gives a path an owner (the runner's when -1) and a mode
  void own(const std::string& path,uid_t u,gid_t g,mode_t mode){
    EXPECT_EQ(0,chown(path.c_str(),u==(uid_t)-1 ? user : u,g==(gid_t)-1 ? group : g)) << shown(path);
    EXPECT_EQ(0,chmod(path.c_str(),mode)) << shown(path);
    }

  /// The user chooses path, which holds the image afterwards
  void writes(const std::string& path){ chosen=path; written.insert(path); }

  /// The user chooses path, a new file afterwards
  void creates(const std::string& path){ chosen=path; created.insert(path); }
  };


/// A case of the backup's file step, one row of the table
struct Case {
  const char* name;                     /// Name of the test
  Runner      runner;                   /// Who runs the step
  const char* text;                     /// The progress line afterwards
  void      (*build)(Scene& scene);     /// Makes the files and says what to expect
  };

// Shows a case by its name
void PrintTo(const Case& c,std::ostream* out){ *out << c.name; }

const char* const WRITTEN="Progress: 512/512";
const char* const REFUSED="Data file write error!";


// Nested folders under the case's folder, so deep that a name of nameLength bytes in the deepest
// makes a path of 4095 bytes, the longest there is; the folders' path from the case's folder
std::string nearPathLimit(Scene& s,size_t nameLength){
  std::string relative;
  size_t left=4095-1-nameLength-s.root.size();              // bytes of "/folder" still to add
  for(int n=0; left>0; ++n){
    size_t length=std::min<size_t>(255,left-1);
    if(left-1-length==1) --length;                          // never leave one byte: no folder fits in it
    relative+=(relative.empty() ? "" : "/")+std::string(length,(char)('a'+n%26));
    s.folder(relative);
    left-=length+1;
    }
  return relative;
  }


// Becomes the runner a forked child is to be; false when it cannot
bool become(Runner runner){
  if(runner==ROOT_MOUNTS) return unshare(CLONE_NEWNS)==0 && mount("none","/",NULL,MS_REC|MS_PRIVATE,NULL)==0;
  gid_t groups[]={SHARED_GROUP};
  if(setgroups(runner==MEMBER ? 1 : 0,groups)!=0 || setgid(NOGROUP)!=0 || setuid(NOBODY)!=0) return false;
  return getuid()==NOBODY && geteuid()==NOBODY && getegid()==NOGROUP && setuid(0)!=0;
  }


// Runs fn in a forked child that first becomes the runner; the child's exit status (CANNOT when it could not become it)
int inChild(Runner runner,const std::function<bool()>& fn){
  fflush(stdout);
  fflush(stderr);
  pid_t child=fork();
  if(child==0){
    leaveDisplayConnection();
    forked=true;
    int status=!become(runner) || !fn() ? CANNOT : ::testing::Test::HasFailure() ? 1 : 0;
    fflush(stdout);
    fflush(stderr);
    _exit(status);
    }
  int status=0;
  if(child<0 || waitpid(child,&status,0)!=child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128+WTERMSIG(status);
  }


// The backup's file step as the worker runs it, its display requests applied; in a forked child on its own thread
void fileStep(CDevice& device){
  if(!forked){
    onWorker([&](){ device.stepBackup(); });
    return;
    }
  device.stepBackup();
  testContext().mainWindow->applyDisplayRequests();
  }


// Builds a case's files, runs its file step as its runner, and checks every file below its folder afterwards
void runCase(const Case& c){
  bool root=(geteuid()==0);
  if(!root && (c.runner==MEMBER || c.runner==ROOT || c.runner==ROOT_MOUNTS)) GTEST_SKIP() << "needs root, to give files to other users or to mount";
  bool dropped=root && (c.runner==USER || c.runner==MEMBER);
  TempFolder folder;
  Scene s{FXPath::directory(folder.file("x")).text(),dropped ? NOBODY : geteuid(),dropped ? NOGROUP : getegid(),"",{},{},{},-1,""};
  s.own(s.root,(uid_t)-1,(gid_t)-1,0700);
  c.build(s);
  Listing before;
  listInto(before,s.root);
  for(const std::string& path : s.watched) before[path]=entryAt(path);
  mode_t mask=umask(0);
  umask(mask);

  CDevice& device=deviceAt(STATE_BACKUP,2,PRODUCT_SIMA_LUNE,s.chosen.c_str());
  for(int i=0; i<512; ++i) device.data[i]=(FXuchar)(i*7+1);
  std::string image((const char*)device.data,512);
  auto step=[&](){
    if(!s.mountFrom.empty() && mount(s.mountFrom.c_str(),s.chosen.c_str(),NULL,MS_BIND,NULL)!=0) return false;
    fileStep(device);
    EXPECT_STREQ(c.text,progressText().text());
    EXPECT_EQ(STATE_IDLE,device.state.load());
    return true;
    };
  if(c.runner==SUITE || c.runner==ROOT || !root){
    step();
    }
  else{
    int status=inChild(c.runner,step);
    if(status==CANNOT) GTEST_SKIP() << "no unprivileged user or mount namespace to be had";
    EXPECT_EQ(0,status) << "the child's failures are above";
    }
  chmod(s.root.c_str(),0700);                               // the folder can be cleared whatever the case made of it

  Listing expected=before,after;
  for(const std::string& path : s.written) expected[path].bytes=image;
  for(const std::string& path : s.created) expected[path]=Entry{S_IFREG,s.user,s.group,0600&~mask,1,0,"",image,""};
  listInto(after,s.root);
  for(const std::string& path : s.watched) after[path]=entryAt(path);
  for(const auto& e : expected){
    EXPECT_TRUE(after.count(e.first)) << "missing: " << shown(e.first);
    if(after.count(e.first)){ EXPECT_EQ(e.second,after[e.first]) << shown(e.first); }
    }
  for(const auto& a : after) EXPECT_TRUE(expected.count(a.first)) << "stray: " << shown(a.first);
  if(s.reader>=0){
    std::string bytes(65536,'\0');
    ssize_t count=read(s.reader,&bytes[0],bytes.size());
    EXPECT_EQ(image,bytes.substr(0,count<0 ? 0 : count));
    close(s.reader);
    }
  }

}


// The backup file is the image, exactly the data size, replacing what the file held
TEST(BackupFile,ReplacesTheFileWithTheImage){
  TempFolder folder;
  FXString target=folder.file("data.vbk");
  writeFile(target,std::string(40000,'x'));
  for(FXuint productId : {PRODUCT_SIMA_LUNE,PRODUCT_ARVO}){
    SCOPED_TRACE(productId);
    CDevice& device=deviceAt(STATE_BACKUP,2,productId,target);
    for(int i=0; i<32768; ++i) device.data[i]=(FXuchar)(i*7);
    onWorker([&](){ device.stepBackup(); });
    size_t size=productId==PRODUCT_SIMA_LUNE ? 512 : 32768;
    EXPECT_EQ(std::string((const char*)device.data,size),readFile(target));
    EXPECT_EQ(STATE_IDLE,device.state.load());
    EXPECT_STREQ("Progress: 512/512",progressText().text());
    EXPECT_EQ(std::vector<std::string>{"data.vbk"},folder.names());
    }
  }


// A backup that cannot write its file says so, keeps the old file and leaves nothing behind
TEST(BackupFile,FailureKeepsTheOldFile){
  TempFolder folder;
  std::string longName=std::string(251,'k')+".vbk";                // the longest name there is
  FXString existing=folder.file("keep.vbk"),longest=folder.file(longName.c_str());
  writeFile(existing,"old contents");
  writeFile(longest,"old contents");
  struct { const char* name; FXString target; bool diskFull; } rows[]={
    {"folder that does not exist",folder.file("missing/data.vbk"),false},
    {"a folder in the file's place",folder.file(""),false},
    {"disk full",existing,true},
    {"disk full, a name of 255 bytes",longest,true},
    };
  for(auto& row : rows){
    SCOPED_TRACE(row.name);
    CDevice& device=deviceAt(STATE_BACKUP,2,PRODUCT_ARVO,row.target);
    onWorker([&](){
      struct rlimit limit,old;
      if(row.diskFull){ signal(SIGXFSZ,SIG_IGN); getrlimit(RLIMIT_FSIZE,&old); limit={1000,old.rlim_max}; setrlimit(RLIMIT_FSIZE,&limit); }
      device.stepBackup();
      if(row.diskFull) setrlimit(RLIMIT_FSIZE,&old);
      });
    EXPECT_STREQ("Data file write error!",progressText().text());
    EXPECT_EQ(STATE_IDLE,device.state.load());
    EXPECT_EQ("old contents",readFile(existing));
    EXPECT_EQ("old contents",readFile(longest));
    EXPECT_EQ((std::vector<std::string>{"keep.vbk",longName}),folder.names());
    }
  }


// A backup to a symbolic link replaces the file it leads to and keeps the link
TEST(BackupFile,WritesThroughASymbolicLink){
  TempFolder folder,elsewhere;
  FXString real=elsewhere.file("real.vbk");
  writeFile(real,"old contents");
  FXString link=folder.file("link.vbk");
  ASSERT_EQ(0,symlink(real.text(),link.text()));
  CDevice& device=deviceAt(STATE_BACKUP,2,PRODUCT_SIMA_LUNE,link);
  for(int i=0; i<512; ++i) device.data[i]=(FXuchar)(i+3);
  onWorker([&](){ device.stepBackup(); });
  EXPECT_TRUE(FXStat::isLink(link));
  EXPECT_EQ(std::string((const char*)device.data,512),readFile(real));
  EXPECT_EQ(std::vector<std::string>{"real.vbk"},elsewhere.names());
  EXPECT_EQ(std::vector<std::string>{"link.vbk"},folder.names());
  }


// A writable backup file in a folder that takes no new file is written in place
TEST(BackupFile,WrittenInPlaceWhenTheFolderIsClosed){
  runCase({"closed folder",USER,WRITTEN,[](Scene& s){
    s.writes(s.file("data.vbk","old contents",0600));
    s.own(s.root,(uid_t)-1,(gid_t)-1,0500);
    }});
  }


// A read-only backup file is refused as the owner would be refused
TEST(BackupFile,ReadOnlyFileIsRefused){
  runCase({"read-only file",USER,REFUSED,[](Scene& s){
    s.chosen=s.file("locked.vbk","locked",0400);
    }});
  }


// The file step against every kind of name and file: each keeps what opening it with truncation keeps
const Case targetCases[]={
  {"NewFileOfA250ByteName",SUITE,WRITTEN,[](Scene& s){
    std::string name;
    for(int i=0; i<82; ++i) name+="\xE8\xAA\x9E";                  // 82 CJK characters, 3 bytes each
    s.creates(s.at(name+".vbk"));
    }},
  {"FileOfA255ByteName",SUITE,WRITTEN,[](Scene& s){
    s.writes(s.file(std::string(251,'n')+".vbk","old contents"));
    }},
  {"FileAtThePathLimit",SUITE,WRITTEN,[](Scene& s){
    s.writes(s.file(nearPathLimit(s,12)+"/backup-1.vbk","old contents"));
    }},
  {"NewFileAtThePathLimit",SUITE,WRITTEN,[](Scene& s){
    s.creates(s.at(nearPathLimit(s,12)+"/backup-1.vbk"));
    }},
  {"SymbolicLinkLoop",SUITE,REFUSED,[](Scene& s){
    s.chosen=s.link("a.vbk","b.vbk");
    s.link("b.vbk","a.vbk");
    }},
  {"ChainOf40Links",SUITE,WRITTEN,[](Scene& s){
    s.written.insert(s.file("real.vbk","old contents"));
    s.chosen=s.link("l0.vbk","real.vbk");
    for(int n=1; n<40; ++n) s.chosen=s.link("l"+std::to_string(n)+".vbk","l"+std::to_string(n-1)+".vbk");
    }},
  {"ChainOf41Links",SUITE,REFUSED,[](Scene& s){
    s.file("real.vbk","old contents");
    s.chosen=s.link("l0.vbk","real.vbk");
    for(int n=1; n<41; ++n) s.chosen=s.link("l"+std::to_string(n)+".vbk","l"+std::to_string(n-1)+".vbk");
    }},
  {"DanglingLink",SUITE,WRITTEN,[](Scene& s){
    s.chosen=s.link("link.vbk","real.vbk");
    s.created.insert(s.at("real.vbk"));
    }},
  {"RelativeLinkBelowALinkedFolder",SUITE,WRITTEN,[](Scene& s){   // ../ is taken from where the folder leads
    s.folder("deep");
    s.folder("deep/inner");
    s.written.insert(s.file("deep/real.vbk","old contents"));
    s.link("deep/inner/link.vbk","../real.vbk");
    s.link("sub","deep/inner");
    s.chosen=s.at("sub/link.vbk");
    }},
  {"HardLinks",SUITE,WRITTEN,[](Scene& s){
    s.writes(s.file("data.vbk","old contents",0640));
    s.folder("other");
    for(const char* name : {"copy.vbk","other/third.vbk"}){
      EXPECT_EQ(0,link(s.chosen.c_str(),s.at(name).c_str()));
      s.written.insert(s.at(name));
      }
    }},
  {"Fifo",SUITE,WRITTEN,[](Scene& s){
    s.chosen=s.at("pipe.vbk");
    EXPECT_EQ(0,mkfifo(s.chosen.c_str(),0644));
    s.reader=open(s.chosen.c_str(),O_RDONLY|O_NONBLOCK);
    }},
  {"FileWithAnExtendedAttribute",SUITE,WRITTEN,[](Scene& s){    // a new file would not have it
    s.writes(s.file("tagged.vbk","old contents"));
    EXPECT_EQ(0,setxattr(s.chosen.c_str(),"user.origin","bench",5,0));
    }},
  {"NullDevice",SUITE,WRITTEN,[](Scene& s){                      // a node of its own where one can be made
    s.chosen=s.at("null.vbk");
    if(mknod(s.chosen.c_str(),S_IFCHR|0666,makedev(1,3))!=0){
      s.chosen="/dev/null";
      s.watched.push_back(s.chosen);
      }
    }},
  {"AnotherUsersFileReplacedByRoot",ROOT,WRITTEN,[](Scene& s){
    s.writes(s.file("data.vbk","old contents",07640,NOBODY,NOGROUP));
    }},
  {"GroupFileOfAnotherUserInASharedFolder",MEMBER,WRITTEN,[](Scene& s){
    s.writes(s.file("shared.vbk","old contents",0664,OTHER_USER,SHARED_GROUP));
    s.own(s.root,OTHER_USER,SHARED_GROUP,0775);
    }},
  {"FileMountedOver",ROOT_MOUNTS,WRITTEN,[](Scene& s){          // the rename fails: busy
    s.chosen=s.file("data.vbk","old contents");
    s.mountFrom=s.file("mounted.vbk","other contents");
    s.written.insert(s.mountFrom);                                // written in place, through the mount
    }},
  };

class Target : public ::testing::TestWithParam<Case> {};

TEST_P(Target,KeepsWhatTheTruncatingOpenKeeps){
  runCase(GetParam());
  }

INSTANTIATE_TEST_SUITE_P(BackupFile,Target,::testing::ValuesIn(targetCases),
                         [](const ::testing::TestParamInfo<Case>& info){ return std::string(info.param.name); });


// The restore takes up to the data size from the start of the file; a missing file ends it
TEST(RestoreFile,ReadsUpToTheDataSize){
  TempFolder folder;
  std::string longer(32768,'\0');
  for(size_t i=0; i<longer.size(); ++i) longer[i]=(char)(i%251+1);
  writeFile(folder.file("short.vbk"),longer.substr(0,100));
  writeFile(folder.file("long.vbk"),longer);
  writeFile(folder.file("empty.vbk"),"");
  struct { const char* name; FXuint productId; std::string expected; } rows[]={
    {"short.vbk",PRODUCT_SIMA_LUNE,longer.substr(0,100)+std::string(412,'\0')},
    {"long.vbk",PRODUCT_SIMA_LUNE,longer.substr(0,512)},
    {"long.vbk",PRODUCT_ARVO,longer},
    {"empty.vbk",PRODUCT_ARVO,std::string(32768,'\0')},
    };
  for(auto& row : rows){
    SCOPED_TRACE(row.name);
    CDevice& device=deviceAt(STATE_RESTORE,0,row.productId,folder.file(row.name));
    memset(device.data,0xEE,sizeof(device.data));
    testContext().mainWindow->progressBar->setProgress(77);
    onWorker([&](){ device.stepRestore(); });
    EXPECT_EQ(row.expected,std::string((const char*)device.data,row.expected.size()));
    EXPECT_EQ(1,device.step.load());
    EXPECT_EQ(0,device.position);
    EXPECT_EQ(0u,testContext().mainWindow->progressBar->getProgress());
    EXPECT_STREQ("Progress: 512/512",progressText().text());
    }

  CDevice& device=deviceAt(STATE_RESTORE,0,PRODUCT_ARVO,folder.file("absent.vbk"));
  onWorker([&](){ device.stepRestore(); });
  EXPECT_STREQ("Data file read error!",progressText().text());
  EXPECT_EQ(STATE_IDLE,device.state.load());
  EXPECT_FALSE(FXStat::exists(folder.file("absent.vbk")));
  }


// A firmware file that cannot be loaded whole is refused before anything is sent
TEST(FirmwareFile,RefusedUnlessLoadedWhole){
  TempFolder folder;
  writeFile(folder.file("empty.bin"),"");
  FXString huge=folder.file("huge.bin");
  { FXFile file(huge,FXIO::Writing); file.truncate((FXlong)1<<32); }   // 4 GiB, sparse
  struct { const char* name; FXString file; } rows[]={
    {"missing",folder.file("absent.bin")},
    {"empty",folder.file("empty.bin")},
    {"a folder",folder.file("")},
    {"4 GiB",huge},
    };
  for(auto& row : rows){
    SCOPED_TRACE(row.name);
    CDevice& device=deviceAt(STATE_UPDATE,0,PRODUCT_ARVO,row.file);
    testContext().mainWindow->progressBar->setProgress(33);
    onWorker([&](){ device.stepUpdate(); });
    EXPECT_STREQ("Update error!",statusText().text());
    EXPECT_STREQ("File not found!",progressText().text());
    EXPECT_EQ(33u,testContext().mainWindow->progressBar->getProgress());
    EXPECT_EQ(STATE_IDLE,device.state.load());
    EXPECT_EQ(NULL,device.firmware);
    }
  }
