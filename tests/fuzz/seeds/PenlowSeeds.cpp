// Seeds of fuzz_penlow_start: the machines of Penlow's host tests (the
// default menu, extensions, the language menu, network boot, System Restore
// on a GPT and an MBR target, the cold reset, the access checks), written as
// the fuzzer's records.
#include <string>

#include "Bytes.h"
#include "DevicePathFromText.h"
#include "Disks.h"
#include "FuzzInput.h"
#include "FuzzMachine.h"
#include "FuzzVariables.h"
#include "LoadOptions.h"
#include "PenlowRecords.h"
#include "Protocol/LegacyBios.h"
#include "Protocol/PreBootAuthLauncherProtocol.h"
#include "SeedRecords.h"
#include "Seeds.h"
#include "SelectionCodes.h"
#include "VendorVariables.h"

namespace seeds {

namespace {

using fuzz::FieldWriter;
using fuzz::RecordWriter;
using namespace fuzz::penlow;

// Describes machines for the fuzz_penlow_start target as sequences of tagged records and saves
// each under a seed name. A Penlow object gathers the records of one machine in its writer: the
// chained calls append to it in the order they are made, and Save hands the bytes to Add and ends
// the chain. Most seeds are a single chain on a temporary, while larger payloads such as disks,
// HOBs and BBS tables are prepared first and then moved in. Menu answers are usually added last,
// in the order the menu is to give them.
constexpr uint8_t kNvBsRt = 7;

// The records of one machine, added to as the seed says.
struct Penlow {
  // Shared by all the methods below. Save takes its contents, so each seed starts from a new
  // Penlow.
  RecordWriter W;

  Penlow &Variable(uint8_t Selector, const std::vector<uint8_t> &Data, uint8_t Attributes = kNvBsRt,
                   uint16_t Number = 0) {
    // The seeds:: prefix is needed because the member of the same name hides the free function.
    // Mind the order too: the free function takes Number before Attributes, the member Attributes
    // before Number.
    seeds::Variable(W, Selector, Data, Number, Attributes);
    return *this;
  }
  Penlow &BootOption(uint16_t Number, const sim::LoadOption &Option) {
    // All numbered options share one selector, and Number tells them apart. Attributes has to be
    // spelled out to reach that last parameter.
    return Variable(fuzz::kVarBootNumbered, sim::LoadOptionBytes(Option), kNvBsRt, Number);
  }
  Penlow &Order(uint8_t Selector, std::initializer_list<uint16_t> List) { return Variable(Selector, Numbers(List)); }
  Penlow &Choose(uint64_t Code) {
    // The leading 1 marks an answer that carries a code. The menu-aborts-then-fails seed writes 2
    // and 3 there instead.
    W.Add(kTagMenuAnswer, FieldWriter().U8(1).U64(Code));
    return *this;
  }
  Penlow &Access(bool Boot, uint8_t Answer) {
    W.Add(kTagAccessAnswer, FieldWriter().U8(Boot).U8(Answer));
    return *this;
  }
  Penlow &Pcd(uint8_t Setting, bool Value) {
    W.Add(fuzz::kTagPcd, FieldWriter().U8(Setting).U8(Value));
    return *this;
  }
  Penlow &Record(uint8_t Tag, FieldWriter &F) {
    // Takes the bytes out of F, so a writer passed here should be treated as used up.
    W.Add(Tag, F.Take());
    return *this;
  }
  // Accepts temporaries and moved writers, and with no second argument adds a record of no fields.
  // F is a named reference and so an lvalue, which makes the inner call pick the overload above
  // instead of calling itself.
  Penlow &Record(uint8_t Tag, FieldWriter &&F = {}) { return Record(Tag, F); }
  // The vendor policy that lets UEFI options boot, or legacy ones.
  Penlow &AllowBoots(bool Uefi, bool Legacy) {
    // Qualified for the same reason as in Variable: the unqualified name would find this member.
    seeds::AllowBoots(W, Uefi, Legacy);
    return *this;
  }
  Penlow &AllowUefiBoots() { return AllowBoots(true, false); }
  // The GPT system partition with the recovery loaders the mask names,
  // recorded as the recovery target.
  Penlow &GptRecovery(uint8_t Loaders, uint8_t LoaderStatus) {
    // The second record stores the handle with boot service access only and a value of 0. The
    // stale-handle seed further down varies exactly these fields.
    Record(kTagSystemPartition, FieldWriter().U8(Loaders).U8(LoaderStatus).U8(0));
    return Record(kTagRecoveryHandle, FieldWriter().U8(0).U8(0).U8(EFI_VARIABLE_BOOTSERVICE_ACCESS).U64(0));
  }
  void Save(const std::string &Name) { Add("fuzz_penlow_start", Name, W.Take()); }
};

// A provider's package: ID 1 its name, then the entry texts.
FieldWriter ProviderPackage(const std::string &Language, const std::vector<std::u16string> &Texts) {
  // Texts get their string IDs by position, starting at 1. With "English" first, "Extension F4" is
  // 2 and "Extension F6" is 4. Inserting a text shifts the IDs after it, and with them what the
  // extension records refer to.
  FieldWriter F;
  F.U8(0).Ascii(Language);
  for (const auto &T : Texts) {
    F.Text(T);
  }
  return F;
}

// The 512 bytes of each block of a disk that are not all zero, as the MBR
// disk record holds them.
FieldWriter MbrDiskRecord(sim::DiskImage &Disk) {
  FieldWriter F;
  uint64_t Blocks = Disk.Bytes.size() / 512;
  // The count is stored less one so that it fits a byte: 64 blocks are written as 63, and 256
  // would be 255. The disk must have between 1 and 256 blocks, which also keeps each block number
  // below within its byte.
  F.U8(Blocks - 1).U8(0);
  for (uint64_t Lba = 0; Lba < Blocks; Lba++) {
    auto Block = Disk.Block(Lba);
    bool Zero = true;
    for (uint8_t B : Block) {
      Zero = Zero && B == 0;
    }
    // A block that is all zero is left out, which keeps the seed small. Each block kept costs 513
    // bytes, its number and then its contents.
    if (!Zero) {
      F.U8(Lba).Bytes(std::vector<uint8_t>(Block.begin(), Block.end()));
    }
  }
  return F;
}

}  // namespace

void PenlowSeeds() {
  // One choice each, on the default machine.
  const std::pair<const char *, uint64_t> Codes[] = {
      {"continue-boot", SELECTION_CODE_CONTINUE_BOOT},
      {"system-information", SELECTION_CODE_SYSTEM_INFORMATION},
      {"diagnostics", SELECTION_CODE_SYSTEM_DIAGNOSTICS},
      {"option-roms", SELECTION_CODE_OPTION_ROM_MANAGEMENT},
      {"boot-menu", SELECTION_CODE_BOOT_MENU},
      {"bios-setup", SELECTION_CODE_BIOS_SETUP},
      {"system-restore-no-target", SELECTION_CODE_SYSTEM_RESTORE},
      {"network-boot-none", SELECTION_CODE_NETWORK_BOOT},
      {"update-bios", SELECTION_CODE_UPDATE_BIOS},
      {"language-entry-no-provider", SELECTION_CODE_LANGUAGE},
      {"unassigned-code", 0x0001},
      {"show-menu-code", SELECTION_CODE_SHOW_MENU},
  };
  // The second answer lets the boot continue if the first choice comes back to the menu. Both loop
  // variables name parts of a pair, the first used only for the seed name.
  for (const auto &[Name, Code] : Codes) {
    Penlow().Choose(Code).Choose(SELECTION_CODE_CONTINUE_BOOT).Save(std::string("choose-") + Name);
  }
  // No records at all, so the target runs on its default machine.
  Penlow().Save("empty-machine");
  // Two answers without a usable code come first, then a real choice, so the menu has to be asked
  // again after each of them to reach it.
  Penlow()
      .Record(kTagMenuAnswer, FieldWriter().U8(2).U64(0))
      .Record(kTagMenuAnswer, FieldWriter().U8(3).U64(0))
      .Choose(SELECTION_CODE_SYSTEM_INFORMATION)
      .Save("menu-aborts-then-fails");
  // The tag alone carries the meaning here; the record has no fields.
  Penlow().Record(kTagMenuAbsent).Save("no-menu-renderer");
  Penlow().Record(kTagAccessConfig, FieldWriter().U8(1).U8(0)).Save("no-access-check");

  // Extensions with a provider's package in two languages.
  Penlow()
      .Record(kTagProviderPackage,
              ProviderPackage("en-US", {u"English", u"Extension F4", u"Extension F5", u"Extension F6"}))
      .Record(kTagProviderPackage, ProviderPackage("de-DE", {u"Deutsch", u"Erweiterung F4"}))
      .Variable(fuzz::kVarPlatformLang, {'d', 'e', '-', 'D', 'E', 0})
      .Record(kTagExtension, FieldWriter().U8(0).U16(2).U8(0).U8(1).U8(0xFF))
      .Record(kTagExtension, FieldWriter().U8(2).U16(4).U8(0).U8(1).U8(0))
      .Record(kTagExtension, FieldWriter().U8(4).U16(9).U8(2).U8(1).U8(0xFF))
      .Choose(SELECTION_CODE_EXTENSION_F6)
      .Choose(SELECTION_CODE_EXTENSION_F8)
      .Choose(SELECTION_CODE_EXTENSION_F4)
      .Save("extensions");

  // The language menu: provider texts, the language component, a change.
  Penlow()
      .Record(kTagStringProvider)
      .Record(kTagLanguageSelect, FieldWriter().U8(0).U8(0))
      .Variable(fuzz::kVarPlatformLang, {'e', 'n', 0})
      .Choose(SELECTION_CODE_LANGUAGE)
      .Choose(2)
      .Choose(SELECTION_CODE_LANGUAGE)
      .Choose(0)
      .Save("language-menu");
  // The same menu, but with its texts given one record each and the two languages spelled out in
  // the language record. The 1 chosen after the language entry is an answer to the language menu,
  // not a selection code.
  Penlow()
      .Record(kTagProviderText, FieldWriter().U8(0).U8(0).Text(u"Language"))
      .Record(kTagProviderText, FieldWriter().U8(1).U8(0).Text(u"English"))
      .Record(kTagProviderText, FieldWriter().U8(2).U8(1).Text(u"Deutsch"))
      .Record(kTagProviderAnswer, FieldWriter().U8(2).U8(0).U16(3))
      .Record(kTagProviderAnswer, FieldWriter().U8(1).U8(0).U16(0))
      .Record(kTagLanguageSelect, FieldWriter().U8(1).U8(2).Ascii("en-US").Ascii("de-DE"))
      .Record(kTagLanguageAnswer, FieldWriter().U8(1).U8(1))
      .Choose(SELECTION_CODE_LANGUAGE)
      .Choose(1)
      .Save("language-menu-provider-references");

  // Network boot: OQ_BootOptions and a legacy network option; the access
  // switches of OQ_SecurityOptions.
  Penlow()
      .Variable(fuzz::kVarBootOptions, {VENDOR_NETWORK_BOOT_ENABLED, 0, 0, 0, 1, 1})
      .BootOption(1, {.Description = u"Network", .FilePathList = BbsPath(BBS_TYPE_EMBEDDED_NETWORK), .VendorFlags = 0})
      .Order(fuzz::kVarBootOrder, {1})
      .Choose(SELECTION_CODE_NETWORK_BOOT)
      .Save("network-boot-legacy");
  // Only option 3 is whole. Option 2 has a three-byte path, shorter than a node header, and option
  // 5 is named by both BootOrder and BootNext but never stored. A walk of the order 2, 5, 3 must
  // therefore get past a malformed and a missing option before it finds the IPv4 one.
  Penlow()
      .Variable(fuzz::kVarBootOptions, {VENDOR_NETWORK_BOOT_ENABLED, 0, 0, 0, 1, 1})
      .BootOption(
          3, {.Description = u"IPv4",
              .FilePathList = sim::DevicePathFromText("PciRoot(0x0)/Pci(0x19,0x0)/MAC(001122334455,0x1)/IPv4(0.0.0.0)"),
              .VendorFlags = 0})
      .BootOption(2, {.Description = u"Broken", .FilePathList = {1, 2, 3}})
      .Order(fuzz::kVarBootOrder, {2, 5, 3})
      .Order(fuzz::kVarBootNext, {5})
      .Variable(fuzz::kVarSecurityOptions, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0})
      .Access(true, 1)
      .Choose(SELECTION_CODE_NETWORK_BOOT)
      .Choose(SELECTION_CODE_BOOT_MENU)
      .Choose(SELECTION_CODE_NETWORK_BOOT)
      .Save("network-boot-uefi-with-broken-options");
  // The security options are the same 16 bytes as in the seed above, with 1 at offsets 12 to 14,
  // but the access answer is now recorded for something other than a boot.
  Penlow()
      .Variable(fuzz::kVarSecurityOptions, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0})
      .Record(kTagAccessConfig, FieldWriter().U8(0).U8(1))
      .Access(false, 5)
      .Choose(SELECTION_CODE_BOOT_MENU)
      .Choose(SELECTION_CODE_BIOS_SETUP)
      .Choose(SELECTION_CODE_UPDATE_BIOS)
      .Save("access-refused");

  // System Restore on a GPT target: the loaders come back, so both are tried.
  Penlow().AllowUefiBoots().GptRecovery(3, 1).Choose(SELECTION_CODE_SYSTEM_RESTORE).Save("system-restore-gpt");
  // The mask 2 names the second loader only, where the seed above has 3 for both, and the loader
  // status is 0 instead of 1.
  Penlow()
      .AllowUefiBoots()
      .GptRecovery(2, 0)
      .Record(kTagPlatformHooks, FieldWriter().U8(0x0F))
      .Choose(SELECTION_CODE_SYSTEM_RESTORE)
      .Save("system-restore-gpt-windows-boot-manager");
  // Both loaders are there again, but a load refusal record is added to the machine.
  Penlow()
      .AllowUefiBoots()
      .GptRecovery(3, 1)
      .Record(kTagPlatformHooks, FieldWriter().U8(1))
      .Record(kTagLoadRefusal, FieldWriter().U8(1).U8(3))
      .Choose(SELECTION_CODE_SYSTEM_RESTORE)
      .Save("system-restore-secure-boot-violation");
  // The cold reset of a locked drive, and the boot after it.
  for (bool Done : {false, true}) {
    // A named object instead of one chain, because the variable record in the middle is added on
    // the second pass only.
    Penlow P;
    P.AllowUefiBoots().GptRecovery(1, 1);
    FieldWriter Answer;
    Answer.U8(0).U8(0).Bytes(sim::TcgLevel0Discovery({.Locking = true, .LockingEnabled = true}));
    P.Record(kTagSecurityAnswer, std::move(Answer));
    if (Done) {
      // The one difference between the two seeds apart from their names. The stored byte is 0, so
      // it is the variable's presence that tells them apart. It has no runtime access, unlike the
      // default attributes.
      P.Variable(fuzz::kVarF11ColdReset, {0}, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS);
    }
    P.Choose(SELECTION_CODE_SYSTEM_RESTORE)
        .Save(Done ? "system-restore-after-cold-reset" : "system-restore-cold-reset");
  }
  // The memory-type figures updated before the loader starts.
  {
    sim::ByteWriter Previous;
    // Pairs of a memory type and its figure. The table record below gives 150 against the 100 here
    // for boot services data, and 1 against 2 for runtime services code, so one figure has grown
    // and the other has shrunk.
    Previous.U32(EfiBootServicesData).U32(100).U32(EfiRuntimeServicesCode).U32(2).U32(15).U32(0);
    FieldWriter Hob;
    // The first byte says which HOB this is, and the pairs follow as its data.
    Hob.U8(fuzz::kHobMemoryTypeInformation).Bytes(Previous.Take());
    Penlow()
        .AllowUefiBoots()
        .GptRecovery(1, 1)
        .Record(fuzz::kTagGuidHob, std::move(Hob))
        .Record(fuzz::kTagMemoryTypeTable,
                FieldWriter().U32(EfiBootServicesData).U32(150).U32(EfiRuntimeServicesCode).U32(1))
        .Variable(fuzz::kVarMemoryTypeInformation, {4, 0, 0, 0, 1, 0, 0, 0}, 3)
        .Pcd(fuzz::kPcdMemoryTypeUpdate, true)
        .Pcd(fuzz::kPcdResetOnMemoryTypeChange, true)
        .Choose(SELECTION_CODE_SYSTEM_RESTORE)
        .Save("system-restore-memory-type-update");
  }
  // The pre-boot authentication product before the disk boot.
  Penlow()
      .AllowUefiBoots()
      .GptRecovery(7, 1)
      .Variable(fuzz::kVarFilterBootOrder, {1})
      .Record(kTagApplications, FieldWriter().U8(0x3F).U8(0).U8(0))
      .Record(kTagPlatformHooks, FieldWriter().U8(0x20))
      .Record(kTagPreBootAnswer, FieldWriter().U16(PRE_BOOT_AUTH_RESULT_RECOVERY))
      .Record(kTagPreBootAnswer, FieldWriter().U16(PRE_BOOT_AUTH_RESULT_BOOT_MENU))
      .Choose(SELECTION_CODE_SYSTEM_RESTORE)
      .Save("system-restore-pre-boot-authentication");

  // System Restore on an MBR target: an NTFS partition labelled for
  // recovery, the disk's BBS entry and a BBS option for it.
  {
    // The partition takes blocks 8 to 63, the rest of the 64-block disk, and the volume's 56
    // sectors fill it exactly. With one sector per cluster, MFT cluster 4 falls on disk block 8 +
    // 4 = 12. Change the sizes together.
    sim::DiskImage Disk = sim::MbrDisk(64, {{.Type = 0x07, .StartLba = 8, .Blocks = 56}});
    sim::WriteNtfsVolume(Disk, 8,
                         {.SectorsPerCluster = 1, .TotalSectors = 56, .MftCluster = 4, .Label = u"OQ_RECOVERY"});
    // Value-initialised, so the fields not set below are zero.
    BBS_TABLE Entry{};
    Entry.DeviceType = BBS_TYPE_HARDDRIVE;
    Entry.Device = 0x17;
    Entry.Class = 1;
    Entry.SubClass = 6;
    Entry.IBV1 = 0x10 | 1;
    Entry.IBV2 = 0xFFFF;
    FieldWriter Bios;
    Bios.U8(1);
    // The first two entries are blank and marked to be ignored; only the third is the hard disk,
    // with priority 0. A reader must skip to index 2, the same number that the boot option below
    // carries as its optional data, {2, 0}.
    for (int I = 0; I < 3; I++) {
      BBS_TABLE E = I == 2 ? Entry : BBS_TABLE{};
      E.BootPriority = BBS_IGNORE_ENTRY;
      if (I == 2) {
        E.BootPriority = 0;
      }
      // The table goes into the record as raw structure bytes, so the seed follows the layout of
      // BBS_TABLE. They are copied into a vector at once, since E lives for one pass only.
      const auto *Bytes = reinterpret_cast<const uint8_t *>(&E);
      Bios.Bytes(std::vector<uint8_t>(Bytes, Bytes + sizeof(E)));
    }
    sim::LoadOption Option{.Description = u"Hard disk",
                           .FilePathList = BbsPath(BBS_TYPE_HARDDRIVE),
                           .OptionalData = {2, 0},
                           .VendorFlags = 0};
    // Legacy boots are allowed and UEFI ones are not, the reverse of the GPT seeds. The disk
    // record is made here, after the volume was written, so it includes the NTFS blocks. The
    // recovery handle starts with 1 where GptRecovery writes 0.
    Penlow()
        .AllowBoots(false, true)
        .Record(kTagMbrDisk, MbrDiskRecord(Disk))
        .Record(kTagLegacyBios, std::move(Bios))
        .Record(kTagRecoveryHandle, FieldWriter().U8(1).U8(2).U8(EFI_VARIABLE_BOOTSERVICE_ACCESS).U64(0))
        .BootOption(4, Option)
        .Order(fuzz::kVarBootOrder, {4})
        .Choose(SELECTION_CODE_SYSTEM_RESTORE)
        .Save("system-restore-mbr");
  }
  // A stale handle value, and handles stored with other attributes.
  Penlow()
      .Record(kTagRecoveryHandle, FieldWriter().U8(0).U8(5).U8(7).U64(0x1234567))
      .Record(kTagRecoveryHandle, FieldWriter().U8(1).U8(3).U8(3).U64(0))
      .Choose(SELECTION_CODE_SYSTEM_RESTORE)
      .Save("system-restore-stale-handles");

  // Platform settings, load options and graphics modes.
  Penlow()
      .Pcd(fuzz::kPcdStartupMenuNoSetup, true)
      .Choose(SELECTION_CODE_SYSTEM_INFORMATION)
      .Choose(SELECTION_CODE_BIOS_SETUP)
      .Save("no-setup");
  // The load options are a 16-bit code, low byte first: {0x02, 0xF2} is 0xF202 and {0xF9, 0x00} is
  // 0x00F9. The last two test the length: a single byte is only half a code, and four bytes leave
  // two after it.
  for (const auto &[Name, Options] :
       std::vector<std::pair<std::string, std::vector<uint8_t>>>{{"f202", {0x02, 0xF2}},
                                                                 {"boot-menu", {0xF9, 0x00}},
                                                                 {"show-menu", {0xF0, 0x00}},
                                                                 {"odd-byte", {0xF1}},
                                                                 {"longer", {0xF1, 0x00, 0xAA, 0xBB}}}) {
    Penlow()
        .Record(kTagLoadOptions, FieldWriter().Bytes(Options))
        .Choose(SELECTION_CODE_SYSTEM_DIAGNOSTICS)
        .Save("load-options-" + Name);
  }
  // After the first byte, each mode is a width, a height and one more byte. That last byte is 0x3E
  // for three of the modes and 1 for 1024 by 768. The largest mode is neither first nor last in
  // the list.
  Penlow()
      .Record(kTagGraphics, FieldWriter()
                                .U8(1)
                                .U16(1280)
                                .U16(1024)
                                .U8(0x3E)
                                .U16(1920)
                                .U16(1080)
                                .U8(0x3E)
                                .U16(1920)
                                .U16(1200)
                                .U8(0x3E)
                                .U16(1024)
                                .U16(768)
                                .U8(1))
      .Choose(SELECTION_CODE_SYSTEM_DIAGNOSTICS)
      .Save("graphics-modes");
  // A first byte of 0xFF with no modes after it stands for a machine without graphics.
  Penlow().Record(kTagGraphics, FieldWriter().U8(0xFF)).Choose(SELECTION_CODE_SYSTEM_DIAGNOSTICS).Save("no-graphics");
  // The masks 0x05 and 0x1A share no bit and together make 0x1F, so each application is in one of
  // the two volumes and none is in both. Four choices follow, so that applications from either
  // volume are asked for in one run.
  Penlow()
      .Record(kTagApplications, FieldWriter().U8(0x05).U8(0x1A).U8(2))
      .Record(kTagApplicationExit, FieldWriter().U8(1).U8(1).Text(u"diagnostics failed"))
      .Record(kTagReentry)
      .Choose(SELECTION_CODE_SYSTEM_DIAGNOSTICS)
      .Choose(SELECTION_CODE_OPTION_ROM_MANAGEMENT)
      .Choose(SELECTION_CODE_UPDATE_BIOS)
      .Choose(SELECTION_CODE_SYSTEM_INFORMATION)
      .Save("applications-in-two-volumes");

  // A store that fails: reads of the orders, writes of BootCurrent.
  Penlow()
      .AllowUefiBoots()
      .GptRecovery(3, 1)
      .Record(fuzz::kTagReadFailure, FieldWriter().U8(fuzz::kVarBootOrder).U16(0).U8(0))
      .Record(fuzz::kTagWriteFailure, FieldWriter().U8(fuzz::kVarBootCurrent).U16(0).U8(0))
      .Choose(SELECTION_CODE_SYSTEM_RESTORE)
      .Save("store-failures");
}

}  // namespace seeds
