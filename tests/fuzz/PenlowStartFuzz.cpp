// Penlow's whole start over a machine the input describes: the store's
// variables, the HOBs and the platform settings (FuzzMachine.h), and the
// answers of every outside protocol Penlow calls: the menu renderer's
// choices, the access checks, the string provider's references, the
// language component, the extension records and their providers' packages,
// the graphics modes, the applications' results, the disks the recovery
// boot looks at and the legacy BIOS. Then Penlow starts as its launcher
// starts it, builds the menu, carries out the choices the renderer gives
// and ends.
//
// Invariants: no sanitizer report; Penlow returns EFI_SUCCESS to its
// starter, or the machine resets only where the boot may reset it (the
// cold reset before a recovery boot, a changed memory-type table); no hang
// and a bounded number of displays; no pool left behind and Penlow's own
// package list removed; and no variable written but those Penlow may
// write, each in the form it may write it (CheckPenlowWrites).
//
// Records of this fuzzer: PenlowRecords.h.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "AccessCheckStandIn.h"
#include "BlockDevice.h"
#include "BootHookStandIns.h"
#include "Bytes.h"
#include "DevicePathFromText.h"
#include "DialogStandIns.h"
#include "Disks.h"
#include "FileSystem.h"
#include "FirmwareVolume.h"
#include "FuzzGraphics.h"
#include "FuzzImage.h"
#include "FuzzInput.h"
#include "FuzzMachine.h"
#include "FuzzRequire.h"
#include "FuzzVariables.h"
#include "HiiDatabase.h"
#include "HiiPackageBytes.h"
#include "ImageGuids.h"
#include "ImageWrites.h"
#include "LanguageSelectStandIn.h"
#include "Legacy.h"
#include "MenuDisplayStandIn.h"
#include "Misc.h"
#include "ModuleWrites.h"
#include "Pcd.h"
#include "Pci.h"
#include "PenlowRecords.h"
#include "PortDevices.h"
#include "PreBootAuthStandIns.h"
#include "Protocol/LoadedImage.h"
#include "SelectionCodes.h"
#include "StartupMenuExtension.h"
#include "StringProviderStandIn.h"
#include "TextConsole.h"
#include "VendorVariables.h"

namespace {

using fuzz::ChooseAnswer;
using fuzz::Fields;
using fuzz::Record;
using namespace fuzz::penlow;

// Bounds that keep one input cheap; the records beyond them are dropped.
constexpr size_t kMaxMenuAnswers = 12;
// Counted per record tag, not per queue: the two access checks share one allowance of 16, and so
// do the language component's get and set.
constexpr size_t kMaxScriptedAnswers = 16;
constexpr size_t kMaxModes = 40;
// A record's size byte is taken modulo this and one is added, so a disk has 1 to 64 blocks; a byte
// of 200 gives 1 + 200 % 64 = 9.
constexpr size_t kMaxMbrBlocks = 64;
// Displays beyond the scripted answers: the first, and the language menu's.
constexpr size_t kSpareDisplays = 4;
// Virtual time one start may take: the watchdog's five minutes and more.
constexpr uint64_t kMaxVirtualTime = 3600ULL * 10000000ULL;

// A menu answer of kind 0 indexes this table modulo its length, so adding, removing or moving an
// entry changes what stored inputs mean. With these 19 entries a value of 20 picks entry 1,
// SELECTION_CODE_SYSTEM_INFORMATION.
const UINT64 kCodes[] = {
    SELECTION_CODE_SHOW_MENU,
    SELECTION_CODE_SYSTEM_INFORMATION,
    SELECTION_CODE_SYSTEM_DIAGNOSTICS,
    SELECTION_CODE_DIAGNOSTICS_1,
    SELECTION_CODE_DIAGNOSTICS_2,
    SELECTION_CODE_DIAGNOSTICS_3,
    SELECTION_CODE_OPTION_ROM_MANAGEMENT,
    SELECTION_CODE_EXTENSION_F4,
    SELECTION_CODE_EXTENSION_F5,
    SELECTION_CODE_EXTENSION_F6,
    SELECTION_CODE_EXTENSION_F7,
    SELECTION_CODE_EXTENSION_F8,
    SELECTION_CODE_BOOT_MENU,
    SELECTION_CODE_BIOS_SETUP,
    SELECTION_CODE_SYSTEM_RESTORE,
    SELECTION_CODE_NETWORK_BOOT,
    SELECTION_CODE_UPDATE_BIOS,
    SELECTION_CODE_LANGUAGE,
    SELECTION_CODE_CONTINUE_BOOT,
};

const EFI_GUID kProviderGuid = {0x6e0e1e5a, 0x22b7, 0x4a49, {0x9a, 0x51, 0x3c, 0x0d, 0x42, 0x7e, 0x18, 0x01}};
// Has three uses: a foreign package-list GUID, the name of the second firmware volume, and the
// fallback for a raw package list whose selector gives no GUID.
const EFI_GUID kOtherGuid = {0x1b2c3d4e, 0x5f60, 0x4718, {0x89, 0x9a, 0xab, 0xbc, 0xcd, 0xde, 0xef, 0xf0}};

// The package-list GUID an extension record or a package names, by selector:
// the provider's, Penlow's own, another, or none at all.
const EFI_GUID *ChoosePackageGuid(uint8_t Selector) {
  // Callers must expect nullptr and treat it differently: an extension record is left without a
  // GUID, a provider package is dropped, and a raw package list falls back to kOtherGuid.
  switch (Selector % 4) {
    case 0:
      return &kProviderGuid;
    case 1:
      return &gPenlowFileGuid;
    case 2:
      return &kOtherGuid;
    default:
      return nullptr;
  }
}

// The selector wraps at the table's length, so 10 gives entry 2, fr-FR. Changing the table changes
// the language that stored inputs ask for.
std::string ChooseLanguage(uint8_t Selector) {
  static const char *const kLanguages[] = {"en-US", "de-DE", "fr-FR", "en", "ja-JP", "", "en-US-x", "zh-Hans-CN"};
  return kLanguages[Selector % (sizeof(kLanguages) / sizeof(kLanguages[0]))];
}

// Selectors below 16 give the provider's named entries: 0 the language entry, 1 to 14 a run from
// STRING_PROVIDER_FIRST_LANGUAGE, and 15 a constant of its own. Selector 3, for example, gives
// STRING_PROVIDER_FIRST_LANGUAGE + 2. From 16 up the selector itself is the index.
UINT32 ChooseProviderIndex(uint8_t Selector) {
  if (Selector < 16) {
    return Selector == 15
               ? STRING_PROVIDER_FIFTEENTH_LANGUAGE
               : (Selector == 0 ? STRING_PROVIDER_LANGUAGE_ENTRY : STRING_PROVIDER_FIRST_LANGUAGE + Selector - 1);
  }
  return Selector;
}

// The firmware applications Penlow starts, by bit of the masks, and a
// stand-in under Penlow's own file GUID: the Startup Menu the pre-boot
// authentication's Boot Menu answer starts anew.
const EFI_GUID *const kApplicationFiles[] = {
    &gSetupApplicationFileGuid,    &gDiagnosticsApplicationFileGuid,    &gOptionRomManagerApplicationFileGuid,
    &gBootMenuApplicationFileGuid, &gFirmwareUpdateApplicationFileGuid, &gPenlowFileGuid};
// Must match the length of kApplicationFiles and of the name table in BuildVolumes, which are both
// indexed by the same mask bit.
constexpr size_t kApplications = 6;

// The files the system partition may hold, by bit of its mask: the two
// recovery loaders and the pre-boot authentication product's application.
const char16_t *const kSystemPartitionFiles[] = {u"\\EFI\\OQ\\SystemRecovery\\bootmgfw.efi",
                                                 u"\\EFI\\Microsoft\\Boot\\bootmgfw.efi",
                                                 u"\\EFI\\Winmagic\\wmsinit64.efi"};

// ---- The extension records --------------------------------------------------------

struct Extension {
  // This object itself is installed as the protocol interface, so it must stay at one address
  // until the start is over. That is why Machine holds extensions through unique_ptr.
  StartupMenuExtension Record{};
  EFI_GUID Guid{};
  std::optional<UINT8> ExitMenuInCallback;
  unsigned Calls = 0;
  EFI_HANDLE Handle = nullptr;
};

// Lets a callback find its extension by slot. The pointers do not own anything: the objects belong
// to Machine::Extensions, and the table is cleared before the next input is built.
Extension *mExtensions[STARTUP_MENU_EXTENSION_COUNT];

// The callback gets no argument, so the slot is fixed at compile time and each slot has a function
// of its own. It may change ExitMenu while Penlow is waiting for it to return, which is why the
// record check after the start leaves that field out.
template <size_t Slot> VOID EFIAPI ExtensionCallback() {
  Extension *E = mExtensions[Slot];
  E->Calls++;
  if (E->ExitMenuInCallback) {
    E->Record.ExitMenu = *E->ExitMenuInCallback;
  }
}

// Indexed by slot, so it needs an entry for every number below STARTUP_MENU_EXTENSION_COUNT.
const STARTUP_MENU_EXTENSION_CALLBACK kCallbacks[] = {ExtensionCallback<0>, ExtensionCallback<1>, ExtensionCallback<2>,
                                                      ExtensionCallback<3>, ExtensionCallback<4>};

// ---- The machine --------------------------------------------------------------------

struct Machine {
  // Members are destroyed in reverse order of declaration, so that devices go before what they
  // were built on: EspFiles before Esp, Esp before GptDisk, Sata before Root, Graphics before
  // Console. Keep that order when adding a device.
  explicit Machine(sim::Firmware &F) : Fw(F) {}

  sim::Firmware &Fw;
  fuzz::MachineFacts Facts;
  std::unique_ptr<sim::HobList> Hobs;
  std::unique_ptr<sim::HiiDatabase> Hii;
  std::unique_ptr<sim::FirmwareVolume> Volume, SecondVolume;
  std::vector<std::shared_ptr<sim::ScriptedImage>> Applications;
  std::unique_ptr<sim::PciRootBridge> Root;
  std::unique_ptr<sim::PciDevice> Sata;
  std::unique_ptr<sim::BlockDevice> GptDisk, Esp, MbrDisk;
  std::unique_ptr<sim::SimpleFileSystem> EspFiles;
  std::unique_ptr<sim::StorageSecurity> GptSecurity, MbrSecurity;
  std::unique_ptr<sim::TextOutput> Console;
  std::unique_ptr<fuzz::FuzzGraphics> Graphics;
  std::unique_ptr<sim::PcdDatabase> Pcd;
  std::unique_ptr<sim::CmosUpperBank> Cmos;
  std::unique_ptr<sim::LowMemory> Low;
  std::unique_ptr<sim::LegacyBios> Bios;
  std::unique_ptr<sim::LegacyRegion> Region;
  std::unique_ptr<sim::AccessCheckStandIn> Access;
  std::unique_ptr<sim::MenuDisplayStandIn> Menu;
  std::unique_ptr<sim::StringProviderStandIn> Strings;
  std::unique_ptr<sim::LanguageSelectStandIn> Language;
  std::unique_ptr<sim::ReentryNotifyStandIn> Reentry;
  std::unique_ptr<sim::MessageDialogStandIn> Dialog;
  std::unique_ptr<sim::DisplayOwnershipStandIn> Display;
  std::unique_ptr<sim::BootStateStandIn> BootState;
  std::unique_ptr<sim::NetworkBootPrepareStandIn> NetworkPrepare;
  std::unique_ptr<sim::PreBootAuthLauncherStandIn> PreBootLauncher;
  std::unique_ptr<sim::PreBootAuthDataStandIn> PreBootData;
  std::vector<std::unique_ptr<Extension>> Extensions;
  // Answers really queued, at most kMaxMenuAnswers; the bound on displays after the start is
  // worked out from it.
  size_t MenuAnswers = 0;
  // Unset means that no load options are set at all, while a record without bytes sets empty ones.
  std::optional<std::vector<uint8_t>> LoadOptions;
  // Pairs of a load's ordinal and the failure chosen for it, searched in input order by
  // SecurityPolicy.
  std::vector<std::pair<uint8_t, EFI_STATUS>> LoadRefusals;
  uint64_t Loads = 0;
};

// Applies the records of one input in an order that gives every device its
// host before it is built.
class Builder {
 public:
  // MachineFacts is offered each record first, and what it does not take is grouped by tag in
  // input order. That order matters: for many tags a later record overrides an earlier one, while
  // for an extension slot the first record wins.
  Builder(Machine &M, const std::vector<Record> &Records) : M_(M) {
    for (const Record &R : Records) {
      if (!M.Facts.Take(R)) {
        ByTag_[R.Tag].push_back(R);
      }
    }
  }

  // The order follows the dependencies. The strings and packages need the HII database, a string
  // answer keeps a pointer to it, and the recovery handles come after the disks because they store
  // the handles of the block devices made there.
  void Build() {
    sim::Firmware &Fw = M_.Fw;
    M_.Facts.ApplyToStore(Fw);
    M_.Hobs = M_.Facts.PublishHobs(Fw);
    M_.Facts.PublishMemoryTypeTable(Fw);
    M_.Hii = std::make_unique<sim::HiiDatabase>(Fw);
    BuildVolumes();
    BuildDisks();
    BuildConsole();
    M_.Pcd = std::make_unique<sim::PcdDatabase>(Fw);
    M_.Facts.ApplyToPcd(*M_.Pcd);
    M_.Cmos = std::make_unique<sim::CmosUpperBank>(Fw);
    BuildLegacy();
    BuildAccessAndMenu();
    BuildStrings();
    BuildExtensions();
    BuildHooks();
    BuildRecoveryHandles();
    for (const Record &R : Tagged(kTagLoadOptions)) {
      M_.LoadOptions = std::vector<uint8_t>(R.Bytes.begin(), R.Bytes.end());
    }
    for (const Record &R : Tagged(kTagLoadRefusal)) {
      Fields F(R.Bytes);
      // Read in a statement of its own, because two reads within one argument list would have no
      // fixed order and could swap ordinal and status.
      uint8_t Ordinal = F.U8();
      M_.LoadRefusals.emplace_back(Ordinal, fuzz::ChooseFailure(F.U8()));
    }
  }

 private:
  // Uses find instead of operator[], so asking for a missing tag adds no map entry and gives the
  // shared empty vector. Loops over a tag therefore need no test of their own.
  const std::vector<Record> &Tagged(uint8_t Tag) {
    static const std::vector<Record> kNone;
    auto It = ByTag_.find(Tag);
    return It == ByTag_.end() ? kNone : It->second;
  }
  bool Has(uint8_t Tag) { return !Tagged(Tag).empty(); }

  void BuildVolumes() {
    sim::Firmware &Fw = M_.Fw;
    uint8_t InOwn = 0x1F, InSecond = 0;
    uint8_t StatusSelector = 0;
    for (const Record &R : Tagged(kTagApplications)) {
      Fields F(R.Bytes);
      InOwn = F.U8();
      InSecond = F.U8();
      StatusSelector = F.U8();
    }
    // All applications begin with the same chosen status and no exit data. An exit record then
    // replaces both for one of them, its number taken modulo 6: 8 means entry 2, the option ROM
    // manager.
    std::vector<std::pair<EFI_STATUS, std::u16string>> Results(kApplications, {ChooseAnswer(StatusSelector), u""});
    for (const Record &R : Tagged(kTagApplicationExit)) {
      Fields F(R.Bytes);
      auto &Result = Results[F.U8() % kApplications];
      Result.first = ChooseAnswer(F.U8());
      Result.second = F.Text();
    }
    M_.Volume = std::make_unique<sim::FirmwareVolume>(Fw, sim::FirmwareVolume::Options{});
    if (InSecond != 0) {
      M_.SecondVolume = std::make_unique<sim::FirmwareVolume>(
          Fw, sim::FirmwareVolume::Options{.Name = kOtherGuid, .Base = 0xFF800000});
    }
    static const char *const kNames[] = {"setup",     "diagnostics",     "option-rom-manager",
                                         "boot-menu", "firmware-update", "penlow"};
    for (size_t I = 0; I < kApplications; I++) {
      // A copy for each round, which the lambda captures by value: Results is gone by the time
      // Penlow starts the image.
      auto Result = Results[I];
      auto Image = Fw.Images().AddScripted(kNames[I], [Result](const sim::ScriptedStart &) {
        // Exit data must not hold a NUL of its own before the end.
        std::u16string Exit = Result.second;
        Exit.erase(std::find(Exit.begin(), Exit.end(), u'\0'), Exit.end());
        return sim::ScriptedResult{Result.first, Exit};
      });
      M_.Applications.push_back(Image);
      if (InOwn & (1u << I)) {
        M_.Volume->AddImage(*kApplicationFiles[I], Fw.Images().StubBytes(Image), sim::Utf16(kNames[I]));
      }
      if (M_.SecondVolume && (InSecond & (1u << I))) {
        M_.SecondVolume->AddImage(*kApplicationFiles[I], Fw.Images().StubBytes(Image), sim::Utf16(kNames[I]));
      }
    }
    // Penlow was loaded from its own volume.
    Fw.Images().LoadedImage(Fw.ImageHandle())->DeviceHandle = M_.Volume->Handle();
  }

  void BuildDisks() {
    sim::Firmware &Fw = M_.Fw;
    bool Gpt = Has(kTagSystemPartition);
    bool Mbr = Has(kTagMbrDisk);
    if (!Gpt && !Mbr) {
      return;
    }
    // Both disks hang off one SATA controller, the GPT disk on port 0 and the MBR disk on port 1,
    // so the controller is built when either is asked for.
    M_.Root = std::make_unique<sim::PciRootBridge>(Fw);
    M_.Sata = std::make_unique<sim::PciDevice>(Fw, *M_.Root, sim::PciConfig::Endpoint(0x8086, 0xA352, 0x01, 0x06, 0x01),
                                               sim::PciDevice::Options{.Device = 0x17, .Function = 0});
    if (Gpt) {
      uint8_t Loaders = 0, StatusSelector = 0, MediaId = 0;
      for (const Record &R : Tagged(kTagSystemPartition)) {
        Fields F(R.Bytes);
        Loaders = F.U8();
        StatusSelector = F.U8();
        MediaId = F.U8();
      }
      const EFI_GUID DiskGuid = sim::GuidFromText("0a1b2c3d-5e6f-4a0b-8c1d-2e3f40516273");
      const EFI_GUID EspGuid = sim::GuidFromText("0a1b2c3d-5e6f-4a0b-8c1d-2e3f40516274");
      sim::GptOptions G{.DiskGuid = DiskGuid, .EntryCount = 4};
      // The partition's start comes from the GPT layout. The last LBA in a GPT entry is inclusive,
      // hence First + 16 - 1. The Esp block device and its HD() node must use the same start and
      // length as the entry, or the path would no longer describe this partition.
      uint64_t First = sim::GptFirstUsableLba(G);
      constexpr uint64_t kBlocks = 64, kEspBlocks = 16;
      M_.GptDisk = std::make_unique<sim::BlockDevice>(
          Fw, sim::AppendPath(M_.Sata->Path(), sim::DevicePathFromText("Sata(0x0,0xFFFF,0x0)")),
          sim::GptDisk(kBlocks,
                       {{sim::kEspPartitionType, EspGuid, First, First + kEspBlocks - 1, u"EFI system partition"}}, G),
          sim::BlockDevice::Options{.MediaId = MediaId});
      M_.Esp = std::make_unique<sim::BlockDevice>(
          Fw, *M_.GptDisk, First, kEspBlocks,
          sim::DeviceNodeFromText("HD(1,GPT," + sim::GuidToText(EspGuid) + "," + std::to_string(First) + "," +
                                  std::to_string(kEspBlocks) + ")"));
      M_.EspFiles =
          std::make_unique<sim::SimpleFileSystem>(Fw, *M_.Esp, sim::SimpleFileSystem::Options{.VolumeLabel = u"ESP"});
      // One status serves every file the mask puts on the partition. A mask of 5 adds the recovery
      // loader and the pre-boot authentication application, bits 0 and 2.
      EFI_STATUS Status = ChooseAnswer(StatusSelector);
      static const char *const kNames[] = {"recovery-loader", "windows-boot-manager", "pre-boot-authentication"};
      for (size_t I = 0; I < 3; I++) {
        if (Loaders & (1u << I)) {
          auto Loader = Fw.Images().AddScripted(
              kNames[I], [Status](const sim::ScriptedStart &) { return sim::ScriptedResult{Status}; });
          M_.EspFiles->AddFile(kSystemPartitionFiles[I], Fw.Images().StubBytes(Loader));
        }
      }
    }
    if (Mbr) {
      size_t Blocks = 8;
      uint8_t MediaId = 0;
      sim::DiskImage Image = sim::BlankDisk(kMaxMbrBlocks);
      for (const Record &R : Tagged(kTagMbrDisk)) {
        Fields F(R.Bytes);
        Blocks = 1 + F.U8() % kMaxMbrBlocks;
        MediaId = F.U8();
        // Each record begins with a blank disk again, so with several records only the last one
        // decides size and contents.
        Image = sim::BlankDisk(Blocks);
        while (F.Left() > 0) {
          uint8_t Lba = F.U8();
          // Read before the range test, so that a sector beyond the disk's end is dropped without
          // shifting those after it. On a disk of 9 blocks, LBA 9 is already outside.
          std::vector<uint8_t> Sector = F.Bytes(512);
          if (Lba < Blocks) {
            Image.Write(Lba, Sector);
          }
        }
      }
      M_.MbrDisk = std::make_unique<sim::BlockDevice>(
          Fw, sim::AppendPath(M_.Sata->Path(), sim::DevicePathFromText("Sata(0x1,0xFFFF,0x0)")), std::move(Image),
          sim::BlockDevice::Options{.MediaId = MediaId});
    }
    for (const Record &R : Tagged(kTagSecurityAnswer)) {
      Fields F(R.Bytes);
      bool OnMbr = F.Flag();
      EFI_STATUS Status = ChooseAnswer(F.U8());
      std::vector<uint8_t> Response = F.Bytes(512);
      sim::BlockDevice *Disk = OnMbr ? M_.MbrDisk.get() : M_.GptDisk.get();
      auto &Security = OnMbr ? M_.MbrSecurity : M_.GptSecurity;
      // An answer for a disk that this input did not build is dropped.
      if (Disk == nullptr) {
        continue;
      }
      // Made at the disk's first answer and kept for the following ones. A disk without a security
      // record gets no storage security protocol from here.
      if (!Security) {
        Security = std::make_unique<sim::StorageSecurity>(Fw, *Disk);
      }
      Security->Respond(1, 0x0100, Response, Status);
    }
  }

  void BuildConsole() {
    sim::Firmware &Fw = M_.Fw;
    M_.Console =
        std::make_unique<sim::TextOutput>(Fw, sim::DevicePathFromText("PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)"));
    std::vector<fuzz::FuzzMode> Modes = {{800, 600}, {1024, 768}, {1920, 1080}};
    UINT32 Current = 0;
    bool Present = true;
    for (const Record &R : Tagged(kTagGraphics)) {
      Fields F(R.Bytes);
      Current = F.U8();
      // A graphics record replaces the three default modes altogether, and a later record replaces
      // an earlier one.
      Modes.clear();
      while (F.Left() > 0 && Modes.size() < kMaxModes) {
        fuzz::FuzzMode Mode;
        Mode.Width = F.U16();
        Mode.Height = F.U16();
        uint8_t Flags = F.U8();
        Mode.QueryFails = (Flags & 1) != 0;
        // Sizes from 4 bytes up to the whole structure.
        UINTN Size = 4 * (1 + ((Flags >> 1) & 0x1F));
        // Flag bits 1 to 5 give 4 to 128 bytes in steps of 4, capped at the size of the real
        // structure. Flags of 0x06 give 4 * (1 + 3) = 16 bytes.
        Mode.InfoSize =
            Size < sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION) ? Size : sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION);
        Modes.push_back(Mode);
      }
      // Only an empty mode list together with a current mode of 0xFF takes the graphics away. An
      // empty list with another current mode still builds them, with no mode to offer.
      Present = !Modes.empty() || Current != 0xFF;
    }
    if (Present) {
      M_.Graphics = std::make_unique<fuzz::FuzzGraphics>(Fw, *M_.Console, Modes, Current);
    }
  }

  void BuildLegacy() {
    sim::Firmware &Fw = M_.Fw;
    if (!Has(kTagLegacyBios) && !Has(kTagLowMemory)) {
      return;
    }
    M_.Low = std::make_unique<sim::LowMemory>(Fw);
    M_.Region = std::make_unique<sim::LegacyRegion>(Fw);
    for (const Record &R : Tagged(kTagLowMemory)) {
      Fields F(R.Bytes);
      // Keeps the write within 0xC0000 to 0xFFFFF, and the byte count is cut to what remains of
      // that range. An offset of 0x3FFF0 gives address 0xFFFF0 and room for 16 bytes.
      uint32_t Address = 0xC0000 + F.U32() % 0x40000;
      std::vector<uint8_t> Bytes = F.Bytes(0x40000 - (Address - 0xC0000));
      if (!Bytes.empty()) {
        M_.Low->Write(Address, Bytes);
      }
    }
    for (const Record &R : Tagged(kTagLegacyBios)) {
      // Made by the first record and filled by each one in turn. With low memory records alone
      // Bios stays null, though the memory and the legacy region are there.
      if (!M_.Bios) {
        M_.Bios = std::make_unique<sim::LegacyBios>(Fw);
      }
      Fields F(R.Bytes);
      fuzz::FillLegacyBios(*M_.Bios, F);
    }
  }

  void BuildAccessAndMenu() {
    sim::Firmware &Fw = M_.Fw;
    bool AccessAbsent = false, NoBootAccess = false;
    for (const Record &R : Tagged(kTagAccessConfig)) {
      Fields F(R.Bytes);
      AccessAbsent = F.Flag();
      NoBootAccess = F.Flag();
    }
    if (!AccessAbsent) {
      M_.Access = std::make_unique<sim::AccessCheckStandIn>(Fw);
      if (NoBootAccess) {
        M_.Access->RemoveBootAccessCheck();
      }
      size_t Answers = 0;
      for (const Record &R : Tagged(kTagAccessAnswer)) {
        // The comparison uses the count before the increment, so records 1 to 16 are taken and the
        // 17th ends the loop.
        if (Answers++ == kMaxScriptedAnswers) {
          break;
        }
        Fields F(R.Bytes);
        // The flag picks the queue and must be read before the answer byte. Each of the two checks
        // then gets its answers in the order of the input.
        bool Boot = F.Flag();
        (Boot ? M_.Access->CheckBootAccess : M_.Access->CheckAccess).Then(ChooseAnswer(F.U8()));
      }
    }
    if (Has(kTagMenuAbsent)) {
      // Menu stays null then, so code after the start has to test it before looking at the calls.
      return;
    }
    M_.Menu = std::make_unique<sim::MenuDisplayStandIn>(Fw);
    // Once the script runs dry the user continues the boot.
    M_.Menu->Answers.Otherwise(sim::MenuAnswer::Choose(SELECTION_CODE_CONTINUE_BOOT));
    for (const Record &R : Tagged(kTagMenuAnswer)) {
      if (M_.MenuAnswers == kMaxMenuAnswers) {
        break;
      }
      Fields F(R.Bytes);
      uint8_t Kind = F.U8();
      uint64_t Value = F.U64();
      switch (Kind % 4) {
        case 0:
          M_.Menu->Answers.Then(sim::MenuAnswer::Choose(kCodes[Value % (sizeof(kCodes) / sizeof(kCodes[0]))]));
          break;
        case 1:
          M_.Menu->Answers.Then(sim::MenuAnswer::Choose(Value));
          break;
        case 2:
          M_.Menu->Answers.Then(sim::MenuAnswer::Abort());
          break;
        default:
          // Only the low byte of the value selects the failure; the other seven are read but make
          // no difference.
          M_.Menu->Answers.Then(sim::MenuAnswer::Fail(fuzz::ChooseFailure(uint8_t(Value))));
          break;
      }
      // Counts every kind of answer, since an abort or a failure uses up a display just as a
      // choice does.
      M_.MenuAnswers++;
    }
  }

  void BuildStrings() {
    sim::Firmware &Fw = M_.Fw;
    // A text or answer record is enough to bring the provider in; it is absent only when the input
    // has none of the three tags.
    if (Has(kTagStringProvider) || Has(kTagProviderText) || Has(kTagProviderAnswer)) {
      sim::StringProviderStandIn::Texts Texts = sim::StringProviderStandIn::StandardTexts();
      // Texts from the input replace the standard ones as a whole, so an input can also leave
      // entries without any text.
      if (Has(kTagProviderText)) {
        Texts.clear();
      }
      for (const Record &R : Tagged(kTagProviderText)) {
        Fields F(R.Bytes);
        UINT32 Index = ChooseProviderIndex(F.U8());
        std::string Language = ChooseLanguage(F.U8());
        std::u16string Text = F.Text();
        Text.erase(std::find(Text.begin(), Text.end(), u'\0'), Text.end());
        if (!Language.empty()) {
          // A later record for the same index and language overwrites the earlier text.
          Texts[Index][Language] = Text;
        }
      }
      M_.Strings = std::make_unique<sim::StringProviderStandIn>(Fw, Texts);
      size_t Answers = 0;
      for (const Record &R : Tagged(kTagProviderAnswer)) {
        if (Answers++ == kMaxScriptedAnswers) {
          break;
        }
        Fields F(R.Bytes);
        uint8_t Kind = F.U8() % 3;
        uint8_t Selector = F.U8();
        EFI_STRING_ID Id = F.U16();
        if (Kind == 1) {
          M_.Strings->Answers.Then(sim::StringReference::Fail(fuzz::ChooseFailure(Selector)));
        } else if (Kind == 2) {
          // A reference into any list registered when the call is made.
          sim::HiiDatabase *Hii = M_.Hii.get();
          // The list is picked at call time because Penlow's own list is registered only during
          // the start, so it can be picked as well. With three lists, selector 7 gives list 1.
          M_.Strings->Answers.Then([Hii, Selector, Id](const sim::StringReferenceCall &) {
            std::vector<EFI_HII_HANDLE> Lists = Hii->Lists();
            // Also keeps the modulo below from dividing by zero.
            if (Lists.empty()) {
              return sim::StringReference::Fail(EFI_NOT_FOUND);
            }
            return sim::StringReference{EFI_SUCCESS, Lists[Selector % Lists.size()], Id};
          });
        } else {
          sim::StringProviderStandIn *Strings = M_.Strings.get();
          // The ordinary answer is queued too, so that it holds its place between scripted
          // failures and references. An index without a reference is answered with EFI_NOT_FOUND.
          M_.Strings->Answers.Then([Strings](const sim::StringReferenceCall &C) {
            auto Reference = Strings->ReferenceOf(C.Index);
            return Reference ? *Reference : sim::StringReference::Fail(EFI_NOT_FOUND);
          });
        }
      }
    }
    if (Has(kTagLanguageSelect) || Has(kTagLanguageAnswer)) {
      M_.Language = std::make_unique<sim::LanguageSelectStandIn>(Fw);
      for (const Record &R : Tagged(kTagLanguageSelect)) {
        Fields F(R.Bytes);
        // Taken as it comes, so the current language can lie beyond the last tag.
        M_.Language->Current = F.U8();
        size_t Count = F.U8() % 16;
        if (Count != 0) {
          M_.Language->Tags.clear();
          for (size_t I = 0; I < Count; I++) {
            M_.Language->Tags.push_back(F.Ascii());
          }
        }
      }
      size_t Answers = 0;
      for (const Record &R : Tagged(kTagLanguageAnswer)) {
        if (Answers++ == kMaxScriptedAnswers) {
          break;
        }
        Fields F(R.Bytes);
        bool Set = F.Flag();
        EFI_STATUS Status = ChooseAnswer(F.U8());
        (Set ? M_.Language->SetLanguage : M_.Language->GetLanguage).Then(Status);
      }
    }
    for (const Record &R : Tagged(kTagProviderPackage)) {
      Fields F(R.Bytes);
      const EFI_GUID *Guid = ChoosePackageGuid(F.U8());
      std::string Language = F.Ascii();
      std::vector<std::u16string> Texts;
      while (F.Left() > 0 && Texts.size() < 16) {
        std::u16string Text = F.Text();
        Text.erase(std::find(Text.begin(), Text.end(), u'\0'), Text.end());
        Texts.push_back(Text);
      }
      // Only a package with a GUID and a usable language is built here, since a NUL inside the
      // language would end it early. Malformed packages are left to the raw package lists.
      if (Guid != nullptr && !Language.empty() && Language.find('\0') == std::string::npos) {
        M_.Hii->Add(sim::BuildPackageList(*Guid, {sim::BuildStringPackage(Language, Texts)}));
      }
    }
    for (const Record &R : Tagged(kTagRawPackageList)) {
      Fields F(R.Bytes);
      const EFI_GUID *Guid = ChoosePackageGuid(F.U8());
      std::vector<uint8_t> Packages = F.Rest();
      sim::ByteWriter W;
      // The length covers the 20-byte list header as well as the packages, so 10 package bytes
      // give 30. The header thus agrees with the data, and only the packages are arbitrary.
      W.Guid(Guid != nullptr ? *Guid : kOtherGuid)
          .U32(sizeof(EFI_HII_PACKAGE_LIST_HEADER) + Packages.size())
          .Bytes(Packages);
      // The database refuses what does not parse.
      M_.Hii->Add(W.Take());
    }
  }

  void BuildExtensions() {
    for (const Record &R : Tagged(kTagExtension)) {
      Fields F(R.Bytes);
      size_t Slot = F.U8() % STARTUP_MENU_EXTENSION_COUNT;
      // The first record for a slot wins. Replacing it would leave the callback pointing at
      // another object than the one installed first.
      if (mExtensions[Slot] != nullptr) {
        continue;
      }
      auto E = std::make_unique<Extension>();
      E->Record.StringId = F.U16();
      const EFI_GUID *Guid = ChoosePackageGuid(F.U8());
      if (Guid != nullptr) {
        E->Guid = *Guid;
        // Points at the copy inside the heap object, whose address does not change when the
        // unique_ptr is moved into Extensions.
        E->Record.PackageListGuid = &E->Guid;
      }
      E->Record.ExtensionCallback = kCallbacks[Slot];
      E->Record.ExitMenu = F.U8();
      uint8_t InCallback = F.U8();
      if (InCallback != 0xFF) {
        E->ExitMenuInCallback = InCallback;
      }
      mExtensions[Slot] = E.get();
      // Handle is null at this point, so the boot services create a new handle for each extension.
      // The closing nullptr ends the variable argument list.
      M_.Fw.BootServices()->InstallMultipleProtocolInterfaces(
          &E->Handle, const_cast<EFI_GUID *>(STARTUP_MENU_EXTENSION_SLOTS[Slot].Guid), &E->Record, nullptr);
      M_.Extensions.push_back(std::move(E));
    }
  }

  void BuildHooks() {
    sim::Firmware &Fw = M_.Fw;
    if (Has(kTagReentry)) {
      M_.Reentry = std::make_unique<sim::ReentryNotifyStandIn>(Fw);
    }
    uint8_t Hooks = 0;
    for (const Record &R : Tagged(kTagPlatformHooks)) {
      // Each record sets the whole mask, so the last one decides and the masks are not combined.
      Hooks = Fields(R.Bytes).U8();
    }
    if (Hooks & 1) {
      M_.Dialog = std::make_unique<sim::MessageDialogStandIn>(Fw);
    }
    if (Hooks & 2) {
      M_.Display = std::make_unique<sim::DisplayOwnershipStandIn>(Fw);
    }
    if (Hooks & 4) {
      M_.BootState = std::make_unique<sim::BootStateStandIn>(Fw);
    }
    if (Hooks & 8) {
      M_.NetworkPrepare = std::make_unique<sim::NetworkBootPrepareStandIn>(Fw);
    }
    // The launcher and its data come as a pair. Without this bit, pre-boot answer records have no
    // effect.
    if (Hooks & 0x20) {
      M_.PreBootLauncher = std::make_unique<sim::PreBootAuthLauncherStandIn>(Fw);
      M_.PreBootData = std::make_unique<sim::PreBootAuthDataStandIn>(Fw);
      size_t Answers = 0;
      for (const Record &R : Tagged(kTagPreBootAnswer)) {
        if (Answers++ == kMaxScriptedAnswers) {
          break;
        }
        // The raw 16-bit value is used instead of ChooseAnswer, so the high bit that marks an EFI
        // error is never set in these answers.
        M_.PreBootLauncher->Answers.Then(EFI_STATUS(Fields(R.Bytes).U16()));
      }
    }
  }

  void BuildRecoveryHandles() {
    sim::Firmware &Fw = M_.Fw;
    for (const Record &R : Tagged(kTagRecoveryHandle)) {
      Fields F(R.Bytes);
      bool Mbr = F.Flag();
      uint8_t Selector = F.U8();
      uint8_t Attributes = F.U8();
      uint64_t Value = F.U64();
      // Selectors 0 to 3 after the modulo store a real handle of this machine, or 0 if its disk
      // was not built. Selector 9 gives 3, Penlow's image handle: a valid handle, but not a
      // disk's.
      switch (Selector % 6) {
        case 0:
          Value = M_.Esp ? uint64_t(uintptr_t(M_.Esp->Handle())) : 0;
          break;
        case 1:
          Value = M_.GptDisk ? uint64_t(uintptr_t(M_.GptDisk->Handle())) : 0;
          break;
        case 2:
          Value = M_.MbrDisk ? uint64_t(uintptr_t(M_.MbrDisk->Handle())) : 0;
          break;
        case 3:
          Value = uint64_t(uintptr_t(Fw.ImageHandle()));
          break;
        default:
          break;  // the raw value: no handle of this machine, or none at all
      }
      sim::ByteWriter W;
      W.U64(Value);
      // The attributes are the input's byte unchanged, so the stored handle can carry ones that
      // Penlow itself would not write. The value is always 8 bytes long.
      Fw.Variables().Preset(Mbr ? MBR_OS_RECOVERY_HANDLE_VARIABLE_NAME : GPT_OS_RECOVERY_HANDLE_VARIABLE_NAME,
                            gOqVariableGuid, Attributes, W.Take());
    }
  }

  Machine &M_;
  std::map<uint8_t, std::vector<Record>> ByTag_;
};

// Loaded once at start-up and shared by all inputs, so its globals must be put back before every
// start.
fuzz::FuzzImage *mPenlow = nullptr;
// SecurityPolicy gets no context argument and reaches the current machine through this. It points
// to a local of LLVMFuzzerTestOneInput and is valid only while that block runs.
Machine *mMachine = nullptr;

// LoadImage refusals from the input, by ordinal.
EFI_STATUS SecurityPolicy(const std::vector<uint8_t> &, const std::string &) {
  // Counting starts at 1, so a record with ordinal 0 refuses nothing. If two records name the same
  // load, the earlier one counts.
  uint64_t Load = ++mMachine->Loads;
  for (const auto &[Ordinal, Status] : mMachine->LoadRefusals) {
    if (Ordinal == Load) {
      // Any chosen failure other than EFI_ACCESS_DENIED becomes EFI_SECURITY_VIOLATION, so the
      // policy refuses with these two statuses only.
      return Status == EFI_ACCESS_DENIED ? EFI_ACCESS_DENIED : EFI_SECURITY_VIOLATION;
    }
  }
  return EFI_SUCCESS;
}

// What one start did, for a look at what a seed reaches (FUZZ_TRACE=1).
void Trace(const Machine &M, const sim::BootOutcome &Outcome, EFI_STATUS Status,
           const std::vector<fuzz::ModuleWrite> &Writes) {
  std::fprintf(stderr, "outcome %s, status 0x%llx, %zu displays\n",
               Outcome.WasReset() ? "reset" : (Outcome.Returned() ? "returned" : "hung"), (unsigned long long)Status,
               M.Menu ? M.Menu->Calls.size() : 0);
  for (const auto &Start : M.Fw.Record().Starts) {
    std::fprintf(stderr, "  started %s (%zu bytes of load options), status 0x%llx\n", Start.Identity.c_str(),
                 Start.LoadOptions.size(), (unsigned long long)Start.Status);
  }
  fuzz::TraceWrites(Writes);
  if (M.Bios) {
    std::fprintf(stderr, "  %zu legacy boots\n", M.Bios->Boots().size());
  }
  if (M.PreBootLauncher) {
    std::fprintf(stderr, "  %zu pre-boot authentication launches\n", M.PreBootLauncher->Calls.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  mPenlow = new fuzz::FuzzImage(FUZZ_IMAGE_PATH);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::vector<Record> Records = fuzz::ReadRecords(Data, Size);
  sim::Firmware Fw;
  {
    Machine M(Fw);
    mMachine = &M;
    // The previous input's extensions were freed with its Machine. Left in place, their pointers
    // would dangle and make BuildExtensions take the slots as filled.
    std::fill(std::begin(mExtensions), std::end(mExtensions), nullptr);
    Builder(M, Records).Build();
    if (M.LoadOptions) {
      Fw.Images().SetLoadOptions(Fw.ImageHandle(), *M.LoadOptions);
    }
    Fw.Images().SetSecurityPolicy(SecurityPolicy);
    // Made after the whole store is set up and before Penlow runs, so that the writes are judged
    // against the state the start found.
    fuzz::StoreBefore Before(Fw);
    // Hooked in only now, so that the log holds the writes of the start and none from the build.
    fuzz::ModuleWrites Writes(Fw);
    // Copies by value, in the order of M.Extensions; the loop after the start pairs them by index.
    std::vector<StartupMenuExtension> RecordsBefore;
    for (const auto &E : M.Extensions) {
      RecordsBefore.push_back(E->Record);
    }

    // Taken after the build, so the provider packages are already in it and only changes made
    // during the start can show up.
    std::vector<EFI_HII_HANDLE> ListsBefore = M.Hii->Lists();
    mPenlow->Fresh();
    // Stays EFI_ABORTED unless the entry point returns, so a boot that ends otherwise is not taken
    // for a success.
    EFI_STATUS Status = EFI_ABORTED;
    // A start that would take longer ends as hung where it passes the bound.
    Fw.Events().LimitTime(kMaxVirtualTime);
    sim::BootOutcome Outcome = Fw.RunBoot([&] { Status = mPenlow->Entry()(Fw.ImageHandle(), Fw.SystemTable()); });

    // Penlow returns to its starter with EFI_SUCCESS, or the boot resets
    // where it may.
    FUZZ_REQUIRE(Outcome.End != sim::BootEnd::Hung, "Penlow does not hang, and its start takes a bounded time");
    // A reset cuts Penlow off before it can clean up. The status, the displays, the package lists
    // and the records are therefore checked only when it returned.
    if (Outcome.WasReset()) {
      FUZZ_REQUIRE(fuzz::BootMayReset(Writes.All(), M.Facts.MayResetOnMemoryTypeChange()),
                   "the machine resets only where the boot may reset it");
    } else {
      FUZZ_REQUIRE(Status == EFI_SUCCESS, "Penlow returns EFI_SUCCESS to its starter");
      if (M.Menu) {
        // With 3 scripted answers, up to 3 + 4 = 7 displays are accepted.
        FUZZ_REQUIRE(M.Menu->Calls.size() <= M.MenuAnswers + kSpareDisplays,
                     "every display but the first and the language menu's answers a scripted choice");
      }
      // Its own package list goes with it; the providers' records stay as
      // they were but for what their own callbacks changed.
      FUZZ_REQUIRE(M.Hii->Lists() == ListsBefore, "Penlow removes the package list it registered");
      for (size_t I = 0; I < M.Extensions.size(); I++) {
        StartupMenuExtension Now = M.Extensions[I]->Record, Then = RecordsBefore[I];
        // Both are local copies, so clearing ExitMenu for the comparison leaves the installed
        // record alone.
        Now.ExitMenu = Then.ExitMenu = 0;
        FUZZ_REQUIRE(std::memcmp(&Now, &Then, sizeof(Now)) == 0, "Penlow never writes into a record");
      }
    }
    // Comes before CheckWrites, so that an input failing there still shows its trace.
    if (std::getenv("FUZZ_TRACE") != nullptr) {
      Trace(M, Outcome, Status, Writes.All());
    }
    // Runs after a reset too, since the writes made before it must keep to the same rules.
    fuzz::CheckWrites(fuzz::Writer::Penlow, Before, Writes.All());
    mMachine = nullptr;
  }
  // Blocks of a boot that ended by a reset are no leaks; any other block
  // left is one (the check aborts with the block's allocation site).
  Fw.CheckLeaks();
  return 0;
}
