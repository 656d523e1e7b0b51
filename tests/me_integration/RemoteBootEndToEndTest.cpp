// Whole remote boots, from the engine's request to the started loader,
// through Tarvik's MeBootProtocol and the real boot manager library: the
// ASF Force Hard-drive Boot on the SATA -> GPT -> ESP machine, and the
// USB-redirection boot that finds the redirection medium on its port and
// leaves a Space key in the i8042's output buffer for its loader.
#include "IoLib.h"
#include "RemoteBootMachine.h"
#include "options/LoadOptions.h"

namespace tarviktest {
namespace {

class RemoteBootEndToEndTest : public RemoteBootTest {};

TEST_F(RemoteBootEndToEndTest, ForceHardDriveBootBootsTheFirstFixedDiskOption) {
  auto Loader = AddEspLoader("windows boot manager");
  std::optional<std::vector<uint8_t>> CurrentDuringBoot;
  Loader->Run = [&](const sim::ScriptedStart &) {
    CurrentDuringBoot = Fw.Variables().Read(u"BootCurrent", gEfiGlobalVariableGuid)->Data;
    return sim::ScriptedResult{};
  };
  // Ahead of it a USB stick (skipped: USB) and a removable CD (skipped: not
  // a fixed disk); the data partition's option comes after it.
  AddMedium("stick", "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)", true);
  AddOption(4, u"USB stick", sim::DevicePathFromText("PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)"));
  AddMedium("cd", "PciRoot(0x0)/Pci(0x17,0x0)/Sata(0x1,0xFFFF,0x0)", true);
  AddOption(5, u"SATA CD", sim::DevicePathFromText("PciRoot(0x0)/Pci(0x17,0x0)/Sata(0x1,0xFFFF,0x0)"),
            VENDOR_DEVICE_CLASS_REMOVABLE);
  AddOption(6, u"Windows Boot Manager", EspLoaderPath(), VENDOR_DEVICE_CLASS_FIXED);
  AddOption(7, u"Data", Disks.DataPartition->Path(), VENDOR_DEVICE_CLASS_FIXED);
  SetUefiOrder({4, 5, 6, 7});
  Asf.RequestBoot(ASF_SPECIAL_COMMAND_FORCE_HARD_DRIVE);
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);

  EXPECT_EQ(MeBoot().RemoteBoot(), EFI_NOT_FOUND) << "the loader came back; no legacy BIOS";
  ASSERT_EQ(Loader->Starts.size(), 1u);
  EXPECT_EQ(Loader->Starts[0].DevicePath, EspLoaderPath());
  EXPECT_EQ(CurrentDuringBoot, (std::vector<uint8_t>{6, 0}));
  // Deleted when the loader came back; then the data partition, which holds
  // no loader, is tried.
  std::vector<std::vector<uint8_t>> Current;
  for (const auto &W : Fw.Record().VariableWrites) {
    if (W.Name == u"BootCurrent") {
      Current.push_back(W.Data);
    }
  }
  EXPECT_EQ(Current, (std::vector<std::vector<uint8_t>>{{6, 0}, {}, {7, 0}}));
  EXPECT_EQ(LoadersStarted(), std::vector<std::string>{"windows boot manager"});
  EXPECT_TRUE(Kbc.Commands().empty()) << "no key for a disk";
}

TEST_F(RemoteBootEndToEndTest, UsbRedirectionBootsTheRedirectionMediumWithTheSpaceKeyWaiting) {
  SetLpcDeviceId(kPchClass2);
  // A USB stick on another port, listed first, and the redirection medium
  // on port 0x0B interface 1.
  AddMedium("stick", "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)", true);
  AddOption(1, u"Intel USBr stick?", sim::DevicePathFromText("PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)"));
  LoaderMedium &Usbr = AddMedium("redirected CD loader", "PciRoot(0x0)/Pci(0x14,0x0)/USB(0xB,0x1)", true);
  AddOption(2, u"Intel USBr CD/DVD", sim::DevicePathFromText("PciRoot(0x0)/Pci(0x14,0x0)/USB(0xB,0x1)"));
  SetBootOrder({1, 2});
  size_t Queued = 0;
  UINT8 Key = 0;
  Usbr.Loader->Run = [&](const sim::ScriptedStart &) {
    Queued = Kbc.OutputQueued();
    Key = IoRead8(0x60);  // "press any key to boot from CD or DVD"
    return sim::ScriptedResult{};
  };
  Amt.Set(sim::AmtQuery::UsbrBootRequested, true);
  Asf.RequestBoot(0, ASF_USBR_INTERFACE_MASK);
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);

  EXPECT_EQ(MeBoot().RemoteBoot(), EFI_NOT_FOUND);
  EXPECT_EQ(OptionsTried(), std::vector<UINT16>{2});
  ASSERT_EQ(Usbr.Loader->Starts.size(), 1u);
  EXPECT_EQ(Usbr.Loader->Starts[0].DevicePath, Usbr.Files->FilePath(u"\\EFI\\BOOT\\BOOTX64.EFI"));
  EXPECT_EQ(Queued, 1u);
  EXPECT_EQ(Key, 0x39) << "the Space bar's make code";
  EXPECT_EQ(Kbc.Commands(), std::vector<UINT8>{0xD2});
  EXPECT_EQ(Clears(), 2u);
}

}  // namespace
}  // namespace tarviktest
