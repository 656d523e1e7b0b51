// BootLoadOption step by step: the checks before the boot, the numbering,
// BootNext and BootCurrent, the ready-to-boot signal and the filter, the
// load with the Secure Boot prompt, the start with its exit data, the
// memory-type update, the encrypted-disk state, and the BBS hand-off.
#include "BootExecutionSimTest.h"
#include "BootHookStandIns.h"
#include "DialogStandIns.h"
#include "FileSystem.h"
#include "FirmwareVolume.h"
#include "MemoryTypeHobs.h"
#include "PlatformSettings.h"
#include "UefiBootServicesTableLib.h"
#include "boot/BootMode.h"
#include "boot/MemoryTypeInformation.h"

using namespace oqtest;

namespace {

// A fixed disk's partition with its file system on a handle of its own.
constexpr const char *kFixedVolume = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0xFFFF,0x0)/HD(1,MBR,0x4F510002,0x800,0x800)";
constexpr const char16_t *kLoaderName = u"\\EFI\\OQ\\boot.efi";

// Global because the event's notification is a plain function; the fixture sets it back to zero
// for each test.
UINTN gReadyToBootNotifications = 0;
VOID EFIAPI CountReadyToBoot(EFI_EVENT, VOID *) { gReadyToBootNotifications++; }

// Puts a scripted loader on a fixed disk's file system and listens for the ready-to-boot event
// group, so that tests can boot a real path and then look at what was recorded.
class BootLoadOptionTest : public BootExecutionTest {
 protected:
  BootLoadOptionTest() {
    Volume = std::make_unique<sim::SimpleFileSystem>(fw, P(kFixedVolume));
    // BootCurrent is read while the loader runs, because a boot that started its image deletes the
    // variable before it returns. The lambda captures the fixture, so a Result set later in a test
    // still takes effect.
    Loader = fw.Images().AddScripted("loader", [this](const sim::ScriptedStart &) {
      CurrentDuringBoot = Word(u"BootCurrent");
      if (During) {
        During();
      }
      return Result;
    });
    // The stub bytes tie the file to the script: loading this file and starting it runs the lambda
    // above.
    Volume->AddFile(kLoaderName, fw.Images().StubBytes(Loader));
    gReadyToBootNotifications = 0;
    gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountReadyToBoot, nullptr, &gEfiEventReadyToBootGuid,
                       &Listener);
  }
  // The event is closed first, while the boot services it was created with are still there.
  void TearDown() override {
    gBS->CloseEvent(Listener);
    BootExecutionTest::TearDown();
  }

  // The loader's option under Number: a boot option on the fixed disk.
  Option LoaderOption(UINTN Number = 1) {
    Option O(Number, kFixedVolume, LOAD_OPTION_ACTIVE, VENDOR_DEVICE_CLASS_FIXED);
    O.Description = u"OQ boot";
    O.FilePath = Volume->FilePath(kLoaderName);
    O.OptionalData = {0x10, 0x20};
    return O;
  }
  // Serves twice: to store an option that matches an entry, and to build the bytes expected when
  // the boot stores the entry itself.
  static OptionImage StoredForm(Option &O) {
    OptionImage Image;
    Image.Description = O.Description;
    Image.FilePath = O.FilePath;
    Image.OptionalData = O.OptionalData;
    Image.VendorFlags = O.Entry.VendorFlags;
    return Image;
  }
  // Matches by name alone, whatever the vendor GUID. Tests that store options first clear the
  // record, so that only the boot's own writes count.
  size_t WritesTo(const std::u16string &Name) {
    size_t Count = 0;
    for (const auto &W : fw.Record().VariableWrites) {
      Count += W.Name == Name;
    }
    return Count;
  }

  std::unique_ptr<sim::SimpleFileSystem> Volume;
  std::shared_ptr<sim::ScriptedImage> Loader;
  sim::ScriptedResult Result;
  std::function<void()> During;
  // Empty until the loader runs. It is not reset between the cases of a loop, so a later case sees
  // the old value if its loader never started.
  std::optional<uint16_t> CurrentDuringBoot;
  EFI_EVENT Listener = nullptr;
};

TEST_F(BootLoadOptionTest, EntryWithoutPathOrRefusedByPolicyBootsNothing) {
  // A null entry has nowhere to put a status, so the call only has to return.
  BootLoadOption(nullptr);
  Option NoPath = LoaderOption();
  BootOptionEntry *Entry = NoPath.Get();
  Entry->FilePath = nullptr;
  BootLoadOption(Entry);
  EXPECT_EQ(Entry->BootStatus, EFI_INVALID_PARAMETER);

  Option Disabled = LoaderOption(2);  // listed with OptionEnabled 0
  BootLoadOption(Disabled.Get());
  EXPECT_EQ(Disabled.Entry.BootStatus, EFI_UNSUPPORTED);
  Option Marked = LoaderOption();
  // The mark alone refuses the boot: the same option without it boots in other tests.
  Marked.Entry.VendorFlags |= VENDOR_FLAG_BOOT_REFUSED;
  BootLoadOption(Marked.Get());
  EXPECT_EQ(Marked.Entry.BootStatus, EFI_UNSUPPORTED);

  // Refusals come before any side effect: no number is stored, no progress code is reported and no
  // image is loaded.
  EXPECT_TRUE(fw.Record().VariableWrites.empty());
  EXPECT_TRUE(fw.Record().StatusCodes.empty());
  EXPECT_TRUE(fw.Record().Loads.empty());
}

TEST_F(BootLoadOptionTest, NumberOfTheStoredOptionOrANewOneOutsideBootOrder) {
  // An entry may use a stored number only if the stored option is the same one. With BootOrder {0,
  // 1, 3}, a match boots as 1 even from the stale number 5, while different optional data leads to
  // 2, the lowest number not listed.
  struct {
    const char *Name;
    UINTN EntryNumber;
    bool OtherData;  // the entry's optional data differs from the stored one
    uint16_t BootsAs;
    UINT32 Type = OptionTypeBoot;
  } Cases[] = {
      {"own number, same option", 1, false, 1},
      {"no number, found in the list", OPTION_NUMBER_UNASSIGNED, false, 1},
      {"stale number, found in the list", 5, false, 1},
      {"own number, other option", 1, true, 2},
      {"no number, stored nowhere", OPTION_NUMBER_UNASSIGNED, true, 2},
      // BootCurrent names a Boot#### whatever type the entry was read as.
      {"driver entry, own number, same option", 1, false, 1, OptionTypeDriver},
      {"driver entry, stored nowhere", OPTION_NUMBER_UNASSIGNED, true, 2, OptionTypeDriver},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Option Stored = LoaderOption();
    store.SetOption(0, OptionImage{.Description = u"Other"});
    store.SetOption(1, StoredForm(Stored));
    store.SetOption(3, OptionImage{.Description = u"Third"});
    store.SetOrder(u"BootOrder", {0, 1, 3});
    // An earlier case may have stored Boot0002; without removing it, the check that nothing new
    // was stored would fail.
    fw.Variables().Remove(BootName(2), gEfiGlobalVariableGuid);
    fw.Record().VariableWrites.clear();

    Option Entry = LoaderOption(Case.EntryNumber);
    Entry.Entry.OptionType = Case.Type;
    if (Case.OtherData) {
      Entry.OptionalData = {0x99};
    }
    BootLoadOption(Entry.Get());

    EXPECT_EQ(Entry.Entry.BootStatus, EFI_SUCCESS);
    EXPECT_EQ(CurrentDuringBoot, Case.BootsAs);
    // The number used for the boot is not left in the caller's entry: 5 or unassigned is still
    // there afterwards, and so is the type.
    EXPECT_EQ(Entry.Entry.OptionNumber, Case.EntryNumber);
    EXPECT_EQ(Entry.Entry.OptionType, Case.Type);
    // A newly stored option stays out of BootOrder, so booting once does not change what later
    // boots try.
    EXPECT_EQ(store.Order(), (std::vector<uint16_t>{0, 1, 3}));
    EXPECT_EQ(WritesTo(u"Driver0002"), 0u);
    EXPECT_FALSE(store.Get(u"BootCurrent"));
    if (Case.BootsAs == 2) {
      EXPECT_EQ(store.Get(BootName(2)), StoredForm(Entry).Build());
    } else {
      EXPECT_FALSE(store.Get(BootName(2)));
      // A matching option is used as it stands and not written again.
      EXPECT_EQ(WritesTo(BootName(1)), 0u);
    }
  }
}

TEST_F(BootLoadOptionTest, FailedNumberingEndsTheBoot) {
  // Nothing is stored yet, so the first free number is 0 and the write that must fail is the one
  // to Boot0000.
  fw.Variables().FailWritesTo(BootName(0), EFI_DEVICE_ERROR);
  Option Entry = LoaderOption(OPTION_NUMBER_UNASSIGNED);
  BootLoadOption(Entry.Get());
  EXPECT_EQ(Entry.Entry.BootStatus, EFI_DEVICE_ERROR);
  EXPECT_EQ(CodesOf(fw), std::vector<Code>{kWriteError});
  // BootCurrent could only name an option that was never stored, so the boot stops before setting
  // it.
  EXPECT_EQ(WritesTo(u"BootCurrent"), 0u);
  EXPECT_TRUE(fw.Record().Loads.empty());
}

// Both records stand for Boot0001, so only the IsBootNext mark, not the number, can decide whether
// BootNext is deleted.
TEST_F(BootLoadOptionTest, BootNextIsDeletedOnlyForItsEntry) {
  Option Stored = LoaderOption();
  store.SetOption(1, StoredForm(Stored));
  store.SetOrder(u"BootOrder", {1});
  store.SetBootNext(1);
  UINTN Count = 0;
  BootOptionEntry *Entries = GetBootOptionEntries(&Count);
  ASSERT_EQ(Count, 2u);  // BootNext's and BootOrder's, both marked
  // Makes this record an ordinary entry; booting it must leave the pending BootNext for the other
  // one.
  Entries[1].IsBootNext = FALSE;
  BootLoadOption(&Entries[1]);
  EXPECT_EQ(Word(u"BootNext"), 1);
  BootLoadOption(&Entries[0]);
  EXPECT_FALSE(store.Get(u"BootNext"));
  EXPECT_EQ(Loader->Starts.size(), 2u);
  // Booting the other marked record finds BootNext already gone, which is
  // no failed write.
  Entries[1].IsBootNext = TRUE;
  BootLoadOption(&Entries[1]);
  EXPECT_EQ(Loader->Starts.size(), 3u);
  EXPECT_EQ(Entries[1].BootStatus, EFI_SUCCESS);
  for (const Code &C : CodesOf(fw)) {
    EXPECT_NE(C, kWriteError);
  }
  FreeBootOptionEntries(Entries, Count);
}

// A stored option whose file name lacks its NUL (and whose end node is
// longer than four bytes) boots the file the name's characters give.
TEST_F(BootLoadOptionTest, StoredFileNameWithoutNulBootsItsFile) {
  Option Stored = LoaderOption();
  OptionImage Image = StoredForm(Stored);
  Bytes &Path = Image.FilePath;
  Path.resize(Path.size() - 4);                                    // the end node
  Path.resize(Path.size() - 2);                                    // the name's NUL
  // The name has 16 characters, so without its NUL the node is 2 * 16 + 4 = 36 bytes long, and it
  // now ends the path.
  size_t FileNode = Path.size() - (2 * std::u16string(kLoaderName).size() + 4);
  // The node's length field must shrink with the data, from 38 to 36; otherwise the node would
  // reach into the end node appended below.
  Path[FileNode + 2] = (uint8_t)(Path[FileNode + 2] - 2);
  // Type 4 is a media node: this confirms that the computed offset hit the start of the file node.
  ASSERT_EQ(Path[FileNode], 4);
  // Four extra data bytes make this end node eight bytes long instead of the usual four.
  Append(Path, Node(0x7F, 0xFF, {0, 0, 0, 0}));
  store.SetOption(1, Image);
  store.SetOrder(u"BootOrder", {1});
  UINTN Count = 0;
  BootOptionEntry *Entries = GetBootOptionEntries(&Count);
  ASSERT_EQ(Count, 1u);
  BootLoadOption(&Entries[0]);
  EXPECT_EQ(Entries[0].BootStatus, EFI_SUCCESS);
  EXPECT_EQ(Loader->Starts.size(), 1u);
  EXPECT_EQ(CurrentDuringBoot, 1);  // the stored option itself, not a copy under a new number
  FreeBootOptionEntries(Entries, Count);
}

TEST_F(BootLoadOptionTest, BuiltInApplicationRaisesNoReadyToBoot) {
  const EFI_GUID Setup = sim::GuidFromText("4f510000-0000-4000-8000-00000000a001");
  sim::FirmwareVolume Fv(fw);
  // The fixture's loader lies on the disk, so the application needs a script of its own to catch
  // BootCurrent while it runs.
  auto App = fw.Images().AddScripted("setup", [this](const sim::ScriptedStart &) {
    CurrentDuringBoot = Word(u"BootCurrent");
    return sim::ScriptedResult{};
  });
  Fv.AddImage(Setup, fw.Images().StubBytes(App));
  Option Entry(OPTION_NUMBER_UNASSIGNED, kFixedVolume, LOAD_OPTION_ACTIVE | LOAD_OPTION_CATEGORY_APP);
  Entry.FilePath = Fv.FilePath(Setup);
  store.SetOption(0, OptionImage{.Description = u"Other"});
  store.SetOrder(u"BootOrder", {0});

  BootLoadOption(Entry.Get());

  EXPECT_EQ(Entry.Entry.BootStatus, EFI_SUCCESS);
  EXPECT_EQ(App->Starts.size(), 1u);
  EXPECT_EQ(CurrentDuringBoot, 1);  // the lowest number BootOrder leaves free
  EXPECT_FALSE(store.Get(u"BootCurrent"));
  // The two codes around the load and the start are still reported; only the ready-to-boot one is
  // missing.
  EXPECT_EQ(CodesOf(fw), (std::vector<Code>{kBeforeLoad, kBeforeStart}));
  EXPECT_EQ(gReadyToBootNotifications, 0u);
  EXPECT_TRUE(FilterRuns().empty());
}

TEST_F(BootLoadOptionTest, FilterStandsBeforeDiskBootsOnly) {
  // The device class alone does not decide: the legacy network case is marked as fixed and still
  // goes unfiltered, because its BBS type is not a disk.
  struct {
    const char *Name;
    std::string Path;  // empty: the loader on the fixed disk
    UINT32 VendorFlags;
    UINTN Number;
    bool Filtered;
  } Cases[] = {
      {"fixed disk", "", VENDOR_DEVICE_CLASS_FIXED, 1, true},
      {"legacy hard disk", BbsPath("HD"), VENDOR_DEVICE_CLASS_FIXED, 0x10, true},
      {"network", "PciRoot(0x0)/Pci(0x19,0x0)/MAC(001122334455,0x1)/IPv4(0.0.0.0)", 0, 1, false},
      {"legacy network", BbsPath("Network"), VENDOR_DEVICE_CLASS_FIXED, 0x10, false},
      {"USB disk", "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x2,0x0)/HD(1,MBR,0x4F510003,0x800,0x800)",
       VENDOR_DEVICE_CLASS_REMOVABLE, 1, false},
      {"removable, not USB", "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x2,0xFFFF,0x0)", VENDOR_DEVICE_CLASS_REMOVABLE, 1,
       false},
  };
  // Gives the BBS cases an operation to end in. Its status does not matter here, as the filter and
  // the signal come before the hand-off.
  LegacyBootHook = [](BootOptionEntry *Entry) { Entry->BootStatus = EFI_NOT_FOUND; };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    fw.Record().VariableWrites.clear();
    gReadyToBootNotifications = 0;
    Option Entry = LoaderOption(Case.Number);
    Entry.Entry.VendorFlags = Case.VendorFlags;
    if (!Case.Path.empty()) {
      Entry.FilePath = P(Case.Path);
      Entry.BbsIndex(5);
    }
    BootLoadOption(Entry.Get());
    EXPECT_EQ(FilterRuns().size(), Case.Filtered ? 1u : 0u);
    // Signalled once in each case, filtered or not, and also where the path leads to no file and
    // the boot fails.
    EXPECT_EQ(gReadyToBootNotifications, 1u);
    ASSERT_FALSE(fw.Record().StatusCodes.empty());
  }
}

TEST_F(BootLoadOptionTest, FirmwareBeforeUefi2HasNoReadyToBootGroup) {
  // The major version is in the upper 16 bits, so this is 1.10, below 2.00 (2 << 16), where event
  // groups begin.
  fw.SystemTable()->Hdr.Revision = (1 << 16) | 10;
  Option Entry = LoaderOption();
  BootLoadOption(Entry.Get());
  EXPECT_EQ(Entry.Entry.BootStatus, EFI_SUCCESS);
  EXPECT_EQ(gReadyToBootNotifications, 0u);
  // The progress code does not depend on the event group and is reported all the same.
  EXPECT_EQ(CodesOf(fw), (std::vector<Code>{kReadyToBoot, kBeforeLoad, kBeforeStart}));
}

TEST_F(BootLoadOptionTest, MissingFileIsNotFoundAndLeavesBootCurrent) {
  Option Entry = LoaderOption();
  Entry.FilePath = Volume->FilePath(u"\\EFI\\OQ\\missing.efi");
  BootLoadOption(Entry.Get());
  EXPECT_EQ(Entry.Entry.BootStatus, EFI_NOT_FOUND);
  // The file is looked up before the load is announced, so the load error follows ready-to-boot
  // directly, with no before-load code between them.
  EXPECT_EQ(CodesOf(fw), (std::vector<Code>{kReadyToBoot, kLoadError}));
  EXPECT_TRUE(fw.Record().Loads.empty());
  EXPECT_EQ(Word(u"BootCurrent"), 0);  // the entry was numbered Boot0000
}

// Firmware answers a failed authentication either by loading the image that
// may not start (EFI_SECURITY_VIOLATION) or by refusing it outright
// (EFI_ACCESS_DENIED, OVMF's answer); both get the prompt while Secure Boot
// is enforced, no other load error does.
TEST_F(BootLoadOptionTest, SecureBootRejectionShowsThePromptOnlyWhenEnforced) {
  struct {
    const char *Name;
    EFI_STATUS Verdict;
    uint8_t SecureBoot;
    bool Prompt;
  } Cases[] = {
      {"loaded but may not start, Secure Boot on", EFI_SECURITY_VIOLATION, 1, true},
      {"loaded but may not start, Secure Boot off", EFI_SECURITY_VIOLATION, 0, false},
      {"refused, Secure Boot on", EFI_ACCESS_DENIED, 1, true},
      {"refused, Secure Boot off", EFI_ACCESS_DENIED, 0, false},
      {"another load error, Secure Boot on", EFI_UNSUPPORTED, 1, false},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    sim::MessageDialogStandIn Dialog(fw);
    sim::DisplayOwnershipStandIn Display(fw);
    ForgetDisplayOwnership();
    fw.Variables().Preset(u"SecureBoot", gEfiGlobalVariableGuid,
                          EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, {Case.SecureBoot});
    // Answers every image with the case's verdict. It refers to Case, so it holds for this round,
    // and the next round sets its own.
    fw.Images().SetSecurityPolicy([&](const std::vector<uint8_t> &, const std::string &) { return Case.Verdict; });
    fw.Record().StatusCodes.clear();
    fw.Record().Loads.clear();

    Option Entry = LoaderOption();
    BootLoadOption(Entry.Get());

    // The prompt only informs: the entry keeps the firmware's own status whether or not it was
    // shown.
    EXPECT_EQ(Entry.Entry.BootStatus, Case.Verdict);
    EXPECT_EQ(Dialog.Calls.size(), Case.Prompt ? 1u : 0u);
    // Display ownership is called twice for a prompt and not at all without one.
    EXPECT_EQ(Display.Calls.size(), Case.Prompt ? 2u : 0u);
    EXPECT_EQ(CodesOf(fw), (std::vector<Code>{kReadyToBoot, kBeforeLoad, kLoadError}));
    EXPECT_TRUE(Loader->Starts.empty());
    // A rejected image is loaded but cannot start: it is not left behind.
    ASSERT_EQ(fw.Record().Loads.size(), 1u);
    if (fw.Record().Loads[0].Image != nullptr) {
      EXPECT_FALSE(fw.Images().IsImage(fw.Record().Loads[0].Image));
    }
    // The watchdog belongs to the start of an image, which none of these cases reaches.
    EXPECT_TRUE(fw.Record().Watchdog.empty());
  }
}

TEST_F(BootLoadOptionTest, ImageErrorIsReportedAndBootCurrentDeletedAllTheSame) {
  sim::ReentryNotifyStandIn Reentry(fw);
  // The loader hands this back when it exits: an error status together with exit text.
  Result = {EFI_LOAD_ERROR, u"no system"};
  Option Entry = LoaderOption();
  BootLoadOption(Entry.Get());

  EXPECT_EQ(Entry.Entry.BootStatus, EFI_LOAD_ERROR);
  ASSERT_NE(Entry.Entry.ExitData, nullptr);
  EXPECT_EQ(std::u16string(Entry.Entry.ExitData), u"no system");
  // The size is in bytes and includes the NUL: nine characters and the terminator make 20.
  EXPECT_EQ(Entry.Entry.ExitDataSize, sizeof(u"no system"));
  // The exit data outlives the boot and belongs to whoever holds the entry, so the test has to
  // release it.
  ReleaseExitData(&Entry.Entry);
  EXPECT_EQ(CodesOf(fw), (std::vector<Code>{kReadyToBoot, kBeforeLoad, kBeforeStart, kStartError}));
  // The entry says 1, but no such option is stored, so it was given the first free number, 0.
  EXPECT_EQ(CurrentDuringBoot, 0);
  EXPECT_FALSE(store.Get(u"BootCurrent"));
  ASSERT_EQ(fw.Record().Watchdog.size(), 2u);
  // The second call disarms the timer set before the start; otherwise it could reset the machine
  // after the image has returned.
  EXPECT_EQ(fw.Record().Watchdog[1].Timeout, 0u);

  // Told once the image is back, with its own interface and zeros.
  ASSERT_EQ(Reentry.Calls.size(), 1u);
  EXPECT_EQ(Reentry.Calls[0].This, Reentry.Interface());
  EXPECT_EQ(Reentry.Calls[0].Arguments, (std::array<UINTN, 5>{}));
  EXPECT_LT(fw.Record().Starts.at(0).Seq, Reentry.Calls[0].Seq);
}

// Two conditions must hold together, the platform setting and the boot category; each of the last
// two cases drops one of them.
TEST_F(BootLoadOptionTest, MemoryTypesAreUpdatedBeforeBootCategoryOptionsOnly) {
  struct {
    const char *Name;
    UINT32 Category;
    bool Setting;
    bool Updated;
  } Cases[] = {
      {"boot option, setting on", LOAD_OPTION_CATEGORY_BOOT, true, true},
      {"boot option, setting off", LOAD_OPTION_CATEGORY_BOOT, false, false},
      {"application, setting on", LOAD_OPTION_CATEGORY_APP, true, false},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Figures Previous = {{EfiACPIMemoryNVS, 100}, {MEMORY_TYPE_INFORMATION_END, 0}};
    Figures Current = {{EfiACPIMemoryNVS, 100}, {MEMORY_TYPE_INFORMATION_END, 0}};
    MemoryTypeTables Tables(fw, BOOT_WITH_FULL_CONFIGURATION, Previous, &Current);
    // Every case starts without the variable and, further down, with an empty record, so a counted
    // write can only come from this case's boot.
    fw.Variables().Remove(MEMORY_TYPE_INFORMATION_VARIABLE_NAME, gMemoryTypeInformationGuid);
    Pcd.SetBool(PCD_MEMORY_TYPE_UPDATE_TOKEN, Case.Setting);
    fw.Record().VariableWrites.clear();

    Option Entry = LoaderOption();
    Entry.Entry.Attributes = LOAD_OPTION_ACTIVE | Case.Category;
    BootLoadOption(Entry.Get());
    // The update is a side step: the boot succeeds whether it ran or not.
    EXPECT_EQ(Entry.Entry.BootStatus, EFI_SUCCESS);
    EXPECT_EQ(WritesTo(MEMORY_TYPE_INFORMATION_VARIABLE_NAME), Case.Updated ? 1u : 0u);
  }
}

TEST_F(BootLoadOptionTest, BbsOptionsGoToTheRegisteredLegacyOperation) {
  // Static so that the hook's lambda can reach it without a capture; it is reset below because it
  // keeps its value if the test is repeated.
  static BootOptionEntry *Handed;
  Handed = nullptr;
  Option Entry = LoaderOption(0x10);
  Entry.FilePath = P(BbsPath("HD"));
  Entry.BbsIndex(3);

  // Without a registered operation a BBS option cannot boot.
  BootLoadOption(Entry.Get());
  EXPECT_EQ(Entry.Entry.BootStatus, EFI_UNSUPPORTED);

  LegacyBootHook = [](BootOptionEntry *E) {
    Handed = E;
    E->BootStatus = EFI_DEVICE_ERROR;
  };
  BootLoadOption(Entry.Get());
  // The operation gets the caller's own entry, not a copy, so the status it writes is the one the
  // caller sees.
  EXPECT_EQ(Handed, &Entry.Entry);
  EXPECT_EQ(Entry.Entry.BootStatus, EFI_DEVICE_ERROR);
  // Nothing is loaded for a BBS option, and BootCurrent stays behind.
  EXPECT_TRUE(fw.Record().Loads.empty());
  EXPECT_TRUE(fw.Record().Watchdog.empty());
  // Unlike a started image, a BBS boot that returns does not delete the variable. It names
  // Boot0000, the number given to the entry.
  EXPECT_EQ(Word(u"BootCurrent"), 0);
  // One code for each of the two boots so far: even the one without a registered operation got as
  // far as ready-to-boot.
  EXPECT_EQ(CodesOf(fw), (std::vector<Code>{kReadyToBoot, kReadyToBoot}));

  // The images register the library's own operation, which needs the
  // legacy BIOS this machine does not have.
  LegacyBootHook = BootLegacyOption;
  BootLoadOption(Entry.Get());
  EXPECT_EQ(Entry.Entry.BootStatus, EFI_UNSUPPORTED);
}

TEST_F(BootLoadOptionTest, NetworkOptionIsPreparedAndTheScreenCleared) {
  sim::NetworkBootPrepareStandIn Prepare(fw);
  // The 112 hex digits in the path are 56 data bytes, which with the four-byte node header make
  // the 60 of an IPv6 node.
  Option Network = LoaderOption();
  // An IPv6 node (messaging 13, 60 bytes) ends the path.
  Network.FilePath = P("PciRoot(0x0)/Pci(0x19,0x0)/MAC(001122334455,0x1)/Path(3,13," + std::string(112, '0') + ")");
  BootLoadOptionClearingScreen(Network.Get());
  ASSERT_EQ(Prepare.Calls.size(), 1u);
  EXPECT_EQ(Clears(), 2u);  // before and after the boot
  // The preparation and the first clear come before the boot.
  ASSERT_FALSE(fw.Record().StatusCodes.empty());
  // The boot reports its first progress code at ready-to-boot, so an earlier sequence number
  // places the preparation ahead of it.
  EXPECT_LT(Prepare.Calls[0].Seq, fw.Record().StatusCodes[0].Seq);

  Option Disk = LoaderOption();
  BootLoadOptionClearingScreen(Disk.Get());
  // Both counts run on from the network boot: no further preparation for a disk, and one more
  // clear on top of the two.
  EXPECT_EQ(Prepare.Calls.size(), 1u);
  EXPECT_EQ(Clears(), 3u);  // after the boot only
  EXPECT_EQ(Disk.Entry.BootStatus, EFI_SUCCESS);
}

}  // namespace
