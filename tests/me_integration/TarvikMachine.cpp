/*
 * Builds the simulated machine the tests start Tarvik on, and loads, starts and queries the driver
 * through the boot services. The constructor wires the LPC bridge and a default HOB list; the
 * setters then change HOBs, CMOS or variables, which must happen before StartTarvik if start-up is
 * to see it. Loading leaves the handle in Image_, which StartTarvik and MeBoot both use. The free
 * functions need only a sim::Firmware, so tests with another machine can share them.
 */
#include "TarvikMachine.h"

#include <cstring>

#include "boot/BootMode.h"
#include "Hobs.h"
#include "ImageGuids.h"
#include "PlatformSettings.h"
#include "PlatformVariables.h"
#include "Sweep.h"
#include "UefiBootServicesTableLib.h"

namespace tarviktest {

namespace {

// T sets the width written: a UINT16 argument fills two bytes. memcpy allows an unaligned offset,
// but the range is not checked, so the caller sizes Bytes first.
template <class T> void Put(std::vector<uint8_t> &Bytes, size_t Offset, T Value) {
  std::memcpy(Bytes.data() + Offset, &Value, sizeof(T));
}

constexpr UINT32 NV_BS_RT = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

}  // namespace

// The value goes into bits 8 to 11, which the filler pattern leaves zero: availability 3 gives
// 0xA5A5F3FF. Only the argument's low four bits count.
std::vector<uint8_t> InfoHobData(UINT8 Availability) {
  std::vector<uint8_t> Data(sizeof(MeInfoHobData), 0);
  // Other bits of the word are the engine's; they must not leak into the value.
  Put<UINT32>(Data, offsetof(MeInfoHobData, Info), 0xA5A5F0FFu | UINT32(Availability & 0xF) << 8);
  return Data;
}

std::vector<uint8_t> PlatformHobData(UINT8 Flags, UINT16 OsTimeout, UINT16 BiosTimeout) {
  std::vector<uint8_t> Data(sizeof(MePlatformHobData), 0);
  Data[offsetof(MePlatformHobData, Flags)] = Flags;
  Put(Data, offsetof(MePlatformHobData, OsWatchdogTimeout), OsTimeout);
  Put(Data, offsetof(MePlatformHobData, BiosWatchdogTimeout), BiosTimeout);
  return Data;
}

std::vector<UINT16> ScanCodes(const EFI_KEY_DATA *Keys, UINTN Count) {
  std::vector<UINT16> Codes;
  for (UINTN I = 0; I < Count; I++) {
    Codes.push_back(Keys[I].Key.ScanCode);
  }
  return Codes;
}

TarvikMachine::TarvikMachine(sim::Firmware &F)
    : Fw(F), Lpc(sim::PciConfig::Endpoint(0x8086, 0xA143, 0x06, 0x01)) {
  Root.AddFunction(0, 31, 0, &Lpc);
  // Declared, so that a write of the keyboard lock lands.
  Pcd.SetBool(PCD_ME_KEYBOARD_LOCK_TOKEN, false);
  SetHobs(InfoHobData(kMeAvailable), PlatformHobData(kAllPlatformFlags));
}

void TarvikMachine::SetHobs(std::optional<std::vector<uint8_t>> Info, std::optional<std::vector<uint8_t>> Platform,
                            std::optional<std::vector<uint8_t>> Status) {
  sim::HobListBuilder Builder;
  if (Info) {
    Builder.Guid(gMeInfoHobGuid, *Info);
  }
  if (Platform) {
    Builder.Guid(gMePlatformHobGuid, *Platform);
  }
  if (Status) {
    Builder.Guid(gMeStatusHobGuid, *Status);
  }
  Hobs.reset();
  Hobs.emplace(Fw, Builder.Build());
  // Binding comes last, when the new list is in place. The constructor relies on this call and
  // does not bind the library itself.
  sim::BindLibrary(Fw);
}

void TarvikMachine::SetBootModeFlag(bool Set) {
  UINT8 Byte = Cmos.Get(BOOT_MODE_CMOS_INDEX);
  // Starts from the byte read back, so the other bits of this CMOS byte keep their values.
  Cmos.Set(BOOT_MODE_CMOS_INDEX, Set ? Byte | BOOT_MODE_CMOS_FLAG : Byte & ~BOOT_MODE_CMOS_FLAG);
}

void TarvikMachine::SetMebxSetup(UINT8 SolFlags, UINT8 CiraPrompt) {
  std::vector<uint8_t> Data(sizeof(MeBiosExtensionSetup), 0);
  Data[offsetof(MeBiosExtensionSetup, SolFlags)] = SolFlags;
  Data[offsetof(MeBiosExtensionSetup, CiraPrompt)] = CiraPrompt;
  SetVariable(ME_BIOS_EXTENSION_SETUP_VARIABLE_NAME, gMeBiosExtensionSetupGuid, Data);
}

void TarvikMachine::SetVariable(const std::u16string &Name, const EFI_GUID &Guid, std::vector<uint8_t> Data) {
  Fw.Variables().Preset(Name, Guid, NV_BS_RT, std::move(Data));
}

EFI_HANDLE TarvikMachine::LoadTarvik() {
  Image_ = Fw.Images().LoadBytes(Fw.Images().ModuleBytes(OQ_TARVIK_MODULE, EfiBootServicesCode));
  return Image_;
}

EFI_HANDLE TarvikMachine::LoadTarvikFrom(sim::FirmwareVolume &Volume) {
  Image_ = LoadTarvikFromVolume(Fw, Volume);
  return Image_;
}

EFI_STATUS TarvikMachine::StartTarvik() {
  if (Image_ == nullptr) {
    LoadTarvik();
  }
  // Still null here means the load just tried has failed. ADD_FAILURE does not leave the function,
  // so the return keeps a null handle from reaching StartImage.
  if (Image_ == nullptr) {
    ADD_FAILURE() << "Tarvik's image did not load";
    return EFI_LOAD_ERROR;
  }
  EFI_STATUS Status = gBS->StartImage(Image_, nullptr, nullptr);
  KeepTarvikRecords(Fw);
  return Status;
}

MeBootProtocol &TarvikMachine::MeBoot() {
  VOID *Interface = nullptr;
  // Asks Tarvik's own handle instead of searching all handles, so a table installed elsewhere does
  // not count.
  EFI_STATUS Status = gBS->HandleProtocol(Image_, &gMeBootProtocolGuid, &Interface);
  if (EFI_ERROR(Status) || Interface == nullptr) {
    throw std::logic_error("MeBootProtocol is not installed on Tarvik's image handle");
  }
  return *static_cast<MeBootProtocol *>(Interface);
}

StartupMenuExtension *TarvikMachine::Record(const EFI_GUID &Guid) {
  VOID *Interface = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(const_cast<EFI_GUID *>(&Guid), nullptr, &Interface))) {
    return nullptr;
  }
  return static_cast<StartupMenuExtension *>(Interface);
}

size_t TarvikMachine::TarvikPackageLists() const {
  size_t N = 0;
  for (EFI_HII_HANDLE List : Hii.Lists()) {
    auto Guid = Hii.GuidOf(List);
    // Adds 1 for a match and 0 otherwise; a list without a GUID is never compared.
    N += Guid && std::memcmp(&*Guid, &gTarvikCallerGuid, sizeof(EFI_GUID)) == 0;
  }
  return N;
}

EFI_HANDLE LoadTarvikFromVolume(sim::Firmware &Fw, sim::FirmwareVolume &Volume) {
  Volume.AddImage(gTarvikFileGuid, Fw.Images().ModuleBytes(OQ_TARVIK_MODULE, EfiBootServicesCode), u"Tarvik",
                  EFI_FV_FILETYPE_DRIVER);
  // Path owns the device path's bytes and must outlive LoadImage, which gets no source buffer and
  // so finds the file through this path.
  std::vector<uint8_t> Path = Volume.FilePath(gTarvikFileGuid);
  EFI_HANDLE Image = nullptr;
  if (EFI_ERROR(gBS->LoadImage(FALSE, Fw.ImageHandle(), reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path.data()),
                               nullptr, 0, &Image))) {
    return nullptr;
  }
  return Image;
}

void KeepTarvikRecords(sim::Firmware &Fw) {
  for (EFI_GUID *Guid : {&gStartupMenuExtensionF4Guid, &gStartupMenuExtensionF6Guid}) {
    VOID *Record = nullptr;
    // A record can be absent when its allocation failed, and only a live pool block is marked as
    // kept.
    if (!EFI_ERROR(gBS->LocateProtocol(Guid, nullptr, &Record)) && Record != nullptr && Fw.Pool().IsLive(Record)) {
      Fw.Pool().Keep(Record);
    }
  }
}

void OnFreshMachine(const std::function<void(sim::Firmware &)> &Body) {
  sim::Firmware *Outer = sim::Firmware::CurrentOrNull();
  {
    sim::Firmware Fw;
    sim::BindLibrary(Fw);
    Body(Fw);
    // Body has returned by now, so its locals no longer hold pool memory that would show up as a
    // leak.
    Fw.CheckLeaks();
  }
  if (Outer != nullptr) {
    sim::BindLibrary(*Outer);
  }
}

}  // namespace tarviktest
