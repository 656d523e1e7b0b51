// BackupAndModifyConIn: the modification, its backup and the restore, over
// simulated boots (the three variables are non-volatile).
#include "BootExecutionSimTest.h"
#include "PlatformVariables.h"
#include "Sweep.h"
#include "consoles/ConInBackup.h"

using namespace oqtest;

namespace {

const EFI_GUID &kVendor = gKeyboardLockVariableGuid;
constexpr const char *kKeyboard = "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)";
constexpr const char *kUsbKeyboard = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)";

VOID NoConsoleInput(EFI_DEVICE_PATH_PROTOCOL **Path, UINTN *Size) {
  *Path = nullptr;
  *Size = 0;
}

// Replaces ConIn by the USB keyboard, in a new pool buffer.
VOID UsbKeyboardOnly(EFI_DEVICE_PATH_PROTOCOL **Path, UINTN *Size) {
  PathBytes Usb = P(kUsbKeyboard);
  *Path = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(AllocateCopyPool(Usb.size(), Usb.data()));
  *Size = *Path != nullptr ? Usb.size() : 0;
}

// Leaves the path it was given in place.
VOID KeepConIn(EFI_DEVICE_PATH_PROTOCOL **, UINTN *) {}

class ConInBackupTest : public BootExecutionTest {
 protected:
  std::optional<Bytes> ConIn() const { return store.Get(u"ConIn"); }
  std::optional<Bytes> Backup() const { return store.Get(u"ConInBackup", kVendor); }
  std::optional<Bytes> InForce() const { return store.Get(u"ConInModify", kVendor); }
};

TEST_F(ConInBackupTest, ModifiedInOneBootAndRestoredInTheNext) {
  store.SetGlobal(u"ConIn", P(kKeyboard));
  BackupAndModifyConIn(&kVendor, NoConsoleInput);
  EXPECT_FALSE(ConIn());
  EXPECT_EQ(Backup(), P(kKeyboard));
  EXPECT_EQ(InForce(), Bytes{0x01});
  // Written non-volatile; ConIn, left empty, is deleted with attributes 0.
  for (const auto &W : fw.Record().VariableWrites) {
    EXPECT_EQ(W.Attributes, W.Data.empty() ? 0u : NV_BS_RT);
  }
  // The marker is written before anything else.
  ASSERT_FALSE(fw.Record().VariableWrites.empty());
  EXPECT_EQ(fw.Record().VariableWrites[0].Name, u"ConInModify");

  fw.NextBoot();
  // A second modification, even another one, changes nothing.
  const size_t Writes = store.Writes();
  BackupAndModifyConIn(&kVendor, UsbKeyboardOnly);
  EXPECT_EQ(store.Writes(), Writes);
  EXPECT_EQ(Backup(), P(kKeyboard));

  BackupAndModifyConIn(&kVendor, nullptr);
  EXPECT_EQ(ConIn(), P(kKeyboard));
  EXPECT_FALSE(Backup());
  EXPECT_FALSE(InForce());
}

TEST_F(ConInBackupTest, RestoreWithoutModificationTouchesNothing) {
  store.SetGlobal(u"ConIn", P(kKeyboard));
  store.Set(u"ConInBackup", kVendor, P(kUsbKeyboard));  // left over, not in force
  BackupAndModifyConIn(&kVendor, nullptr);
  EXPECT_EQ(store.Writes(), 0u);
  EXPECT_EQ(ConIn(), P(kKeyboard));
  EXPECT_EQ(Backup(), P(kUsbKeyboard));
}

TEST_F(ConInBackupTest, MissingConInIsBackedUpAsMissing) {
  BackupAndModifyConIn(&kVendor, UsbKeyboardOnly);  // its buffer is released (leak check)
  EXPECT_EQ(ConIn(), P(kUsbKeyboard));
  EXPECT_FALSE(Backup());
  EXPECT_EQ(InForce(), Bytes{0x01});
  BackupAndModifyConIn(&kVendor, nullptr);
  EXPECT_FALSE(ConIn());
  EXPECT_FALSE(InForce());
}

TEST_F(ConInBackupTest, ModifierThatKeepsThePathRewritesIt) {
  store.SetGlobal(u"ConIn", P(kKeyboard));
  BackupAndModifyConIn(&kVendor, KeepConIn);
  EXPECT_EQ(ConIn(), P(kKeyboard));
  EXPECT_EQ(Backup(), P(kKeyboard));
}

TEST_F(ConInBackupTest, FailedMarkerWriteDoesNotStopTheModification) {
  store.SetGlobal(u"ConIn", P(kKeyboard));
  fw.Variables().FailWritesTo(u"ConInModify");
  BackupAndModifyConIn(&kVendor, NoConsoleInput);
  EXPECT_FALSE(ConIn());
  EXPECT_EQ(Backup(), P(kKeyboard));
  EXPECT_EQ(CodesOf(fw), std::vector<Code>{kWriteError});
}

TEST_F(ConInBackupTest, UnreadableVariablesLeaveEverythingAsItWas) {
  // A read that fails for want of pool must not be taken for a missing
  // variable: the user's ConIn would be lost in the backup or the restore.
  for (bool Restoring : {false, true}) {
    SCOPED_TRACE(Restoring ? "restoring" : "modifying");
    std::vector<sim::Variable> Before;
    auto Setup = [&](sim::Firmware &Fw) {
      Store S{Fw};
      S.SetGlobal(u"ConIn", P(Restoring ? kUsbKeyboard : kKeyboard));
      if (Restoring) {
        S.Set(u"ConInBackup", kVendor, P(kKeyboard));
        S.Set(u"ConInModify", kVendor, {0x01});
      }
      Before = Fw.Variables().All();
    };
    auto Operation = [&](sim::Firmware &) { BackupAndModifyConIn(&kVendor, Restoring ? nullptr : NoConsoleInput); };
    auto Check = [&](sim::Firmware &Fw, uint64_t) {
      EXPECT_TRUE(Fw.Record().VariableWrites.empty());
      EXPECT_EQ(Fw.Variables().All().size(), Before.size());
    };
    EXPECT_EQ(sim::SweepAllocationFailures(Setup, Operation, Check).Runs, Restoring ? 3u : 1u);
  }
}

// Others write ConIn between the calls: while the modification is in force,
// it is applied again to what ConIn holds then; the backup stays the user's.
TEST_F(ConInBackupTest, ReappliedOnlyWhileInForceAndOnlyWhenConInChanged) {
  store.SetGlobal(u"ConIn", P(kKeyboard));
  ReapplyConInModification(&kVendor, NoConsoleInput);
  EXPECT_EQ(store.Writes(), 0u) << "no modification in force: ConIn is the user's";
  EXPECT_EQ(ConIn(), P(kKeyboard));

  BackupAndModifyConIn(&kVendor, NoConsoleInput);
  size_t Writes = store.Writes();
  ReapplyConInModification(&kVendor, NoConsoleInput);
  EXPECT_EQ(store.Writes(), Writes) << "still as modified: nothing written";

  fw.NextBoot();
  store.SetGlobal(u"ConIn", P(kUsbKeyboard));
  Writes = store.Writes();
  ReapplyConInModification(&kVendor, NoConsoleInput);
  EXPECT_FALSE(ConIn());
  EXPECT_EQ(store.Writes(), Writes + 1);
  ReapplyConInModification(&kVendor, UsbKeyboardOnly);  // a new buffer, released (leak check)
  EXPECT_EQ(ConIn(), P(kUsbKeyboard));
  EXPECT_EQ(Backup(), P(kKeyboard));
  EXPECT_EQ(InForce(), Bytes{0x01});

  BackupAndModifyConIn(&kVendor, nullptr);
  EXPECT_EQ(ConIn(), P(kKeyboard));
}

TEST_F(ConInBackupTest, AReapplicationThatCannotReadWritesNothing) {
  bool Wrote = false;
  auto Setup = [&](sim::Firmware &Fw) {
    Store S{Fw};
    S.SetGlobal(u"ConIn", P(kUsbKeyboard));
    S.Set(u"ConInBackup", kVendor, P(kKeyboard));
    S.Set(u"ConInModify", kVendor, {0x01});
  };
  auto Operation = [&](sim::Firmware &Fw) {
    ReapplyConInModification(&kVendor, NoConsoleInput);
    Wrote = !Fw.Record().VariableWrites.empty();
  };
  auto Check = [&](sim::Firmware &Fw, uint64_t) {
    EXPECT_FALSE(Wrote);
    EXPECT_TRUE(Fw.Variables().Read(u"ConIn", gEfiGlobalVariableGuid).has_value());
  };
  EXPECT_EQ(sim::SweepAllocationFailures(Setup, Operation, Check).Runs, 2u) << "the marker and ConIn";
}

}  // namespace
