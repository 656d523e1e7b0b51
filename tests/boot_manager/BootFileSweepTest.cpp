// Every allocation failure of the short-form expansion, the default-file
// search and the encrypted-volume test: nothing leaks or crashes, and the
// operation either succeeds as usual or gives up cleanly.
#include <memory>

#include "BootMedium.h"
#include "Disks.h"
#include "LoadOptionSimTest.h"
#include "MemoryAllocationLib.h"
#include "PathText.h"
#include "PeBytes.h"
#include "PlatformVariables.h"
#include "SimTest.h"
#include "Sweep.h"
#include "boot_file/BootFileLocation.h"
#include "boot_file/DefaultBootFileCheck.h"
#include "policy/EncryptedVolume.h"

using namespace oqtest;

namespace {

constexpr const char *kDisk = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)";
constexpr const char *kPartitionNode = kMediumPartitionNode;

// A medium whose partition starts with a BitLocker volume record and holds a
// file system with the default boot file.
std::unique_ptr<BootMedium> MakeMedium(sim::Firmware &Fw, bool Removable) {
  sim::DiskImage Image = sim::MbrDisk(4096, {{0x0C, 0x800, 0x800}}, 0x4F510001);
  Image.Write(0x800, sim::EncryptedVolumeBootSector());
  auto M = std::make_unique<BootMedium>(Fw, kDisk, Removable, std::move(Image));
  M->Files->AddFile(DEFAULT_BOOT_FILE_NAME, PeImage{}.Build());
  return M;
}

class BootFileSweepTest : public sim::SimTest {};

TEST_F(BootFileSweepTest, LoadBootFileWithAShortFormAndTheDefaultFile) {
  std::unique_ptr<BootMedium> M;
  bool CleanRun = true;  // the sweep's first run fails nothing
  auto Setup = [&](sim::Firmware &Fw) {
    M = MakeMedium(Fw, true);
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
  std::unique_ptr<BootMedium> M;
  bool CleanRun = true;
  auto Setup = [&](sim::Firmware &Fw) { M = MakeMedium(Fw, false); };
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
