// The fixture of the recovery boot and pre-boot authentication tests: the
// boot routine's machine (vendor variables that allow the usual options, the
// platform settings, the upper CMOS bank, Penlow's caller identifier) with a
// typical machine's devices on top: a SATA disk whose GPT system partition
// carries a file system, the HII database, a firmware volume, the legacy
// BIOS, the legacy region and low memory.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BootExecutionSimTest.h"
#include "Disks.h"
#include "LegacyRecoveryRequest.h"
#include "Machine.h"
#include "Misc.h"
#include "VendorVariables.h"
#include "recovery/Recovery.h"

namespace oqtest {

inline constexpr const char16_t *kWindowsBootManagerFile = u"\\EFI\\Microsoft\\Boot\\bootmgfw.efi";
inline constexpr const char16_t *kVendorRecoveryLoaderFile = u"\\EFI\\OQ\\SystemRecovery\\bootmgfw.efi";

// " /RecoveryBCD" as the Windows boot manager receives it: CHAR16 with its NUL.
inline Bytes RecoveryBcdBytes() {
  const auto *Raw = reinterpret_cast<const uint8_t *>(RECOVERY_BCD_OPTIONS);
  return Bytes(Raw, Raw + sizeof(RECOVERY_BCD_OPTIONS));
}

// A disk of its own on a port of the SATA controller (the machine's disk is
// port 0), with the partitions written into its image (no partition handles:
// the search reads the whole disk). Fixed disks have media ID 0, which is the
// ID the Level 0 Discovery is sent with.
struct MbrRecoveryDisk {
  std::unique_ptr<sim::BlockDevice> Disk;
  std::unique_ptr<sim::StorageSecurity> Security;

  MbrRecoveryDisk(sim::Firmware &Fw, sim::DiskImage Image, unsigned Port = 1) {
    sim::BlockDevice::Options O;
    O.MediaId = 0;
    Disk = std::make_unique<sim::BlockDevice>(
        Fw, P("PciRoot(0x0)/Pci(0x17,0x0)/Sata(0x" + std::to_string(Port) + ",0xFFFF,0x0)"), std::move(Image), O);
  }
  // The LBAs of every read, in order.
  std::vector<EFI_LBA> Reads() const {
    std::vector<EFI_LBA> Out;
    for (const auto &A : Disk->Accesses()) {
      if (!A.Write) {
        Out.push_back(A.Lba);
      }
    }
    return Out;
  }
  void SpeakStorageSecurity(sim::Firmware &Fw) { Security = std::make_unique<sim::StorageSecurity>(Fw, *Disk); }
};

// A disk image with an NTFS partition at each (type, start, label).
struct NtfsPartition {
  uint8_t Type = 0x07;
  uint32_t StartLba = 0x800;
  std::u16string Label = u"OQ_RECOVERY";
};
inline sim::DiskImage MbrImage(const std::vector<NtfsPartition> &Partitions, uint64_t Blocks = 0x4000) {
  std::vector<sim::MbrEntry> Entries;
  for (const auto &Part : Partitions) {
    Entries.push_back({Part.Type, Part.StartLba, 0x800});
  }
  sim::DiskImage Image = sim::MbrDisk(Blocks, Entries);
  for (const auto &Part : Partitions) {
    if (Part.StartLba != 0) {
      sim::NtfsVolume V;
      V.Label = Part.Label;
      V.TotalSectors = 0x800;
      sim::WriteNtfsVolume(Image, Part.StartLba, V);
    }
  }
  return Image;
}

class RecoveryTest : public BootExecutionTest {
 protected:
  static sim::MachineOptions Options() {
    sim::MachineOptions O;
    O.Pcd = false;    // the boot routine's fixture has its own
    O.Ports = false;  // and its own CMOS bank
    O.Legacy = true;
    return O;
  }

  // A scripted loader stored at Path on the machine's system partition.
  std::shared_ptr<sim::ScriptedImage> AddLoader(const std::u16string &Path, const std::string &Name) {
    auto Loader = fw.Images().AddScripted(Name);
    M.Esp->AddFile(Path, fw.Images().StubBytes(Loader));
    return Loader;
  }

  // The EFI_HANDLE value in a recovery-handle variable, when it holds 8 bytes.
  std::optional<EFI_HANDLE> Recorded(const std::u16string &Name) {
    auto V = fw.Variables().Read(Name, gOqVariableGuid);
    if (!V || V->Data.size() != 8) {
      return std::nullopt;
    }
    EXPECT_EQ(V->Attributes, OS_RECOVERY_HANDLE_ATTRIBUTES);
    uint64_t Value = 0;
    std::memcpy(&Value, V->Data.data(), 8);
    return (EFI_HANDLE)(uintptr_t)Value;
  }
  void Record(const std::u16string &Name, EFI_HANDLE Handle) {
    uint64_t Value = (uint64_t)(uintptr_t)Handle;
    fw.Variables().Preset(Name, gOqVariableGuid, OS_RECOVERY_HANDLE_ATTRIBUTES,
                          Bytes((uint8_t *)&Value, (uint8_t *)&Value + 8));
  }

  // The legacy recovery request as the F-segment holds it.
  struct Request {
    uint8_t Armed;
    uint32_t StartLba;
  };
  Request LegacyRequest() {
    Bytes Raw = M.Low->Read(LEGACY_RECOVERY_REQUEST_ADDRESS, sizeof(LegacyRecoveryRequest));
    Request R{Raw[0], 0};
    std::memcpy(&R.StartLba, &Raw[1], 4);
    return R;
  }
  void SetLegacyRequest(uint8_t Armed, uint32_t StartLba) {
    Bytes Raw(5);
    Raw[0] = Armed;
    std::memcpy(&Raw[1], &StartLba, 4);
    M.Low->Write(LEGACY_RECOVERY_REQUEST_ADDRESS, Raw);
  }

  sim::Machine M{fw, Options()};
};

}  // namespace oqtest
