/********************************************************************************
*                                                                               *
*                         T h e   d e v i c e   o b j e c t                     *
*                                                                               *
********************************************************************************/
#ifndef CORVANE_CDEVICE_H
#define CORVANE_CDEVICE_H

#include <atomic>
#include <fx.h>
#include "platform/Win32.h"


/// Device states
enum {
  STATE_DISCONNECTED = 0,               /// No device open; the worker searches for one
  STATE_IDLE         = 1,               /// Connected, no operation running
  STATE_UPDATE       = 2,               /// Firmware update running
  STATE_BACKUP       = 3,               /// Backup running
  STATE_RESTORE      = 4                /// Restore running
  };


/// Device commands, the first byte of every request and reply
enum {
  CMD_FIRMWARE_SIZE  = 0x20,            /// Announces the size of the firmware image
  CMD_FIRMWARE_DATA  = 0x21,            /// Carries one 32-byte piece of the firmware image
  CMD_READ_BLOCK     = 0x40,            /// Reads up to 48 bytes of the data area
  CMD_WRITE_BLOCK    = 0x41             /// Writes bytes to the data area
  };


/// USB identity of the device family
enum {
  VELTOR_VENDOR_ID   = 0xD5E3,          /// Vendor id of every Veltor device
  PRODUCT_ARVO       = 1,               /// Veltor Arvo: 32,768-byte data area
  PRODUCT_SIMA_LUNE  = 16               /// Veltor Sima Lune: 512-byte data area
  };


/// True when count is 0 or less, or when the first count bytes of a and b agree
bool bytesEqual(const FX::FXuchar* a,const FX::FXuchar* b,FX::FXint count);


/**
* The one device object: the connection to the Veltor device, the state of the
* operation running on it, and the operations themselves, one step per call.
*
* Threads: state and step are shared (atomic); devicePath and hNotify are shared
* under notifyLock; setFileName, isOwnNotification and unregisterNotification may
* be called on the main thread as documented below; everything else belongs to
* the worker thread.  The destructor runs on the main thread after the worker ended.
*/
class CDevice {
public:
  std::atomic<FX::FXint> state;         /// STATE_DISCONNECTED ... STATE_RESTORE
  FX::FXint      reconnectCounter;      /// Passes in STATE_DISCONNECTED since the last attempt
  HANDLE         hRead;                 /// Overlapped read handle of the interface
  HANDLE         hWrite;                /// Write handle of the interface
  HANDLE         hEvent;                /// Manual-reset event of the overlapped read
  HANDLE         hDevice;               /// Query handle of the interface, open while connected
  HDEVNOTIFY     hNotify;               /// Device-change registration of the main window
  HIDP_CAPS      caps;                  /// Capabilities of the connected device
  FX::FXString   devicePath;            /// Interface path of the connected device
  OVERLAPPED     overlapped;            /// Record of the overlapped read
  PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail; /// Path record of the interface being examined
  std::atomic<FX::FXint> step;          /// Step of the running operation: 0, 1 or 2
  FX::FXuchar*   firmware;              /// Firmware image loaded from the firmware file
  FX::FXuint     firmwareSize;          /// Bytes in the firmware image
  FX::FXuint     firmwareOffset;        /// Bytes of the image the device acknowledged
  FX::FXString   fileName;              /// Firmware or backup file chosen by the user
  FX::FXushort   position;              /// Data-area bytes transferred; address of the next block
  FX::FXuchar    data[32768];           /// Image of the device data area
  FX::FXuint     productId;             /// USB product id of the connected device
  FX::FXMutex    notifyLock;            /// Guards devicePath and hNotify
  std::atomic<bool> removed;            /// Set by the removal handler; the worker clears it before an attempt
public:

  /// Disconnected, with no handle, event, registration or image
  CDevice();

  /// Replaces the file name; main thread, while no operation runs
  void setFileName(FX::FXString name);

  /// Closes the query, read and write handles that are open
  void closeHandles();

  /// Ends the running operation: idle, step 0, buttons enabled; nothing after a disconnect
  void finishOperation();

  /// Connection attempt: finds, opens and registers the device; true when found
  bool connect();

  /// Registers the main window for HID device-change notifications
  void registerNotification();

  /// Releases the registration, if any; either thread
  void unregisterNotification();

  /// True when a device-change record names the connected interface; main thread
  bool isOwnNotification(DEV_BROADCAST_HDR* header);

  /// Writes request bytes 0..62 as one output report; 1 when written
  int writeReport(FX::FXuchar* request);

  /// Reads one input report into reply bytes 0..62 within 6000 ms; 1 when one arrived
  int readReport(FX::FXuchar* reply);

  /// Reads length (at most 48) bytes of the data area at address into destination
  bool readBlock(FX::FXuint address,FX::FXuchar* destination,FX::FXushort length);

  /// Writes length (at most 56) bytes from source to the data area at address
  bool writeBlock(FX::FXuint address,const FX::FXuchar* source,FX::FXushort length);

  /// Loads the firmware file as the image; false (operation ended) when it cannot be
  bool loadFirmware();

  /// One step of the firmware update
  void stepUpdate();

  /// One step of the backup
  void stepBackup();

  /// One step of the restore
  void stepRestore();

  /// Closes what is still open and releases the images
  ~CDevice();

private:
  CDevice(const CDevice&);
  CDevice& operator=(const CDevice&);
  FX::FXint dataSize() const;
  void reportProgress();
  bool saveBackup();
  };

#endif
