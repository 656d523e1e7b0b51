// A whole UEFI boot on a typical simulated machine: a short-form hard-drive
// option of BootOrder is expanded through HDDP to the GPT system partition
// of the SATA disk, its file is read from the partition's file system,
// loaded and started with the option's optional data, and the boot comes
// back.
#include "BootExecutionSimTest.h"
#include "Machine.h"
#include "PlatformVariables.h"
#include "UefiBootServicesTableLib.h"

using namespace oqtest;

namespace {

constexpr const char16_t *kLoaderFile = u"\\EFI\\OQ\\loader.efi";

UINTN gReadyToBootNotifications = 0;
VOID EFIAPI CountReadyToBoot(EFI_EVENT, VOID *) { gReadyToBootNotifications++; }

class WholeBootTest : public BootExecutionTest {};

TEST_F(WholeBootTest, ShortFormHardDriveOptionBootsFromItsPartition) {
  // The fixture brings its own platform settings and CMOS bank.
  sim::Machine M(fw, {.Pcd = false, .Ports = false});
  std::optional<uint16_t> CurrentDuringBoot;
  auto Loader = fw.Images().AddScripted("os loader", [&](const sim::ScriptedStart &) {
    CurrentDuringBoot = Word(u"BootCurrent");
    return sim::ScriptedResult{};
  });
  M.Esp->AddFile(kLoaderFile, fw.Images().StubBytes(Loader));

  const Bytes LoadOptions = {'-', 'q', 0x00, 0x42, 0xFF};
  OptionImage Stored;
  Stored.Description = u"OQ loader";
  Stored.FilePath = ShortForm(M.EspPartition->Path(), "\\EFI\\OQ\\loader.efi");
  Stored.OptionalData = LoadOptions;
  Stored.VendorFlags = VENDOR_DEVICE_CLASS_FIXED;
  store.SetOption(1, Stored);
  store.SetOrder(u"BootOrder", {1});

  // Another component's ready-to-boot notification.
  gReadyToBootNotifications = 0;
  EFI_EVENT Listener = nullptr;
  ASSERT_EQ(gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountReadyToBoot, nullptr, &gEfiEventReadyToBootGuid,
                               &Listener),
            EFI_SUCCESS);
  const size_t EventsBefore = fw.Events().OpenEvents();

  UINTN Count = 0;
  BootOptionEntry *Entries = GetBootOptionEntries(&Count);
  ASSERT_EQ(Count, 1u);
  fw.Record().VariableWrites.clear();
  BootLoadOptionClearingScreen(&Entries[0]);

  EXPECT_EQ(Entries[0].BootStatus, EFI_SUCCESS);
  EXPECT_EQ(Entries[0].ExitData, nullptr);
  ASSERT_EQ(Loader->Starts.size(), 1u);
  EXPECT_EQ(Loader->Starts[0].LoadOptions, LoadOptions);
  EXPECT_EQ(Loader->Starts[0].Parent, nullptr);

  // Loaded from the buffer read off the partition, under the full path.
  const PathBytes FullPath = M.Esp->FilePath(kLoaderFile);
  ASSERT_EQ(fw.Record().Loads.size(), 1u);
  const auto &Load = fw.Record().Loads[0];
  EXPECT_TRUE(Load.BootPolicy);
  EXPECT_TRUE(Load.FromBuffer);
  EXPECT_EQ(Load.Parent, fw.ImageHandle());
  EXPECT_EQ(Load.DevicePath, FullPath);
  EXPECT_EQ(M.Esp->OpenHandles(), 0u);
  // The partition that matched is cached for the next boot.
  EXPECT_EQ(store.Get(HDDP_VARIABLE_NAME, gHddpVariableGuid), M.EspPartition->Path());

  // BootCurrent named the option while it ran and is gone afterwards.
  EXPECT_EQ(CurrentDuringBoot, 1);
  EXPECT_FALSE(store.Get(u"BootCurrent"));
  std::vector<const sim::VariableWrite *> Current;
  for (const auto &W : fw.Record().VariableWrites) {
    if (W.Name == u"BootCurrent") {
      Current.push_back(&W);
    }
  }
  ASSERT_EQ(Current.size(), 2u);
  EXPECT_EQ(Current[0]->Attributes, EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS);
  EXPECT_EQ(Current[0]->Data, (Bytes{0x01, 0x00}));
  EXPECT_TRUE(Current[1]->Data.empty());
  EXPECT_EQ(store.Order(), std::vector<uint16_t>{1});

  // The status codes in their order, around the load and the start.
  const auto &Codes = fw.Record().StatusCodes;
  ASSERT_EQ(CodesOf(fw), (std::vector<Code>{kReadyToBoot, kBeforeLoad, kBeforeStart}));
  const auto &Start = fw.Record().Starts.at(0);
  EXPECT_LT(Current[0]->Seq, Codes[0].Seq);
  EXPECT_LT(Codes[1].Seq, Load.Seq);
  EXPECT_LT(Load.Seq, Codes[2].Seq);
  EXPECT_LT(Codes[2].Seq, Start.Seq);
  EXPECT_LT(Start.Seq, Current[1]->Seq);

  // The 300-second watchdog covers the start only.
  const auto &Watchdog = fw.Record().Watchdog;
  ASSERT_EQ(Watchdog.size(), 2u);
  EXPECT_EQ(Watchdog[0].Timeout, 300u);
  EXPECT_LT(Watchdog[0].Seq, Start.Seq);
  EXPECT_EQ(Watchdog[1].Timeout, 0u);
  EXPECT_LT(Start.Seq, Watchdog[1].Seq);

  // The filter ran once, after the ready-to-boot code and before the load;
  // the ready-to-boot notifications ran once and the event made for the
  // signal is closed again.
  auto Filter = FilterRuns();
  ASSERT_EQ(Filter.size(), 1u);
  EXPECT_LT(Codes[0].Seq, Filter[0]->Seq);
  EXPECT_LT(Filter[0]->Seq, Load.Seq);
  EXPECT_EQ(gReadyToBootNotifications, 1u);
  EXPECT_EQ(fw.Events().OpenEvents(), EventsBefore);
  // Not a network option: the console is cleared once, after the boot.
  EXPECT_EQ(Clears(), 1u);

  gBS->CloseEvent(Listener);
  FreeBootOptionEntries(Entries, Count);
}

}  // namespace
