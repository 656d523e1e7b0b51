// The machine of the remote-boot tests: Tarvik's machine (the management
// engine's stand-ins, the LPC bridge that names the PCH) with the typical
// machine built on its root bridge (SATA -> GPT -> ESP, the consoles), the
// i8042 keyboard controller and the three vendor variables with both lists
// and every switch on. A test adds boot options, media whose default boot
// file is a stand-in loader, and on request the legacy BIOS.
//
// What a remote boot tried is read from BootCurrent: the boot routine names
// every option it hands on (UEFI or legacy) there before it looks for the
// option's file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DevicePathFromText.h"
#include "FileSystem.h"
#include "Legacy.h"
#include "LoadOptions.h"
#include "Machine.h"
#include "TarvikMachine.h"

namespace tarviktest {

// LPC bridge device IDs of the three PCH classes.
inline constexpr UINT16 kPchClass1 = 0xA143;
inline constexpr UINT16 kPchClass2 = 0x9D48;
inline constexpr UINT16 kPchClass3 = 0xA2C2;

// The vendor switches of OQ_BootOptions.
struct BootSwitches {
  UINT8 NetworkBoot = 1;
  UINT8 RemovableMediaBoot = 1;
  UINT8 UsbBoot = 1;
};

// A block device whose file system holds a stand-in loader as the default
// boot file (\EFI\BOOT\BOOTX64.EFI).
struct LoaderMedium {
  std::unique_ptr<sim::BlockDevice> Device;
  std::unique_ptr<sim::SimpleFileSystem> Files;
  std::shared_ptr<sim::ScriptedImage> Loader;
};

class RemoteBootMachine : public TarvikMachine {
 public:
  explicit RemoteBootMachine(sim::Firmware &Fw);
  // Declares the copies of the vendor variables that Tarvik's boot policy
  // keeps for the image's life (Tarvik is never unloaded): the newest live
  // copy of each. Any other copy still counts as a leak.
  ~RemoteBootMachine();

  // ---- Vendor variables ------------------------------------------------------
  void SetUefiOrder(const std::vector<UINT16> &Numbers, UINT8 ClassEnabled = 1);
  void SetLegacyOrder(const std::vector<UINT16> &Numbers, UINT8 ClassEnabled = 1);
  void SetSwitches(const BootSwitches &Switches);

  // ---- Boot options ----------------------------------------------------------
  void AddOption(UINT16 Number, const std::u16string &Description, const sim::DevicePathBytes &Path,
                 UINT32 VendorFlags = 0);
  // A legacy option: a BBS node of DeviceType ("CDROM", "HD", "Network" ...)
  // and its BbsIndex as optional data.
  void AddBbsOption(UINT16 Number, const std::u16string &Description, const std::string &DeviceType, UINT16 BbsIndex);
  void SetBootOrder(const std::vector<UINT16> &Numbers);

  // ---- Media -----------------------------------------------------------------
  // A medium at Path whose loader is named Name and returns EFI_SUCCESS.
  LoaderMedium &AddMedium(const std::string &Name, const std::string &Path, bool Removable);
  // The stand-in loader at \EFI\BOOT\BOOTX64.EFI of the ESP, and the full
  // path of that file.
  std::shared_ptr<sim::ScriptedImage> AddEspLoader(const std::string &Name);
  sim::DevicePathBytes EspLoaderPath() const;

  void AddLegacyBios();

  // ---- What happened -----------------------------------------------------------
  // The options the boot routine was handed in this boot, in order.
  std::vector<UINT16> OptionsTried() const;
  // The names of the stand-in loaders started, in order.
  std::vector<std::string> LoadersStarted() const;
  // ConOut ClearScreen calls of this boot.
  size_t Clears() const;

  void KeepBootPolicyCache();

  sim::Machine Disks;
  sim::KeyboardController Kbc;
  std::unique_ptr<sim::LegacyBios> Bios;
  std::vector<std::unique_ptr<LoaderMedium>> Media;

 private:
  std::vector<std::string> LoaderNames_;
};

class RemoteBootTest : public sim::SimTest, public RemoteBootMachine {
 protected:
  RemoteBootTest() : RemoteBootMachine(fw) {}
  void TearDown() override {
    KeepBootPolicyCache();
    SimTest::TearDown();
  }
};

}  // namespace tarviktest
