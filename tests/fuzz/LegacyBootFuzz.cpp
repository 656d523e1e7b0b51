// The legacy side over a BBS table the input gives: the table read, the
// priority pass of a legacy boot, the BBS texts, the options built from
// entries, the hardware paths behind an entry (SATA port, NVMe namespace,
// PCI device) and the legacy boot itself, with the boot options, vendor
// orders and switches in the store (FuzzMachine.h), the entries' strings in
// low memory, and disks on a SATA and an NVMe controller.
//
// Invariants: the table reads as the legacy BIOS hands it out; after a
// priority pass that gives the chosen device priority 0, the positions it
// handed out are 0, 1, 2 ... each to one entry, and every other entry is
// outside the order (0xFFFC and up); a BBS text is terminated inside its
// buffer; a built option is a BBS option of the entry's type with its index;
// a hardware path found is a pool path the library takes whole; nothing is
// written but what a boot writes (ImageWrites.h), no pool is left.
//
// Records (after the shared ones of FuzzMachine.h):
//   0x10 BBS table       HDD count u8, then the entries as stored (BBS_TABLE)
//   0x11 low memory      address u32 (inside 0xC0000-0xFFFFF), bytes
//   0x12 disk            controller (0 SATA, 1 NVMe), port or namespace u8, multiplier u16
//   0x13 call            which (LegacyCall), entry index u8, buffer size u8, then B/D/F u8 each, port u8,
//                        multiplier u16
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BlockDevice.h"
#include "DevicePathFromText.h"
#include "DevicePathLib.h"
#include "Disks.h"
#include "FuzzInput.h"
#include "FuzzMachine.h"
#include "FuzzRequire.h"
#include "ImageWrites.h"
#include "Legacy.h"
#include "LibraryFuzz.h"
#include "LibraryRecords.h"
#include "ModuleWrites.h"
#include "Pci.h"
#include "PortDevices.h"

namespace {

using fuzz::Fields;
using fuzz::Record;
using namespace fuzz::legacy;

constexpr size_t kMaxEntries = 40;
constexpr size_t kMaxDisks = 4;
constexpr size_t kMaxCalls = 12;

void CheckPath(sim::Firmware &Fw, EFI_STATUS Status, EFI_DEVICE_PATH_PROTOCOL *Path) {
  if (EFI_ERROR(Status)) {
    FUZZ_REQUIRE(Path == nullptr || Status != EFI_NOT_FOUND, "no path comes with EFI_NOT_FOUND");
    return;
  }
  const sim::PoolBlock *Block = Fw.Pool().Find(Path);
  FUZZ_REQUIRE(Block != nullptr && IsDevicePathValid(Path, Block->Size), "a path found is a whole pool path");
  Fw.BootServices()->FreePool(Path);
}

// The BBS option the priority pass and the boot take: BootNext and BootOrder's
// options in list order, the Index-th of them.
void WithOption(uint8_t Index, const std::function<void(BootOptionEntry *)> &Fn) {
  UINTN Count = 0;
  BootOptionEntry *Entries = fuzz::Library().GetBootOptionEntries(&Count);
  if (Entries != nullptr) {
    Fn(&Entries[Index % Count]);
    fuzz::Library().FreeBootOptionEntries(Entries, Count);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::vector<Record> Records = fuzz::ReadRecords(Data, Size);
  sim::Firmware Fw;
  {
    fuzz::MachineFacts Facts;
    std::vector<Record> Calls = Facts.TakeAll(Records, kTagCall, kMaxCalls);
    Facts.ApplyToStore(Fw);
    sim::PcdDatabase Pcd(Fw);
    Facts.ApplyToPcd(Pcd);
    sim::CmosUpperBank Cmos(Fw);
    sim::LowMemory Low(Fw);
    sim::LegacyRegion Region(Fw);
    sim::LegacyBios Bios(Fw);
    sim::PciRootBridge Root(Fw);
    sim::PciDevice Sata(Fw, Root, sim::PciConfig::Endpoint(0x8086, 0xA352, 0x01, 0x06, 0x01),
                        sim::PciDevice::Options{.Device = 0x17, .Function = 0});
    sim::PciDevice Nvme(Fw, Root, sim::PciConfig::Endpoint(0x144D, 0xA808, 0x01, 0x08, 0x02),
                        sim::PciDevice::Options{.Device = 0x1D, .Function = 0});
    std::vector<std::unique_ptr<sim::BlockDevice>> Disks;
    std::vector<std::unique_ptr<sim::DiskInfo>> Infos;
    std::set<std::string> Paths;
    for (const Record &R : Records) {
      Fields F(R.Bytes);
      if (R.Tag == kTagBbsTable) {
        fuzz::FillLegacyBios(Bios, F, kMaxEntries);
      } else if (R.Tag == kTagLowMemory) {
        uint32_t Address = 0xC0000 + F.U32() % 0x40000;
        std::vector<uint8_t> Bytes = F.Bytes(0x100000 - Address);
        if (!Bytes.empty()) {
          Low.Write(Address, Bytes);
        }
      } else if (R.Tag == kTagDisk && Disks.size() < kMaxDisks) {
        bool OnNvme = F.Flag();
        uint8_t Port = F.U8();
        uint16_t Multiplier = F.U16();
        char Node[64];
        if (OnNvme) {
          std::snprintf(Node, sizeof(Node), "NVMe(0x%x,00-00-00-00-00-00-00-00)", Port + 1u);
        } else {
          std::snprintf(Node, sizeof(Node), "Sata(0x%x,0x%x,0x0)", unsigned(Port), unsigned(Multiplier));
        }
        if (!Paths.insert(Node).second) {
          continue;
        }
        Disks.push_back(std::make_unique<sim::BlockDevice>(
            Fw, sim::AppendPath((OnNvme ? Nvme : Sata).Path(), sim::DevicePathFromText(Node)), sim::BlankDisk(8)));
        Infos.push_back(std::make_unique<sim::DiskInfo>(
            Fw, *Disks.back(),
            sim::DiskInfo::Options{.Interface = OnNvme ? gEfiDiskInfoNvmeInterfaceGuid : gEfiDiskInfoAhciInterfaceGuid,
                                   .Ide = std::pair<UINT32, UINT32>{Port, Multiplier}}));
      }
    }

    fuzz::StoreBefore Before(Fw);
    fuzz::ModuleWrites Writes(Fw);
    fuzz::Library().Fresh();
    sim::BootOutcome Outcome = Fw.RunBoot([&] {
      fuzz::Library().Bind(Fw.ImageHandle(), Fw.SystemTable());
      for (const Record &R : Calls) {
        Fields F(R.Bytes);
        uint8_t Which = F.U8() % kLegacyCalls;
        uint8_t Index = F.U8();
        UINTN BufferSize = F.U8();
        UINT32 Bus = F.U8(), Device = F.U8(), Function = F.U8(), Port = F.U8(), Multiplier = F.U16();
        BBS_TABLE *Table = Bios.Bbs().empty() ? nullptr : Bios.Bbs().data();
        UINT16 Count = UINT16(Bios.Bbs().size());
        switch (Which) {
          case kReadTable: {
            BBS_TABLE *Entries = nullptr;
            UINT16 Read = 0;
            if (!EFI_ERROR(fuzz::Library().ReadBbsTable(&Entries, &Read))) {
              FUZZ_REQUIRE(Read == Count && (Count == 0 || Entries == Table), "the table reads as handed out");
            }
            break;
          }
          case kPriorities:
            WithOption(Index, [&](BootOptionEntry *Option) {
              if (fuzz::Library().PrepareBbsPriorities(Option) != EFI_SUCCESS) {
                return;
              }
              std::vector<UINT16> Placed;
              bool ChosenFirst = false;
              for (const BBS_TABLE &E : Bios.Bbs()) {
                UINT16 Priority = E.BootPriority;  // the table is packed
                if (Priority < BBS_DO_NOT_BOOT_FROM) {
                  Placed.push_back(Priority);
                }
              }
              std::sort(Placed.begin(), Placed.end());
              for (size_t I = 0; I < Placed.size(); I++) {
                FUZZ_REQUIRE(Placed[I] == I, "the positions handed out are 0, 1, 2 ..., one entry each");
              }
              UINT16 ChosenIndex = 0;
              if (Option->OptionalDataSize >= 2) {
                std::memcpy(&ChosenIndex, Option->OptionalData, 2);
                ChosenFirst = ChosenIndex < Count && Bios.Bbs()[ChosenIndex].BootPriority == 0;
              }
              FUZZ_REQUIRE(ChosenFirst, "the chosen device gets priority 0");
            });
            break;
          case kDescription:
            if (Table != nullptr) {
              // Exactly BufferSize bytes, so that a write past them is caught.
              std::unique_ptr<uint8_t[]> Buffer(new uint8_t[BufferSize + (BufferSize == 0)]);
              std::memset(Buffer.get(), 0xAA, BufferSize);
              auto *Text = reinterpret_cast<CHAR16 *>(Buffer.get());
              fuzz::Library().BbsDescription(&Table[Index % Count], BufferSize, Text);
              if (BufferSize >= sizeof(CHAR16)) {
                FUZZ_REQUIRE(std::find(Text, Text + BufferSize / 2, 0) != Text + BufferSize / 2,
                             "a BBS text is terminated inside its buffer");
              }
            }
            break;
          case kBuildOption:
            if (Table != nullptr) {
              BootOptionEntry Option{};
              UINT16 At = Index % Count;
              if (!EFI_ERROR(fuzz::Library().BuildLegacyBootOption(&Option, &Table[At], At))) {
                const auto *Node = reinterpret_cast<const UINT8 *>(Option.FilePath);
                FUZZ_REQUIRE(Node != nullptr && Node[0] == BBS_DEVICE_PATH && Node[1] == BBS_BBS_DP,
                             "a built option is a BBS option");
                UINT16 Stored = 0xFFFF;
                if (Option.OptionalDataSize >= 2) {
                  std::memcpy(&Stored, Option.OptionalData, 2);
                }
                FUZZ_REQUIRE(Stored == At, "a built option carries its entry's index");
                for (void *P : {(void *)Option.Description, (void *)Option.FilePath, (void *)Option.OptionalData}) {
                  if (P != nullptr) {
                    Fw.BootServices()->FreePool(P);
                  }
                }
              }
            }
            break;
          case kSataPath: {
            EFI_DEVICE_PATH_PROTOCOL *Path = nullptr;
            CheckPath(Fw, fuzz::Library().FindSataDiskPath(Bus, Device, Function, Port, Multiplier, &Path), Path);
            break;
          }
          case kNvmePath: {
            EFI_DEVICE_PATH_PROTOCOL *Path = nullptr;
            CheckPath(Fw, fuzz::Library().FindNvmeNamespacePath(Bus, Device, Function, Port + 1, &Path), Path);
            break;
          }
          case kPciPath: {
            EFI_DEVICE_PATH_PROTOCOL *Path = nullptr;
            CheckPath(Fw, fuzz::Library().FindPciDevicePath(Bus, Device, Function, &Path), Path);
            break;
          }
          case kBoot:
            WithOption(Index, [&](BootOptionEntry *Option) { fuzz::Library().BootLegacyOption(Option); });
            break;
        }
      }
      // The library keeps its copies of the vendor records for the image's
      // life; an image gives them back when it ends.
      fuzz::Library().ReleaseVendorState();
    });
    FUZZ_REQUIRE(Outcome.End != sim::BootEnd::Hung, "the legacy calls end");
    if (Outcome.WasReset()) {
      FUZZ_REQUIRE(fuzz::BootMayReset(Writes.All(), Facts.MayResetOnMemoryTypeChange()), "no reset but a boot's");
    }
    fuzz::CheckWrites(fuzz::Writer::Penlow, Before, Writes.All());
  }
  Fw.CheckLeaks();
  return 0;
}
