// The boot file's location over a device path the input builds node by node
// (any node types and contents, lengths consistent, an end node), on a
// machine with USB devices whose descriptors the input gives (each with a
// file system holding files), firmware volumes with files, and a GPT disk
// whose system partition holds files, with HDDP as the store holds it: the
// USB short-form node walk, the firmware-volume relative paths, the
// hard-drive short-form expansion and LoadBootFile over all of them. The
// path is held in a block of exactly its size.
//
// Invariants: a short-form node found is a USB class or WWID node on the
// path's own node boundaries; a resolved firmware-volume path is a whole
// pool path ending in the path's file node; a file loaded is one the machine
// holds, byte for byte, with the whole pool path it came from; an expanded
// hard-drive path is a whole pool path; only HDDP is written, in its form
// and never while its reads fail; no hang, no pool left.
//
// Records (after the shared ones of FuzzMachine.h):
//   0x10 node            type u8, subtype u8, payload
//   0x11 text node       selector u8 (kTextNodes)
//   0x12 USB device      vendor u16, product u16, class, subclass, protocol, serial (text), files mask
//   0x13 volume          form (0 memory-mapped, 1 by name), files mask
//   0x14 system disk     files mask
//   0x15 call            which (0 short-form node, 1 volume-relative, 2 load, 3 hard-drive expansion)
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BlockDevice.h"
#include "Bytes.h"
#include "DevicePathFromText.h"
#include "DevicePathLib.h"
#include "Disks.h"
#include "FileSystem.h"
#include "FirmwareVolume.h"
#include "FuzzInput.h"
#include "FuzzMachine.h"
#include "FuzzRequire.h"
#include "ImageWrites.h"
#include "LibraryFuzz.h"
#include "LibraryRecords.h"
#include "ModuleWrites.h"
#include "Pcd.h"
#include "Pci.h"
#include "PlatformVariables.h"
#include "Usb.h"

namespace {

using fuzz::Fields;
using fuzz::Record;
using namespace fuzz::shortforms;

constexpr size_t kMaxNodes = 16;
constexpr size_t kMaxUsb = 3;
constexpr size_t kMaxVolumes = 2;
constexpr size_t kMaxCalls = 6;

const char *const kTextNodes[] = {
    "PciRoot(0x0)",
    "Pci(0x14,0x0)",
    "USB(0x1,0x0)",
    "UsbClass(0xFFFF,0xFFFF,0x8,0x6,0x50)",
    "UsbClass(0x1234,0x5678,0xFF,0xFF,0xFF)",
    "UsbWwid(0x1234,0x5678,0x0,SERIAL1)",
    "HD(1,GPT,0a1b2c3d-5e6f-4a0b-8c1d-2e3f40516274,34,16)",
    "HD(1,MBR,0x4F510001,34,16)",
    "\\EFI\\BOOT\\BOOTX64.EFI",
    "\\EFI\\OQ\\Loader.efi",
    "Fv(3f1e2d4c-5b6a-4978-8695-a4b3c2d1e0f1)",
    "FvFile(9d8243e8-8381-453d-aceb-c350ee7757ca)",
    "FvFile(eb6b71c3-0659-4a8a-8ae1-dad2f5192c62)",
    "MemoryMapped(0xB,0xFFC00000,0xFFCFFFFF)",
    "Sata(0x0,0xFFFF,0x0)",
    "Pci(0x17,0x0)",
};
constexpr size_t kTextNodeCount = sizeof(kTextNodes) / sizeof(kTextNodes[0]);

const char16_t *const kFiles[] = {u"\\EFI\\BOOT\\BOOTX64.EFI", u"\\EFI\\OQ\\Loader.efi"};
const EFI_GUID kFvFiles[] = {
    {0x9d8243e8, 0x8381, 0x453d, {0xac, 0xeb, 0xc3, 0x50, 0xee, 0x77, 0x57, 0xca}},
    {0xeb6b71c3, 0x0659, 0x4a8a, {0x8a, 0xe1, 0xda, 0xd2, 0xf5, 0x19, 0x2c, 0x62}},
};
const EFI_GUID kVolumeName = {0x3f1e2d4c, 0x5b6a, 0x4978, {0x86, 0x95, 0xa4, 0xb3, 0xc2, 0xd1, 0xe0, 0xf1}};

// Boundaries of the nodes of a well-formed path.
std::vector<size_t> NodeOffsets(const std::vector<uint8_t> &Path) {
  std::vector<size_t> Out;
  for (size_t At = 0; At + 4 <= Path.size();) {
    Out.push_back(At);
    if (Path[At] == END_DEVICE_PATH_TYPE && Path[At + 1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
      break;
    }
    At += Path[At + 2] | (Path[At + 3] << 8);
  }
  return Out;
}

bool IsWholePoolPath(sim::Firmware &Fw, const EFI_DEVICE_PATH_PROTOCOL *Path) {
  const sim::PoolBlock *Block = Fw.Pool().Find(Path);
  return Block != nullptr && IsDevicePathValid(Path, Block->Size) && GetDevicePathSize(Path) <= Block->Size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::vector<Record> Records = fuzz::ReadRecords(Data, Size);
  sim::Firmware Fw;
  {
    fuzz::MachineFacts Facts;
    std::vector<Record> Calls;
    std::vector<uint8_t> Path;
    size_t Nodes = 0;
    for (const Record &R : Records) {
      Fields F(R.Bytes);
      if (Facts.Take(R)) {
        continue;
      }
      if (R.Tag == kTagNode && Nodes < kMaxNodes) {
        uint8_t Type = F.U8(), Subtype = F.U8();
        std::vector<uint8_t> Payload = F.Bytes(64);
        // An end node inside would end the path early: it closes the path.
        if (Type == END_DEVICE_PATH_TYPE) {
          continue;
        }
        sim::ByteWriter W(std::move(Path));
        W.U8(Type).U8(Subtype).U16(4 + Payload.size()).Bytes(Payload);
        Path = W.Take();
        Nodes++;
      } else if (R.Tag == kTagTextNode && Nodes < kMaxNodes) {
        std::vector<uint8_t> Node = sim::DeviceNodeFromText(kTextNodes[F.U8() % kTextNodeCount]);
        Path.insert(Path.end(), Node.begin(), Node.end());
        Nodes++;
      } else if (R.Tag == kTagCall && Calls.size() < kMaxCalls) {
        Calls.push_back(R);
      }
    }
    Path.insert(Path.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});

    Facts.ApplyToStore(Fw);
    sim::PcdDatabase Pcd(Fw);
    Facts.ApplyToPcd(Pcd);
    sim::PciRootBridge Root(Fw);
    sim::PciDevice Sata(Fw, Root, sim::PciConfig::Endpoint(0x8086, 0xA352, 0x01, 0x06, 0x01),
                        sim::PciDevice::Options{.Device = 0x17, .Function = 0});
    sim::PciDevice Xhci(Fw, Root, sim::PciConfig::Endpoint(0x8086, 0xA36D, 0x0C, 0x03, 0x30),
                        sim::PciDevice::Options{.Device = 0x14, .Function = 0});
    std::vector<std::unique_ptr<sim::UsbDevice>> Usb;
    std::vector<std::unique_ptr<sim::SimpleFileSystem>> Files;
    std::vector<std::unique_ptr<sim::FirmwareVolume>> Volumes;
    std::unique_ptr<sim::BlockDevice> Disk, Esp;
    std::set<std::vector<uint8_t>> Contents;
    auto Content = [&](const std::string &Name) {
      std::vector<uint8_t> Bytes(Name.begin(), Name.end());
      Contents.insert(Bytes);
      return Bytes;
    };
    for (const Record &R : Records) {
      Fields F(R.Bytes);
      if (R.Tag == kTagUsbDevice && Usb.size() < kMaxUsb) {
        UINT16 Vendor = F.U16(), Product = F.U16();
        UINT8 Class = F.U8(), SubClass = F.U8(), Protocol = F.U8();
        std::u16string Serial = F.Text();
        Serial.erase(std::find(Serial.begin(), Serial.end(), u'\0'), Serial.end());
        uint8_t Mask = F.U8();
        std::string Unit = std::to_string(Usb.size() + 1);
        Usb.push_back(std::make_unique<sim::UsbDevice>(
            Fw, sim::AppendPath(Xhci.Path(), sim::DevicePathFromText("USB(0x" + Unit + ",0x0)")),
            sim::UsbDescriptors::Make(Vendor, Product, Class, SubClass, Protocol, u"", u"", Serial)));
        auto FS = std::make_unique<sim::SimpleFileSystem>(Fw, *Usb.back(), sim::SimpleFileSystem::Options{});
        for (int I = 0; I < 2; I++) {
          if (Mask & (1 << I)) {
            FS->AddFile(kFiles[I], Content("usb" + Unit + "-" + std::to_string(I)));
          }
        }
        Files.push_back(std::move(FS));
      } else if (R.Tag == kTagVolume && Volumes.size() < kMaxVolumes) {
        bool ByName = F.Flag();
        uint8_t Mask = F.U8();
        sim::FirmwareVolume::Options O;
        O.Form = ByName ? sim::FirmwareVolume::PathForm::FvName : sim::FirmwareVolume::PathForm::MemoryMapped;
        O.Name = kVolumeName;
        O.Base = 0xFFC00000 - 0x200000 * Volumes.size();
        if (ByName && !Volumes.empty()) {
          O.Name.Data1++;
        }
        Volumes.push_back(std::make_unique<sim::FirmwareVolume>(Fw, O));
        for (int I = 0; I < 2; I++) {
          if (Mask & (1 << I)) {
            Volumes.back()->AddImage(kFvFiles[I],
                                     Content("fv" + std::to_string(Volumes.size()) + "-" + std::to_string(I)));
          }
        }
      } else if (R.Tag == kTagSystemDisk && !Disk) {
        uint8_t Mask = F.U8();
        const EFI_GUID DiskGuid = sim::GuidFromText("0a1b2c3d-5e6f-4a0b-8c1d-2e3f40516273");
        const EFI_GUID EspGuid = sim::GuidFromText("0a1b2c3d-5e6f-4a0b-8c1d-2e3f40516274");
        sim::GptOptions G{.DiskGuid = DiskGuid, .EntryCount = 4};
        uint64_t First = sim::GptFirstUsableLba(G);
        Disk = std::make_unique<sim::BlockDevice>(
            Fw, sim::AppendPath(Sata.Path(), sim::DevicePathFromText("Sata(0x0,0xFFFF,0x0)")),
            sim::GptDisk(64, {{sim::kEspPartitionType, EspGuid, First, First + 15, u"EFI system partition"}}, G));
        Esp = std::make_unique<sim::BlockDevice>(
            Fw, *Disk, First, 16,
            sim::DeviceNodeFromText("HD(1,GPT," + sim::GuidToText(EspGuid) + "," + std::to_string(First) + ",16)"));
        auto FS = std::make_unique<sim::SimpleFileSystem>(Fw, *Esp, sim::SimpleFileSystem::Options{});
        for (int I = 0; I < 2; I++) {
          if (Mask & (1 << I)) {
            FS->AddFile(kFiles[I], Content("esp-" + std::to_string(I)));
          }
        }
        Files.push_back(std::move(FS));
      }
    }

    fuzz::StoreBefore Before(Fw);
    fuzz::ModuleWrites Writes(Fw);
    fuzz::Library().Fresh();
    std::vector<size_t> Offsets = NodeOffsets(Path);
    sim::BootOutcome Outcome = Fw.RunBoot([&] {
      fuzz::Library().Bind(Fw.ImageHandle(), Fw.SystemTable());
      for (const Record &R : Calls) {
        // A fresh exact-size copy for every call: a call may keep nothing
        // of it.
        std::vector<uint8_t> Copy = Path;
        auto *P = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Copy.data());
        switch (Fields(R.Bytes).U8() % 4) {
          case 0: {
            const auto *Node = reinterpret_cast<const uint8_t *>(fuzz::Library().FindUsbShortFormNode(P));
            if (Node != nullptr) {
              size_t At = size_t(Node - Copy.data());
              FUZZ_REQUIRE(std::count(Offsets.begin(), Offsets.end(), At) != 0 && Node[0] == MESSAGING_DEVICE_PATH &&
                               (Node[1] == MSG_USB_CLASS_DP || Node[1] == MSG_USB_WWID_DP),
                           "a short-form node is a USB class or WWID node of the path");
            }
            break;
          }
          case 1: {
            if (!fuzz::Library().IsFvRelativePath(P)) {
              break;
            }
            EFI_DEVICE_PATH_PROTOCOL *Resolved = fuzz::Library().ResolveFvRelativePath(P);
            if (Resolved != nullptr) {
              FUZZ_REQUIRE(IsWholePoolPath(Fw, Resolved), "a resolved path is a whole pool path");
              const uint8_t *File = Copy.data() + Offsets[1];
              size_t Length = GetDevicePathSize(Resolved);
              const auto *Bytes = reinterpret_cast<const uint8_t *>(Resolved);
              FUZZ_REQUIRE(Length >= 24 && std::memcmp(Bytes + Length - 24, File, 20) == 0,
                           "a resolved path ends in the path's file node");
              Fw.BootServices()->FreePool(Resolved);
            }
            break;
          }
          case 2: {
            auto *Working = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(Fw.Pool().Allocate(Copy.size()));
            std::memcpy(Working, Copy.data(), Copy.size());
            UINTN FileSize = 0;
            VOID *File = fuzz::Library().LoadBootFile(&Working, &FileSize);
            if (File != nullptr) {
              const sim::PoolBlock *Block = Fw.Pool().Find(File);
              FUZZ_REQUIRE(Block != nullptr && Block->Size >= FileSize, "a file loaded is a pool block of its size");
              std::vector<uint8_t> Bytes(static_cast<uint8_t *>(File), static_cast<uint8_t *>(File) + FileSize);
              FUZZ_REQUIRE(Contents.count(Bytes) != 0, "a file loaded is one the machine holds, byte for byte");
              FUZZ_REQUIRE(Working != nullptr && IsWholePoolPath(Fw, Working), "a file comes with its whole path");
              Fw.BootServices()->FreePool(File);
            }
            if (Working != nullptr) {
              Fw.BootServices()->FreePool(Working);
            }
            break;
          }
          default: {
            EFI_DEVICE_PATH_PROTOCOL *Expanded = fuzz::Library().ExpandOptionHardDrivePath(P);
            if (Expanded != nullptr) {
              FUZZ_REQUIRE(IsWholePoolPath(Fw, Expanded), "an expanded path is a whole pool path");
              Fw.BootServices()->FreePool(Expanded);
            }
            break;
          }
        }
        FUZZ_REQUIRE(Copy == Path, "the caller's path is left as it was");
      }
    });
    FUZZ_REQUIRE(Outcome.Returned(), "locating a boot file neither hangs nor resets");
    for (const auto &W : Writes.All()) {
      FUZZ_REQUIRE(W.Name == HDDP_VARIABLE_NAME && fuzz::SameGuid(W.Guid, gHddpVariableGuid), "only HDDP is written");
      FUZZ_REQUIRE(fuzz::IsWellFormedHddpWrite(W), "HDDP is a cache of partition paths, or deleted");
      FUZZ_REQUIRE(!Before.Unreadable(W), "HDDP is neither rewritten nor deleted while its reads fail");
    }
  }
  Fw.CheckLeaks();
  return 0;
}
