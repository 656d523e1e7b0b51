// The Penlow image itself, loaded from the firmware volume by the simulated
// LoadImage and started the way Tarvik's boot hook and the boot-order filter
// start it: a fresh copy with its own globals, its selection code in its
// load options.
#include <stdexcept>

#include "DevicePathFromText.h"
#include "FileSystem.h"
#include "HiiLib.h"
#include "PenlowFixture.h"
#include "VendorVariables.h"
#include "image/FvApplication.h"

namespace penlowtest {
namespace {

class PenlowImageTest : public PenlowTest {
 protected:
  PenlowImageTest() { Volume.AddImage(gPenlowFileGuid, fw.Images().ModuleBytes(PENLOW_IMAGE), u"Penlow"); }

  // The start record of Penlow itself (records are written when a start
  // returns, so the applications it started come first).
  const sim::ImageStartRecord &PenlowStart() {
    for (const auto &Start : fw.Record().Starts) {
      if (Start.DevicePath == Volume.FilePath(gPenlowFileGuid)) {
        return Start;
      }
    }
    throw std::logic_error("Penlow was not started");
  }

  EFI_STATUS Launch(std::optional<UINT16> Code) {
    EFI_HANDLE Image = nullptr;
    return LaunchStartupMenu(Code ? &*Code : nullptr, &Image);
  }
};

TEST_F(PenlowImageTest, StartedForTheBootMenuOpensItFirstThenTheMenu) {
  size_t BootMenusBeforeDisplay = 0;
  Menu.Answers.Then([&](const sim::MenuDisplayCall &) {
    BootMenusBeforeDisplay = Apps.BootMenu->Starts.size();
    return sim::MenuAnswer::Choose(SELECTION_CODE_CONTINUE_BOOT);
  });
  EXPECT_EQ(Launch(SELECTION_CODE_BOOT_MENU), EFI_SUCCESS);

  ASSERT_GE(fw.Record().Starts.size(), 2u);
  const auto &Penlow = PenlowStart();
  EXPECT_EQ(Penlow.LoadOptions, (std::vector<uint8_t>{0xF9, 0x00}));
  ASSERT_EQ(Apps.BootMenu->Starts.size(), 1u);
  EXPECT_EQ(Apps.BootMenu->Starts[0].Parent, Penlow.Image);
  EXPECT_TRUE(Apps.BootMenu->Starts[0].LoadOptions.empty());
  EXPECT_EQ(BootMenusBeforeDisplay, 1u);
  ASSERT_EQ(Menu.Calls.size(), 1u);
  EXPECT_EQ(Codes(Menu.Calls[0]), kDefaultCodes);
  // Penlow took its package list with it.
  EXPECT_EQ(HiiGetHiiHandles(&gPenlowFileGuid), nullptr);
}

TEST_F(PenlowImageTest, StartedWithoutLoadOptionsShowsTheMenu) {
  Menu.Answers.Then(sim::MenuAnswer::Choose(SELECTION_CODE_BIOS_SETUP));
  EXPECT_EQ(Launch(std::nullopt), EFI_SUCCESS);
  EXPECT_TRUE(PenlowStart().LoadOptions.empty());
  ASSERT_EQ(Apps.Setup->Starts.size(), 1u);
  EXPECT_EQ(Apps.Setup->Starts[0].LoadOptions, std::vector<uint8_t>{0x32});
  EXPECT_EQ(Menu.Calls.size(), 2u);
}

// The road of one choice, from key to boot: System Restore with a recorded
// GPT target starts the vendor recovery loader on the target's file system
// with the highest graphics mode; when the loader and the Windows boot
// manager (missing here) have come back, Penlow leaves the menu.
TEST_F(PenlowImageTest, SystemRestoreBootsTheRecordedRecoveryTarget) {
  sim::SimpleFileSystem Target(
      fw, sim::DevicePathFromText("PciRoot(0x0)/Pci(0x17,0x0)/Sata(0x0,0xFFFF,0x0)/"
                                  "HD(1,GPT,0A1B2C3D-5E6F-4A0B-8C1D-2E3F40516274,0x800,0x1000)"));
  auto Loader = fw.Images().AddScripted("recovery loader");
  Target.AddFile(u"\\EFI\\OQ\\SystemRecovery\\bootmgfw.efi", fw.Images().StubBytes(Loader));
  SetRecoveryHandle(GPT_OS_RECOVERY_HANDLE_VARIABLE_NAME, UINT64(reinterpret_cast<UINTN>(Target.Handle())));
  AllowUefiBoots();

  UINT32 ModeAtLoaderStart = 0;
  Loader->Run = [&](const sim::ScriptedStart &) {
    ModeAtLoaderStart = Graphics.CurrentMode();
    return sim::ScriptedResult{EFI_ABORTED};
  };
  Menu.Answers.Then(sim::MenuAnswer::Choose(SELECTION_CODE_SYSTEM_RESTORE));
  EXPECT_EQ(Launch(SELECTION_CODE_SHOW_MENU), EFI_SUCCESS);

  EXPECT_EQ(Menu.Calls.size(), 1u);
  ASSERT_EQ(Loader->Starts.size(), 1u);
  EXPECT_EQ(Loader->Starts[0].DeviceHandle, Target.Handle());
  EXPECT_EQ(ModeAtLoaderStart, 2u);
  EXPECT_EQ(Graphics.CurrentMode(), 2u);
}

}  // namespace
}  // namespace penlowtest
