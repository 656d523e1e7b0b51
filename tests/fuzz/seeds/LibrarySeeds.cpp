// Seeds of the library-level targets: the machines of the library's host
// tests (languages and package lists, HOB lists with the memory-type
// figures, stores of boot options, recovery disks, BBS tables, short-form
// paths), written as the fuzzers' records (LibraryRecords.h).
#include <algorithm>
#include <cstring>
#include <string>

#include "Bytes.h"
#include "DevicePathFromText.h"
#include "Disks.h"
#include "FuzzInput.h"
#include "FuzzMachine.h"
#include "FuzzVariables.h"
#include "HiiPackageBytes.h"
#include "LibraryRecords.h"
#include "LoadOptions.h"
#include "Protocol/LegacyBios.h"
#include "SeedRecords.h"
#include "Seeds.h"
#include "VendorVariables.h"

namespace seeds {

namespace {

using fuzz::FieldWriter;
using fuzz::RecordWriter;

// Writes two kinds of seed for one target: a short one per matching case, and one long record that
// installs package lists, sets the platform language and then looks strings up in them.
void LanguageSeeds() {
  using namespace fuzz::language;
  // A case becomes one record: the mode as a byte, the supported list, then the requested
  // languages in order. No count is written ahead of the languages.
  struct Case {
    const char *Name;
    bool Iso639;
    std::string Supported;
    std::vector<std::string> Languages;
  };
  // RFC 4646 lists separate their tags with semicolons, and one case leaves tags empty. ISO 639
  // lists have no separator: "engfradeu" is eng, fra and deu, so the request "en" is shorter than
  // a code.
  const Case Cases[] = {
      {"rfc4646-prefix", false, "en;fr;en-US;fr-FR", {"en-US", "fr"}},
      {"rfc4646-region", false, "de-DE;en-US", {"de", "en-GB-x"}},
      {"rfc4646-empty-tags", false, ";;en;;de-CH-1901", {"de-CH-1901-x", ""}},
      {"iso639", true, "engfradeu", {"fra", "en"}},
  };
  for (const Case &C : Cases) {
    FieldWriter F;
    F.U8(C.Iso639).Ascii(C.Supported);
    for (const auto &L : C.Languages) {
      F.Ascii(L);
    }
    Add("fuzz_language_match", C.Name, RecordWriter().Add(kTagBestLanguage, F).Take());
  }
  // Package lists of two providers, PlatformLang and every lookup.
  RecordWriter W;
  // The number after each language counts the texts that follow it, so both must change together:
  // en-US announces 3 and gives English, One and Two, while de-DE announces 2.
  W.Add(kTagPackageList, FieldWriter()
                             .U8(0)
                             .Ascii("en-US")
                             .U8(3)
                             .Text(u"English")
                             .Text(u"One")
                             .Text(u"Two")
                             .Ascii("de-DE")
                             .U8(2)
                             .Text(u"Deutsch")
                             .Text(u"Eins"));
  W.Add(kTagPackageList, FieldWriter().U8(1).Ascii("fr-FR").U8(2).Text(u"Francais").Text(u"Un"));
  Variable(W, fuzz::kVarPlatformLang, {'d', 'e', '-', 'D', 'E'});
  // Four kinds times three ids give twelve lookups. Only kind 2 carries a language.
  for (uint8_t Kind = 0; Kind < 4; Kind++) {
    for (uint16_t Id : {1, 2, 3}) {
      W.Add(kTagLookup, FieldWriter().U8(Kind).U8(Kind).U16(Id).Ascii(Kind == 2 ? "fr" : ""));
    }
  }
  {
    std::vector<uint8_t> Package = sim::BuildStringPackage("ja-JP", {u"Japanese"});
    sim::ByteWriter A;
    // The array's length field counts its own four bytes as well as the package, hence the added
    // 4.
    A.U32(4 + Package.size()).Bytes(Package);
    std::vector<uint8_t> Array = A.Take();
    FieldWriter F;
    // Each array is preceded by its size in 16 bits. The second is the smallest possible: four
    // bytes holding the length 4, with no package after it.
    F.U8(2).U16(Array.size()).Bytes(Array).U16(4).U32(4);
    W.Add(kTagAddPackages, F);
  }
  Add("fuzz_language_match", "lists-and-lookups", W.Take());
}

// Builds the same HOB list under three boot modes, with the mode in decimal in the seed's name to
// keep the names apart, and then a list whose length field is corrupt.
void HobSeeds() {
  using namespace fuzz::hobs;
  for (uint32_t Mode : {uint32_t(BOOT_WITH_FULL_CONFIGURATION), uint32_t(BOOT_WITH_DEFAULT_SETTINGS),
                        uint32_t(BOOT_IN_RECOVERY_MODE)}) {
    RecordWriter W;
    W.Add(fuzz::kTagBootMode, FieldWriter().U32(Mode));
    sim::ByteWriter Previous;
    // Pairs of memory type and page count, four in all, closed by a pair with a count of 0. They
    // come to 32 bytes, so the GUID HOB below declares 24 + 32 = 56.
    Previous.U32(EfiBootServicesData)
        .U32(100)
        .U32(EfiRuntimeServicesCode)
        .U32(2)
        .U32(EfiACPIMemoryNVS)
        .U32(50)
        .U32(15)
        .U32(0);
    std::vector<uint8_t> Data = Previous.Take();
    // The declared length of 48 is the 8-byte generic header plus the 40 zero bytes given here.
    W.Add(kTagRawHob, FieldWriter().U16(EFI_HOB_TYPE_RESOURCE_DESCRIPTOR).U16(48).Bytes(std::vector<uint8_t>(40, 0)));
    W.Add(kTagRawGuidHob, FieldWriter().U8(fuzz::kHobMemoryTypeInformation).U16(24 + Data.size()).Bytes(Data));
    // A GUID HOB needs 24 bytes for its header and GUID, so a declared length of 16 ends inside
    // the GUID.
    W.Add(kTagRawGuidHob, FieldWriter().U8(fuzz::kHobMeInfo).U16(16).Bytes({}));
    // The same three types as in the HOB with other figures: boot services data rises from 100 to
    // 130, while the other two fall, 2 to 1 and 50 to 20.
    W.Add(fuzz::kTagMemoryTypeTable, FieldWriter()
                                         .U32(EfiBootServicesData)
                                         .U32(130)
                                         .U32(EfiRuntimeServicesCode)
                                         .U32(1)
                                         .U32(EfiACPIMemoryNVS)
                                         .U32(20));
    Variable(W, fuzz::kVarMemoryTypeInformation, {0, 0, 0, 0, 1, 0, 0, 0}, 0, 3);
    W.Add(fuzz::kTagPcd, FieldWriter().U8(fuzz::kPcdResetOnMemoryTypeChange).U8(1));
    for (uint16_t Type : {uint16_t(EFI_HOB_TYPE_HANDOFF), uint16_t(EFI_HOB_TYPE_RESOURCE_DESCRIPTOR),
                          uint16_t(EFI_HOB_TYPE_GUID_EXTENSION)}) {
      W.Add(kTagWalk, FieldWriter().U16(Type));
    }
    // The high bit sets this walk apart from the three by HOB type above; the low bits carry the
    // same selector that the GUID HOB was added with.
    W.Add(kTagWalk, FieldWriter().U16(0x8000 | fuzz::kHobMemoryTypeInformation));
    W.Add(kTagFigures, FieldWriter().U32(100).U32(50).U32(Mode));
    Add("fuzz_hob_walk", "memory-types-boot-mode-" + std::to_string(Mode), W.Take());
  }
  // The next HOB is found by adding the length to the current address, so a length of 0 would keep
  // a careless walk in place forever.
  Add("fuzz_hob_walk", "corrupt-length",
      RecordWriter()
          .Add(kTagRawHob, FieldWriter().U16(EFI_HOB_TYPE_MEMORY_ALLOCATION).U16(0))
          .Add(kTagWalk, FieldWriter().U16(EFI_HOB_TYPE_MEMORY_ALLOCATION))
          .Take());
}

void BootVariableSeeds() {
  using namespace fuzz::variables;
  RecordWriter W;
  // Number 3 is listed twice and has no Boot variable below, so the order holds both a duplicate
  // and a dangling entry. BootNext names 4, which exists but is not in the order.
  Variable(W, fuzz::kVarBootOrder, Numbers({1, 3, 2, 3}));
  Variable(W, fuzz::kVarBootNext, Numbers({4}));
  Variable(W, fuzz::kVarDriverOrder, Numbers({0}));
  Variable(
      W, fuzz::kVarBootNumbered,
      sim::LoadOptionBytes({.Description = u"Disk",
                            .FilePathList = sim::DevicePathFromText("PciRoot(0x0)/Pci(0x17,0x0)/Sata(0x0,0xFFFF,0x0)"),
                            .VendorFlags = 0}),
      1);
  Variable(W, fuzz::kVarBootNumbered,
           sim::LoadOptionBytes(
               {.Description = u"Next", .FilePathList = BbsPath(BBS_TYPE_HARDDRIVE), .OptionalData = {2, 0}}),
           4);
  // Seven bytes: the attributes, a path length of 4, and a single byte where a terminated UTF-16
  // description and the path should follow.
  Variable(W, fuzz::kVarBootNumbered, {1, 0, 0, 0, 4, 0, 'x'}, 2);
  // With every byte 1, Count reads as 0x0101, or 257, far above the 25 entries a record can hold.
  // The legacy record below has the same Count and is also shorter than the structure.
  Variable(W, fuzz::kVarUefiBootOrder, std::vector<uint8_t>(sizeof(VendorBootOrder), 1));
  Variable(W, fuzz::kVarLegacyBootOrder, std::vector<uint8_t>(40, 1));
  Variable(W, fuzz::kVarBootOptions, {1, 0, 0, 0, 1, 0});
  Variable(W, fuzz::kVarGptRecoveryHandle, {1, 2, 3, 4, 5, 6, 7, 8}, 0, 2);
  Variable(W, fuzz::kVarMbrRecoveryHandle, {1, 2, 3}, 0, 2);
  Variable(W, fuzz::kVarF11ColdReset, {0}, 0, 3);
  // The arguments are derived from the call number to vary them cheaply: call 3 gets 1, 3, 0x1003
  // and 1.
  for (uint8_t Call = 0; Call < kCalls; Call++) {
    W.Add(kTagCall, FieldWriter().U8(Call).U8(Call % 2).U16(Call).U64(0x1000 + Call).U8(Call % 3 == 0));
  }
  Add("fuzz_boot_variables", "every-call", W.Take());
  RecordWriter F;
  // Three bytes are one and a half boot numbers, an odd size for an array of 16-bit values.
  Variable(F, fuzz::kVarBootOrder, {1, 0, 2});
  F.Add(fuzz::kTagReadFailure, FieldWriter().U8(fuzz::kVarBootNext).U16(0).U8(0));
  F.Add(fuzz::kTagWriteFailure, FieldWriter().U8(fuzz::kVarBootOrder).U16(0).U8(1));
  for (uint8_t Call : {kFreeNumber, kAppend, kRemove, kOptionList}) {
    F.Add(kTagCall, FieldWriter().U8(Call).U8(0).U16(1));
  }
  Add("fuzz_boot_variables", "failing-store", F.Take());
}

void RecoverySeeds() {
  using namespace fuzz::recovery;
  // The partition starts at block 8 and takes 56 blocks, so it ends exactly with the 64-block
  // disk. The NTFS volume must be given the same start and size.
  sim::DiskImage Disk = sim::MbrDisk(64, {{.Type = 0x07, .StartLba = 8, .Blocks = 56}});
  sim::WriteNtfsVolume(Disk, 8, {.SectorsPerCluster = 1, .TotalSectors = 56, .MftCluster = 4, .Label = u"OQ_RECOVERY"});
  FieldWriter D;
  D.U8(0).U8(63).U8(0).U8(8);
  for (uint64_t Lba = 0; Lba < 64; Lba++) {
    auto Block = Disk.Block(Lba);
    // Only blocks with some nonzero byte are written, each after its LBA, which keeps the seed
    // small. The LBA is a single byte, which is enough for 64 blocks.
    if (std::any_of(Block.begin(), Block.end(), [](uint8_t B) { return B != 0; })) {
      D.U8(Lba).Bytes(std::vector<uint8_t>(Block.begin(), Block.end()));
    }
  }
  RecordWriter W;
  W.Add(kTagDisk, D);
  W.Add(kTagDisk, FieldWriter().U8(0).U8(40).U8(0).U8(8));
  W.Add(kTagPartition, FieldWriter().U8(1).U8(2).U8(30).U8(1 | 2 | 8));
  // Both flags are set because the discovery check needs both low bits of byte 68 before it
  // reports locking as enabled.
  W.Add(kTagSecurity,
        FieldWriter().U8(0).U8(0).Bytes(sim::TcgLevel0Discovery({.Locking = true, .LockingEnabled = true})));
  // Call 2 is repeated so that it also runs on whatever state its first run left.
  for (uint8_t Call : {0, 1, 2, 2}) {
    W.Add(kTagCall, FieldWriter().U8(Call));
  }
  Add("fuzz_recovery_search", "mbr-label-gpt-loader-locked-drive", W.Take());
  RecordWriter S;
  S.Add(kTagDisk, FieldWriter().U8(2).U8(8).U8(3).U8(1));
  S.Add(kTagSecurity, FieldWriter().U8(0).U8(0).Bytes(sim::TcgLevel0Discovery({.Locking = true})));
  Variable(S, fuzz::kVarF11ColdReset, {0, 0}, 0, 7);
  for (uint8_t Call : {0, 2}) {
    S.Add(kTagCall, FieldWriter().U8(Call));
  }
  Add("fuzz_recovery_search", "fallback-disk-and-stored-record", S.Take());
}

void LegacySeeds() {
  using namespace fuzz::legacy;
  RecordWriter W;
  FieldWriter Table;
  Table.U8(1);
  // The order fixes each entry's index, and the boot options below rely on it: entries 1 and 2 are
  // hard drives and entry 3 is the CD-ROM.
  for (UINT16 Type :
       {BBS_TYPE_FLOPPY, BBS_TYPE_HARDDRIVE, BBS_TYPE_HARDDRIVE, BBS_TYPE_CDROM, BBS_TYPE_EMBEDDED_NETWORK}) {
    // The entry is copied out as raw bytes, so it is zeroed first to give the fields not set here
    // a fixed value.
    BBS_TABLE E{};
    E.DeviceType = Type;
    E.BootPriority = BBS_UNPRIORITIZED_ENTRY;
    E.Device = 0x17;
    E.Class = 1;
    E.IBV1 = 0x10;
    E.IBV2 = 0xFFFF;
    E.DescStringSegment = 0xF000;
    E.DescStringOffset = 0x0100;
    const auto *Bytes = reinterpret_cast<const uint8_t *>(&E);
    Table.Bytes(std::vector<uint8_t>(Bytes, Bytes + sizeof(E)));
  }
  W.Add(kTagBbsTable, Table);
  W.Add(kTagLowMemory, FieldWriter().U32(0x30100).Bytes({'S', 'A', 'T', 'A', ' ', 'D', 'i', 's', 'k', 0}));
  W.Add(kTagDisk, FieldWriter().U8(0).U8(0).U16(0xFFFF));
  W.Add(kTagDisk, FieldWriter().U8(1).U8(0).U16(0));
  // Everything except the class switch stays zero, so the class is enabled while Count is 0 and no
  // option is listed.
  std::vector<uint8_t> Legacy(sizeof(VendorBootOrder), 0);
  Legacy[offsetof(VendorBootOrder, ClassEnabled)] = 1;
  Variable(W, fuzz::kVarLegacyBootOrder, Legacy);
  Variable(W, fuzz::kVarBootOptions, {0, 0, 0, 0, 1, 1});
  // The optional data holds the option's number as a 16-bit value, equal to the index of a table
  // entry of the same type. Option 3 therefore has to use the CD-ROM path.
  for (uint16_t Number : {1, 2, 3}) {
    Variable(W, fuzz::kVarBootNumbered,
             sim::LoadOptionBytes({.Description = u"Legacy",
                                   .FilePathList = BbsPath(Number == 3 ? BBS_TYPE_CDROM : BBS_TYPE_HARDDRIVE),
                                   .OptionalData = {uint8_t(Number), 0},
                                   .VendorFlags = Number == 1 ? 0x801 : 0x801}),
             Number);
  }
  Variable(W, fuzz::kVarBootOrder, Numbers({1, 2, 3}));
  for (uint8_t Call = 0; Call < kLegacyCalls; Call++) {
    W.Add(kTagCall, FieldWriter().U8(Call).U8(1).U8(64).U8(0).U8(0x17).U8(0).U8(0).U16(0xFFFF));
  }
  Add("fuzz_legacy_boot", "bbs-table-and-options", W.Take());
}

// The cases differ only in the path they spell out; the USB device, volumes, system disk and
// stored path are the same in each seed.
void ShortFormSeeds() {
  using namespace fuzz::shortforms;
  auto Calls = [](RecordWriter &W) {
    for (uint8_t Call = 0; Call < 4; Call++) {
      W.Add(kTagCall, FieldWriter().U8(Call));
    }
  };
  struct Case {
    const char *Name;
    // The path is built in this order, one record per selector, so reordering the numbers makes a
    // different path.
    std::vector<uint8_t> Nodes;  // kTextNodes selectors
  };
  const Case Cases[] = {
      {"usb-class", {3, 8}},
      {"usb-wwid", {5, 9}},
      {"hard-drive-gpt", {6, 8}},
      {"full-usb-path", {0, 1, 2, 8}},
      {"fv-relative", {13, 11}},
      {"fv-by-name", {10, 12}},
      {"full-sata-path", {0, 15, 14, 6, 9}},
  };
  for (const Case &C : Cases) {
    RecordWriter W;
    for (uint8_t Node : C.Nodes) {
      W.Add(kTagTextNode, FieldWriter().U8(Node));
    }
    W.Add(kTagUsbDevice, FieldWriter().U16(0x1234).U16(0x5678).U8(8).U8(6).U8(0x50).Text(u"SERIAL1").U8(3));
    W.Add(kTagVolume, FieldWriter().U8(0).U8(3));
    W.Add(kTagVolume, FieldWriter().U8(1).U8(2));
    W.Add(kTagSystemDisk, FieldWriter().U8(3));
    // This full path ends in the partition's HD node, the node a short-form hard drive path starts
    // with: partition 1, from block 34, 16 blocks long.
    std::vector<uint8_t> Hddp = sim::DevicePathFromText(
        "PciRoot(0x0)/Pci(0x17,0x0)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT,0a1b2c3d-5e6f-4a0b-8c1d-2e3f40516274,34,16)");
    Variable(W, fuzz::kVarHddp, Hddp);
    // The calls are written last, after the records that describe the path and the machine.
    Calls(W);
    Add("fuzz_short_forms", C.Name, W.Take());
  }
}

}  // namespace

// The one function here visible to other sources. The builders pass nothing to one another, so a
// new one only has to be added to this list.
void LibrarySeeds() {
  LanguageSeeds();
  HobSeeds();
  BootVariableSeeds();
  RecoverySeeds();
  LegacySeeds();
  ShortFormSeeds();
}

}  // namespace seeds
