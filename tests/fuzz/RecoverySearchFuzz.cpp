// The recovery search and the cold-reset check over disks the input makes:
// each disk's block size, blocks, media ID and sectors, its disk
// information, its partitions (GPT or MBR hard-drive nodes, each with a file
// system that may hold the recovery loaders), and its answers to the TCG
// Level 0 Discovery; with the legacy region for the recovery request and
// the recovery variables as the store holds them.
//
// Invariants: the MBR search records a disk the machine has (a block-I/O
// handle), and the starting LBA it hands to the legacy BIOS is the start of
// an NTFS or Linux entry of that disk's MBR; when it finds nothing it leaves
// the request cleared and writes no handle; the GPT search records a file
// system on a GPT partition that holds a recovery loader, and finds one
// whenever there is one; the cold-reset check resets only when a drive
// reports locking enabled, no record is stored and the platform allows the
// reset, right after it wrote the record, and a stored record is deleted
// instead; only the recovery variables are written, no pool is left.
//
// Records (after the shared ones of FuzzMachine.h):
//   0x10 disk            block-size selector, blocks u8, media ID u8, flags (1 removable, 2 not present,
//                        4 no disk information, 8 on the SATA controller), then (LBA u8, bytes) sectors
//   0x11 partition       disk u8, first LBA u8, blocks u8, flags (1 GPT node, 2 file system, 4 vendor
//                        loader, 8 Windows boot manager)
//   0x12 security        disk u8, status selector, response bytes
//   0x13 call            which (0 MBR search, 1 GPT search, 2 cold-reset check)
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BlockDevice.h"
#include "DevicePathFromText.h"
#include "DiskImage.h"
#include "Disks.h"
#include "FileSystem.h"
#include "FuzzInput.h"
#include "FuzzMachine.h"
#include "FuzzRequire.h"
#include "FuzzVariables.h"
#include "Legacy.h"
#include "LegacyRecoveryRequest.h"
#include "LibraryFuzz.h"
#include "LibraryRecords.h"
#include "Misc.h"
#include "ModuleWrites.h"
#include "Pcd.h"
#include "Pci.h"
#include "PlatformSettings.h"
#include "VendorVariables.h"

namespace {

using fuzz::Fields;
using fuzz::Record;
using namespace fuzz::recovery;

constexpr size_t kMaxDisks = 3;
constexpr size_t kMaxPartitions = 4;
constexpr size_t kMaxCalls = 6;

const char16_t *const kLoaders[] = {u"\\EFI\\OQ\\SystemRecovery\\bootmgfw.efi",
                                    u"\\EFI\\Microsoft\\Boot\\bootmgfw.efi"};

struct Disk {
  std::unique_ptr<sim::BlockDevice> Device;
  std::unique_ptr<sim::DiskInfo> Info;
  std::unique_ptr<sim::StorageSecurity> Security;
  std::vector<uint8_t> Sector0;
  uint64_t LastBlock = 0;
  bool Locked = false;  // its last successful Level 0 Discovery answer reports locking enabled
};

struct Partition {
  std::unique_ptr<sim::BlockDevice> Device;
  std::unique_ptr<sim::SimpleFileSystem> Files;
  bool Gpt = false;
  bool HasLoader = false;
};

uint32_t Le32(const uint8_t *P) { return uint32_t(P[0] | (P[1] << 8) | (P[2] << 16) | (uint32_t(P[3]) << 24)); }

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
    sim::LowMemory Low(Fw);
    sim::LegacyRegion Region(Fw);
    sim::PciRootBridge Root(Fw);
    sim::PciDevice Sata(Fw, Root, sim::PciConfig::Endpoint(0x8086, 0xA352, 0x01, 0x06, 0x01),
                        sim::PciDevice::Options{.Device = 0x17, .Function = 0});
    std::vector<Disk> Disks;
    std::vector<Partition> Partitions;
    for (const Record &R : Records) {
      Fields F(R.Bytes);
      if (R.Tag == kTagDisk && Disks.size() < kMaxDisks) {
        static const uint32_t kBlockSizes[] = {512, 512, 4096, 2048, 1024, 256, 8192, 520};
        uint32_t BlockSize = kBlockSizes[F.U8() % 8];
        uint64_t Blocks = 1 + F.U8() % 64;
        uint8_t MediaId = F.U8();
        uint8_t Flags = F.U8();
        sim::DiskImage Image = sim::BlankDisk(Blocks, BlockSize);
        while (F.Left() > 0) {
          uint8_t Lba = F.U8();
          std::vector<uint8_t> Bytes = F.Bytes(BlockSize);
          if (Lba < Blocks && !Bytes.empty()) {
            Image.Write(Lba, Bytes);
          }
        }
        Disk D;
        D.Sector0.assign(Image.Bytes.begin(), Image.Bytes.begin() + BlockSize);
        D.LastBlock = Blocks - 1;
        std::string Unit = std::to_string(Disks.size());
        std::vector<uint8_t> Path =
            (Flags & 8) ? sim::AppendPath(Sata.Path(), sim::DevicePathFromText("Sata(0x" + Unit + ",0xFFFF,0x0)"))
                        : sim::DevicePathFromText("PciRoot(0x0)/Pci(0x1D,0x0)/USB(0x" + Unit + ",0x0)");
        D.Device = std::make_unique<sim::BlockDevice>(
            Fw, Path, std::move(Image),
            sim::BlockDevice::Options{.Removable = (Flags & 1) != 0, .Present = (Flags & 2) == 0, .MediaId = MediaId});
        if (!(Flags & 4)) {
          D.Info = std::make_unique<sim::DiskInfo>(Fw, *D.Device,
                                                   sim::DiskInfo::Options{.Interface = gEfiDiskInfoAhciInterfaceGuid});
        }
        Disks.push_back(std::move(D));
      } else if (R.Tag == kTagPartition && !Disks.empty() && Partitions.size() < kMaxPartitions) {
        Disk &D = Disks[F.U8() % Disks.size()];
        uint64_t First = F.U8() % (D.LastBlock + 1);
        uint64_t Blocks = 1 + F.U8() % (D.LastBlock + 1 - First);
        uint8_t Flags = F.U8();
        Partition P;
        P.Gpt = (Flags & 1) != 0;
        std::string Number = std::to_string(Partitions.size() + 1);
        std::string Node =
            P.Gpt ? "HD(" + Number + ",GPT,0a1b2c3d-5e6f-4a0b-8c1d-2e3f4051627" + Number + "," + std::to_string(First) +
                        "," + std::to_string(Blocks) + ")"
                  : "HD(" + Number + ",MBR,0x4F510001," + std::to_string(First) + "," + std::to_string(Blocks) + ")";
        P.Device = std::make_unique<sim::BlockDevice>(Fw, *D.Device, First, Blocks, sim::DeviceNodeFromText(Node));
        if (Flags & 2) {
          P.Files = std::make_unique<sim::SimpleFileSystem>(Fw, *P.Device, sim::SimpleFileSystem::Options{});
          for (int I = 0; I < 2; I++) {
            if (Flags & (4 << I)) {
              P.Files->AddFile(kLoaders[I], {'M', 'Z'});
              P.HasLoader = true;
            }
          }
        }
        Partitions.push_back(std::move(P));
      } else if (R.Tag == kTagSecurity && !Disks.empty()) {
        Disk &D = Disks[F.U8() % Disks.size()];
        EFI_STATUS Status = fuzz::ChooseAnswer(F.U8());
        std::vector<uint8_t> Response = F.Bytes(512);
        if (!D.Security) {
          D.Security = std::make_unique<sim::StorageSecurity>(Fw, *D.Device);
        }
        D.Security->Respond(1, 0x0100, Response, Status);
        // A drive counts with its last successful answer (the buffer holds
        // what it gave, zeros after).
        Response.resize(512, 0);
        // The check asks with media ID 0.
        D.Locked = !EFI_ERROR(Status) && D.Device->Media().MediaPresent && D.Device->Media().MediaId == 0 &&
                   (Response[66] & 0xF0) == 0x10 && (Response[68] & 3) == 3;
      }
    }

    fuzz::ModuleWrites Writes(Fw);
    fuzz::Library().Fresh();
    std::set<EFI_HANDLE> BlockHandles;
    for (const Disk &D : Disks) {
      BlockHandles.insert(D.Device->Handle());
    }
    for (const Partition &P : Partitions) {
      BlockHandles.insert(P.Device->Handle());
    }
    for (const Record &R : Calls) {
      uint8_t Which = Fields(R.Bytes).U8() % 3;
      size_t WritesBefore = Writes.All().size();
      bool RecordStored = Fw.Variables().Read(F11_COLD_RESET_VARIABLE_NAME, gOqVariableGuid).has_value();
      BOOLEAN Found = FALSE;
      sim::BootOutcome Outcome = Fw.RunBoot([&] {
        fuzz::Library().Bind(Fw.ImageHandle(), Fw.SystemTable());
        if (Which == 0) {
          Found = fuzz::Library().FindMbrRecoveryTarget();
        } else if (Which == 1) {
          Found = fuzz::Library().FindGptRecoveryTarget();
        } else {
          fuzz::Library().ColdResetForLockedDrives();
        }
      });
      FUZZ_REQUIRE(Outcome.End != sim::BootEnd::Hung, "the recovery search ends");
      const auto &Made = Writes.All();
      if (Which == 0) {
        FUZZ_REQUIRE(Outcome.Returned(), "the MBR search does not reset");
        std::vector<uint8_t> Request = Low.Read(LEGACY_RECOVERY_REQUEST_ADDRESS, sizeof(LegacyRecoveryRequest));
        uint32_t StartLba = Le32(Request.data() + 1);
        auto Handle = Fw.Variables().Read(MBR_OS_RECOVERY_HANDLE_VARIABLE_NAME, gOqVariableGuid);
        if (Found) {
          FUZZ_REQUIRE(Handle && Handle->Data.size() == 8, "a found target is recorded");
          uint64_t Value;
          std::memcpy(&Value, Handle->Data.data(), 8);
          auto *Recorded = reinterpret_cast<EFI_HANDLE>(uintptr_t(Value));
          FUZZ_REQUIRE(BlockHandles.count(Recorded) != 0, "the recorded target is a disk of the machine");
          if (StartLba != LEGACY_RECOVERY_NO_LBA) {
            bool Listed = false;
            for (const Disk &D : Disks) {
              if (D.Device->Handle() == Recorded && D.Sector0.size() >= 512) {
                for (int E = 0; E < 4; E++) {
                  const uint8_t *Entry = D.Sector0.data() + 0x1BE + 16 * E;
                  Listed = Listed ||
                           ((Entry[4] == 0x07 || Entry[4] == 0x83) && Le32(Entry + 8) == StartLba && StartLba != 0);
                }
              }
            }
            FUZZ_REQUIRE(Listed, "the starting LBA is an NTFS or Linux entry of the recorded disk");
          }
        } else {
          FUZZ_REQUIRE(StartLba == LEGACY_RECOVERY_NO_LBA && Request[0] == 0,
                       "a search that finds nothing clears the request");
          for (size_t I = WritesBefore; I < Made.size(); I++) {
            FUZZ_REQUIRE(Made[I].Data.empty() || EFI_ERROR(Made[I].Status) ||
                             Made[I].Name != MBR_OS_RECOVERY_HANDLE_VARIABLE_NAME,
                         "a search that finds nothing records nothing");
          }
        }
      } else if (Which == 1) {
        FUZZ_REQUIRE(Outcome.Returned(), "the GPT search does not reset");
        bool Qualifies = false;
        for (const Partition &P : Partitions) {
          Qualifies = Qualifies || (P.Gpt && P.HasLoader && P.Device->Media().MediaPresent);
        }
        auto Handle = Fw.Variables().Read(GPT_OS_RECOVERY_HANDLE_VARIABLE_NAME, gOqVariableGuid);
        bool WriteFailed = false;
        for (size_t I = WritesBefore; I < Made.size(); I++) {
          WriteFailed = WriteFailed || EFI_ERROR(Made[I].Status);
        }
        if (Found) {
          FUZZ_REQUIRE(Handle && Handle->Data.size() == 8, "a found target is recorded");
          uint64_t Value;
          std::memcpy(&Value, Handle->Data.data(), 8);
          bool Known = false;
          for (const Partition &P : Partitions) {
            Known = Known || (P.Gpt && P.HasLoader && reinterpret_cast<uint64_t>(P.Device->Handle()) == Value);
          }
          FUZZ_REQUIRE(Known, "the recorded target is a GPT file system with a recovery loader");
        } else {
          FUZZ_REQUIRE(!Qualifies || WriteFailed, "a GPT file system with a recovery loader is found");
        }
      } else {
        bool Locked = false;
        for (const Disk &D : Disks) {
          Locked = Locked || (D.Security && D.Locked);
        }
        if (Outcome.WasReset()) {
          FUZZ_REQUIRE(Locked && !RecordStored && !Pcd.Bool(PCD_SETTING_320_TOKEN).value_or(false),
                       "a cold reset needs a locked drive, no record and the platform's consent");
          FUZZ_REQUIRE(!Made.empty() && Made.back().Name == F11_COLD_RESET_VARIABLE_NAME && !Made.back().Data.empty() &&
                           !EFI_ERROR(Made.back().Status),
                       "the record is written, and took, right before the reset");
          break;
        }
        if (RecordStored) {
          FUZZ_REQUIRE(Made.size() > WritesBefore && Made.back().Name == F11_COLD_RESET_VARIABLE_NAME &&
                           Made.back().Data.empty() && Made.back().Attributes == 0,
                       "a stored record is deleted instead of resetting again");
        }
      }
    }
    for (const auto &W : Writes.All()) {
      FUZZ_REQUIRE(fuzz::SameGuid(W.Guid, gOqVariableGuid) &&
                       (W.Name == MBR_OS_RECOVERY_HANDLE_VARIABLE_NAME ||
                        W.Name == GPT_OS_RECOVERY_HANDLE_VARIABLE_NAME || W.Name == F11_COLD_RESET_VARIABLE_NAME),
                   "the search writes only the recovery variables");
    }
  }
  Fw.CheckLeaks();
  return 0;
}
