// RemoteBoot over the ASF record: no request is EFI_NOT_FOUND with nothing
// touched; the special commands boot the first network, fixed-disk or
// removable option through the boot manager library, an unknown one is
// EFI_UNSUPPORTED after the screen was cleared; when the boots come back the
// answer is the legacy BIOS lookup's. Force CD/DVD walks both vendor orders
// with a Space key before each boot, and a keyboard controller that never
// drains costs the key, not the boot.
#include <functional>
#include <string>

#include "IoLib.h"
#include "RemoteBootMachine.h"
#include "UefiBootServicesTableLib.h"
#include "options/LoadOptions.h"

namespace tarviktest {
namespace {

class RemoteBootRequestTest : public sim::SimTest {};

constexpr const char *kNetworkPath = "PciRoot(0x0)/Pci(0x19,0x0)/MAC(001122334455,0x1)/IPv4(0.0.0.0)";
constexpr const char *kCdPath = "PciRoot(0x0)/Pci(0x17,0x0)/Sata(0x1,0xFFFF,0x0)";

// Boot0001 the fixed disk's loader on the ESP, Boot0002 a network option,
// Boot0003 a removable SATA CD with its loader; all three in both orders of
// the UEFI list, none in BootOrder (the special commands walk the vendor
// order).
void AddThreeOptions(RemoteBootMachine &M) {
  M.AddEspLoader("disk loader");
  M.AddOption(1, u"Fixed disk", M.EspLoaderPath(), VENDOR_DEVICE_CLASS_FIXED);
  M.AddOption(2, u"PXE IPv4", sim::DevicePathFromText(kNetworkPath));
  M.AddMedium("cd loader", kCdPath, true);
  M.AddOption(3, u"SATA CD", sim::DevicePathFromText(kCdPath), VENDOR_DEVICE_CLASS_REMOVABLE);
  M.SetUefiOrder({3, 2, 1});
}

// Another driver's ASF protocol that answers success but hands out no record.
EFI_STATUS EFIAPI SucceedWithoutRecord(AsfBootOptionsProtocol *, AsfBootOptions **) { return EFI_SUCCESS; }
AsfBootOptionsProtocol gAsfWithoutRecord = {{}, SucceedWithoutRecord};

TEST_F(RemoteBootRequestTest, WithoutARequestNothingIsTouched) {
  struct Case {
    const char *Name;
    std::function<void(RemoteBootMachine &)> Arrange;
  } Cases[] = {
      {"no AMT state protocol", [](RemoteBootMachine &M) { M.Amt.Withdraw(); }},
      {"no ASF boot options protocol", [](RemoteBootMachine &M) { M.Asf.Withdraw(); }},
      {"a success without a record",
       [](RemoteBootMachine &M) {
         M.Asf.Withdraw();
         EFI_HANDLE Handle = nullptr;
         gBS->InstallMultipleProtocolInterfaces(&Handle, &gAsfBootOptionsProtocolGuid, &gAsfWithoutRecord, nullptr);
       }},
      {"the record holds no boot options", [](RemoteBootMachine &M) { M.Asf.Record = M.Asf.NoRequest(); }},
      {"a sub-command other than Return Boot Options",
       [](RemoteBootMachine &M) { M.Asf.Record.SubCommand = ASF_RETURN_BOOT_OPTIONS + 1; }},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    OnFreshMachine([&](sim::Firmware &Fw) {
      RemoteBootMachine M(Fw);
      M.AddLegacyBios();
      AddThreeOptions(M);
      M.Amt.Set(sim::AmtQuery::UsbrBootRequested, true);
      M.Asf.RequestBoot(ASF_SPECIAL_COMMAND_FORCE_HARD_DRIVE);
      C.Arrange(M);
      ASSERT_EQ(M.StartTarvik(), EFI_SUCCESS);
      EXPECT_EQ(M.MeBoot().RemoteBoot(), EFI_NOT_FOUND);
      EXPECT_TRUE(M.OptionsTried().empty());
      EXPECT_EQ(M.Clears(), 0u);
      EXPECT_TRUE(M.Kbc.Commands().empty());
    });
  }
}

TEST_F(RemoteBootRequestTest, TheSpecialCommandPicksTheBoot) {
  struct Case {
    const char *Name;
    UINT8 Command;
    bool LegacyBios;
    EFI_STATUS Status;
    std::vector<UINT16> Tried;
    std::vector<std::string> Started;
    size_t Keys;  // Space keys injected
  } Cases[] = {
      {"0x01 Force PXE Boot: the network option", 0x01, false, EFI_NOT_FOUND, {2}, {}, 0},
      {"0x02 Force Hard-drive Boot: the fixed disk", 0x02, false, EFI_NOT_FOUND, {1}, {"disk loader"}, 0},
      {"0x03 Hard-drive Safe Mode: the fixed disk", 0x03, false, EFI_NOT_FOUND, {1}, {"disk loader"}, 0},
      {"0x05 Force CD/DVD Boot: the removable CD", 0x05, false, EFI_NOT_FOUND, {3}, {"cd loader"}, 1},
      {"with a legacy BIOS the answer is EFI_SUCCESS", 0x02, true, EFI_SUCCESS, {1}, {"disk loader"}, 0},
      {"0x04 Force Diagnostic Boot is not carried out", 0x04, false, EFI_UNSUPPORTED, {}, {}, 0},
      {"an unknown command", 0xC1, true, EFI_UNSUPPORTED, {}, {}, 0},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    OnFreshMachine([&](sim::Firmware &Fw) {
      RemoteBootMachine M(Fw);
      if (C.LegacyBios) {
        M.AddLegacyBios();
      }
      AddThreeOptions(M);
      M.Asf.RequestBoot(C.Command);
      ASSERT_EQ(M.StartTarvik(), EFI_SUCCESS);
      EXPECT_EQ(M.MeBoot().RemoteBoot(), C.Status);
      EXPECT_EQ(M.OptionsTried(), C.Tried);
      EXPECT_EQ(M.LoadersStarted(), C.Started);
      EXPECT_EQ(M.Kbc.Injected(), std::vector<UINT8>(C.Keys, 0x39));
      EXPECT_GE(M.Clears(), 1u) << "cleared before the command is looked at";
    });
  }
}

TEST_F(RemoteBootRequestTest, ForceCdDvdWalksBothOrdersWithAKeyBeforeEachBoot) {
  struct Case {
    const char *Name;
    UINT8 UefiClassEnabled;
    UINT8 LegacyClassEnabled;
    std::vector<UINT16> Tried;
  } Cases[] = {
      {"UEFI list off: the legacy list's CD-ROM", 0, 1, {0x11}},
      {"both lists: the UEFI CD, then the legacy CD-ROM", 1, 1, {3, 0x11}},
      {"legacy list off", 1, 0, {3}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    OnFreshMachine([&](sim::Firmware &Fw) {
      RemoteBootMachine M(Fw);
      M.AddLegacyBios();
      AddThreeOptions(M);
      M.SetUefiOrder({1, 2, 3}, C.UefiClassEnabled);
      // The CD's loader takes its key, so the controller is free for the next.
      M.Media.back()->Loader->Run = [](const sim::ScriptedStart &) {
        IoRead8(0x60);
        return sim::ScriptedResult{};
      };
      // A legacy hard disk first: only the CD-ROM is a candidate.
      M.AddBbsOption(0x10, u"SATA HDD", "HD", 1);
      M.AddBbsOption(0x11, u"SATA CD-ROM", "CDROM", 5);
      M.SetLegacyOrder({0x10, 0x11}, C.LegacyClassEnabled);
      M.Asf.RequestBoot(ASF_SPECIAL_COMMAND_FORCE_CD_DVD);
      ASSERT_EQ(M.StartTarvik(), EFI_SUCCESS);
      EXPECT_EQ(M.MeBoot().RemoteBoot(), EFI_SUCCESS);
      EXPECT_EQ(M.OptionsTried(), C.Tried);
      EXPECT_EQ(M.Kbc.Injected(), std::vector<UINT8>(C.Tried.size(), 0x39));
    });
  }
}

TEST_F(RemoteBootRequestTest, AKeyboardControllerThatNeverDrainsCostsTheKeyNotTheBoot) {
  // 0x20000 stalls of 15 microseconds, in 100 ns units.
  constexpr uint64_t kGiveUpAfter = 0x20000ull * 150;
  struct Case {
    const char *Name;
    std::function<void(sim::KeyboardController &)> Arrange;
    std::vector<UINT8> Commands;  // written to port 0x64
    std::vector<uint64_t> Data;   // written to port 0x60
    std::vector<UINT8> Injected;  // in the output buffer as if typed
    size_t StatusReads;
    uint64_t Waited;  // virtual time of the polls
  } Cases[] = {
      {"drains at once", [](sim::KeyboardController &) {}, {0xD2}, {0x39}, {0x39}, 2, 0},
      {"input buffer busy for three reads",
       [](sim::KeyboardController &K) { K.InputBusyFor(3); },
       {0xD2},
       {0x39},
       {0x39},
       5,
       3 * 150},
      {"output buffer never drains: no command, the data byte all the same",
       [](sim::KeyboardController &K) { K.StuckOutputFull(true); },
       {},
       {0x39},
       {},
       0x20001 + 1,
       kGiveUpAfter},
      {"input buffer never drains: the command, no data byte",
       [](sim::KeyboardController &K) { K.StuckInputFull(true); },
       {0xD2},
       {},
       {},
       1 + 0x20001,
       kGiveUpAfter},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    OnFreshMachine([&](sim::Firmware &Fw) {
      RemoteBootMachine M(Fw);
      AddThreeOptions(M);
      M.SetUefiOrder({3});
      C.Arrange(M.Kbc);
      M.Asf.RequestBoot(ASF_SPECIAL_COMMAND_FORCE_CD_DVD);
      ASSERT_EQ(M.StartTarvik(), EFI_SUCCESS);
      EXPECT_EQ(M.MeBoot().RemoteBoot(), EFI_NOT_FOUND);
      EXPECT_EQ(M.LoadersStarted(), std::vector<std::string>{"cd loader"});
      EXPECT_EQ(M.Kbc.Commands(), C.Commands);
      EXPECT_EQ(M.Kbc.Injected(), C.Injected);
      std::vector<uint64_t> Data;
      for (const auto &A : Fw.Record().AccessesTo(sim::AccessKind::PortWrite, 0x60)) {
        Data.push_back(A.Value);
      }
      EXPECT_EQ(Data, C.Data);
      auto Reads = Fw.Record().AccessesTo(sim::AccessKind::PortRead, 0x64);
      ASSERT_EQ(Reads.size(), C.StatusReads);
      EXPECT_EQ(Reads.back().Time - Reads.front().Time, C.Waited);
    });
  }
}

}  // namespace
}  // namespace tarviktest
