/********************************************************************************
*                                                                               *
*                 A   s i m u l a t e d   V e l t o r   d e v i c e             *
*                                                                               *
*********************************************************************************
* A SimInterface of vendor 0xD5E3 that speaks the device's four commands:       *
*                                                                               *
*   0x20 firmware size   stores the announced size, clears the firmware; echo  *
*   0x21 firmware data   appends the 32 bytes of the piece; echo               *
*   0x40 read block      40, A5, N bytes of the data area, checksum            *
*   0x41 write block     stores the N bytes in the data area; 41               *
*                                                                               *
* A block request with a wrong checksum, N over 48 (read) or 56 (write), or a  *
* range outside the data area is answered FF (not accepted); any other command *
* gets no reply.  The data area is 32,768 bytes for product id 1 and 512 for   *
* 16, filled with a known pattern (patternByte) until written.                  *
*                                                                               *
* Faults: inject(fault, exchange, value) makes one exchange go wrong, once.    *
* Exchanges count the output reports written to the device (refused ones too) *
* from 1; SimExchange names one by number or by its place in the transfer, so *
* a table of cases need not count:                                              *
*                                                                               *
*   SimExchange::first()   the first exchange of a transfer: a firmware size,  *
*                          or the block at address 0                           *
*   SimExchange::nth(n)    the n-th exchange since the device was made         *
*   SimExchange::middle()  the block or firmware piece that covers the middle  *
*                          of the data area or of the announced firmware       *
*   SimExchange::last()    the block or firmware piece that completes it       *
*                                                                               *
* For example, a backup of a Sima Lune whose last block read times out:        *
*   device->inject(SimFault::NoReply,SimExchange::last());                      *
* A fault that waits for an exchange that never comes stays injected.  The     *
* unplugging faults raise the removal on the thread that wrote the report.    *
* In a fault matrix, first/middle/last of a firmware update are the size        *
* command, the piece over the image's middle and its last piece; of a backup   *
* or restore, the first, middle and last block.                                 *
********************************************************************************/
#ifndef CORVANE_SIMVELTORDEVICE_H
#define CORVANE_SIMVELTORDEVICE_H

#include "sim/SimInterface.h"


/// What goes wrong at an exchange
enum class SimFault {
  WriteRefused,         /// The write fails with value as error code (EIO when 0); nothing reaches the device
  NoReply,              /// The request is taken, no reply comes: the read times out
  ReplyError,           /// The read completes with an error and no data
  ShortReply,           /// The reply report is cut to value bytes, report id included (1 when 0)
  WrongEcho,            /// Firmware commands: the last byte the echo covers differs; blocks: reply byte 1 differs
  WrongCommand,         /// Reply byte 0 (the command byte) differs
  WrongChecksum,        /// Read block: the checksum is off by one; other commands: reply byte 62, which no test reads
  UnplugOnWrite,        /// The device goes away as the request comes: the write fails (ENODEV), removal raised
  UnplugAfterWrite,     /// The request is taken, then the device goes away: removal raised, the read fails
  ReadFailsAtOnce       /// The request is taken, no reply comes, and the read fails as it starts, with value
                        /// as error code (ENODEV when 0): nothing is pending, nothing signals its event
  };


/// Which exchange a fault strikes
struct SimExchange {
  enum Kind { Nth, First, Middle, Last };
  Kind     kind;
  unsigned n;                           /// For Nth: 1 is the first
  static SimExchange first(){ SimExchange e={First,0}; return e; }
  static SimExchange nth(unsigned n){ SimExchange e={Nth,n}; return e; }
  static SimExchange middle(){ SimExchange e={Middle,0}; return e; }
  static SimExchange last(){ SimExchange e={Last,0}; return e; }
  };


/**
* The simulated Veltor device.  Threads: any, like SimInterface.
*/
class SimVeltorDevice : public SimInterface {
public:

  /// A device of product id 1 (Arvo) or 16 (Sima Lune), or any other for tests of identity
  SimVeltorDevice(const std::string& path,unsigned short productId,unsigned short inputLength=65,unsigned short outputLength=65);

  /// Makes one exchange go wrong; several faults may wait at once
  void inject(SimFault fault,SimExchange at,int value=0);

  /// Byte i of the data area as it is before anything was written to it
  static unsigned char patternByte(size_t i);

  /// The data area
  Bytes data() const;

  /// Replaces the data area's content (its size stays)
  void setData(const Bytes& content);

  /// The firmware size last announced, or -1
  long long announcedSize() const;

  /// The firmware bytes received since the size was announced, pieces of 32 as sent
  Bytes firmware() const;

  /// Output reports written to the device so far, refused ones included
  unsigned exchanges() const;

protected:
  Outcome receive(const Bytes& report);

private:
  struct Injected { SimFault fault; SimExchange at; int value; };
  std::vector<Injected> faults;
  Bytes     area;
  long long announced;
  Bytes     received;
  unsigned  count;

  bool strikes(const SimExchange& at,const Bytes& request) const;
  Bytes answer(const Bytes& request);
  };

#endif
