// Tarvik's start and its services over a machine the input describes: the
// store's variables (MeOptions, MeBiosExtensionSetup ...), the engine's HOBs
// and the platform settings (FuzzMachine.h), the LPC bridge and the upper
// CMOS bank, and the answers of the engine's protocols (AMT state, ASF boot
// options, engine messages, the policy table), the access check, the unlock
// policy, the boot-mode query and the USB port filter. Tarvik is started as
// the DXE dispatcher starts a driver (its constructor fills the platform boot
// manager's BdsHookTable); then the input's operations run in order:
// MeBootProtocol's fifteen services, the table's hooks in the boot manager's
// order (the option ROMs, the consoles, the hotkeys, the engine's warnings,
// and its boot requests: a pause, the Startup Menu, a remote boot behind the
// option refresh), the markers and keyboards other components install, key
// presses, the menu records' callbacks, the USB port admission, virtual
// time. The boot devices are media with a loader (one on the
// USB-redirection port), the legacy BIOS with its BBS table and the marker
// that lets the refresh run; the Secure Boot switch around a
// USB-redirection boot runs at the first fetch of the engine's record, from
// whichever service or hook fetches it.
//
// Invariants: no sanitizer report; the entry returns EFI_SUCCESS, installs
// MeBootProtocol on the image handle with every slot filled and fills every
// hook of the table; each service answers within its contract; no call
// leaves pool behind (what a service hands out is given back by the fuzzer;
// the boot policy's copies of the vendor records live with the driver); no
// hang, nor more than a bounded virtual time; a reset only as the cold reset
// right after a Secure Boot switch whose writes took, or the power-off of
// the engine's firmware-state report; and no variable written but those
// Tarvik may write (ImageWrites.h).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "AccessCheckStandIn.h"
#include "BdsHookTableStandIn.h"
#include "BlockDevice.h"
#include "DevicePathFromText.h"
#include "Disks.h"
#include "FileSystem.h"
#include "FuzzImage.h"
#include "FuzzInput.h"
#include "FuzzMachine.h"
#include "FuzzRequire.h"
#include "FuzzVariables.h"
#include "HiiDatabase.h"
#include "ImageWrites.h"
#include "Markers.h"
#include "MeMessageStandIn.h"
#include "MePlatformStandIns.h"
#include "MePolicyStandIn.h"
#include "MeStateStandIns.h"
#include "ModuleWrites.h"
#include "Pcd.h"
#include "Pci.h"
#include "PlatformSettings.h"
#include "PortDevices.h"
#include "Protocol/BdsHookTable.h"
#include "Protocol/BootRefreshMarkerProtocol.h"
#include "Protocol/ConsoleSetupTrigger.h"
#include "Protocol/MeBootProtocol.h"
#include "Protocol/MebxReadyProtocol.h"
#include "Protocol/UsbIo.h"
#include "Protocol/WatchdogStopTrigger.h"
#include "StartupMenuExtension.h"
#include "TarvikRecords.h"
#include "TextConsole.h"
#include "VendorVariables.h"

namespace {

using fuzz::ChooseAnswer;
using fuzz::Fields;
using fuzz::Record;
using namespace fuzz::tarvik;

constexpr size_t kMaxOperations = 48;
constexpr size_t kMaxScriptedAnswers = 16;
constexpr size_t kMaxKeyboards = 4;
// Virtual time the start and the operations may take: the operations' own
// (at most 48 times 65.5 s) and an hour more.
constexpr uint64_t kMaxVirtualTime = 2 * 3600ULL * 10000000ULL;
constexpr size_t kMaxMarkers = 8;

// The media a boot may find, by kind: the port the engine redirects USB
// storage to on the PCH class the LPC bridge's default names (class 1), a
// fixed disk, another USB port.
const char *const kMediumPaths[] = {"PciRoot(0x0)/Pci(0x14,0x0)/USB(0xF,0x0)",
                                    "PciRoot(0x0)/Pci(0x17,0x0)/Sata(0x0,0xFFFF,0x0)",
                                    "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)"};
constexpr size_t kMediumKinds = 3;

// A medium whose default boot file is a stand-in loader.
struct Medium {
  std::unique_ptr<sim::BlockDevice> Device;
  std::unique_ptr<sim::SimpleFileSystem> Files;
  std::shared_ptr<sim::ScriptedImage> Loader;
};

struct Machine {
  explicit Machine(sim::Firmware &F) : Fw(F) {}

  sim::Firmware &Fw;
  fuzz::MachineFacts Facts;
  std::unique_ptr<sim::HobList> Hobs;
  std::unique_ptr<sim::HiiDatabase> Hii;
  std::unique_ptr<sim::PcdDatabase> Pcd;
  std::unique_ptr<sim::CmosUpperBank> Cmos;
  std::unique_ptr<sim::PciRootBridge> Root;
  std::unique_ptr<sim::PcieWindow> Window;
  sim::PciConfig Lpc = sim::PciConfig::Endpoint(0x8086, 0xA143, 0x06, 0x01);
  std::unique_ptr<sim::PciDevice> SolController;
  std::unique_ptr<sim::TextOutput> Console;
  std::unique_ptr<sim::AmtStateStandIn> Amt;
  std::unique_ptr<sim::AsfBootOptionsStandIn> Asf;
  std::unique_ptr<sim::MeMessageStandIn> Messages;
  std::unique_ptr<sim::MePolicyStandIn> Policy;
  std::unique_ptr<sim::AccessCheckStandIn> Access;
  std::unique_ptr<sim::MeUnlockPolicyStandIn> Unlock;
  std::unique_ptr<sim::BootModeQueryStandIn> BootMode;
  std::unique_ptr<sim::UsbPortFilterStandIn> UsbFilter;
  std::unique_ptr<sim::BdsHookTableStandIn> HookTable;
  std::unique_ptr<sim::TextInput> ConIn;
  std::unique_ptr<Medium> Media[kMediumKinds];
  std::unique_ptr<sim::LegacyBios> Bios;
  std::unique_ptr<sim::MarkerStandIn> RefreshMarker;
  std::vector<std::unique_ptr<sim::MarkerStandIn>> Markers;
  std::vector<std::unique_ptr<sim::TextInput>> Keyboards;
  std::vector<Record> Operations;
};

void Build(Machine &M, const std::vector<Record> &Records) {
  sim::Firmware &Fw = M.Fw;
  std::map<uint8_t, std::vector<Record>> ByTag;
  for (const Record &R : Records) {
    if (!M.Facts.Take(R)) {
      if (R.Tag == kTagOperation) {
        if (M.Operations.size() < kMaxOperations) {
          M.Operations.push_back(R);
        }
      } else {
        ByTag[R.Tag].push_back(R);
      }
    }
  }
  auto Each = [&](uint8_t Tag, auto Fn) {
    size_t N = 0;
    for (const Record &R : ByTag[Tag]) {
      if (N++ == kMaxScriptedAnswers) {
        break;
      }
      Fields F(R.Bytes);
      Fn(F);
    }
  };
  uint8_t Absent = 0, AbsentMore = 0;
  Each(kTagAbsent, [&](Fields &F) {
    Absent = F.U8();
    AbsentMore = F.U8();
  });

  M.Facts.ApplyToStore(Fw);
  M.Hobs = M.Facts.PublishHobs(Fw);
  if (!(AbsentMore & 2)) {
    M.Hii = std::make_unique<sim::HiiDatabase>(Fw);
  }
  M.Pcd = std::make_unique<sim::PcdDatabase>(Fw);
  // Declared, so that a write of the keyboard lock lands.
  M.Pcd->SetBool(PCD_ME_KEYBOARD_LOCK_TOKEN, false);
  M.Facts.ApplyToPcd(*M.Pcd);
  M.Cmos = std::make_unique<sim::CmosUpperBank>(Fw);
  Each(kTagCmosByte, [&](Fields &F) {
    uint8_t Index = F.U8();
    M.Cmos->Set(Index, F.U8());
  });
  M.Root = std::make_unique<sim::PciRootBridge>(Fw);
  M.Window = std::make_unique<sim::PcieWindow>(Fw, *M.Root);
  Each(kTagLpcBridge, [&](Fields &F) { M.Lpc.Set(2, 2, F.U16()); });
  M.Root->AddFunction(0, 31, 0, &M.Lpc);
  M.SolController =
      std::make_unique<sim::PciDevice>(Fw, *M.Root, sim::PciConfig::Endpoint(0x8086, 0xA13D, 0x07, 0x00, 0x02),
                                       sim::PciDevice::Options{.Device = 0x16, .Function = 3});
  if (!(AbsentMore & 4)) {
    M.Console =
        std::make_unique<sim::TextOutput>(Fw, sim::DevicePathFromText("PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)"));
  }

  if (!(Absent & 1)) {
    M.Amt = std::make_unique<sim::AmtStateStandIn>(Fw);
    Each(kTagAmtState, [&](Fields &F) {
      uint8_t Query = F.U8() % sim::kAmtQueries;
      M.Amt->Set(sim::AmtQuery(Query), F.Flag());
    });
    Each(kTagAmtAnswer, [&](Fields &F) {
      uint8_t Query = F.U8() % sim::kAmtQueries;
      EFI_STATUS Status = ChooseAnswer(F.U8());
      uint8_t Value = F.U8();
      sim::AmtAnswer A{Status, std::nullopt};
      if (Value != 0xFF) {
        A.Value = BOOLEAN(Value & 1);
      }
      M.Amt->Answers(sim::AmtQuery(Query)).Then(A);
    });
  }
  if (!(Absent & 2)) {
    M.Asf = std::make_unique<sim::AsfBootOptionsStandIn>(Fw);
    Each(kTagAsfRecord, [&](Fields &F) {
      std::vector<uint8_t> Bytes = F.Bytes(sizeof(AsfBootOptions));
      if (!Bytes.empty()) {
        std::memcpy(&M.Asf->Record, Bytes.data(), Bytes.size());
      }
    });
    Each(kTagAsfAnswer, [&](Fields &F) { M.Asf->Answers.Then(ChooseAnswer(F.U8())); });
  }
  if (!(Absent & 4)) {
    M.Messages = std::make_unique<sim::MeMessageStandIn>(Fw);
    Each(kTagEngineState, [&](Fields &F) {
      M.Messages->MeMode = F.U32();
      M.Messages->MeStatus = F.U32();
    });
    Each(kTagEngineAnswer, [&](Fields &F) {
      uint8_t Which = F.U8() % 3;
      EFI_STATUS Status = ChooseAnswer(F.U8());
      if (Which == 2) {
        M.Messages->SendMessage.Then(Status);
      } else {
        (Which == 0 ? M.Messages->GetMeMode : M.Messages->GetMeStatus).Then(Status);
      }
    });
  }
  if (!(Absent & 8)) {
    M.Policy = std::make_unique<sim::MePolicyStandIn>(Fw);
    Each(kTagPolicyTable, [&](Fields &F) {
      // The table's header sizes it, and a reader can know no other bound:
      // the buffer holds the header's size word and as many bytes as the
      // word says, so a read past what it claims is caught.
      std::vector<uint8_t> Table = F.Rest();
      Table.resize(std::max<size_t>(Table.size(), 4));
      Table.resize(std::max<size_t>(Table.size(), Table[2] | (Table[3] << 8)));
      M.Policy->SetTable(Table);
    });
  }
  if (!(Absent & 0x10)) {
    M.Access = std::make_unique<sim::AccessCheckStandIn>(Fw);
    Each(kTagAccessAnswer, [&](Fields &F) {
      bool Boot = F.Flag();
      (Boot ? M.Access->CheckBootAccess : M.Access->CheckAccess).Then(ChooseAnswer(F.U8()));
    });
  }
  if (!(Absent & 0x20)) {
    M.Unlock = std::make_unique<sim::MeUnlockPolicyStandIn>(Fw);
    Each(kTagUnlockAnswer, [&](Fields &F) { M.Unlock->Answers.Then(BOOLEAN(F.Flag())); });
  }
  if (!(Absent & 0x40)) {
    M.BootMode = std::make_unique<sim::BootModeQueryStandIn>(Fw);
    Each(kTagBootModeAnswer, [&](Fields &F) {
      M.BootMode->Answers.Then(ChooseAnswer(F.U8()));
      M.BootMode->Value = F.U32();
    });
  }
  if (!(Absent & 0x80)) {
    M.UsbFilter = std::make_unique<sim::UsbPortFilterStandIn>(Fw);
  }
  if (!(AbsentMore & 1)) {
    M.HookTable = std::make_unique<sim::BdsHookTableStandIn>(Fw);
  }
  if (!(AbsentMore & 8)) {
    M.ConIn =
        std::make_unique<sim::TextInput>(Fw, sim::DevicePathFromText("PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)"));
  }

  Each(kTagMedium, [&](Fields &F) {
    size_t Kind = F.U8() % kMediumKinds;
    sim::BlockDevice::Options O;
    O.Removable = F.Flag();
    EFI_STATUS Answer = ChooseAnswer(F.U8());
    if (M.Media[Kind]) {
      return;
    }
    auto New = std::make_unique<Medium>();
    New->Device =
        std::make_unique<sim::BlockDevice>(Fw, sim::DevicePathFromText(kMediumPaths[Kind]), sim::BlankDisk(2048), O);
    New->Files = std::make_unique<sim::SimpleFileSystem>(Fw, *New->Device);
    New->Loader = Fw.Images().AddScripted("loader" + std::to_string(Kind));
    New->Loader->Run = [Answer](const sim::ScriptedStart &) { return sim::ScriptedResult{Answer, u""}; };
    New->Files->AddFile(u"\\EFI\\BOOT\\BOOTX64.EFI", Fw.Images().PeStubBytes(New->Loader));
    M.Media[Kind] = std::move(New);
  });
  Each(kTagLegacyBios, [&](Fields &F) {
    if (!M.Bios) {
      M.Bios = std::make_unique<sim::LegacyBios>(Fw);
    }
    fuzz::FillLegacyBios(*M.Bios, F);
  });
  if (!ByTag[kTagRefreshMarker].empty()) {
    M.RefreshMarker = std::make_unique<sim::MarkerStandIn>(Fw, gBootRefreshMarkerProtocolGuid);
  }
}

fuzz::FuzzImage *mTarvik = nullptr;
// The hook running, for the reset a hook may end in.
int mHookRunning = -1;

MeBootProtocol *InstalledMeBoot(sim::Firmware &Fw, EFI_HANDLE Image) {
  VOID *Interface = nullptr;
  if (EFI_ERROR(Fw.BootServices()->HandleProtocol(Image, &gMeBootProtocolGuid, &Interface))) {
    return nullptr;
  }
  return static_cast<MeBootProtocol *>(Interface);
}

StartupMenuExtension *InstalledRecord(sim::Firmware &Fw, EFI_GUID &Guid) {
  VOID *Interface = nullptr;
  if (EFI_ERROR(Fw.BootServices()->LocateProtocol(&Guid, nullptr, &Interface))) {
    return nullptr;
  }
  return static_cast<StartupMenuExtension *>(Interface);
}

// Tarvik's boot policy keeps one copy of each vendor record for the
// driver's life, taken at its first boot, and one more of the legacy order
// for the BBS-index view: a block is such a copy when it holds a record's
// bytes and no more live blocks hold them than copies are kept.
bool IsBootPolicyCopy(sim::Firmware &Fw, const void *Address) {
  const sim::PoolBlock *Block = Fw.Pool().Find(Address);
  if (Block == nullptr || Block->Pages) {
    return false;
  }
  auto Same = [&](const sim::PoolBlock &B) {
    return !B.Pages && B.Size == Block->Size && std::memcmp(B.Address, Block->Address, B.Size) == 0;
  };
  size_t Records = 0;
  for (const CHAR16 *Name : {OQ_LEGACY_BOOT_ORDER_VARIABLE_NAME, OQ_LEGACY_BOOT_ORDER_VARIABLE_NAME,
                             OQ_UEFI_BOOT_ORDER_VARIABLE_NAME, OQ_BOOT_OPTIONS_VARIABLE_NAME}) {
    std::optional<sim::Variable> Stored = Fw.Variables().Read(Name, gOqVariableGuid);
    if (Stored && Stored->Data.size() == Block->Size &&
        std::memcmp(Stored->Data.data(), Block->Address, Block->Size) == 0) {
      Records++;
    }
  }
  size_t Copies = 0;
  for (const sim::PoolBlock &B : Fw.Pool().Live()) {
    Copies += Same(B) ? 1 : 0;
  }
  return Records != 0 && Copies <= Records;
}

// Every hook slot of the table is filled.
bool EveryHookFilled(const BdsHookTable &T) {
  return T.MeBootRequestAbsent && T.PrepareMeConsoles && T.NothingHook && T.RunMeBootRequests && T.RegisterMeHotkeys &&
         T.SelectSolTextMode && T.InstallStoredOptionRoms && T.DispatchAddInOptionRoms && T.QueryMenuRequest &&
         T.ReportMeFirmwareState;
}

// The hooks the mask selects, in the boot manager's order.
void CallHooks(Machine &M, uint16_t Mask, uint8_t Switches) {
  BdsHookTable *T = M.HookTable->Table();
  for (int Hook = 0; Hook < kHooks; Hook++) {
    if (!(Mask & (1u << Hook))) {
      continue;
    }
    mHookRunning = Hook;
    switch (Hook) {
      case kHookInstallStoredOptionRoms:
        T->InstallStoredOptionRoms(BOOLEAN(Switches & 1));
        break;
      case kHookDispatchAddInOptionRoms:
        T->DispatchAddInOptionRoms(BOOLEAN((Switches >> 1) & 1), BOOLEAN((Switches >> 2) & 1));
        break;
      case kHookNothing:
        T->NothingHook();
        break;
      case kHookPrepareMeConsoles:
        T->PrepareMeConsoles();
        break;
      case kHookRegisterMeHotkeys:
        T->RegisterMeHotkeys();
        break;
      case kHookReportMeFirmwareState:
        FUZZ_REQUIRE(T->ReportMeFirmwareState() == EFI_NOT_FOUND, "ReportMeFirmwareState answers EFI_NOT_FOUND");
        break;
      case kHookSelectSolTextMode:
        T->SelectSolTextMode();
        break;
      case kHookMeBootRequestAbsent:
        T->MeBootRequestAbsent();
        break;
      case kHookQueryMenuRequest:
        T->QueryMenuRequest();
        break;
      case kHookRunMeBootRequests:
        // A pause ends at a key; someone is at the keyboard.
        if (M.ConIn) {
          M.ConIn->Press({0, u' ', 0, 0});
        }
        T->RunMeBootRequests();
        break;
    }
    mHookRunning = -1;
  }
}

std::set<const void *> LiveBlocks(sim::Firmware &Fw) {
  std::set<const void *> Out;
  for (const auto &B : Fw.Pool().Live()) {
    Out.insert(B.Address);
  }
  return Out;
}

EFI_KEY_DATA KeyFrom(Fields &F) {
  EFI_KEY_DATA Key{};
  Key.Key.ScanCode = F.U16();
  Key.Key.UnicodeChar = F.U16();
  Key.KeyState.KeyShiftState = F.U32();
  Key.KeyState.KeyToggleState = F.U8();
  return Key;
}

// One operation; what it hands out is given back here. Runs inside the boot.
void RunOperation(Machine &M, MeBootProtocol &Me, EFI_HANDLE Image, Fields &F) {
  sim::Firmware &Fw = M.Fw;
  uint8_t Kind = F.U8() % kOperations;
  switch (Kind) {
    case kOpInitialize:
      FUZZ_REQUIRE(Me.Initialize(Image, Fw.SystemTable()) == EFI_SUCCESS, "Initialize always succeeds");
      break;
    case kOpGetData: {
      UINTN Type = F.U8() % 5;
      uint8_t Handle = F.U8();
      union {
        EFI_DEVICE_PATH_PROTOCOL *Path;
        UINT16 Mask;
        UINTN InOut;
      } Data{};
      if (Type == ME_BOOT_DATA_IS_SOL_CONTROLLER) {
        EFI_HANDLE Handles[] = {M.SolController->Handle(), Image, Fw.ImageHandle(),
                                M.Console ? M.Console->Handle() : nullptr};
        Data.InOut = reinterpret_cast<UINTN>(Handles[Handle % 4]);
      }
      BOOLEAN Known = Me.GetData(Type, (Handle & 0x80) ? nullptr : &Data);
      FUZZ_REQUIRE(Known == (Type >= 1 && Type <= 3), "GetData knows its three types");
      if (Known && !(Handle & 0x80) && Type == ME_BOOT_DATA_IS_SOL_CONTROLLER) {
        FUZZ_REQUIRE(Data.InOut == ((Handle % 4) == 0 ? 1u : 0u), "only the SOL controller is the SOL controller");
      }
      break;
    }
    case kOpControl: {
      UINTN Type = F.U8() % 6;
      FUZZ_REQUIRE(Me.Control(Type) == (Type >= 1 && Type <= 4), "Control knows its four types");
      break;
    }
    case kOpQuery: {
      ME_BOOT_QUERY Queries[] = {Me.BootOptionsPresent,    Me.UsbrBootRequested, Me.MenuRequested,
                                 Me.PauseRequested,        Me.HotkeysSuppressed, Me.StateQuery9,
                                 Me.KeyboardLockRequested, Me.SolEnabled};
      BOOLEAN Answer = Queries[F.U8() % 8]();
      FUZZ_REQUIRE(Answer == TRUE || Answer == FALSE, "a query answers TRUE or FALSE");
      break;
    }
    case kOpRemoteBoot:
      Me.RemoteBoot();
      break;
    case kOpGetPromptString: {
      UINTN Index = F.U8() % 3;
      for (int Calls = 0; Calls < 4; Calls++) {
        CHAR16 *String = nullptr;
        UINTN Before = Index;
        EFI_STATUS Status = Me.GetPromptString(&Index, &String);
        if (Status != EFI_SUCCESS) {
          break;
        }
        FUZZ_REQUIRE(Before == 0 && String != nullptr && Fw.Pool().Find(String) == nullptr,
                     "the prompt is one static string, at index 0");
        size_t Length = 0;
        while (String[Length] != 0 && Length < 4096) {
          Length++;
        }
        FUZZ_REQUIRE(Length < 4096, "the prompt is NUL-terminated");
      }
      break;
    }
    case kOpHandleHotkey: {
      EFI_KEY_DATA Key = KeyFrom(F);
      bool NoKey = F.Flag();
      EFI_STATUS Status = Me.HandleHotkey(NoKey ? nullptr : &Key);
      FUZZ_REQUIRE(Status == EFI_NOT_FOUND || (NoKey ? Status == EFI_INVALID_PARAMETER : Status == EFI_SUCCESS),
                   "HandleHotkey takes a key or does not");
      break;
    }
    case kOpGetHotkeyList: {
      UINTN Count = 99;
      EFI_KEY_DATA *Keys = nullptr;
      EFI_STATUS Status = Me.GetHotkeyList(&Count, &Keys);
      if (Status == EFI_SUCCESS) {
        const sim::PoolBlock *Block = Fw.Pool().Find(Keys);
        FUZZ_REQUIRE(Count > 0 && Block != nullptr && Block->Size >= Count * sizeof(EFI_KEY_DATA),
                     "the hotkey list is a pool array of Count records");
      }
      if (Keys != nullptr) {
        Fw.BootServices()->FreePool(Keys);
      }
      break;
    }
    case kOpPublishMarker: {
      const EFI_GUID *Guids[] = {&gMebxReadyProtocolGuid, &gWatchdogStopTriggerGuid, &gConsoleSetupTriggerGuid};
      if (M.Markers.size() < kMaxMarkers) {
        M.Markers.push_back(std::make_unique<sim::MarkerStandIn>(Fw, *Guids[F.U8() % 3]));
      }
      break;
    }
    case kOpKeyboardArrives: {
      // A PS/2 or a USB keyboard; each one on a path of its own.
      std::string Unit = std::to_string(M.Keyboards.size() + 1);
      std::string Path = F.Flag() ? "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x" + Unit + ",0x0)"
                                  : "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x" + Unit + ")";
      if (M.Keyboards.size() < kMaxKeyboards) {
        M.Keyboards.push_back(std::make_unique<sim::TextInput>(Fw, sim::DevicePathFromText(Path),
                                                               sim::TextInput::Options{.WireAsConIn = false}));
      }
      break;
    }
    case kOpKeyPress: {
      uint8_t Which = F.U8();
      EFI_KEY_DATA Key = KeyFrom(F);
      if (!M.Keyboards.empty()) {
        M.Keyboards[Which % M.Keyboards.size()]->Press(
            {Key.Key.ScanCode, Key.Key.UnicodeChar, Key.KeyState.KeyShiftState, Key.KeyState.KeyToggleState});
      }
      break;
    }
    case kOpExtensionCallback: {
      StartupMenuExtension *R =
          InstalledRecord(Fw, F.Flag() ? gStartupMenuExtensionF6Guid : gStartupMenuExtensionF4Guid);
      if (R != nullptr) {
        FUZZ_REQUIRE(R->ExtensionCallback != nullptr, "a record's callback is never NULL");
        R->ExtensionCallback();
      }
      break;
    }
    case kOpRegisterMeHotkeys:
      if (M.HookTable) {
        CallHooks(M, 1u << kHookRegisterMeHotkeys, 0);
      }
      break;
    case kOpUsbAdmission: {
      uint8_t Port = F.U8();
      bool None = F.Flag();
      // The filter hands the callback the interface descriptor as USB I/O
      // returns it, a whole EFI_USB_INTERFACE_DESCRIPTOR: the type is the
      // only bound the callback has.
      std::vector<uint8_t> Descriptor = F.Bytes(sizeof(EFI_USB_INTERFACE_DESCRIPTOR));
      Descriptor.resize(sizeof(EFI_USB_INTERFACE_DESCRIPTOR));
      if (M.UsbFilter) {
        M.UsbFilter->Admit(None ? std::nullopt : std::optional<std::vector<uint8_t>>(Descriptor), Port);
      }
      break;
    }
    case kOpAdvanceTime:
      Fw.BootServices()->Stall(UINTN(F.U16()) * 1000);
      break;
    case kOpHooks: {
      uint16_t Mask = F.U16();
      uint8_t Switches = F.U8();
      if (M.HookTable) {
        CallHooks(M, Mask, Switches);
      }
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  mTarvik = new fuzz::FuzzImage(FUZZ_IMAGE_PATH);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::vector<Record> Records = fuzz::ReadRecords(Data, Size);
  sim::Firmware Fw;
  {
    Machine M(Fw);
    Build(M, Records);
    EFI_HANDLE Image = Fw.Images().AddBuiltin("tarvik", Fw.ImageHandle());
    fuzz::StoreBefore Before(Fw);
    fuzz::ModuleWrites Writes(Fw);

    mTarvik->Fresh();
    Fw.Events().LimitTime(kMaxVirtualTime);
    EFI_STATUS Status = EFI_ABORTED;
    sim::BootOutcome Outcome = Fw.RunBoot([&] { Status = mTarvik->Entry()(Image, Fw.SystemTable()); });
    FUZZ_REQUIRE(Outcome.End != sim::BootEnd::Hung, "Tarvik's start does not hang");
    if (Outcome.WasReset()) {
      // The Secure Boot switch at the first fetch of the engine's record.
      FUZZ_REQUIRE(Outcome.Reset->Type == EfiResetCold && fuzz::SecureBootSwitchMayReset(Writes.All()),
                   "Tarvik's start resets only after a Secure Boot switch that took");
      fuzz::CheckWrites(fuzz::Writer::Tarvik, Before, Writes.All());
      Fw.Pool().KeepAll();
      return 0;
    }
    FUZZ_REQUIRE(Status == EFI_SUCCESS, "Tarvik's entry succeeds, so the driver stays loaded");
    MeBootProtocol *Me = InstalledMeBoot(Fw, Image);
    FUZZ_REQUIRE(Me != nullptr, "MeBootProtocol is on Tarvik's image handle");
    const auto *Slots = reinterpret_cast<void *const *>(Me);
    FUZZ_REQUIRE(std::count(Slots, Slots + 15, nullptr) == 0, "every slot of MeBootProtocol is filled");
    FUZZ_REQUIRE(!M.HookTable || EveryHookFilled(*M.HookTable->Table()), "Tarvik fills every hook of the table");

    // What the start-up installed stays until boot services end; every
    // later call gives back what it takes.
    std::set<const void *> Kept = LiveBlocks(Fw);
    for (const Record &R : M.Operations) {
      Fields F(R.Bytes);
      mHookRunning = -1;
      Outcome = Fw.RunBoot([&] { RunOperation(M, *Me, Image, F); });
      FUZZ_REQUIRE(Outcome.End != sim::BootEnd::Hung, "no service or hook of Tarvik hangs");
      if (Outcome.WasReset()) {
        // A record fetched only now: the Secure Boot switch runs then. The
        // firmware-state report powers a locked production machine off.
        bool Switch = Outcome.Reset->Type == EfiResetCold && fuzz::SecureBootSwitchMayReset(Writes.All());
        bool PowerOff = Outcome.Reset->Type == EfiResetShutdown && mHookRunning == kHookReportMeFirmwareState;
        FUZZ_REQUIRE(Switch || PowerOff,
                     "Tarvik resets only after a Secure Boot switch that took, or powers off at its state report");
        break;
      }
      std::set<const void *> Now = LiveBlocks(Fw);
      for (const void *Block : Now) {
        FUZZ_REQUIRE(Kept.count(Block) != 0 || IsBootPolicyCopy(Fw, Block), "no call leaves pool behind");
      }
      Kept = Now;
    }
    if (std::getenv("FUZZ_TRACE") != nullptr) {
      fuzz::TraceWrites(Writes.All());
    }
    fuzz::CheckWrites(fuzz::Writer::Tarvik, Before, Writes.All());
  }
  // The driver's blocks live until boot services end.
  Fw.Pool().KeepAll();
  return 0;
}
