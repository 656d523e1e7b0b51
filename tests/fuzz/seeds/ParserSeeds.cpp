// Seeds of the parser targets: the byte formats they read, made with the
// simulator's fixtures (load options, device paths from their text form, MBR
// disks with NTFS and encrypted-volume boot records, El Torito media, TCG
// answers, string packages, firmware volumes, the ME policy table).
#include <cstring>
#include <string>

#include "Bytes.h"
#include "DevicePathFromText.h"
#include "Disks.h"
#include "FvImage.h"
#include "HiiPackageBytes.h"
#include "LoadOptions.h"
#include "MeHobs.h"
#include "MePolicyStandIn.h"
#include "Pe.h"
#include "SeedRecords.h"
#include "Seeds.h"
#include "VendorVariables.h"

namespace seeds {

namespace {

// Builds byte vectors in the input formats of the parser fuzz targets and hands each one to Add
// under a target name and a seed name. ParserSeeds does all of this in one pass, drawing on the
// small builders above it and on the simulator's fixtures. The kPaths table is used twice, once
// wrapped in load options and once as bare device paths, so a new entry there adds a seed to both
// targets. Several targets take their mode from the first byte, which is why some seeds pick or
// overwrite that byte with care.
std::vector<uint8_t> Path(const std::string &Text) { return sim::DevicePathFromText(Text); }

// clang-format off
const char *const kPaths[] = {
    "PciRoot(0x0)/Pci(0x17,0x0)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT,0a1b2c3d-5e6f-4a0b-8c1d-2e3f40516274,34,4096)/\\EFI\\BOOT\\BOOTX64.EFI",
    "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)/HD(1,MBR,0x4F510001,2048,8192)",
    "UsbClass(0xFFFF,0xFFFF,0x8,0x6,0x50)/\\EFI\\BOOT\\BOOTX64.EFI",
    "UsbWwid(0x1234,0x5678,0x0,SERIAL1)",
    "PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)/NVMe(0x1,00-00-00-00-00-00-00-00)",
    "PciRoot(0x0)/Pci(0x19,0x0)/MAC(001122334455,0x1)/IPv4(0.0.0.0)",
    "MemoryMapped(0xB,0xFFC00000,0xFFFFFFFF)/FvFile(9d8243e8-8381-453d-aceb-c350ee7757ca)",
    "Fv(3f1e2d4c-5b6a-4978-8695-a4b3c2d1e0f1)/FvFile(eb6b71c3-0659-4a8a-8ae1-dad2f5192c62)",
    "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)",
    "PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)",
    "HD(2,GPT,0a1b2c3d-5e6f-4a0b-8c1d-2e3f40516275,4130,2000)/\\EFI\\Microsoft\\Boot\\bootmgfw.efi",
};
// clang-format on

std::vector<uint8_t> Cat(std::vector<uint8_t> A, const std::vector<uint8_t> &B) {
  // A is taken by value, so the caller's vector is unchanged and calls can be nested, as in
  // Cat(Cat(Input, Cache), New).
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// A PE32+ EFI application header: DOS header, NT headers at 0x80.
std::vector<uint8_t> PeImage(uint16_t Machine, uint16_t Subsystem) {
  // The buffer starts zeroed, with 64 spare bytes after the NT headers, so every field not written
  // below stays 0, the section count among them. Magic is the PE32+ one whatever Machine is, so
  // the ia32 seed differs from the x64 one in the Machine field alone.
  std::vector<uint8_t> Out(0x80 + sizeof(IMAGE_NT_HEADERS64) + 64, 0);
  uint16_t Mz = IMAGE_DOS_SIGNATURE;
  uint32_t Lfanew = 0x80, Pe = IMAGE_NT_SIGNATURE;
  uint16_t Magic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
  // Fields are copied in with memcpy at their offsetof positions because the byte buffer holds no
  // header objects that could be assigned through.
  std::memcpy(Out.data(), &Mz, 2);
  std::memcpy(Out.data() + offsetof(IMAGE_DOS_HEADER, e_lfanew), &Lfanew, 4);
  std::memcpy(Out.data() + 0x80, &Pe, 4);
  std::memcpy(Out.data() + 0x80 + offsetof(IMAGE_NT_HEADERS64, FileHeader.Machine), &Machine, 2);
  std::memcpy(Out.data() + 0x80 + offsetof(IMAGE_NT_HEADERS64, OptionalHeader.Magic), &Magic, 2);
  std::memcpy(Out.data() + 0x80 + offsetof(IMAGE_NT_HEADERS64, OptionalHeader.Subsystem), &Subsystem, 2);
  return Out;
}

}  // namespace

void ParserSeeds() {
  // Load options as stored (first byte even: read as they are), and a few
  // that the target grows from an odd first byte.
  int N = 0;
  for (const char *Text : kPaths) {
    // N varies the optional parts. Odd N carries two bytes of optional data, and multiples of 3
    // have no vendor flags. N = 3 thus has data but no flags, N = 4 flags but no data, and N = 6
    // neither. Descriptions run from "Option A" to "Option K" for the eleven paths.
    sim::LoadOption O{.Attributes = 0,
                      .Description = u"Option " + std::u16string(1, char16_t(u'A' + N)),
                      .FilePathList = Path(Text),
                      .OptionalData = N % 2 ? std::vector<uint8_t>{1, 0} : std::vector<uint8_t>{},
                      .VendorFlags = N % 3 ? std::optional<UINT32>(0x10) : std::nullopt};
    Add("fuzz_load_option", "option-" + std::to_string(N), sim::LoadOptionBytes(O));
    N++;
  }
  // The length given here is 3, less than the four-byte header of a single device path node,
  // although the path itself is much longer. Attributes of 0x100 keep the first stored byte even.
  Add("fuzz_load_option", "no-description-terminator",
      sim::LoadOptionBytes(
          {.Attributes = 0x100, .Description = u"X", .FilePathList = Path(kPaths[0]), .FilePathListLength = 3}));
  Add("fuzz_load_option", "grown", {0x01, 0x01, 0, 0, 0, 3, 'a', 0, 2, 4, 1, 1, 8, 0xAA});

  // 1 and 7 are in the order 3, 1, 7, 2, while 0xFFFF is not, so removing an absent number is
  // covered too. The number to remove follows the record as its last two bytes.
  for (uint16_t Number : {1, 7, 0xFFFF}) {
    sim::ByteWriter W;
    W.Bytes(VendorOrder({3, 1, 7, 2}, 1)).U16(Number);
    Add("fuzz_vendor_boot_order", "remove-" + std::to_string(Number), W.Take());
  }
  Add("fuzz_vendor_records", "uefi-order", VendorOrder({1, 2, 3}, 1));
  std::vector<uint8_t> Legacy = VendorOrder({4, 5}, 0);
  // Fixes the record at exactly 40 bytes, whatever size VendorOrder gave it.
  Legacy.resize(40);
  Add("fuzz_vendor_records", "legacy-order-short", Legacy);
  Add("fuzz_vendor_records", "boot-options", {1, 0, 0, 0, 1, 1});

  Add("fuzz_default_boot_file", "efi-application-x64", PeImage(EFI_IMAGE_MACHINE_X64, IMAGE_SUBSYSTEM_EFI_APPLICATION));
  Add("fuzz_default_boot_file", "ia32-application", PeImage(0x014C, IMAGE_SUBSYSTEM_EFI_APPLICATION));
  Add("fuzz_default_boot_file", "driver", PeImage(EFI_IMAGE_MACHINE_X64, 11));

  {
    // Eight blocks: the MBR's first partition covers blocks 2 and 3, the second 4 to 7. The first
    // gets a well-formed boot sector and the second one with a non-zero reserved field, so one
    // scan meets both a match and a near miss.
    sim::DiskImage Disk =
        sim::MbrDisk(8, {{.Type = 0x07, .StartLba = 2, .Blocks = 2}, {.Type = 0x0C, .StartLba = 4, .Blocks = 4}});
    Disk.Write(2, sim::EncryptedVolumeBootSector());
    Disk.Write(4, sim::EncryptedVolumeBootSector(sim::EncryptedSectorFault::NonZeroReserved));
    Add("fuzz_encrypted_volume_scan", "mbr-with-encrypted-volume", Disk.Bytes);
    // The boot sector alone, with no MBR before it.
    Add("fuzz_encrypted_volume_scan", "whole-disk-volume", sim::EncryptedVolumeBootSector());
  }

  {
    // Instances end with an end-of-instance node, the last one with the end.
    std::vector<uint8_t> First =
        Path("PciRoot(0x0)/Pci(0x17,0x0)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT,0a1b2c3d-5e6f-4a0b-8c1d-2e3f40516274,34,4096)");
    // The path ends in a four-byte end node of type, subtype and two length bytes, so size minus 3
    // is the subtype. Left as the end of the entire path, it would stop a reader before the second
    // instance.
    First[First.size() - 3] = END_INSTANCE_DEVICE_PATH_SUBTYPE;
    std::vector<uint8_t> Cache =
        Cat(First, Path("PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)/HD(1,MBR,0x4F510001,2048,8192)"));
    std::vector<uint8_t> New = Path(
        "PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)/NVMe(0x1,00-00-00-00-00-00-00-00)/"
        "HD(1,GPT,0a1b2c3d-5e6f-4a0b-8c1d-2e3f40516276,34,100)");
    // Drops the four-byte end node, leaving the new path as bare nodes.
    New.resize(New.size() - 4);
    // The first byte is the cache's share of the input, scaled to 255 and rounded down. With the
    // UEFI node sizes the cache is 144 bytes and the new path 82, so it is 255 * 144 / 226 = 162.
    // Changing either path moves the byte with it.
    std::vector<uint8_t> Input = {uint8_t(255 * Cache.size() / (Cache.size() + New.size()))};
    Add("fuzz_hddp_cache", "two-instances-and-a-new-one", Cat(Cat(Input, Cache), New));
  }

  // NTFS reads this byte as signed: positive counts clusters, negative is a power of two in bytes.
  // 0x01 is one 512-byte cluster here, and 0xF6 is -10, so 2^10 = 1024 bytes.
  for (uint8_t Clusters : {0xF6, 0x01, 0x80}) {
    // 0x80 would be a record of 2^128 bytes: the boot sector says so, the
    // record's bytes are a 1024-byte one's.
    sim::NtfsVolume V{.SectorsPerCluster = 1,
                      .TotalSectors = 64,
                      .MftCluster = 4,
                      .ClustersPerRecord = Clusters == 0x80 ? uint8_t(0xF6) : Clusters,
                      .Label = u"OQ_RECOVERY"};
    std::vector<uint8_t> Vbr = sim::NtfsBootSector(V);
    // Written after the boot sector is built, so that 0x80 reaches the seed while the fixture only
    // ever sees a size it can lay out.
    Vbr[0x40] = Clusters;
    sim::ByteWriter W;
    W.U64(8).U64(63).Bytes(Vbr).Bytes(sim::NtfsVolumeRecord(V));
    Add("fuzz_recovery_volume_record", "ntfs-" + std::to_string(Clusters), W.Take());
  }

  Add("fuzz_tcg_discovery", "locking-enabled", sim::TcgLevel0Discovery({.Locking = true, .LockingEnabled = true}));
  Add("fuzz_tcg_discovery", "locking-supported", sim::TcgLevel0Discovery({.Locking = true}));
  Add("fuzz_tcg_discovery", "no-locking", sim::TcgLevel0Discovery({.Locking = false}));

  for (auto [Name, Strings] :
       std::vector<std::pair<std::string, uint8_t>>{{"both", 3}, {"description", 2}, {"none", 0}}) {
    std::string Text = "Generic Storage Device  USB Flash Disk";
    sim::ByteWriter W;
    // 24 is the offset at which "USB Flash Disk" begins in the text, counting the two spaces
    // before it, so an edit to the first part has to change it as well.
    W.U16(2).U8(Strings).U16(120).U8(24).Bytes(std::vector<uint8_t>(Text.begin(), Text.end()));
    Add("fuzz_bbs_description", Name, W.Take());
  }

  {
    sim::DiskImage Media = sim::ElToritoMedia();
    // Copies the block into a vector of its own, as Add needs one. Block 17 is where El Torito
    // fixes the boot record volume descriptor.
    auto Block = [&](uint64_t Lba) {
      auto B = Media.Block(Lba);
      return std::vector<uint8_t>(B.begin(), B.end());
    };
    Add("fuzz_el_torito", "boot-record-volume-descriptor", Block(17));
    Add("fuzz_el_torito", "boot-catalog", Block(20));
  }

  Add("fuzz_me_records", "policy-table",
      sim::MePolicyStandIn::Table({sim::MePolicyStandIn::OtherBlock({1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, 24),
                                   sim::MePolicyStandIn::AmtBlock(0x3)}));

  // The load option loop left N at 11; without the reset the names would start at path-11.
  N = 0;
  for (const char *Text : kPaths) {
    Add("fuzz_device_path", "path-" + std::to_string(N++), Path(Text));
  }
  Add("fuzz_device_path", "two-instances", Cat(Cat(Path(kPaths[9]), {}), Path(kPaths[10])));

  // The variable store: a write, a read, a walk, a query and a reset of each name.
  for (uint8_t Name = 0; Name < 6; Name++) {
    Add("fuzz_variable_store", "sequence-" + std::to_string(Name),
        {0,    Name, 0, 7,    4, 1,    2, 3, 4, 1, Name, 0, 8, 2,    Name, 0, 3,
         Name, 1,    0, Name, 1, 0x87, 2, 9, 9, 4, 0,    0, 1, Name, 0,    8});
  }

  // String packages and package lists (raw: an odd first byte), and edits
  // of the target's own list (even).
  EFI_GUID Odd = {0x9d8243e9, 0x8381, 0x453d, {0xac, 0xeb, 0xc3, 0x50, 0xee, 0x77, 0x57, 0xca}};
  // A package list starts with its GUID, stored little-endian, so the first byte is the 0xE9 of
  // 0x9d8243e9, which is odd and selects the raw form. The German package has one string fewer
  // than the English one.
  Add("fuzz_hii_package", "list-two-languages",
      sim::BuildPackageList(Odd, {sim::BuildStringPackage("en-US", {u"English", u"One", u"Two"}),
                                  sim::BuildStringPackage("de-DE", {u"Deutsch", u"Eins"})}));
  Add("fuzz_hii_package", "edits", {0, 0x20, 0, 0, 0x30, 0, 0xFF, 0x40, 0, 0x01});

  std::vector<sim::FvFile> Files = {{Odd,
                                     EFI_FV_FILETYPE_APPLICATION,
                                     0,
                                     {{EFI_SECTION_PE32, {1, 2, 3, 4}}, {EFI_SECTION_USER_INTERFACE, {'P', 0, 0, 0}}},
                                     {}}};
  std::vector<uint8_t> Volume = sim::BuildFirmwareVolume(Files, Odd, 0x200);
  // A firmware volume header opens with its 16-byte zero vector, so the odd marker lands there and
  // leaves the file system GUID, length and signature as built.
  Volume[0] = 1;
  Add("fuzz_fv_image", "volume-first-byte-odd", Volume);
  Add("fuzz_fv_image", "edits-keeping-checksum", {2, 0x48, 0, 0x10, 0x60, 0, 0x55, 0x70, 0, 0x09});
}

}  // namespace seeds
