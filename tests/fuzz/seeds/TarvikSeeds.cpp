// Seeds of fuzz_tarvik_start: the machines of Tarvik's host tests (the
// engine's HOBs, the AMT state and ASF requests, the MEBx setup, keyboards
// and hotkeys, the watchdog and SOL controls), written as the fuzzer's
// records.
#include <cstring>
#include <string>

#include "DevicePathFromText.h"
#include "FuzzInput.h"
#include "FuzzMachine.h"
#include "FuzzVariables.h"
#include "LoadOptions.h"
#include "MeHobs.h"
#include "MePolicyStandIn.h"
#include "MeStateStandIns.h"
#include "PlatformVariables.h"
#include "Protocol/LegacyBios.h"
#include "Protocol/MeBootProtocol.h"
#include "Protocol/MePolicyProtocol.h"
#include "SeedRecords.h"
#include "Seeds.h"
#include "TarvikRecords.h"
#include "VendorVariables.h"

namespace seeds {

namespace {

using fuzz::FieldWriter;
using fuzz::RecordWriter;
using namespace fuzz::tarvik;

// Builds one seed. Every method but Save appends records to W and returns the object, so calls
// chain and the call order is the record order. Save takes the bytes out of W and passes them to
// Add, which ends the program if the name is already used.
struct Tarvik {
  RecordWriter W;

  // The engine's information and platform HOBs, as the earlier phases
  // leave them.
  Tarvik &Hobs(uint8_t Availability, uint8_t Flags, uint16_t OsTimeout = 0, uint16_t BiosTimeout = 0) {
    std::vector<uint8_t> Info(sizeof(MeInfoHobData), 0);
    // The shift binds tighter than the OR, so the low four bits of Availability land in bits 8 to
    // 11, which the constant leaves clear: 0 keeps 0xA5A5F0FF and 1 gives 0xA5A5F1FF.
    uint32_t Word = 0xA5A5F0FFu | uint32_t(Availability & 0xF) << 8;
    std::memcpy(Info.data() + offsetof(MeInfoHobData, Info), &Word, 4);
    W.Add(fuzz::kTagGuidHob, FieldWriter().U8(fuzz::kHobMeInfo).Bytes(Info));
    std::vector<uint8_t> Platform(sizeof(MePlatformHobData), 0);
    Platform[offsetof(MePlatformHobData, Flags)] = Flags;
    // memcpy stores the 16-bit fields in host byte order without a typed access to the byte
    // buffer: on a little-endian host 600 becomes 58 02.
    std::memcpy(Platform.data() + offsetof(MePlatformHobData, OsWatchdogTimeout), &OsTimeout, 2);
    std::memcpy(Platform.data() + offsetof(MePlatformHobData, BiosWatchdogTimeout), &BiosTimeout, 2);
    W.Add(fuzz::kTagGuidHob, FieldWriter().U8(fuzz::kHobMePlatform).Bytes(Platform));
    return *this;
  }
  Tarvik &Amt(sim::AmtQuery Query, bool Value) {
    W.Add(kTagAmtState, FieldWriter().U8(uint8_t(Query)).U8(Value));
    return *this;
  }
  Tarvik &Asf(const AsfBootOptions &Record) {
    const auto *Bytes = reinterpret_cast<const uint8_t *>(&Record);
    W.Add(kTagAsfRecord, std::vector<uint8_t>(Bytes, Bytes + sizeof(Record)));
    return *this;
  }
  // Same field order as the other variable records: selector, number 0, attributes 7, then the
  // data. Only the two named setup bytes can be nonzero.
  Tarvik &Mebx(uint8_t SolFlags, uint8_t CiraPrompt) {
    std::vector<uint8_t> Data(sizeof(MeBiosExtensionSetup), 0);
    Data[offsetof(MeBiosExtensionSetup, SolFlags)] = SolFlags;
    Data[offsetof(MeBiosExtensionSetup, CiraPrompt)] = CiraPrompt;
    W.Add(fuzz::kTagVariable, FieldWriter().U8(fuzz::kVarMeBiosExtensionSetup).U16(0).U8(7).Bytes(Data));
    return *this;
  }
  // The number is fixed at 0, so a numbered boot option has to go through Record with its number
  // written out, as the seeds with kVarBootNumbered do.
  Tarvik &Variable(uint8_t Selector, const std::vector<uint8_t> &Data) {
    W.Add(fuzz::kTagVariable, FieldWriter().U8(Selector).U16(0).U8(7).Bytes(Data));
    return *this;
  }
  // Boots of the options the seeds store and the refresh creates.
  Tarvik &AllowBoots() {
    // The qualifier is needed: inside the struct, plain AllowBoots finds this method and not the
    // namespace function. Both vendor orders list the four options, with sequence values 1 to 4.
    seeds::AllowBoots(W, true, true, {0, 1, 2, 3});
    return *this;
  }
  // An operation is one record, the kind byte and then its arguments: Op(kOpQuery,
  // FieldWriter().U8(3)) adds the kind followed by 3.
  Tarvik &Op(TarvikOperation Kind, FieldWriter Args = {}) {
    FieldWriter F;
    F.U8(Kind).Bytes(Args.Take());
    W.Add(kTagOperation, F);
    return *this;
  }
  // Only a key press carries a keyboard byte in front; for other kinds the Keyboard argument is
  // dropped. The ten bytes after it are the same for each kind: scan code, a zero 16-bit field,
  // the shift state and two zero bytes.
  Tarvik &Key(TarvikOperation Kind, uint16_t Scan, uint8_t Keyboard = 0) {
    FieldWriter F;
    if (Kind == kOpKeyPress) {
      F.U8(Keyboard);
    }
    F.U16(Scan).U16(0).U32(EFI_SHIFT_STATE_VALID).U8(0).U8(0);
    return Op(Kind, std::move(F));
  }
  // For tags without a method of their own. Leaving F out adds a record with no fields, which is
  // how kTagRefreshMarker is written.
  Tarvik &Record(uint8_t Tag, FieldWriter F = {}) {
    W.Add(Tag, F);
    return *this;
  }
  // Every service once, in the order the boot manager asks.
  Tarvik &AllServices() {
    // Adds 15 operations: this one, eight queries, three data requests and the three calls at the
    // end. Callers put the HOB, state and variable records in front of them.
    Op(kOpInitialize);
    for (uint8_t Slot = 0; Slot < 8; Slot++) {
      Op(kOpQuery, FieldWriter().U8(Slot));
    }
    for (uint8_t Type = 1; Type <= 3; Type++) {
      Op(kOpGetData, FieldWriter().U8(Type).U8(0));
    }
    Op(kOpGetPromptString, FieldWriter().U8(0));
    Op(kOpGetHotkeyList);
    Op(kOpRemoteBoot);
    return *this;
  }
  void Save(const std::string &Name) { Add("fuzz_tarvik_start", Name, W.Take()); }
};

constexpr uint8_t kAllFlags =
    ME_PLATFORM_FLAG_HOTKEYS_ALLOWED | ME_PLATFORM_FLAG_WATCHDOG_ENABLED | ME_PLATFORM_FLAG_WATCHDOG_SUPPORTED;

}  // namespace

// Each seed starts from a Tarvik of its own, so no record carries over from one seed to the next.
void TarvikSeeds() {
  Tarvik().Save("empty-machine");
  Tarvik().Hobs(0, kAllFlags).AllServices().Save("all-services");
  Tarvik()
      .Hobs(0, kAllFlags)
      .Record(kTagAbsent, FieldWriter().U8(0xFF).U8(0xFF))
      .AllServices()
      .Save("nothing-installed");

  // The CIRA/MEBx prompt and hotkeys: through HandleHotkey, through a
  // keyboard's notification, with MEBx ready early or late.
  Tarvik()
      .Hobs(0, kAllFlags)
      .Mebx(0, ME_BIOS_EXTENSION_CIRA_PROMPT_ON)
      .Op(kOpGetPromptString, FieldWriter().U8(0))
      .Op(kOpGetHotkeyList)
      .Key(kOpHandleHotkey, SCAN_F6)
      .Op(kOpPublishMarker, FieldWriter().U8(0))
      .Key(kOpHandleHotkey, SCAN_F4)
      .Save("hotkey-f6-then-mebx-ready");
  // Keyboard 0 arrives before the hotkeys are registered and keyboard 1 after, then a key is
  // pressed on each, so both orders of arrival and registration are in one seed.
  Tarvik()
      .Hobs(0, kAllFlags)
      .Mebx(0, ME_BIOS_EXTENSION_CIRA_PROMPT_ON)
      .Op(kOpKeyboardArrives, FieldWriter().U8(0))
      .Op(kOpRegisterMeHotkeys)
      .Op(kOpKeyboardArrives, FieldWriter().U8(1))
      .Key(kOpKeyPress, SCAN_F4, 1)
      .Key(kOpKeyPress, SCAN_F6, 0)
      .Save("keyboards-and-hotkeys");
  // The platform flags still allow hotkeys here; what differs is the AMT state, which reports them
  // suppressed.
  Tarvik()
      .Hobs(0, kAllFlags)
      .Amt(sim::AmtQuery::HotkeysSuppressed, true)
      .Amt(sim::AmtQuery::SolRequested, true)
      .Key(kOpHandleHotkey, SCAN_F4)
      .Op(kOpGetHotkeyList)
      .Save("hotkeys-suppressed");
  Tarvik()
      .Hobs(0, kAllFlags)
      .Op(kOpPublishMarker, FieldWriter().U8(0))
      .Op(kOpExtensionCallback, FieldWriter().U8(0))
      .Op(kOpExtensionCallback, FieldWriter().U8(1))
      .Save("menu-record-callbacks");

  // The engine's requests and state: the Startup Menu, a USB-redirection
  // boot, the keyboard lock, SOL; an ASF boot request of each kind.
  Tarvik()
      .Hobs(0, kAllFlags)
      .Record(fuzz::kTagPcd, FieldWriter().U8(fuzz::kPcdMeKeyboardLock).U8(0))
      .Record(kTagCmosByte, FieldWriter().U8(0x6B).U8(1))
      .Amt(sim::AmtQuery::MenuRequested, true)
      .Amt(sim::AmtQuery::KeyboardLockRequested, true)
      .Amt(sim::AmtQuery::SolRequested, true)
      .Mebx(ME_BIOS_EXTENSION_SOL_ENABLE, 0)
      .Variable(fuzz::kVarMeOptions, std::vector<uint8_t>(sizeof(MeOptions), 1))
      .AllServices()
      .Save("engine-requests");
  // The command value is part of the name, so the values in the list must differ or Add stops the
  // program. Only the CD/DVD request also sets the USB-redirection state to true.
  for (uint8_t Command : {ASF_SPECIAL_COMMAND_FORCE_PXE, ASF_SPECIAL_COMMAND_FORCE_HARD_DRIVE,
                          ASF_SPECIAL_COMMAND_FORCE_CD_DVD, ASF_SPECIAL_COMMAND_FORCE_DIAGNOSTIC}) {
    Tarvik()
        .Hobs(0, kAllFlags)
        .Asf(sim::AsfBootOptionsStandIn::Request(Command, 1, 0x0820))
        .Amt(sim::AmtQuery::UsbrBootRequested, Command == ASF_SPECIAL_COMMAND_FORCE_CD_DVD)
        .Variable(fuzz::kVarSecureBootEnable, {1})
        .AllServices()
        .Save("asf-request-" + std::to_string(Command));
  }
  // Availability 1 and no platform flags, where the other seeds with HOBs pass 0 and kAllFlags.
  Tarvik()
      .Hobs(1, 0)
      .Record(kTagAmtAnswer, FieldWriter().U8(uint8_t(sim::AmtQuery::MenuRequested)).U8(1).U8(0xFF))
      .Record(kTagAsfAnswer, FieldWriter().U8(1))
      .Record(kTagEngineAnswer, FieldWriter().U8(0).U8(2))
      .AllServices()
      .Save("engine-not-available-and-failing");

  // The ASF watchdog and SOL: timeouts from the platform HOB, every control.
  {
    Tarvik T;
    T.Hobs(0, kAllFlags, 600, 120).Record(kTagEngineState, FieldWriter().U32(0).U32(0));
    for (uint8_t Type = 1; Type <= 4; Type++) {
      T.Op(kOpControl, FieldWriter().U8(Type));
    }
    T.Op(kOpPublishMarker, FieldWriter().U8(1))
        .Op(kOpAdvanceTime, FieldWriter().U16(1000))
        .Op(kOpPublishMarker, FieldWriter().U8(2))
        .Op(kOpGetData, FieldWriter().U8(ME_BOOT_DATA_IS_SOL_CONTROLLER).U8(1))
        .Save("watchdog-and-sol");
  }

  // The policy table: other blocks before the AMT block, one cut off.
  {
    // The AMT block comes second, so a reader has to step over the first block to reach it.
    std::vector<uint8_t> Table =
        sim::MePolicyStandIn::Table({sim::MePolicyStandIn::OtherBlock({1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, 24),
                                     sim::MePolicyStandIn::AmtBlock(0)});
    Tarvik()
        .Hobs(0, kAllFlags)
        .Record(kTagPolicyTable, FieldWriter().Bytes(Table))
        .Key(kOpHandleHotkey, SCAN_F6)
        .Save("policy-table-two-blocks");
    // Bytes 2 and 3 now hold four less than the table's size, low byte first, while the vector
    // keeps all its data. One byte is enough up to a table of 259 bytes. This must follow the
    // intact table's seed, since both are made from the same vector.
    Table[2] = uint8_t(Table.size() - 4);
    Table[3] = 0;
    Tarvik()
        .Hobs(0, kAllFlags)
        .Record(kTagPolicyTable, FieldWriter().Bytes(Table))
        .Key(kOpHandleHotkey, SCAN_F6)
        .Save("policy-table-cut-short");
  }

  // The USB port admission and the LPC bridge's class.
  Tarvik()
      .Hobs(0, kAllFlags)
      .Record(kTagLpcBridge, FieldWriter().U16(0x9D48))
      .Op(kOpUsbAdmission, FieldWriter().U8(11).U8(0).Bytes({9, 4, 0, 0, 2, 8, 6, 0x50, 0}))
      .Op(kOpUsbAdmission, FieldWriter().U8(15).U8(1))
      .Op(kOpHooks, FieldWriter().U16(kAllHooks).U8(7))
      .Save("usb-admission-and-hooks");

  // Whole starts with the boot manager's hooks: the engine's boot requests
  // over media, the legacy BIOS and the option refresh.
  std::vector<uint8_t> Usbr = sim::DevicePathFromText("PciRoot(0x0)/Pci(0x14,0x0)/USB(0xF,0x0)");
  // Stored as option number 1 by the hook seeds below, whose BootOrder is {1}, so the order names
  // an option that exists.
  std::vector<uint8_t> UsbrOption = sim::LoadOptionBytes({.Description = u"Intel USBr CD/DVD", .FilePathList = Usbr});
  BBS_TABLE Disk{};
  Disk.BootPriority = 0;
  Disk.DeviceType = BBS_HARDDISK;
  Disk.Bus = 0;
  Disk.Device = 0x17;
  Disk.Class = 1;
  const auto *DiskBytes = reinterpret_cast<const uint8_t *>(&Disk);
  // Built once for both commands: Record takes its fields by value, so each seed gets a full copy.
  FieldWriter Bios;
  Bios.U8(1).Bytes(std::vector<uint8_t>(DiskBytes, DiskBytes + sizeof(Disk)));
  for (uint8_t Command : {ASF_SPECIAL_COMMAND_FORCE_HARD_DRIVE, ASF_SPECIAL_COMMAND_FORCE_CD_DVD}) {
    Tarvik()
        .Hobs(0, kAllFlags)
        .Asf(sim::AsfBootOptionsStandIn::Request(Command, 0, 0))
        .Record(kTagMedium, FieldWriter().U8(1).U8(0).U8(0))
        .Record(kTagMedium, FieldWriter().U8(2).U8(1).U8(1))
        .Record(kTagLegacyBios, Bios)
        .Record(kTagRefreshMarker)
        .AllowBoots()
        .Variable(fuzz::kVarBootOrder, Numbers({1}))
        .Record(fuzz::kTagVariable, FieldWriter().U8(fuzz::kVarBootNumbered).U16(1).U8(7).Bytes(UsbrOption))
        .Op(kOpHooks, FieldWriter().U16(kAllHooks).U8(7))
        .Save("hooks-remote-boot-" + std::to_string(Command));
  }
  // The Secure Boot override around a USB-redirection boot: switched off
  // (and reset), kept off while the request lasts, switched on after it.
  struct {
    const char *Name;
    bool Requested;
    uint8_t SecureBoot;
    // Adds the restore variable. The rows follow one cycle: a request with Secure Boot on and no
    // variable yet, the request again with it off and the variable present, then no request with
    // both left from before.
    bool Marked;
  } Overrides[] = {{"switch-off", true, 1, false}, {"boot-while-off", true, 0, true}, {"switch-on", false, 0, true}};
  for (const auto &O : Overrides) {
    Tarvik T;
    T.Hobs(0, kAllFlags)
        .Asf(sim::AsfBootOptionsStandIn::Request(0, 0, 0))
        .Amt(sim::AmtQuery::UsbrBootRequested, O.Requested)
        .Record(kTagMedium, FieldWriter().U8(0).U8(1).U8(0))
        .Record(kTagRefreshMarker)
        .AllowBoots()
        .Variable(fuzz::kVarSecureBootEnable, {O.SecureBoot})
        .Variable(fuzz::kVarBootOrder, Numbers({1}))
        .Record(fuzz::kTagVariable, FieldWriter().U8(fuzz::kVarBootNumbered).U16(1).U8(7).Bytes(UsbrOption));
    if (O.Marked) {
      // Goes through Record because Variable would write attributes 7; this one has attributes 3
      // and a single data byte of 1.
      T.Record(fuzz::kTagVariable, FieldWriter().U8(fuzz::kVarRestoreBootSettings).U16(0).U8(3).U8(1));
    }
    T.Op(kOpHooks, FieldWriter().U16(kAllHooks).U8(7)).Save(std::string("secure-boot-override-") + O.Name);
  }
}

}  // namespace seeds
