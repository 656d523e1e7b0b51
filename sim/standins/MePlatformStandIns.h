// Stand-ins for the small platform protocols around the management engine:
// MeUnlockPolicyProtocol (may the engine run unlocked), BootModeQueryProtocol
// (the platform's answer to the boot-mode question) and UsbPortFilterProtocol
// (the USB device filter that asks a registered admission callback).
//
// Defaults: unlocking is permitted (a platform installs the policy to allow
// it); the boot-mode value is BOOT_MODE_QUERY_FLAG_SET, so installing the
// query changes nothing against the CMOS flag alone; registrations succeed.
#pragma once

#include <optional>
#include <vector>

#include "Protocol/BootModeQueryProtocol.h"
#include "Protocol/MeUnlockPolicyProtocol.h"
#include "Protocol/UsbPortFilterProtocol.h"
#include "StandIn.h"

namespace sim {

// ---- MeUnlockPolicyProtocol -----------------------------------------------------

struct MeUnlockPolicyCall : RecordStamp {
  BOOLEAN Permitted = FALSE;
};

class MeUnlockPolicyStandIn : public StandIn {
 public:
  explicit MeUnlockPolicyStandIn(Firmware &Fw, Placement Where = Placement::Published);

  Script<BOOLEAN, MeUnlockPolicyCall> Answers{BOOLEAN(TRUE)};
  std::vector<MeUnlockPolicyCall> Calls;

 private:
  static BOOLEAN EFIAPI IsUnlockPermitted();

  MeUnlockPolicyProtocol Table_{};
};

// ---- BootModeQueryProtocol --------------------------------------------------------

struct BootModeQueryCall : RecordStamp {
  UINT32 *Value = nullptr;
  UINT32 ValueBefore = 0;  // the caller's preset
  EFI_STATUS Status = EFI_SUCCESS;
  std::optional<UINT32> Written;
};

class BootModeQueryStandIn : public StandIn {
 public:
  explicit BootModeQueryStandIn(Firmware &Fw, UINT32 Value = BOOT_MODE_QUERY_FLAG_SET,
                                Placement Where = Placement::Published);

  // Written to *Value unless the answer is an error.
  UINT32 Value;
  Script<EFI_STATUS, BootModeQueryCall> Answers{EFI_SUCCESS};
  std::vector<BootModeQueryCall> Calls;

 private:
  static EFI_STATUS EFIAPI QueryBootMode(UINT32 *Value);

  BootModeQueryProtocol Table_{};
};

// ---- UsbPortFilterProtocol -------------------------------------------------------

struct UsbPortFilterCall : RecordStamp {
  USB_PORT_ADMISSION Callback = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
};

class UsbPortFilterStandIn : public StandIn {
 public:
  explicit UsbPortFilterStandIn(Firmware &Fw, Placement Where = Placement::Published);

  Script<EFI_STATUS, UsbPortFilterCall> Answers{EFI_SUCCESS};
  std::vector<UsbPortFilterCall> Calls;

  // The callback of the last successful registration, or NULL.
  USB_PORT_ADMISSION Callback() const;
  // Asks that callback about a device as the filter does when one appears:
  // the interface descriptor's bytes (none for a NULL descriptor), its port,
  // and non-NULL filter context and device unless told otherwise. Nothing
  // when no callback is registered.
  std::optional<bool> Admit(const std::optional<std::vector<uint8_t>> &InterfaceDescriptor, UINT8 Port,
                            bool WithContext = true, bool WithDevice = true);

 private:
  static EFI_STATUS EFIAPI RegisterAdmissionCallback(USB_PORT_ADMISSION Callback);

  UsbPortFilterProtocol Table_{};
  // What the filter passes as its context and device: only their addresses
  // matter to the callback.
  UINT8 Context_ = 0;
  UINT8 Device_ = 0;
};

}  // namespace sim
