// The machine Penlow runs on in these tests: the HII database, a firmware
// volume holding scripted stand-ins for the five firmware applications (the
// volume Penlow itself was loaded from), graphics output with a 1024x768
// mode, the PCD protocol, the access check and the menu renderer. Optional
// pieces (string provider, language protocol, extension records, network
// boot options) are added by the tests that need them.
//
// Penlow's code is linked into the test program, so the test program's own
// image plays Penlow: its loaded image sits in the volume and carries the
// load options a launcher would give.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AccessCheckStandIn.h"
#include "FirmwareVolume.h"
#include "GraphicsOutput.h"
#include "HiiDatabase.h"
#include "ImageGuids.h"
#include "LanguageSelectStandIn.h"
#include "MenuDisplayStandIn.h"
#include "Pcd.h"
#include "SelectionCodes.h"
#include "SimTest.h"
#include "StartupMenuExtension.h"
#include "StringProviderStandIn.h"
#include "TextConsole.h"

namespace penlowtest {

// The firmware applications Penlow starts, as scripted images in a volume.
struct Applications {
  explicit Applications(sim::Firmware &Fw, sim::FirmwareVolume &Volume);
  std::shared_ptr<sim::ScriptedImage> Setup, Diagnostics, OptionRomManager, BootMenu, FirmwareUpdate;
  // Every start of any of them, in order: (name, load options).
  std::vector<std::pair<std::string, std::vector<uint8_t>>> Started(sim::Firmware &Fw) const;
};

// One extension record, installed the way a provider does: its text is
// StringId of a package list registered under the provider's GUID. The
// callback counts its calls and may change ExitMenu as a provider can.
class ExtensionRecord {
 public:
  ExtensionRecord(sim::Firmware &Fw, size_t Slot, EFI_GUID PackageListGuid, UINT16 StringId);
  ~ExtensionRecord();
  StartupMenuExtension Record{};
  unsigned Calls = 0;
  std::optional<UINT8> ExitMenuInCallback;

 private:
  static VOID EFIAPI Callback0();
  static VOID EFIAPI Callback1();
  static VOID EFIAPI Callback2();
  static VOID EFIAPI Callback3();
  static VOID EFIAPI Callback4();
  void Called();
  EFI_GUID Guid_;
  size_t Slot_;
  EFI_HANDLE Handle_ = nullptr;
};

// A provider's package list for extension texts (en-US and de-DE).
inline const EFI_GUID kProviderPackageGuid = {0x6e0e1e5a, 0x22b7, 0x4a49, {0x9a, 0x51, 0x3c, 0x0d, 0x42, 0x7e, 0x18, 0x01}};

class PenlowMachine {
 public:
  explicit PenlowMachine(sim::Firmware &Machine);
  PenlowMachine(const PenlowMachine &) = delete;
  PenlowMachine &operator=(const PenlowMachine &) = delete;

  // Runs Penlow's entry as its starter would, with these load options (none
  // when empty).
  EFI_STATUS RunPenlow(std::vector<uint8_t> LoadOptions = {});
  void GiveLoadOptions(std::vector<uint8_t> LoadOptions);

  // Texts and codes of one display.
  static std::vector<UINT64> Codes(const sim::MenuDisplayCall &Call);
  // The modes set on the console's graphics output from the First-th call on.
  std::vector<UINT32> ModesSet(size_t First = 0) const;
  // Reads of the no-setup setting so far.
  size_t NoSetupReads() const;

  // Network boot: OQ_BootOptions byte 0 and one option in BootOrder.
  void SetNetworkBootSwitch(UINT8 Value);
  void AddBootOption(UINT16 Number, const std::vector<uint8_t> &DevicePath);
  void MakeNetworkBootAvailable();
  // The vendor boot policy for booting UEFI options: the UEFI order's class
  // switched on, the legacy one off, network boot off.
  void AllowUefiBoots();

  void SetSecurityOption(size_t Offset, UINT8 Value, size_t Size = 16);
  void SetRecoveryHandle(const std::u16string &Name, UINT64 Value);
  void SetNoSetup(BOOLEAN Value);
  void SetPlatformLang(const std::string &Tag);

  // Registers the provider package (ID 1 name, 2..6 texts in en-US and
  // de-DE) under kProviderPackageGuid.
  void RegisterProviderPackage();
  // The five extension records with the provider package's IDs 2..6.
  void InstallAllExtensions();

  void AddStringProvider() { Strings.emplace(Fw); }
  void AddLanguageSelect() { Language.emplace(Fw); }

  // The text of Penlow's string in a language, as the generated package
  // holds it.
  std::u16string PenlowText(const std::string &Language, EFI_STRING_ID Id);

  sim::Firmware &Fw;
  sim::HiiDatabase Hii{Fw};
  sim::FirmwareVolume Volume{Fw};
  Applications Apps{Fw, Volume};
  sim::TextOutput Console;
  sim::GraphicsOutput Graphics{Fw, Console, {.Modes = {{800, 600}, {1024, 768}, {1920, 1080}}}};
  sim::PcdDatabase Pcd{Fw};
  sim::AccessCheckStandIn Access{Fw};
  sim::MenuDisplayStandIn Menu{Fw};
  std::optional<sim::StringProviderStandIn> Strings;
  std::optional<sim::LanguageSelectStandIn> Language;
  std::vector<std::unique_ptr<ExtensionRecord>> Extensions;
  std::vector<UINT16> BootOrder;
};

// The fixture of the tests: the machine above on the test's simulated
// firmware, checked for leaks at the end.
class PenlowTest : public sim::SimTest, public PenlowMachine {
 protected:
  PenlowTest() : PenlowMachine(fw) {}
};

// The eight entries of a menu without extensions, string provider, network
// boot or the no-setup setting.
inline const std::vector<UINT64> kDefaultCodes = {0xFFFF, 0xF1, 0xF2, 0xF3, 0xF9, 0xF10, 0xF11, 0xF13};

}  // namespace penlowtest
