// Smaller devices: storage security commands on a disk, component names on
// a driver handle, load file on a boot device, the HOB list in the
// configuration table.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "BlockDevice.h"
#include "Device.h"
#include "Protocol/ComponentName.h"
#include "Protocol/ComponentName2.h"
#include "Protocol/LoadFile.h"
#include "Protocol/StorageSecurityCommand.h"

namespace sim {

// ---- Storage security command ----------------------------------------------------

struct SecurityCommand {
  bool Send = false;
  UINT32 MediaId = 0;
  UINT64 Timeout = 0;
  UINT8 Protocol = 0;
  UINT16 SpecificData = 0;
  UINTN BufferSize = 0;
  std::vector<uint8_t> Payload;  // what SendData sent
  EFI_STATUS Status = EFI_SUCCESS;
};

// EFI_STORAGE_SECURITY_COMMAND_PROTOCOL on a disk's handle, with the disk's
// media ID and presence rules. ReceiveData answers from scripted responses
// by security protocol and protocol-specific data (a longer response than
// the buffer is cut and warned about); a protocol without a response is
// EFI_UNSUPPORTED.
class StorageSecurity : public Device {
 public:
  StorageSecurity(Firmware &Fw, BlockDevice &Disk);

  EFI_STORAGE_SECURITY_COMMAND_PROTOCOL *Protocol() { return &Ssc_.Interface; }
  void Respond(UINT8 Protocol, UINT16 SpecificData, std::vector<uint8_t> Data, EFI_STATUS Status = EFI_SUCCESS);
  const std::vector<SecurityCommand> &Commands() const { return Commands_; }

 private:
  struct Response {
    std::vector<uint8_t> Data;
    EFI_STATUS Status;
  };
  void Install() override;
  EFI_STATUS Check(UINT32 MediaId) const;
  static EFI_STATUS EFIAPI ReceiveFn(EFI_STORAGE_SECURITY_COMMAND_PROTOCOL *This, UINT32 MediaId, UINT64 Timeout,
                                     UINT8 SecurityProtocolId, UINT16 SecurityProtocolSpecificData,
                                     UINTN PayloadBufferSize, VOID *PayloadBuffer, UINTN *PayloadTransferSize);
  static EFI_STATUS EFIAPI SendFn(EFI_STORAGE_SECURITY_COMMAND_PROTOCOL *This, UINT32 MediaId, UINT64 Timeout,
                                  UINT8 SecurityProtocolId, UINT16 SecurityProtocolSpecificData,
                                  UINTN PayloadBufferSize, VOID *PayloadBuffer);

  BlockDevice &Disk_;
  Bound<EFI_STORAGE_SECURITY_COMMAND_PROTOCOL, StorageSecurity> Ssc_;
  std::map<std::pair<UINT8, UINT16>, Response> Responses_;
  std::vector<SecurityCommand> Commands_;
};

// ---- Component names ---------------------------------------------------------------

// Component Name 2 (RFC 4646 languages, "en-US") and Component Name (ISO
// 639-2, "eng") on a driver's image handle. Names are the driver's own
// strings (not copies), per language; controller names by controller handle
// and child handle (NULL for the controller itself). A language the protocol
// does not list, or a controller the driver does not name, is EFI_UNSUPPORTED.
class ComponentNames : public Device {
 public:
  struct Options {
    std::map<std::string, std::u16string> DriverName;  // by RFC 4646 tag
    std::string Languages2 = "en-US";
    std::string Languages1 = "eng";  // ISO 639-2 codes, three letters each
    bool Name1 = true;
    bool Name2 = true;
  };
  // Installs on DriverHandle in this boot (a handle from Handles().AddDriver);
  // later boots need the test to make a new one for the new driver handle.
  ComponentNames(Firmware &Fw, EFI_HANDLE DriverHandle, Options O);

  // A controller name in an RFC 4646 language (the ISO 639-2 form is derived
  // for the old protocol: "en-US" -> "eng" ...).
  void NameController(EFI_HANDLE Controller, EFI_HANDLE Child, const std::string &Language, std::u16string Name);
  EFI_COMPONENT_NAME2_PROTOCOL *Protocol2() { return &Cn2_.Interface; }
  EFI_COMPONENT_NAME_PROTOCOL *Protocol1() { return &Cn1_.Interface; }

 private:
  void Install() override;
  EFI_STATUS Driver(const CHAR8 *Language, bool Iso639, CHAR16 **Name);
  EFI_STATUS Controller(EFI_HANDLE Controller, EFI_HANDLE Child, const CHAR8 *Language, bool Iso639,
                        CHAR16 **Name);
  std::string Rfc4646(const CHAR8 *Language, bool Iso639) const;
  static EFI_STATUS EFIAPI DriverName2Fn(EFI_COMPONENT_NAME2_PROTOCOL *This, CHAR8 *Language, CHAR16 **Name);
  static EFI_STATUS EFIAPI ControllerName2Fn(EFI_COMPONENT_NAME2_PROTOCOL *This, EFI_HANDLE Controller,
                                             EFI_HANDLE Child, CHAR8 *Language, CHAR16 **Name);
  static EFI_STATUS EFIAPI DriverName1Fn(EFI_COMPONENT_NAME_PROTOCOL *This, CHAR8 *Language, CHAR16 **Name);
  static EFI_STATUS EFIAPI ControllerName1Fn(EFI_COMPONENT_NAME_PROTOCOL *This, EFI_HANDLE Controller,
                                             EFI_HANDLE Child, CHAR8 *Language, CHAR16 **Name);

  EFI_HANDLE Target_;
  Options Options_;
  Bound<EFI_COMPONENT_NAME2_PROTOCOL, ComponentNames> Cn2_;
  Bound<EFI_COMPONENT_NAME_PROTOCOL, ComponentNames> Cn1_;
  std::map<std::tuple<EFI_HANDLE, EFI_HANDLE, std::string>, std::u16string> Controllers_;
};

// ---- Load file -------------------------------------------------------------------------

struct LoadFileCall {
  std::vector<uint8_t> FilePath;
  BOOLEAN BootPolicy = FALSE;
  UINTN BufferSize = 0;
  EFI_STATUS Status = EFI_SUCCESS;
};

// EFI_LOAD_FILE_PROTOCOL (or LOAD_FILE2, which refuses boot-policy loads) on
// a device such as a network boot device: it returns its buffer under the
// size protocol (EFI_BUFFER_TOO_SMALL with the size for a NULL or short
// buffer). A test may make every load fail (EFI_NO_MEDIA, EFI_ABORTED ...).
class LoadFileDevice : public Device {
 public:
  LoadFileDevice(Firmware &Fw, std::vector<uint8_t> Path, std::vector<uint8_t> File, bool LoadFile2 = false);

  EFI_LOAD_FILE_PROTOCOL *Protocol() { return &Lf_.Interface; }
  void SetFile(std::vector<uint8_t> File) { File_ = std::move(File); }
  void FailLoads(EFI_STATUS Status) { Failure_ = Status; }
  const std::vector<LoadFileCall> &Calls() const { return Calls_; }

 private:
  void Install() override;
  static EFI_STATUS EFIAPI LoadFileFn(EFI_LOAD_FILE_PROTOCOL *This, EFI_DEVICE_PATH_PROTOCOL *FilePath,
                                      BOOLEAN BootPolicy, UINTN *BufferSize, VOID *Buffer);

  bool Two_;
  Bound<EFI_LOAD_FILE_PROTOCOL, LoadFileDevice> Lf_;
  std::vector<uint8_t> File_;
  EFI_STATUS Failure_ = EFI_SUCCESS;
  std::vector<LoadFileCall> Calls_;
};

// ---- HOB list -----------------------------------------------------------------------

// Publishes a HOB list (the bytes the HOB fixture builds) in the
// configuration table under HOB_LIST_GUID at every boot, 8-byte aligned as
// the PEI phase leaves it. The test program's library reads the table when
// it is bound: call sim::BindLibrary(fw) after making one.
class HobList : public Device {
 public:
  HobList(Firmware &Fw, const std::vector<uint8_t> &Bytes);
  ~HobList() override;
  const void *Start() const { return Storage_.data(); }

 private:
  void Install() override;
  std::vector<uint64_t> Storage_;
};

}  // namespace sim
