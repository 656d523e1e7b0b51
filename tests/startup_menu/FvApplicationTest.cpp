// Starting firmware-volume applications: the caller's own volume first, any
// other volume that holds the file next, and the load options handed over.
#include "image/FvApplication.h"

#include "DevicePathLib.h"
#include "MemoryAllocationLib.h"
#include "PathBytes.h"
#include "PenlowFixture.h"
#include "Protocol/LoadedImage.h"
#include "Sweep.h"
#include "UefiBootServicesTableLib.h"

namespace penlowtest {
namespace {

const EFI_GUID kTool = {0x3b1e7c21, 0x7d55, 0x4f0a, {0x8e, 0x11, 0x52, 0x6c, 0x90, 0x1a, 0x44, 0x07}};

class FvApplicationTest : public PenlowTest {
 protected:
  // A second volume, named so that its path differs from the first one's.
  sim::FirmwareVolume Other{fw, {.Base = 0xFFD00000}};
  std::shared_ptr<sim::ScriptedImage> Tool = fw.Images().AddScripted("tool");
  std::vector<uint8_t> ToolBytes() { return fw.Images().StubBytes(Tool); }
};

TEST_F(FvApplicationTest, FileOnlyInAnotherVolumeIsStartedFromThere) {
  Other.AddImage(kTool, ToolBytes(), u"Tool");
  EFI_HANDLE Image = nullptr;
  EXPECT_EQ(LaunchFvApplication(&kTool, nullptr, 0, &Image), EFI_SUCCESS);
  EXPECT_NE(Image, nullptr);
  ASSERT_EQ(Tool->Starts.size(), 1u);
  EXPECT_EQ(Tool->Starts[0].DeviceHandle, Other.Handle());
  // The first attempt went to the caller's own volume, with BootPolicy TRUE.
  ASSERT_EQ(fw.Record().Loads.size(), 2u);
  EXPECT_EQ(fw.Record().Loads[0].DevicePath, Volume.FilePath(kTool));
  EXPECT_TRUE(EFI_ERROR(fw.Record().Loads[0].Status));
  EXPECT_EQ(fw.Record().Loads[1].DevicePath, Other.FilePath(kTool));
  EXPECT_EQ(fw.Record().Loads[1].BootPolicy, TRUE);
  EXPECT_EQ(fw.Record().Loads[1].Parent, gImageHandle);
}

TEST_F(FvApplicationTest, OwnVolumeWinsWhenBothHoldTheFile) {
  Volume.AddImage(kTool, ToolBytes());
  Other.AddImage(kTool, ToolBytes());
  EFI_HANDLE Image = nullptr;
  EXPECT_EQ(LaunchFvApplication(&kTool, nullptr, 0, &Image), EFI_SUCCESS);
  ASSERT_EQ(Tool->Starts.size(), 1u);
  EXPECT_EQ(Tool->Starts[0].DeviceHandle, Volume.Handle());
  EXPECT_EQ(fw.Record().Loads.size(), 1u);
}

// A refused image comes back loaded; it is unloaded, not left behind. The
// fallback looks in the caller's own volume first too, so it is refused
// again there.
TEST_F(FvApplicationTest, ImageRefusedBySecurityIsUnloaded) {
  Volume.AddImage(kTool, ToolBytes());
  Other.AddImage(kTool, ToolBytes());
  const auto Refused = Volume.FilePath(kTool);
  fw.Images().SetSecurityPolicy([&](const std::vector<uint8_t> &Path, const std::string &) {
    return Path == Refused ? EFI_SECURITY_VIOLATION : EFI_SUCCESS;
  });
  EFI_HANDLE Image = nullptr;
  EXPECT_EQ(LaunchFvApplication(&kTool, nullptr, 0, &Image), EFI_SECURITY_VIOLATION);
  EXPECT_EQ(Image, nullptr);
  EXPECT_TRUE(Tool->Starts.empty());
  ASSERT_EQ(fw.Record().Loads.size(), 2u);
  for (const auto &Load : fw.Record().Loads) {
    EXPECT_EQ(Load.Status, EFI_SECURITY_VIOLATION);
    ASSERT_NE(Load.Image, nullptr);
    EXPECT_FALSE(fw.Images().IsImage(Load.Image));
  }
}

TEST_F(FvApplicationTest, FileInNoVolumeIsNotFound) {
  EFI_HANDLE Image = nullptr;
  EXPECT_EQ(LaunchFvApplication(&kTool, nullptr, 0, &Image), EFI_NOT_FOUND);
  EXPECT_EQ(Image, nullptr);
  EXPECT_TRUE(fw.Record().Starts.empty());
}

TEST_F(FvApplicationTest, RefusesAHandleThatIsNotEmptyAndAMissingFile) {
  EFI_HANDLE Image = gImageHandle;
  EXPECT_EQ(LaunchFvApplication(&kTool, nullptr, 0, &Image), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Image, gImageHandle);
  Image = nullptr;
  EXPECT_EQ(LaunchFvApplication(nullptr, nullptr, 0, &Image), EFI_INVALID_PARAMETER);
  EXPECT_EQ(LaunchFvApplication(&kTool, nullptr, 0, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(fw.Record().Loads.empty());
}

TEST_F(FvApplicationTest, LoadOptionsAreACopyThatTheStartedImageSees) {
  Volume.AddImage(kTool, ToolBytes());
  UINT8 Options[] = {0x17, 0x00, 0x42};
  std::vector<uint8_t> SeenInRecord;
  Tool->Run = [&](const sim::ScriptedStart &S) {
    // The record holds a copy: changing the caller's buffer does not reach it.
    Options[2] = 0;
    auto *Loaded = fw.Images().LoadedImage(S.Image);
    auto *Bytes = static_cast<const uint8_t *>(Loaded->LoadOptions);
    SeenInRecord.assign(Bytes, Bytes + Loaded->LoadOptionsSize);
    return sim::ScriptedResult{EFI_NOT_READY};
  };
  EFI_HANDLE Image = nullptr;
  // StartImage's status comes back; the copy is released (leak check).
  EXPECT_EQ(LaunchFvApplication(&kTool, Options, sizeof(Options), &Image), EFI_NOT_READY);
  EXPECT_EQ(SeenInRecord, (std::vector<uint8_t>{0x17, 0x00, 0x42}));
  ASSERT_EQ(Tool->Starts.size(), 1u);
  // Zero size means none, whatever the pointer.
  EXPECT_EQ(LaunchFvApplication(&kTool, Options, 0, &(Image = nullptr)), EFI_NOT_READY);
  EXPECT_TRUE(SeenInRecord.empty());
}

TEST_F(FvApplicationTest, ResidentDriverKeepsNoPointerToTheReleasedOptions) {
  Tool->CodeType = EfiBootServicesCode;
  Volume.AddImage(kTool, ToolBytes(), u"Driver", EFI_FV_FILETYPE_DRIVER);
  UINT16 Code = 0xF0;
  EFI_HANDLE Image = nullptr;
  EXPECT_EQ(LaunchFvApplication(&kTool, &Code, sizeof(Code), &Image), EFI_SUCCESS);
  ASSERT_TRUE(fw.Images().IsImage(Image));
  EXPECT_EQ(fw.Images().LoadedImage(Image)->LoadOptions, nullptr);
  EXPECT_EQ(fw.Images().LoadedImage(Image)->LoadOptionsSize, 0u);
}

TEST_F(FvApplicationTest, FindFvFileDevicePathGivesTheVolumePathWithTheFileNode) {
  Other.AddImage(kTool, ToolBytes());
  EFI_DEVICE_PATH_PROTOCOL *Path = nullptr;
  ASSERT_EQ(FindFvFileDevicePath(&kTool, &Path), EFI_SUCCESS);
  EXPECT_EQ(sim::PathBytes(Path), Other.FilePath(kTool));
  FreePool(Path);

  const EFI_GUID Missing = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  Path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(&Path);
  EXPECT_EQ(FindFvFileDevicePath(&Missing, &Path), EFI_NOT_FOUND);
  EXPECT_EQ(Path, nullptr);
  // The section buffers read on the way are released (leak check), and the
  // own volume is asked only once.
  unsigned OwnReads = 0;
  for (const auto &Read : Volume.Reads()) {
    OwnReads += Read.File.Data1 == Missing.Data1;
  }
  EXPECT_EQ(OwnReads, 1u);
}

// The volume search that runs out of memory says so instead of reporting
// the file as missing.
TEST_F(FvApplicationTest, VolumeListWithoutMemoryIsOutOfResources) {
  Other.AddImage(kTool, ToolBytes());
  EFI_DEVICE_PATH_PROTOCOL *Path = nullptr;
  // The own volume does not hold the file, so the handle buffer is the
  // search's first allocation.
  fw.Pool().FailAt(fw.Pool().AllocationCount() + 1);
  EXPECT_EQ(FindFvFileDevicePath(&kTool, &Path), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Path, nullptr);
}

TEST_F(FvApplicationTest, EveryAllocationFailureLeavesNothingBehind) {
  std::unique_ptr<sim::FirmwareVolume> Own, Second;
  std::shared_ptr<sim::ScriptedImage> Image;
  auto Result = sim::SweepAllocationFailures(
      [&](sim::Firmware &Fw) {
        Own = std::make_unique<sim::FirmwareVolume>(Fw);
        Second = std::make_unique<sim::FirmwareVolume>(Fw, sim::FirmwareVolume::Options{.Base = 0xFFD00000});
        Image = Fw.Images().AddScripted("tool");
        Second->AddImage(kTool, Fw.Images().StubBytes(Image));
        Fw.Images().LoadedImage(Fw.ImageHandle())->DeviceHandle = Own->Handle();
      },
      [&](sim::Firmware &) {
        UINT16 Code = 0xF9;
        EFI_HANDLE Handle = nullptr;
        LaunchFvApplication(&kTool, &Code, sizeof(Code), &Handle);
        Second.reset();
        Own.reset();
      },
      [&](sim::Firmware &Fw, uint64_t Failed) {
        // An image that was loaded but could not be started (its options
        // could not be copied) is unloaded again, not left for nobody.
        for (const auto &Load : Fw.Record().Loads) {
          bool Started = false;
          for (const auto &Start : Fw.Record().Starts) {
            Started |= Start.Image == Load.Image;
          }
          if (Load.Image != nullptr && !Started) {
            EXPECT_FALSE(Fw.Images().IsImage(Load.Image)) << "allocation " << Failed;
          }
        }
      });
  EXPECT_GT(Result.Runs, 2u);
}

}  // namespace
}  // namespace penlowtest
