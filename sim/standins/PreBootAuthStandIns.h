// Stand-ins for the pre-boot authentication product's services:
// PreBootAuthLauncherProtocol (runs the product's application and returns
// its answer) and PreBootAuthDataProtocol (hands out the data passed to it).
//
// The launcher records the path, a copy of the data, the interface pointer
// passed last and the TPL the launch ran at, and answers EFI_SUCCESS (the
// user authenticated) unless scripted, e.g. PRE_BOOT_AUTH_RESULT_BOOT_MENU.
// The data service hands out a fresh pool copy of Data at every call; the
// buffer belongs to the caller, so the leak check catches one not released.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Protocol/PreBootAuthDataProtocol.h"
#include "Protocol/PreBootAuthLauncherProtocol.h"
#include "StandIn.h"

namespace sim {

struct PreBootAuthLaunchCall : RecordStamp {
  std::optional<std::u16string> Path;
  VOID *Data = nullptr;  // as passed
  UINT32 DataSize = 0;
  std::vector<uint8_t> DataBytes;  // DataSize bytes at Data when launched
  PreBootAuthLauncherProtocol *This = nullptr;
  EFI_TPL Tpl = 0;  // the TPL the launch ran at
  EFI_STATUS Status = EFI_SUCCESS;
};

class PreBootAuthLauncherStandIn : public StandIn {
 public:
  using Answer = Script<EFI_STATUS, PreBootAuthLaunchCall>;

  explicit PreBootAuthLauncherStandIn(Firmware &Fw, Placement Where = Placement::Published);

  Answer Answers{EFI_SUCCESS};
  std::vector<PreBootAuthLaunchCall> Calls;

 private:
  static EFI_STATUS EFIAPI LaunchApplication(CHAR16 *Path, VOID *Data, UINT32 DataSize,
                                             PreBootAuthLauncherProtocol *This);

  PreBootAuthLauncherProtocol Table_{};
};

struct PreBootAuthDataCall : RecordStamp {
  VOID **Data = nullptr;
  UINTN *Size = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
  VOID *Buffer = nullptr;  // the pool block handed out, if any
  UINTN BufferSize = 0;
};

class PreBootAuthDataStandIn : public StandIn {
 public:
  using Answer = Script<EFI_STATUS, PreBootAuthDataCall>;

  explicit PreBootAuthDataStandIn(Firmware &Fw, std::vector<uint8_t> Data = DefaultData(),
                                  Placement Where = Placement::Published);

  // Some bytes that are not zero, so that a wipe shows.
  static std::vector<uint8_t> DefaultData();

  std::vector<uint8_t> Data;
  // An error answer hands out nothing.
  Answer Answers{EFI_SUCCESS};
  std::vector<PreBootAuthDataCall> Calls;

 private:
  static EFI_STATUS EFIAPI GetAuthData(VOID **Data, UINTN *Size);

  PreBootAuthDataProtocol Table_{};
};

}  // namespace sim
