// The machine Tarvik runs on in these tests: the HII and PCD databases, the
// upper CMOS bank (the boot-mode flag), a PCI root bridge with the PCI
// Express window and the LPC bridge at 0:31.0, a HOB list with the engine's
// information and platform HOBs, and the management engine's stand-ins
// (AMT state, ASF boot options, ME messages, the policy table) and the
// access check, all published. A test withdraws what its case lacks, or
// publishes what arrives later.
//
// Tarvik's image is loaded from its host module as a boot-service driver
// and started as the DXE dispatcher does; the test then reaches it through
// the protocols it installed.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AccessCheckStandIn.h"
#include "FirmwareVolume.h"
#include "HiiDatabase.h"
#include "Markers.h"
#include "MeHobs.h"
#include "MeMessageStandIn.h"
#include "MePlatformStandIns.h"
#include "MePolicyStandIn.h"
#include "MeStateStandIns.h"
#include "Misc.h"
#include "Pcd.h"
#include "Pci.h"
#include "PlatformVariables.h"
#include "PortDevices.h"
#include "Protocol/MeBootProtocol.h"
#include "SimTest.h"
#include "StartupMenuExtension.h"

namespace tarviktest {

// HOB data as the platform's earlier phases leave it.
std::vector<uint8_t> InfoHobData(UINT8 Availability);
std::vector<uint8_t> PlatformHobData(UINT8 Flags, UINT16 OsTimeout = 0, UINT16 BiosTimeout = 0);

inline constexpr UINT8 kAllPlatformFlags =
    ME_PLATFORM_FLAG_HOTKEYS_ALLOWED | ME_PLATFORM_FLAG_WATCHDOG_ENABLED | ME_PLATFORM_FLAG_WATCHDOG_SUPPORTED;
// An availability other than ME_AVAILABILITY_NONE.
inline constexpr UINT8 kMeAvailable = 0;

// The two key records GetHotkeyList hands out, as scan codes.
std::vector<UINT16> ScanCodes(const EFI_KEY_DATA *Keys, UINTN Count);

class TarvikMachine {
 public:
  explicit TarvikMachine(sim::Firmware &Fw);
  TarvikMachine(const TarvikMachine &) = delete;
  TarvikMachine &operator=(const TarvikMachine &) = delete;

  // The HOB list of the next start; std::nullopt leaves that HOB out (the
  // status HOB is left out unless given).
  void SetHobs(std::optional<std::vector<uint8_t>> Info, std::optional<std::vector<uint8_t>> Platform,
               std::optional<std::vector<uint8_t>> Status = std::nullopt);
  void SetLpcDeviceId(UINT16 DeviceId) { Lpc.Set(PCI_DEVICE_ID, 2, DeviceId); }
  // The boot-mode flag the library's boot-mode test reads (CMOS 0x6B bit 0).
  void SetBootModeFlag(bool Set);
  // "MeBiosExtensionSetup" with its SOL mask and CIRA prompt bytes.
  void SetMebxSetup(UINT8 SolFlags, UINT8 CiraPrompt);
  void SetVariable(const std::u16string &Name, const EFI_GUID &Guid, std::vector<uint8_t> Data);

  // Loads Tarvik's image as a boot-service driver.
  EFI_HANDLE LoadTarvik();
  // Loads it from a driver file of Volume, as the DXE dispatcher does: the
  // volume is then the image's own.
  EFI_HANDLE LoadTarvikFrom(sim::FirmwareVolume &Volume);
  // Forgets the image (it went with a reset); the next start loads a new one.
  void ForgetTarvik() { Image_ = nullptr; }
  // Starts the loaded image (loading it first if need be); returns the
  // entry's status. The records Tarvik installs stay for the rest of the
  // boot, as on firmware.
  EFI_STATUS StartTarvik();
  EFI_HANDLE Image() const { return Image_; }

  // The installed MeBootProtocol (fails the test when there is none).
  MeBootProtocol &MeBoot();
  // The record installed under an extension GUID, or NULL.
  StartupMenuExtension *Record(const EFI_GUID &Guid);
  // Package lists registered under Tarvik's caller GUID.
  size_t TarvikPackageLists() const;

  sim::Firmware &Fw;
  sim::HiiDatabase Hii{Fw};
  sim::PcdDatabase Pcd{Fw};
  sim::CmosUpperBank Cmos{Fw};
  sim::PciRootBridge Root{Fw};
  sim::PcieWindow Window{Fw, Root};
  sim::PciConfig Lpc;
  std::optional<sim::HobList> Hobs;
  sim::AmtStateStandIn Amt{Fw};
  sim::AsfBootOptionsStandIn Asf{Fw};
  sim::MeMessageStandIn Me{Fw};
  sim::MePolicyStandIn Policy{Fw};
  sim::AccessCheckStandIn Access{Fw};

 private:
  static constexpr UINT32 PCI_DEVICE_ID = 2;
  EFI_HANDLE Image_ = nullptr;
};

// Loads Tarvik's image as a boot-service driver from a driver file of
// Volume, as the DXE dispatcher does, so the volume is the image's own; NULL
// when it does not load.
EFI_HANDLE LoadTarvikFromVolume(sim::Firmware &Fw, sim::FirmwareVolume &Volume);

// Tarvik's extension records stay until boot services end, as on firmware:
// the leak check leaves those that were made.
void KeepTarvikRecords(sim::Firmware &Fw);

// Runs Body on a machine of its own, for one case of a table, then checks
// that machine for leaks and binds the test program's library to the
// current machine again.
void OnFreshMachine(const std::function<void(sim::Firmware &)> &Body);

class TarvikTest : public sim::SimTest, public TarvikMachine {
 protected:
  TarvikTest() : TarvikMachine(fw) {}
};

}  // namespace tarviktest
