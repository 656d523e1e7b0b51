// System Restore across the two sides of the recovery-handle contract: the
// boot manager library in the platform's image searches the disks and records
// the target, and the Penlow image, loaded from the volume, boots what was
// recorded when the user chooses System Restore.
#include "DevicePathFromText.h"
#include "FileSystem.h"
#include "PenlowFixture.h"
#include "VendorVariables.h"
#include "image/FvApplication.h"
#include "recovery/Recovery.h"

namespace penlowtest {
namespace {

class SystemRestoreImageTest : public PenlowTest {
 protected:
  SystemRestoreImageTest() {
    Volume.AddImage(gPenlowFileGuid, fw.Images().ModuleBytes(PENLOW_IMAGE), u"Penlow");
    AllowUefiBoots();
  }

  // An MBR partition, found first, and the system partition of a GPT disk.
  sim::SimpleFileSystem MbrVolume{fw, sim::DevicePathFromText("PciRoot(0x0)/Pci(0x17,0x0)/Sata(0x1,0xFFFF,0x0)/"
                                                              "HD(1,MBR,0x4F510001,0x800,0x1000)")};
  sim::SimpleFileSystem Esp{fw, sim::DevicePathFromText("PciRoot(0x0)/Pci(0x17,0x0)/Sata(0x0,0xFFFF,0x0)/"
                                                        "HD(1,GPT,0A1B2C3D-5E6F-4A0B-8C1D-2E3F40516274,0x800,0x1000)")};
};

TEST_F(SystemRestoreImageTest, WindowsBootManagerOnlyStartsWithTheRecoveryBcd) {
  // A system partition that holds only the Windows boot manager; the same
  // file on the MBR partition does not count.
  auto Windows = fw.Images().AddScripted("Windows boot manager");
  Esp.AddFile(u"\\EFI\\Microsoft\\Boot\\bootmgfw.efi", fw.Images().StubBytes(Windows));
  MbrVolume.AddFile(u"\\EFI\\Microsoft\\Boot\\bootmgfw.efi", fw.Images().StubBytes(Windows));
  ASSERT_TRUE(PrepareSystemRecovery());
  EXPECT_EQ(fw.Record().Loads.size(), 0u);

  Menu.Answers.Then(sim::MenuAnswer::Choose(SELECTION_CODE_SYSTEM_RESTORE));
  UINT16 Code = SELECTION_CODE_SHOW_MENU;
  EFI_HANDLE Image = nullptr;
  EXPECT_EQ(LaunchStartupMenu(&Code, &Image), EFI_SUCCESS);

  // The vendor loader was tried first and is not there; the Windows boot
  // manager started from the system partition with " /RecoveryBCD" and its
  // NUL as its load options; Penlow left the menu when it came back.
  ASSERT_EQ(Windows->Starts.size(), 1u);
  EXPECT_EQ(Windows->Starts[0].DeviceHandle, Esp.Handle());
  const auto *Bcd = reinterpret_cast<const uint8_t *>(RECOVERY_BCD_OPTIONS);
  EXPECT_EQ(Windows->Starts[0].LoadOptions, std::vector<uint8_t>(Bcd, Bcd + sizeof(RECOVERY_BCD_OPTIONS)));
  bool VendorLoaderOpened = false;
  for (const auto &Open : Esp.Opens()) {
    VendorLoaderOpened = VendorLoaderOpened || Open.Name.find(u"SystemRecovery") != std::u16string::npos;
  }
  EXPECT_TRUE(VendorLoaderOpened);
  EXPECT_EQ(Menu.Calls.size(), 1u);
}

}  // namespace
}  // namespace penlowtest
