/*
 * Puts into the simulated firmware what a remote boot looks at, and reads back from the firmware's
 * records what the boot did. The constructor stores empty vendor orders and switches that are all
 * on, and a test then overwrites these and adds options and media before it starts Tarvik.
 * AddMedium and AddEspLoader note each loader's name in LoaderNames_, by which LoadersStarted
 * picks those loaders out of the recorded starts.
 */
#include "RemoteBootMachine.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "Disks.h"
#include "Sweep.h"
#include "VendorVariables.h"

namespace tarviktest {

namespace {

constexpr const char16_t *kDefaultBootFile = u"\\EFI\\BOOT\\BOOTX64.EFI";

// Returns the record as the raw bytes the variable store holds. Each listed option is enabled and
// Sequence counts from 1: {3, 2, 1} gives Count 3, OptionNumbers 3, 2, 1 and Sequence 1, 2, 3.
std::vector<uint8_t> OrderBytes(const std::vector<UINT16> &Numbers, UINT8 ClassEnabled) {
  VendorBootOrder Record{};
  Record.Count = UINT16(Numbers.size());
  for (size_t Index = 0; Index < Numbers.size(); Index++) {
    Record.OptionNumbers[Index] = Numbers[Index];
    Record.OptionEnabled[Index] = 1;
    Record.Sequence[Index] = UINT8(Index + 1);
  }
  Record.ClassEnabled = ClassEnabled;
  const auto *Raw = reinterpret_cast<const uint8_t *>(&Record);
  return std::vector<uint8_t>(Raw, Raw + sizeof(Record));
}

}  // namespace

// Root belongs to the TarvikMachine base, which is built before Disks takes its address.
RemoteBootMachine::RemoteBootMachine(sim::Firmware &F)
    : TarvikMachine(F), Disks(F, {.Pcd = false, .Ports = false, .Hii = false, .Bridge = &Root}), Kbc(F) {
  SetUefiOrder({});
  SetLegacyOrder({});
  SetSwitches({});
}

RemoteBootMachine::~RemoteBootMachine() { KeepBootPolicyCache(); }

// Finds a copy by comparing live pool blocks with the variable's stored bytes, so it has to run
// before leaks are counted. RemoteBootTest therefore calls it from TearDown; the destructor would
// come too late there.
void RemoteBootMachine::KeepBootPolicyCache() {
  for (const CHAR16 *Name :
       {OQ_LEGACY_BOOT_ORDER_VARIABLE_NAME, OQ_UEFI_BOOT_ORDER_VARIABLE_NAME, OQ_BOOT_OPTIONS_VARIABLE_NAME}) {
    std::optional<sim::Variable> Stored = Fw.Variables().Read(Name, gOqVariableGuid);
    if (!Stored) {
      continue;
    }
    std::optional<sim::PoolBlock> Newest;
    for (const sim::PoolBlock &B : Fw.Pool().Live()) {
      // Blocks already kept are passed over: both order variables can hold the same bytes, as they
      // do after the constructor, and the second must then claim a copy of its own. The highest
      // Ordinal is the newest.
      if (!B.Kept && !B.Pages && B.Size == Stored->Data.size() &&
          std::memcmp(B.Address, Stored->Data.data(), B.Size) == 0 && (!Newest || B.Ordinal > Newest->Ordinal)) {
        Newest = B;
      }
    }
    if (Newest) {
      Fw.Pool().Keep(Newest->Address);
    }
  }
}

void RemoteBootMachine::SetUefiOrder(const std::vector<UINT16> &Numbers, UINT8 ClassEnabled) {
  SetVariable(OQ_UEFI_BOOT_ORDER_VARIABLE_NAME, gOqVariableGuid, OrderBytes(Numbers, ClassEnabled));
}

void RemoteBootMachine::SetLegacyOrder(const std::vector<UINT16> &Numbers, UINT8 ClassEnabled) {
  SetVariable(OQ_LEGACY_BOOT_ORDER_VARIABLE_NAME, gOqVariableGuid, OrderBytes(Numbers, ClassEnabled));
}

void RemoteBootMachine::SetSwitches(const BootSwitches &S) {
  // Network is the byte at offset 0, removable media at 4 and USB at 5; the three between stay 0.
  SetVariable(OQ_BOOT_OPTIONS_VARIABLE_NAME, gOqVariableGuid,
              {S.NetworkBoot, 0, 0, 0, S.RemovableMediaBoot, S.UsbBoot});
}

void RemoteBootMachine::AddOption(UINT16 Number, const std::u16string &Description, const sim::DevicePathBytes &Path,
                                  UINT32 VendorFlags) {
  sim::LoadOption Option;
  Option.Description = Description;
  Option.FilePathList = Path;
  Option.VendorFlags = VendorFlags;
  sim::PresetLoadOption(Fw, Number, Option);
}

void RemoteBootMachine::AddBbsOption(UINT16 Number, const std::u16string &Description, const std::string &DeviceType,
                                     UINT16 BbsIndex) {
  sim::LoadOption Option;
  Option.Description = Description;
  Option.FilePathList = sim::DevicePathFromText("BBS(" + DeviceType + ",Device,0x0)");
  // Low byte first: index 18 becomes {0x12, 0x00}.
  Option.OptionalData = {UINT8(BbsIndex), UINT8(BbsIndex >> 8)};
  Option.VendorFlags = 0;
  sim::PresetLoadOption(Fw, Number, Option);
}

void RemoteBootMachine::SetBootOrder(const std::vector<UINT16> &Numbers) {
  sim::PresetOrder(Fw, u"BootOrder", Numbers);
}

LoaderMedium &RemoteBootMachine::AddMedium(const std::string &Name, const std::string &Path, bool Removable) {
  auto Medium = std::make_unique<LoaderMedium>();
  sim::BlockDevice::Options O;
  O.Removable = Removable;
  Medium->Device = std::make_unique<sim::BlockDevice>(Fw, sim::DevicePathFromText(Path), sim::BlankDisk(2048), O);
  Medium->Files = std::make_unique<sim::SimpleFileSystem>(Fw, *Medium->Device);
  Medium->Loader = Fw.Images().AddScripted(Name);
  LoaderNames_.push_back(Name);
  // The default boot file of a removable medium is checked as a PE image.
  Medium->Files->AddFile(kDefaultBootFile, Fw.Images().PeStubBytes(Medium->Loader));
  // Media holds pointers, so the reference returned stays valid when a later AddMedium makes the
  // vector grow.
  Media.push_back(std::move(Medium));
  return *Media.back();
}

std::shared_ptr<sim::ScriptedImage> RemoteBootMachine::AddEspLoader(const std::string &Name) {
  auto Loader = Fw.Images().AddScripted(Name);
  LoaderNames_.push_back(Name);
  Disks.Esp->AddFile(kDefaultBootFile, Fw.Images().StubBytes(Loader));
  return Loader;
}

sim::DevicePathBytes RemoteBootMachine::EspLoaderPath() const { return Disks.Esp->FilePath(kDefaultBootFile); }

void RemoteBootMachine::AddLegacyBios() {
  Bios = std::make_unique<sim::LegacyBios>(Fw);
  sim::BindLibrary(Fw);
}

std::vector<UINT16> RemoteBootMachine::OptionsTried() const {
  std::vector<UINT16> Numbers;
  for (const auto &W : Fw.Record().VariableWrites) {
    // A deletion has empty data and fails the size test; writes of earlier boots are left out. {6,
    // 0}, {} and {7, 0} thus give 6 and 7.
    if (W.Name == u"BootCurrent" && W.Data.size() == sizeof(UINT16) && W.Boot == Fw.BootNumber()) {
      Numbers.push_back(UINT16(W.Data[0] | W.Data[1] << 8));
    }
  }
  return Numbers;
}

std::vector<std::string> RemoteBootMachine::LoadersStarted() const {
  std::vector<std::string> Names;
  for (const auto &S : Fw.Record().Starts) {
    if (std::find(LoaderNames_.begin(), LoaderNames_.end(), S.Identity) != LoaderNames_.end()) {
      Names.push_back(S.Identity);
    }
  }
  return Names;
}

size_t RemoteBootMachine::Clears() const {
  size_t N = 0;
  for (const auto &Call : Fw.Console().Calls()) {
    N += Call.What == sim::ConsoleCall::Clear;
  }
  return N;
}

}  // namespace tarviktest
