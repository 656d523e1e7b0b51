// The remote boot of the USB-redirection device: its UEFI option is the
// USB option described "Intel USBr..." whose file system lies on the
// redirection port of the PCH class (interface from the ASF record), its
// legacy option a BBS CD-ROM on a USB index, tried only with a legacy BIOS.
// Without such an option nothing is touched; with one the screen is cleared,
// one Space key is placed in the i8042 and the options are tried in turn.
#include <string>

#include "RemoteBootMachine.h"

namespace tarviktest {
namespace {

class UsbrBootTest : public sim::SimTest {};

// The numbers come out in decimal, so port 0x0B, interface 0 ends in USB(11,0). The hand-written
// paths of another controller in the name test use the same form.
std::string UsbPort(UINT8 Port, UINT8 Interface) {
  return "PciRoot(0x0)/Pci(0x14,0x0)/USB(" + std::to_string(Port) + "," + std::to_string(Interface) + ")";
}

// What a remote boot did that found nothing to boot.
void ExpectUntouched(RemoteBootMachine &M) {
  EXPECT_TRUE(M.OptionsTried().empty());
  EXPECT_EQ(M.Clears(), 0u) << "the screen is not cleared without an option to boot";
  EXPECT_TRUE(M.Kbc.Commands().empty());
}

// The machine offers the same four options in each case; only the PCH class and bit 0 of the
// record's byte decide which one boots. Parameter 0xFF on class 2 has bit 0 set, so it selects
// interface 1 on port 0x0B, option 0x11; 0x02 has it clear and selects interface 0.
TEST_F(UsbrBootTest, TheOptionOnTheRedirectionPortOfThePchClassWithTheRecordsInterfaceBoots) {
  struct Case {
    const char *Name;
    UINT16 Lpc;
    UINT8 Parameter2;  // bit 0: the interface
    UINT16 Booted;
  } Cases[] = {
      {"class 1, interface 0: port 0x0F", kPchClass1, 0x00, 0x12},
      {"class 1, interface 1: port 0x0F", kPchClass1, 0x01, 0x13},
      {"class 2, interface 0: port 0x0B", kPchClass2, 0x00, 0x10},
      {"class 2, only bit 0 of the byte counts", kPchClass2, 0xFF, 0x11},
      {"class 3 keeps port 0x0B", kPchClass3, 0x02, 0x10},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    OnFreshMachine([&](sim::Firmware &Fw) {
      RemoteBootMachine M(Fw);
      M.SetLpcDeviceId(C.Lpc);
      // The position in this array fixes the option number, 0x10 plus the index, and the Booted
      // column relies on it: {0x0F, 1} at index 3 is option 0x13. Reordering the pairs means
      // changing that column too.
      const std::pair<UINT8, UINT8> Ports[] = {{0x0B, 0}, {0x0B, 1}, {0x0F, 0}, {0x0F, 1}};
      for (UINT16 I = 0; I < 4; I++) {
        auto [Port, Interface] = Ports[I];
        // The label carries port and interface, so the loader that ran can be told from the other
        // three.
        M.AddMedium("usbr " + std::to_string(Port) + "/" + std::to_string(Interface), UsbPort(Port, Interface), true);
        M.AddOption(UINT16(0x10 + I), u"Intel USBr CD/DVD", sim::DevicePathFromText(UsbPort(Port, Interface)));
      }
      // The last in BootOrder first: the match is the port's, not the first.
      M.SetBootOrder({0x13, 0x12, 0x11, 0x10});
      M.Amt.Set(sim::AmtQuery::UsbrBootRequested, true);
      M.Asf.RequestBoot(0, C.Parameter2);
      ASSERT_EQ(M.StartTarvik(), EFI_SUCCESS);

      EXPECT_EQ(M.MeBoot().RemoteBoot(), EFI_NOT_FOUND) << "came back, and no legacy BIOS was there";
      EXPECT_EQ(M.OptionsTried(), std::vector<UINT16>{C.Booted});
      // Stops the case here if no loader ran, since the next check reads element 0.
      ASSERT_EQ(M.LoadersStarted().size(), 1u);
      // Turns the expected option number back into its port: 0x12 - 0x10 = 2 gives {0x0F, 0},
      // whose loader is labelled "usbr 15/0".
      const std::pair<UINT8, UINT8> Port = Ports[C.Booted - 0x10];
      EXPECT_EQ(M.LoadersStarted()[0], "usbr " + std::to_string(Port.first) + "/" + std::to_string(Port.second));
      EXPECT_EQ(M.Kbc.Injected(), std::vector<UINT8>{0x39});
      EXPECT_EQ(M.Clears(), 2u) << "before the key, and after the boot came back";
    });
  }
}

// Only one option exists per case, so a mismatch leaves nothing else to boot. The last row gives
// the option a path that is a prefix of the medium's: a file system lies below it on the right
// port, but the option itself names no USB device and is still refused.
TEST_F(UsbrBootTest, TheOptionMustBeAUsbOptionNamedIntelUsbrWithItsFileSystemOnThePort) {
  struct Case {
    const char *Name;
    std::u16string Description;
    std::string OptionPath;
    std::string MediumPath;  // empty: no file system for the option
    bool Boots;
  } Cases[] = {
      {"the ten characters alone", u"Intel USBr", UsbPort(0x0B, 0), UsbPort(0x0B, 0), true},
      {"nine characters", u"Intel USB", UsbPort(0x0B, 0), UsbPort(0x0B, 0), false},
      {"another case", u"intel USBr CD", UsbPort(0x0B, 0), UsbPort(0x0B, 0), false},
      {"no file system", u"Intel USBr CD", UsbPort(0x0B, 0), "", false},
      {"another port", u"Intel USBr CD", UsbPort(0x0C, 0), UsbPort(0x0C, 0), false},
      {"another controller", u"Intel USBr CD", "PciRoot(0x0)/Pci(0x14,0x1)/USB(11,0)",
       "PciRoot(0x0)/Pci(0x14,0x1)/USB(11,0)", false},
      {"the controller: its file system on the port, but no USB node in the option", u"Intel USBr CD",
       "PciRoot(0x0)/Pci(0x14,0x0)", UsbPort(0x0B, 0), false},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    OnFreshMachine([&](sim::Firmware &Fw) {
      RemoteBootMachine M(Fw);
      M.SetLpcDeviceId(kPchClass2);
      // An empty path leaves the option without a medium, which must rule it out although its name
      // and port fit.
      if (!C.MediumPath.empty()) {
        M.AddMedium("usbr", C.MediumPath, true);
      }
      M.AddOption(1, C.Description, sim::DevicePathFromText(C.OptionPath));
      M.SetBootOrder({1});
      M.Amt.Set(sim::AmtQuery::UsbrBootRequested, true);
      M.Asf.RequestBoot(0);
      ASSERT_EQ(M.StartTarvik(), EFI_SUCCESS);

      EFI_STATUS Status = M.MeBoot().RemoteBoot();
      if (C.Boots) {
        // Success in finding the option still ends in an error, because the loader returns and no
        // legacy BIOS was added. The started loader, not the status alone, proves the match.
        EXPECT_EQ(Status, EFI_NOT_FOUND);
        EXPECT_EQ(M.LoadersStarted(), std::vector<std::string>{"usbr"});
      } else {
        EXPECT_EQ(Status, EFI_UNSUPPORTED);
        ExpectUntouched(M);
      }
    });
  }
}

// Option 2 is the legacy one and is there in each case; option 1, the UEFI one, only where the row
// asks for it. The BBS rows mark the lower edge of the USB indexes: 17 is refused, 18 and 19 are
// taken.
TEST_F(UsbrBootTest, TheLegacyOptionIsTriedAfterTheUefiOneAndOnlyWithALegacyBios) {
  struct Case {
    const char *Name;
    bool LegacyBios;
    bool UefiOption;
    std::string DeviceType;
    UINT16 BbsIndex;
    EFI_STATUS Status;
    std::vector<UINT16> Tried;
  } Cases[] = {
      {"UEFI boot comes back, legacy next", true, true, "CDROM", 18, EFI_SUCCESS, {1, 2}},
      {"legacy only", true, false, "CDROM", 19, EFI_SUCCESS, {2}},
      {"no legacy BIOS: the legacy pass is skipped", false, false, "CDROM", 18, EFI_UNSUPPORTED, {}},
      {"no legacy BIOS, UEFI option", false, true, "CDROM", 18, EFI_NOT_FOUND, {1}},
      {"a legacy hard disk is no redirection CD", true, false, "HD", 18, EFI_UNSUPPORTED, {}},
      {"BBS index 17 is no USB option", true, false, "CDROM", 17, EFI_UNSUPPORTED, {}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    OnFreshMachine([&](sim::Firmware &Fw) {
      RemoteBootMachine M(Fw);
      M.SetLpcDeviceId(kPchClass2);
      if (C.LegacyBios) {
        M.AddLegacyBios();
      }
      // BootOrder has to name only options that were added, so option 1 joins it together with its
      // medium. When both exist it stands before option 2.
      std::vector<UINT16> Order;
      if (C.UefiOption) {
        M.AddMedium("usbr", UsbPort(0x0B, 0), true);
        M.AddOption(1, u"Intel USBr CD/DVD", sim::DevicePathFromText(UsbPort(0x0B, 0)));
        Order.push_back(1);
      }
      M.AddBbsOption(2, u"Intel USBr CD/DVD", C.DeviceType, C.BbsIndex);
      Order.push_back(2);
      M.SetBootOrder(Order);
      M.SetLegacyOrder({2});
      M.Amt.Set(sim::AmtQuery::UsbrBootRequested, true);
      M.Asf.RequestBoot(0);
      ASSERT_EQ(M.StartTarvik(), EFI_SUCCESS);

      EXPECT_EQ(M.MeBoot().RemoteBoot(), C.Status);
      // The order counts as well as the content: {1, 2} means that the legacy option ran only
      // after the UEFI one had come back.
      EXPECT_EQ(M.OptionsTried(), C.Tried);
      if (C.Tried.empty()) {
        ExpectUntouched(M);
      } else {
        EXPECT_EQ(M.Kbc.Injected(), std::vector<UINT8>{0x39}) << "one key for both";
      }
    });
  }
}

// The legacy BIOS is present here, so EFI_UNSUPPORTED can't be put down to a skipped legacy pass;
// it comes from having no options at all.
TEST_F(UsbrBootTest, WithoutBootOptionsNothingIsTouched) {
  OnFreshMachine([&](sim::Firmware &Fw) {
    RemoteBootMachine M(Fw);
    M.AddLegacyBios();
    M.Amt.Set(sim::AmtQuery::UsbrBootRequested, true);
    M.Asf.RequestBoot(ASF_SPECIAL_COMMAND_FORCE_HARD_DRIVE);
    ASSERT_EQ(M.StartTarvik(), EFI_SUCCESS);
    EXPECT_EQ(M.MeBoot().RemoteBoot(), EFI_UNSUPPORTED) << "the redirection request wins over the special command";
    ExpectUntouched(M);
  });
}

}  // namespace
}  // namespace tarviktest
