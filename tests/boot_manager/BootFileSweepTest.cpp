// Every allocation failure of the short-form expansion, the default-file
// search and the encrypted-volume test: nothing leaks or crashes, and the
// operation either succeeds as usual or gives up cleanly.
#include <memory>

#include "BlockDevice.h"
#include "LoadOptionSimTest.h"
#include "BootFileLocation.h"
#include "DefaultBootFileCheck.h"
#include "Disks.h"
#include "FileSystem.h"
#include "MemoryAllocationLib.h"
#include "PathText.h"
#include "PeBytes.h"
#include "PlatformVariables.h"
#include "SimTest.h"
#include "Sweep.h"
#include "VendorBootPolicy.h"

using namespace oqtest;

namespace {

constexpr const char *kDisk = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)";
constexpr const char *kPartitionNode = "HD(1,MBR,0x4F510001,0x800,0x800)";

// A disk whose one partition starts with a BitLocker volume record and holds
// a file system with the default boot file.
struct Machine {
  std::unique_ptr<sim::BlockDevice> Whole;
  std::unique_ptr<sim::BlockDevice> Partition;
  std::unique_ptr<sim::SimpleFileSystem> Files;

  Machine(sim::Firmware &Fw, bool Removable) {
    sim::DiskImage Image = sim::MbrDisk(4096, {{0x0C, 0x800, 0x800}}, 0x4F510001);
    Image.Write(0x800, sim::EncryptedVolumeBootSector());
    sim::BlockDevice::Options O;
    O.Removable = Removable;
    Whole = std::make_unique<sim::BlockDevice>(Fw, P(kDisk), std::move(Image), O);
    Partition = std::make_unique<sim::BlockDevice>(Fw, *Whole, 0x800, 0x800, sim::DeviceNodeFromText(kPartitionNode));
    Files = std::make_unique<sim::SimpleFileSystem>(Fw, *Partition);
    Files->AddFile(DEFAULT_BOOT_FILE_NAME, PeImage{}.Build());
  }
};

class BootFileSweepTest : public sim::SimTest {};

TEST_F(BootFileSweepTest, LoadBootFileWithAShortFormAndTheDefaultFile) {
  std::unique_ptr<Machine> M;
  bool CleanRun = true;  // the sweep's first run fails nothing
  auto Setup = [&](sim::Firmware &Fw) {
    M = std::make_unique<Machine>(Fw, true);
    // A cache whose first instance is stale, so that the hit moves.
    Fw.Variables().Preset(u"HDDP", gHddpVariableGuid, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS,
                          P("PciRoot(0x0)/Pci(0x1A,0x0)/" + std::string(kPartitionNode) + "," + kDisk + "/" +
                            kPartitionNode));
  };
  auto Operation = [&](sim::Firmware &) {
    PathBytes Short = P(kPartitionNode);
    auto *Path = (EFI_DEVICE_PATH_PROTOCOL *)AllocateCopyPool(Short.size(), Short.data());
    UINTN Size = 0;
    VOID *Buffer = Path != nullptr ? LoadBootFile(&Path, &Size) : nullptr;
    EXPECT_EQ(Buffer == nullptr, Path == nullptr);
    if (CleanRun) {
      EXPECT_NE(Buffer, nullptr);
      CleanRun = false;
    }
    FreePool(Buffer);
    FreePool(Path);
    M.reset();
  };
  auto Result = sim::SweepAllocationFailures(Setup, Operation);
  EXPECT_GT(Result.Allocations, 10u);
  EXPECT_EQ(Result.Runs, Result.Allocations);
}

TEST_F(BootFileSweepTest, EncryptedVolumeDisk) {
  std::unique_ptr<Machine> M;
  bool CleanRun = true;
  auto Setup = [&](sim::Firmware &Fw) { M = std::make_unique<Machine>(Fw, false); };
  auto Operation = [&](sim::Firmware &) {
    EntryImage Entry(1);
    Entry.FilePath = P(std::string(kDisk) + "/" + kPartitionNode);
    BOOLEAN Found = IsEncryptedVolumeDisk(Entry.Get());
    if (CleanRun) {
      EXPECT_TRUE(Found);
      CleanRun = false;
    }
    M.reset();
  };
  auto Result = sim::SweepAllocationFailures(Setup, Operation);
  EXPECT_GT(Result.Allocations, 2u);
}

}  // namespace
