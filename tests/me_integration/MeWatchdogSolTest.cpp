// MeBootProtocol's GetData and Control through Tarvik's started image: the
// ASF watchdog messages byte for byte and the conditions that keep them
// back, the stop at each WatchdogStopTrigger installation, the SOL
// announcement, the SOL terminal paths, the ASF mask and the SOL controller
// test by PCI location.
#include <functional>
#include <string>

#include "DevicePathFromText.h"
#include "Protocol/SolActiveProtocol.h"
#include "Protocol/WatchdogStopTrigger.h"
#include "TarvikMachine.h"
#include "UefiBootServicesTableLib.h"
#include "VendorVariables.h"

namespace tarviktest {
namespace {

using Bytes = std::vector<uint8_t>;

// The start messages carry the timeout low byte first at bytes 4 and 5: 0x0258 as 58 02 and 0x012C
// as 2C 01. The two values differ, so a mix-up of the OS and BIOS timeouts shows in the bytes.
constexpr UINT16 kOsTimeout = 0x0258;
constexpr UINT16 kBiosTimeout = 0x012C;

const Bytes kStartBios = {0x02, 0x12, 0x13, 0x10, 0x2C, 0x01, 0x23, 0x6F, 0x00, 0x00,
                          0x10, 0xFF, 0xFF, 0x00, 0x00, 0x40, 0x02, 0x00, 0x00, 0x00};
const Bytes kStartOs = {0x02, 0x12, 0x13, 0x10, 0x58, 0x02, 0x23, 0x6F, 0x00, 0x48,
                        0x10, 0xFF, 0xFF, 0x00, 0x00, 0x40, 0x04, 0x00, 0x00, 0x00};
// The stop message has no timeout in it, which is why it is still sent when both timeouts are 0.
const Bytes kStop = {0x02, 0x02, 0x14, 0x10};

// A machine whose platform HOB enables the watchdog with both timeouts and
// whose policy sets the watchdog bit.
struct WatchdogRig : TarvikMachine {
  // Sets up a machine on which every watchdog message is allowed. It does so before Tarvik starts,
  // and a test case may then take away one condition.
  explicit WatchdogRig(sim::Firmware &F) : TarvikMachine(F) {
    SetHobs(InfoHobData(kMeAvailable), PlatformHobData(kAllPlatformFlags, kOsTimeout, kBiosTimeout));
    Policy.SetFlags(ME_POLICY_FLAG_WATCHDOG);
  }
  // The messages sent, as bytes, each checked for its other arguments.
  std::vector<Bytes> Sent() const {
    std::vector<Bytes> All;
    // The checks are EXPECTs because an ASSERT cannot be used in a function that returns a value.
    // A wrong argument is reported and the bytes are still handed back for comparison.
    for (const auto &M : Me.Sent) {
      EXPECT_EQ(M.Reserved, 0u);
      EXPECT_EQ(M.Length, M.Bytes.size());
      EXPECT_EQ(M.Route1, 1);
      EXPECT_EQ(M.Route2, 2);
      All.push_back(M.Bytes);
    }
    return All;
  }
};

// SimTest has to stay the first base: bases are constructed in the order listed, and WatchdogRig
// is handed the fw that SimTest provides.
class MeWatchdogSolTest : public sim::SimTest, public WatchdogRig {
 protected:
  MeWatchdogSolTest() : WatchdogRig(fw) {}
};

// Has no rig of its own, since each table row builds a machine on fresh firmware.
class MeWatchdogTableTest : public sim::SimTest {};

struct WatchdogCase {
  std::string Name;
  std::function<void(WatchdogRig &)> Arrange;
  UINTN Type;
  // The complete list expected after one Control call. Empty means the message was held back.
  std::vector<Bytes> Sent;
};

TEST_F(MeWatchdogTableTest, StartAndStopSendTheirMessagesOnlyWhenEverythingAllows) {
  // Each row changes at most one condition of the rig. For the engine status, 0x80, 0x100 and both
  // together (0x180) let a message through, while 0x200 and 0x181 hold it back: one bit beyond
  // those two is enough.
  const std::vector<WatchdogCase> Cases = {
      {"BIOS watchdog", [](auto &) {}, ME_BOOT_CONTROL_START_BIOS_WATCHDOG, {kStartBios}},
      {"OS watchdog", [](auto &) {}, ME_BOOT_CONTROL_START_OS_WATCHDOG, {kStartOs}},
      {"stop", [](auto &) {}, ME_BOOT_CONTROL_STOP_WATCHDOG, {kStop}},
      {"BIOS timeout 0",
       [](auto &T) { T.SetHobs(InfoHobData(kMeAvailable), PlatformHobData(kAllPlatformFlags, kOsTimeout, 0)); },
       ME_BOOT_CONTROL_START_BIOS_WATCHDOG, {}},
      {"OS timeout 0",
       [](auto &T) { T.SetHobs(InfoHobData(kMeAvailable), PlatformHobData(kAllPlatformFlags, 0, kBiosTimeout)); },
       ME_BOOT_CONTROL_START_OS_WATCHDOG, {}},
      {"stop with both timeouts 0",
       [](auto &T) { T.SetHobs(InfoHobData(kMeAvailable), PlatformHobData(kAllPlatformFlags, 0, 0)); },
       ME_BOOT_CONTROL_STOP_WATCHDOG, {kStop}},
      {"status 0x180", [](auto &T) { T.Me.MeStatus = 0x180; }, ME_BOOT_CONTROL_START_BIOS_WATCHDOG, {kStartBios}},
      {"status 0x80", [](auto &T) { T.Me.MeStatus = 0x80; }, ME_BOOT_CONTROL_STOP_WATCHDOG, {kStop}},
      {"status 0x100", [](auto &T) { T.Me.MeStatus = 0x100; }, ME_BOOT_CONTROL_START_OS_WATCHDOG, {kStartOs}},
      {"status 0x200", [](auto &T) { T.Me.MeStatus = 0x200; }, ME_BOOT_CONTROL_START_BIOS_WATCHDOG, {}},
      {"status 0x181", [](auto &T) { T.Me.MeStatus = 0x181; }, ME_BOOT_CONTROL_STOP_WATCHDOG, {}},
      {"GetMeStatus fails", [](auto &T) { T.Me.GetMeStatus.Otherwise(EFI_DEVICE_ERROR); },
       ME_BOOT_CONTROL_START_BIOS_WATCHDOG, {}},
      {"mode not normal", [](auto &T) { T.Me.MeMode = 1; }, ME_BOOT_CONTROL_STOP_WATCHDOG, {}},
      {"GetMeMode fails", [](auto &T) { T.Me.GetMeMode.Otherwise(EFI_DEVICE_ERROR); },
       ME_BOOT_CONTROL_START_BIOS_WATCHDOG, {}},
      {"policy watchdog bit clear, start", [](auto &T) { T.Policy.SetFlags(0); }, ME_BOOT_CONTROL_START_BIOS_WATCHDOG,
       {}},
      {"policy watchdog bit clear, stop", [](auto &T) { T.Policy.SetFlags(0); }, ME_BOOT_CONTROL_STOP_WATCHDOG, {}},
      {"no policy", [](auto &T) { T.Policy.Withdraw(); }, ME_BOOT_CONTROL_STOP_WATCHDOG, {}},
      {"platform HOB: watchdog not enabled",
       [](auto &T) {
         // Both timeouts stay non-zero, so only the cleared flag can hold the message back.
         T.SetHobs(InfoHobData(kMeAvailable),
                   PlatformHobData(kAllPlatformFlags & ~ME_PLATFORM_FLAG_WATCHDOG_ENABLED, kOsTimeout, kBiosTimeout));
       },
       ME_BOOT_CONTROL_START_BIOS_WATCHDOG, {}},
      {"platform HOB: watchdog not supported",
       [](auto &T) {
         // The same with the other flag, this time for the stop message, which does not depend on
         // a timeout.
         T.SetHobs(InfoHobData(kMeAvailable),
                   PlatformHobData(kAllPlatformFlags & ~ME_PLATFORM_FLAG_WATCHDOG_SUPPORTED, kOsTimeout, kBiosTimeout));
       },
       ME_BOOT_CONTROL_STOP_WATCHDOG, {}},
      {"no platform HOB", [](auto &T) { T.SetHobs(InfoHobData(kMeAvailable), std::nullopt); },
       ME_BOOT_CONTROL_START_BIOS_WATCHDOG, {}},
      {"no MeMessage", [](auto &T) { T.Me.Withdraw(); }, ME_BOOT_CONTROL_START_BIOS_WATCHDOG, {}},
      {"send fails: TRUE all the same", [](auto &T) { T.Me.SendMessage.Otherwise(EFI_DEVICE_ERROR); },
       ME_BOOT_CONTROL_START_BIOS_WATCHDOG, {kStartBios}},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    OnFreshMachine([&](sim::Firmware &Fw) {
      WatchdogRig T(Fw);
      // Runs after the rig's own setup, which it overrides, and before start-up, so that Tarvik
      // sees the changed machine from the beginning.
      C.Arrange(T);
      // A failed ASSERT leaves only this lambda, so the remaining rows still run.
      ASSERT_EQ(T.StartTarvik(), EFI_SUCCESS);
      EXPECT_TRUE(T.Me.Sent.empty()) << "start-up sends nothing";
      // TRUE is expected in every row, including those where nothing is sent or the send fails.
      // The caller cannot tell from it whether the engine got the message.
      EXPECT_TRUE(T.MeBoot().Control(C.Type));
      EXPECT_EQ(T.Sent(), C.Sent);
    });
  }
}

TEST_F(MeWatchdogSolTest, TheEngineIsAskedForItsModeThenItsStatus) {
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
  // Queries made during start-up are left out by counting from here.
  size_t Before = Me.Queries.size();
  ASSERT_TRUE(MeBoot().Control(ME_BOOT_CONTROL_START_BIOS_WATCHDOG));
  // An ASSERT, because the checks below index these two entries.
  ASSERT_EQ(Me.Queries.size(), Before + 2);
  EXPECT_TRUE(Me.Queries[Before].Mode);
  EXPECT_FALSE(Me.Queries[Before + 1].Mode);
  // The sequence numbers show that the status was asked for before the message went out, not just
  // that both happened.
  EXPECT_LT(Me.Queries[Before + 1].Seq, Me.Sent.at(0).Seq);
}

TEST_F(MeWatchdogSolTest, EachLaterWatchdogStopTriggerStopsTheWatchdog) {
  sim::MarkerStandIn Trigger(fw, gWatchdogStopTriggerGuid);  // there before Tarvik
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
  EXPECT_TRUE(Me.Sent.empty()) << "not signalled at registration";
  sim::MarkerStandIn Second(fw, gWatchdogStopTriggerGuid);
  sim::MarkerStandIn Third(fw, gWatchdogStopTriggerGuid);
  // Three triggers exist but only the two installed after start-up count, one stop message for
  // each.
  EXPECT_EQ(Sent(), (std::vector<Bytes>{kStop, kStop}));
}

TEST_F(MeWatchdogSolTest, UnknownTypesAnswerFalseAndDoNothing) {
  // Watching begins before start-up, so an announcement made there would be seen too.
  sim::ProtocolWatch Sol(fw, gSolActiveProtocolGuid);
  // Kept away during start-up and published afterwards, so the record is still unfetched when the
  // unknown types are tried. Had start-up fetched it, an empty call list could not be expected
  // below.
  Asf.Withdraw();
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
  Asf.Publish();
  for (UINTN Type : {UINTN(0), UINTN(5), UINTN(0x100), MAX_UINTN}) {
    EXPECT_FALSE(MeBoot().Control(Type)) << Type;
    // A full 64-bit pattern shows a write of any width.
    UINT64 Data = 0xA5A5A5A5A5A5A5A5ull;
    // GetData is given 4 where Control is given 5, as each call has its own range of types. The
    // other three values go to both.
    EXPECT_FALSE(MeBoot().GetData(Type == 5 ? 4 : Type, &Data)) << Type;
    EXPECT_EQ(Data, 0xA5A5A5A5A5A5A5A5ull) << "data not touched";
  }
  EXPECT_TRUE(Me.Sent.empty());
  EXPECT_TRUE(Sol.Installations.empty());
  EXPECT_TRUE(Asf.Calls.empty()) << "no state fetched for a type that is not one";
}

TEST_F(MeWatchdogSolTest, EachSolAnnouncementInstallsOneMoreMarker) {
  sim::ProtocolWatch Sol(fw, gSolActiveProtocolGuid);
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
  EXPECT_TRUE(MeBoot().Control(ME_BOOT_CONTROL_ANNOUNCE_SOL));
  EXPECT_TRUE(MeBoot().Control(ME_BOOT_CONTROL_ANNOUNCE_SOL));
  ASSERT_EQ(Sol.Installations.size(), 2u);
  // A handle can carry a protocol only once, so a second announcement on the same handle would
  // fail. Each one therefore needs a new handle, and not the image's.
  EXPECT_NE(Sol.Installations[0].Handle, Sol.Installations[1].Handle);
  EXPECT_NE(Sol.Installations[0].Handle, Image());
  // The marker has no interface: its presence is the whole message.
  EXPECT_EQ(Sol.Installations[0].Interface, nullptr);
  EXPECT_TRUE(Me.Sent.empty());
}

// ---- GetData -----------------------------------------------------------------------

struct TerminalCase {
  std::string Name;
  // No value means the variable is not set at all, which is a different case from one that is too
  // short.
  std::optional<Bytes> MeOptions;
  const char *Path;
};

TEST_F(MeWatchdogTableTest, TheSolTerminalPathFollowsMeOptions) {
  // The two paths differ only in their last node, the terminal type.
  const char *Vt100Plus = "PciRoot(0x0)/Pci(0x16,0x3)/Uart(115200,8,N,1)/VenVt100Plus()";
  const char *PcAnsi = "PciRoot(0x0)/Pci(0x16,0x3)/Uart(115200,8,N,1)/VenPcAnsi()";
  // Builds a variable of zeros except for byte 1. Size must be at least 2, because B[1] is not
  // range-checked; the 1-byte row spells out its bytes for that reason.
  auto Options = [](size_t Size, UINT8 Byte1) {
    Bytes B(Size, 0);
    B[1] = Byte1;
    return B;
  };
  // Both non-zero values of byte 1 select VT100+. Two bytes are enough to hold byte 1 and 42 are
  // still accepted, but with 43 the result is the same as with no variable, even though byte 1 is
  // 1.
  const std::vector<TerminalCase> Cases = {
      {"byte 1 is 1", Options(42, 1), Vt100Plus},
      {"byte 1 is 0x80", Options(42, 0x80), Vt100Plus},
      {"byte 1 is 0", Options(42, 0), PcAnsi},
      {"absent", std::nullopt, PcAnsi},
      {"43 bytes: larger than the record, not read", Options(43, 1), PcAnsi},
      {"2 bytes", Options(2, 1), Vt100Plus},
      {"1 byte: no byte 1", Bytes{1}, PcAnsi},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    OnFreshMachine([&](sim::Firmware &Fw) {
      TarvikMachine T(Fw);
      if (C.MeOptions) {
        T.SetVariable(ME_OPTIONS_VARIABLE_NAME, gOqVariableGuid, *C.MeOptions);
      }
      ASSERT_EQ(T.StartTarvik(), EFI_SUCCESS);
      EFI_DEVICE_PATH_PROTOCOL *Path = nullptr;
      ASSERT_TRUE(T.MeBoot().GetData(ME_BOOT_DATA_SOL_TERMINAL_PATH, &Path));
      ASSERT_NE(Path, nullptr);
      EXPECT_EQ(Fw.Pool().Find(Path), nullptr) << "a static path, not the caller's";
      const Bytes Expected = sim::DevicePathFromText(C.Path);
      // 61 bytes are 12 for the PCI root, 6 for the PCI node, 19 for the UART, 20 for the terminal
      // type and 4 for the end node. This is checked first, because the comparison below reads
      // that many bytes from Path.
      ASSERT_EQ(Expected.size(), 61u);
      EXPECT_EQ(Bytes(reinterpret_cast<const uint8_t *>(Path), reinterpret_cast<const uint8_t *>(Path) + 61), Expected);
    });
  }
}

TEST_F(MeWatchdogSolTest, TheAsfMaskIsReadLittleEndianFromTheFetchedRecord) {
  Asf.RequestBoot(ASF_SPECIAL_COMMAND_FORCE_PXE, 0, 0);
  // The two mask bytes are written directly into the record, at the odd offset 9, so the test does
  // not rely on the struct's own field. EF followed by BE must read as 0xBEEF. This happens before
  // start-up, which fetches the record.
  auto *Raw = reinterpret_cast<uint8_t *>(&Asf.Record);
  Raw[9] = 0xEF;
  Raw[10] = 0xBE;
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
  UINT16 Mask = 0;
  EXPECT_TRUE(MeBoot().GetData(ME_BOOT_DATA_ASF_BOOT_OPTIONS_MASK, &Mask));
  EXPECT_EQ(Mask, 0xBEEF);
  EXPECT_TRUE(MeBoot().GetData(ME_BOOT_DATA_ASF_BOOT_OPTIONS_MASK, nullptr)) << "no place for the answer";
}

TEST_F(MeWatchdogSolTest, TheSolControllerIsFoundByDeviceAndFunctionOnAnyBus) {
  // All four devices share one identity, so only their location can tell them apart.
  auto Endpoint = sim::PciConfig::Endpoint(0x8086, 0xA363, 0x07, 0x00, 0x02);
  // Sits behind a bridge on bus 2 with the same device and function as the one on bus 0. Both must
  // be accepted.
  sim::PciDevice OnBus2(fw, Root, Endpoint,
                        {.Bus = 2, .Device = 0x16, .Function = 3,
                         .Path = sim::DevicePathFromText("PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x16,0x3)")});
  sim::PciDevice OnBus0(fw, Root, Endpoint, {.Device = 0x16, .Function = 3});
  sim::PciDevice OtherFunction(fw, Root, Endpoint, {.Device = 0x16, .Function = 2});
  sim::PciDevice OtherDevice(fw, Root, Endpoint, {.Device = 0x17, .Function = 3});
  // Provides a handle that exists but carries no PCI I/O protocol.
  sim::MarkerStandIn NoPciIo(fw, gSolActiveProtocolGuid);
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
  const std::pair<EFI_HANDLE, UINTN> Cases[] = {
      {OnBus2.Handle(), 1}, {OnBus0.Handle(), 1}, {OtherFunction.Handle(), 0},
      {OtherDevice.Handle(), 0}, {NoPciIo.PublishedOn(), 0}, {nullptr, 0},
  };
  for (auto [Handle, Expected] : Cases) {
    // Data goes both ways: it takes the handle in and brings 1 or 0 back. The return value is TRUE
    // even when the answer is 0, and a null handle is answered with 0.
    UINTN Data = reinterpret_cast<UINTN>(Handle);
    EXPECT_TRUE(MeBoot().GetData(ME_BOOT_DATA_IS_SOL_CONTROLLER, &Data));
    EXPECT_EQ(Data, Expected) << Handle;
  }
}

}  // namespace
}  // namespace tarviktest
