// The OS recovery boot on the simulated machine: the GPT and MBR target
// searches, the legacy recovery request, the boots of the recorded target and
// the cold reset for locked self-encrypting drives over two boots.
#include "RecoverySimTest.h"

#include <functional>

#include "DialogStandIns.h"
#include "PlatformSettings.h"
#include "UefiBootServicesTableLib.h"
#include "boot/BootMode.h"
#include "legacy/LegacyBoot.h"

using namespace oqtest;

namespace {

// ---- The GPT target ----------------------------------------------------------------

TEST_F(RecoveryTest, GptTargetIsTheFirstGptFileSystemWithALoader) {
  struct {
    const char *Name;
    std::vector<std::u16string> EspFiles;
    std::vector<std::u16string> MbrFiles;  // on a file system of an MBR partition
    bool Found;
  } Cases[] = {
      {"a system partition with only the Windows boot manager", {kWindowsBootManagerFile}, {}, true},
      {"the vendor recovery loader alone", {kVendorRecoveryLoaderFile}, {}, true},
      {"another file", {u"\\EFI\\BOOT\\BOOTX64.EFI"}, {}, false},
      {"the loader on an MBR partition only", {}, {kWindowsBootManagerFile}, false},
  };
  MbrRecoveryDisk Mbr(fw, MbrImage({}));
  sim::BlockDevice Partition(fw, *Mbr.Disk, 0x800, 0x800, sim::DeviceNodeFromText(std::string(kMbrPartition)));
  sim::SimpleFileSystem MbrFiles(fw, Partition);
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    for (const auto &File : Case.EspFiles) {
      M.Esp->AddFile(File, {0x4D, 0x5A});
    }
    for (const auto &File : Case.MbrFiles) {
      MbrFiles.AddFile(File, {0x4D, 0x5A});
    }

    EXPECT_EQ(FindGptRecoveryTarget(), Case.Found);
    if (Case.Found) {
      EXPECT_EQ(Recorded(GPT_OS_RECOVERY_HANDLE_VARIABLE_NAME), M.EspPartition->Handle());
    } else {
      EXPECT_FALSE(Recorded(GPT_OS_RECOVERY_HANDLE_VARIABLE_NAME));
    }
    EXPECT_EQ(M.Esp->OpenHandles(), 0u);
    EXPECT_EQ(MbrFiles.OpenHandles(), 0u);

    for (const auto &File : Case.EspFiles) {
      M.Esp->Remove(File);
    }
    for (const auto &File : Case.MbrFiles) {
      MbrFiles.Remove(File);
    }
    fw.Variables().Remove(GPT_OS_RECOVERY_HANDLE_VARIABLE_NAME, gOqVariableGuid);
  }
}

TEST_F(RecoveryTest, GptTargetThatCannotBeRecordedIsNotFound) {
  M.Esp->AddFile(kWindowsBootManagerFile, {0x4D, 0x5A});
  fw.Variables().FailWritesTo(GPT_OS_RECOVERY_HANDLE_VARIABLE_NAME);
  EXPECT_FALSE(FindGptRecoveryTarget());
}

TEST_F(RecoveryTest, AHandleVariableStoredWithOtherAttributesIsReplaced) {
  // A non-volatile copy from an earlier boot, or one another program left:
  // the found target is recorded all the same, boot-time only.
  M.Esp->AddFile(kWindowsBootManagerFile, {0x4D, 0x5A});
  MbrRecoveryDisk Disk(fw, MbrImage({{0x07, 0x800, u"OQ_RECOVERY"}}));
  const Bytes Stale(8, 0x5A);
  struct {
    const char16_t *Name;
    std::function<BOOLEAN()> Find;
    EFI_HANDLE Target;
  } Cases[] = {
      {GPT_OS_RECOVERY_HANDLE_VARIABLE_NAME, FindGptRecoveryTarget, M.EspPartition->Handle()},
      {MBR_OS_RECOVERY_HANDLE_VARIABLE_NAME, FindMbrRecoveryTarget, Disk.Disk->Handle()},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(std::string(Case.Name, Case.Name + std::char_traits<char16_t>::length(Case.Name)));
    fw.Variables().Preset(Case.Name, gOqVariableGuid, NV_BS_RT, Stale);
    EXPECT_TRUE(Case.Find());
    EXPECT_EQ(Recorded(Case.Name), Case.Target);  // with the boot-time attributes
  }
}

TEST_F(RecoveryTest, AHandleVariableStoredWithOtherAttributesIsNoTarget) {
  // A non-volatile copy outlives the boot whose handle it holds (here one
  // that names a live handle, as the same allocations give the same handles
  // from boot to boot). Taken as this boot's target, it would pass over the
  // MBR target found now.
  MbrRecoveryDisk Disk(fw, MbrImage({{0x07, 0x800, u"OQ_RECOVERY"}}));
  uint64_t Esp = (uint64_t)(uintptr_t)M.EspPartition->Handle();
  fw.Variables().Preset(GPT_OS_RECOVERY_HANDLE_VARIABLE_NAME, gOqVariableGuid, NV_BS_RT,
                        Bytes((const uint8_t *)&Esp, (const uint8_t *)&Esp + 8));
  EXPECT_EQ(ReadRecoveryHandle(GPT_OS_RECOVERY_HANDLE_VARIABLE_NAME), nullptr);
  ASSERT_TRUE(PrepareSystemRecovery());
  EXPECT_EQ(BootSystemRecovery(), EFI_LOAD_ERROR);
  EXPECT_TRUE(fw.Variables().Read(F11_REQUEST_VARIABLE_NAME, gOqVariableGuid));  // the MBR target's boot
}

// ---- Booting the GPT target ----------------------------------------------------------

TEST_F(RecoveryTest, WindowsBootManagerStartsWithTheRecoveryBcdAfterTheVendorLoaderFails) {
  auto Windows = AddLoader(kWindowsBootManagerFile, "Windows boot manager");
  ASSERT_TRUE(FindGptRecoveryTarget());
  Cmos.Set(BOOT_MODE_CMOS_INDEX, 0xA5);

  EXPECT_EQ(BootSystemRecovery(), EFI_LOAD_ERROR);

  // The vendor loader's file is missing: that boot fails to load; then the
  // Windows boot manager starts with the recovery BCD as its load options.
  EXPECT_EQ(CodesOf(fw), (std::vector<Code>{kReadyToBoot, kLoadError, kReadyToBoot, kBeforeLoad, kBeforeStart}));
  ASSERT_EQ(Windows->Starts.size(), 1u);
  EXPECT_EQ(Windows->Starts[0].LoadOptions, RecoveryBcdBytes());
  EXPECT_EQ(Windows->Starts[0].FilePath, P("EFI\\Microsoft\\Boot\\bootmgfw.efi"));
  EXPECT_EQ(Windows->Starts[0].DeviceHandle, M.EspPartition->Handle());
  // Bit 0 of CMOS 0x6B is cleared, the other bits are kept.
  EXPECT_EQ(Cmos.Get(BOOT_MODE_CMOS_INDEX), 0xA4);
  // Both entries were written as options of their own, outside BootOrder.
  EXPECT_FALSE(store.Order());
}

TEST_F(RecoveryTest, VendorLoaderBootsFirstAndTheWindowsBootManagerWhenItComesBack) {
  std::vector<std::string> Started;
  auto Vendor = fw.Images().AddScripted("vendor loader", [&](const sim::ScriptedStart &S) {
    Started.push_back("vendor");
    EXPECT_TRUE(S.LoadOptions.empty());
    return sim::ScriptedResult{EFI_ABORTED, u"back"};
  });
  auto Windows = fw.Images().AddScripted("Windows boot manager", [&](const sim::ScriptedStart &) {
    Started.push_back("windows");
    return sim::ScriptedResult{};
  });
  M.Esp->AddFile(kVendorRecoveryLoaderFile, fw.Images().StubBytes(Vendor));
  M.Esp->AddFile(kWindowsBootManagerFile, fw.Images().StubBytes(Windows));
  ASSERT_TRUE(FindGptRecoveryTarget());

  EXPECT_EQ(BootSystemRecovery(), EFI_LOAD_ERROR);
  EXPECT_EQ(Started, (std::vector<std::string>{"vendor", "windows"}));
  // The vendor loader's exit data was released with its entry (leak check).
}

// Under Secure Boot a vendor loader that fails authentication is refused the
// way OVMF refuses it; the user confirms the prompt and the Windows boot
// manager is tried next.
TEST_F(RecoveryTest, AnUnauthenticatedVendorLoaderGetsThePromptBeforeTheWindowsBootManager) {
  auto Vendor = AddLoader(kVendorRecoveryLoaderFile, "vendor loader");
  auto Windows = AddLoader(kWindowsBootManagerFile, "Windows boot manager");
  fw.Variables().Preset(u"SecureBoot", gEfiGlobalVariableGuid,
                        EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, {1});
  fw.Images().SetSecurityPolicy([](const std::vector<uint8_t> &, const std::string &Identity) {
    return Identity == "vendor loader" ? EFI_ACCESS_DENIED : EFI_SUCCESS;
  });
  sim::MessageDialogStandIn Dialog(fw);
  ASSERT_TRUE(FindGptRecoveryTarget());

  EXPECT_EQ(BootSystemRecovery(), EFI_LOAD_ERROR);
  EXPECT_TRUE(Vendor->Starts.empty());
  ASSERT_EQ(Dialog.Calls.size(), 1u);
  EXPECT_EQ(Dialog.Calls[0].Title, u"Secure Boot");
  ASSERT_EQ(Windows->Starts.size(), 1u);
  ASSERT_EQ(fw.Record().Starts.size(), 1u);
  EXPECT_LT(Dialog.Calls[0].Seq, fw.Record().Starts[0].Seq);
  EXPECT_EQ(Windows->Starts[0].LoadOptions, RecoveryBcdBytes());
}

TEST_F(RecoveryTest, RecoveryBootWithoutAUsableTarget) {
  // No target at all.
  EXPECT_EQ(BootSystemRecovery(), EFI_NOT_FOUND);
  // A recorded handle that is gone: neither entry can be built.
  Record(GPT_OS_RECOVERY_HANDLE_VARIABLE_NAME, (EFI_HANDLE)(uintptr_t)0x5A5A0);
  EXPECT_EQ(BootSystemRecovery(), EFI_NOT_FOUND);
  EXPECT_TRUE(fw.Record().Loads.empty());
  // A variable larger or smaller than 8 bytes counts as no target, never as
  // a part of a handle.
  for (size_t Size : {9, 4, 1}) {
    SCOPED_TRACE(Size);
    fw.Variables().Preset(GPT_OS_RECOVERY_HANDLE_VARIABLE_NAME, gOqVariableGuid, OS_RECOVERY_HANDLE_ATTRIBUTES,
                          Bytes(Size, 0x11));
    EXPECT_EQ(ReadRecoveryHandle(GPT_OS_RECOVERY_HANDLE_VARIABLE_NAME), nullptr);
  }
}

// ---- The legacy recovery request -----------------------------------------------------

TEST_F(RecoveryTest, LegacyRequestOperations) {
  struct Step {
    UINT8 Operation;
    UINT32 Value;
    EFI_STATUS Status;
  };
  struct {
    const char *Name;
    std::vector<Step> Steps;
    Request After;
  } Cases[] = {
      {"clear", {{LegacyRecoveryClear, 0, EFI_SUCCESS}}, {0, LEGACY_RECOVERY_NO_LBA}},
      {"store a starting LBA",
       {{LegacyRecoveryClear, 0, EFI_SUCCESS}, {LegacyRecoveryStoreLba, 0x800, EFI_SUCCESS}},
       {0, 0x800}},
      {"arm after a starting LBA",
       {{LegacyRecoveryClear, 0, EFI_SUCCESS},
        {LegacyRecoveryStoreLba, 0x800, EFI_SUCCESS},
        {LegacyRecoveryArm, 0, EFI_SUCCESS}},
       {1, 0x800}},
      {"arm without a starting LBA stays unarmed",
       {{LegacyRecoveryClear, 0, EFI_SUCCESS}, {LegacyRecoveryArm, 0, EFI_SUCCESS}},
       {0, LEGACY_RECOVERY_NO_LBA}},
      {"an operation that does not exist changes nothing", {{3, 0x800, EFI_INVALID_PARAMETER}}, {0x77, 0x77777777}},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    SetLegacyRequest(0x77, 0x77777777);
    for (const auto &S : Case.Steps) {
      EXPECT_EQ(SetLegacyRecoveryRequest(S.Operation, S.Value), S.Status);
    }
    Request R = LegacyRequest();
    EXPECT_EQ(R.Armed, Case.After.Armed);
    EXPECT_EQ(R.StartLba, Case.After.StartLba);
  }
  // Every change happened with the range unlocked, and it is locked again.
  EXPECT_TRUE(M.Region->WritesWhileLocked().empty());
  EXPECT_FALSE(M.Region->Unlocked(LEGACY_RECOVERY_REQUEST_ADDRESS));
  for (const auto &Call : M.Region->Calls()) {
    EXPECT_EQ(Call.Start, LEGACY_RECOVERY_REGION_START);
    EXPECT_EQ(Call.Length, LEGACY_RECOVERY_REGION_LENGTH);
  }
}

TEST_F(RecoveryTest, LegacyRequestWithoutTheRegionProtocol) {
  SetLegacyRequest(0, 0x800);
  M.Region.reset();
  EXPECT_EQ(SetLegacyRecoveryRequest(LegacyRecoveryArm, 0), EFI_NOT_FOUND);
  EXPECT_EQ(LegacyRequest().Armed, 0);
  // The MBR recovery boot ends there, before anything is written.
  Record(MBR_OS_RECOVERY_HANDLE_VARIABLE_NAME, M.Disk->Handle());
  EXPECT_EQ(BootSystemRecovery(), EFI_NOT_FOUND);
  EXPECT_FALSE(fw.Variables().Read(F11_REQUEST_VARIABLE_NAME, gOqVariableGuid));
}

// ---- The MBR target ------------------------------------------------------------------

TEST_F(RecoveryTest, MbrTargetIsTheDiskWithTheLabelledPartition) {
  struct {
    const char *Name;
    std::vector<NtfsPartition> Partitions;
    std::optional<uint32_t> StartLba;  // the recovery partition, when one is found
    std::vector<EFI_LBA> NeverRead;
  } Cases[] = {
      {"NTFS partition with the label", {{0x07, 0x800, u"OQ_RECOVERY"}}, 0x800, {}},
      {"Linux partition with the label", {{0x83, 0x800, u"OQ_RECOVERY"}}, 0x800, {}},
      {"the label followed by another character", {{0x07, 0x800, u"OQ_RECOVERYX"}}, std::nullopt, {}},
      {"the label on a FAT32 partition", {{0x0C, 0x800, u"OQ_RECOVERY"}}, std::nullopt, {0x800}},
      {"the second of two NTFS partitions", {{0x07, 0x800, u"WINDOWS"}, {0x07, 0x1800, u"OQ_RECOVERY"}}, 0x1800, {}},
      {"an entry that starts at LBA 0 is skipped", {{0x07, 0, u""}, {0x07, 0x1800, u"OQ_RECOVERY"}}, 0x1800, {}},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    MbrRecoveryDisk Disk(fw, MbrImage(Case.Partitions));
    SetLegacyRequest(1, 0x1234);
    fw.Variables().Remove(MBR_OS_RECOVERY_HANDLE_VARIABLE_NAME, gOqVariableGuid);

    EXPECT_EQ(FindMbrRecoveryTarget(), Case.StartLba.has_value());
    Request R = LegacyRequest();
    EXPECT_EQ(R.Armed, 0);
    EXPECT_EQ(R.StartLba, Case.StartLba.value_or(LEGACY_RECOVERY_NO_LBA));
    if (Case.StartLba) {
      EXPECT_EQ(Recorded(MBR_OS_RECOVERY_HANDLE_VARIABLE_NAME), Disk.Disk->Handle());
    } else {
      EXPECT_FALSE(Recorded(MBR_OS_RECOVERY_HANDLE_VARIABLE_NAME));
    }
    // LBA 0 is read once, as the MBR; other partition types never.
    std::vector<EFI_LBA> Reads = Disk.Reads();
    EXPECT_EQ(std::count(Reads.begin(), Reads.end(), 0u), 1);
    for (EFI_LBA Lba : Case.NeverRead) {
      EXPECT_EQ(std::count(Reads.begin(), Reads.end(), Lba), 0) << Lba;
    }
  }
  EXPECT_TRUE(M.Region->WritesWhileLocked().empty());
}

TEST_F(RecoveryTest, MbrSearchReadsTheVolumeRecordWhereTheBootRecordSaysItIs) {
  // 4 KiB records (0xF4) and 4 sectors per cluster: record 3 lies 24 sectors
  // behind the table, and the whole record is read.
  sim::DiskImage Image = sim::MbrDisk(0x4000, {{0x07, 0x800, 0x800}});
  sim::NtfsVolume V;
  V.SectorsPerCluster = 4;
  V.MftCluster = 16;
  V.ClustersPerRecord = 0xF4;
  V.TotalSectors = 0x800;
  V.Label = u"OQ_RECOVERY";
  sim::WriteNtfsVolume(Image, 0x800, V);
  MbrRecoveryDisk Disk(fw, std::move(Image));

  ASSERT_TRUE(FindMbrRecoveryTarget());
  const EFI_LBA RecordLba = 0x800 + 16 * 4 + 3 * 8;
  bool WholeRecord = false;
  for (const auto &A : Disk.Disk->Accesses()) {
    WholeRecord = WholeRecord || (A.Lba == RecordLba && A.Size == 4096);
  }
  EXPECT_TRUE(WholeRecord);
}

TEST_F(RecoveryTest, MbrSearchSkipsUnreadableBootRecordsAndRecordsPastTheMedium) {
  // The first partition's boot record cannot be read, the second's table
  // lies past the disk: only the third is found.
  sim::DiskImage Image = sim::MbrDisk(0x4000, {{0x07, 0x800, 0x800}, {0x07, 0x1000, 0x800}, {0x07, 0x1800, 0x800}});
  sim::NtfsVolume Far;
  Far.MftCluster = 0x100000;
  sim::NtfsVolume Good;
  Good.Label = u"OQ_RECOVERY";
  Good.TotalSectors = 0x800;
  Image.Write(0x1000, sim::NtfsBootSector(Far));
  sim::WriteNtfsVolume(Image, 0x1800, Good);
  MbrRecoveryDisk Disk(fw, std::move(Image));
  Disk.Disk->FailAccessesAt(0x800, EFI_DEVICE_ERROR);

  ASSERT_TRUE(FindMbrRecoveryTarget());
  EXPECT_EQ(LegacyRequest().StartLba, 0x1800u);
}

TEST_F(RecoveryTest, StorageSecurityDiskIsTheFallbackWithTheRequestCleared) {
  MbrRecoveryDisk Plain(fw, MbrImage({{0x07, 0x800, u"DATA"}}));
  // A GPT partition that speaks the protocol does not qualify.
  sim::StorageSecurity OnGptPartition(fw, *M.EspPartition);
  MbrRecoveryDisk Sed(fw, MbrImage({{0x07, 0x800, u"WINDOWS"}}), 2);
  Sed.SpeakStorageSecurity(fw);

  EXPECT_TRUE(FindMbrRecoveryTarget());
  EXPECT_EQ(Recorded(MBR_OS_RECOVERY_HANDLE_VARIABLE_NAME), Sed.Disk->Handle());
  Request R = LegacyRequest();
  EXPECT_EQ(R.Armed, 0);
  EXPECT_EQ(R.StartLba, LEGACY_RECOVERY_NO_LBA);

  // Booting it: arming without a starting LBA leaves the request unarmed,
  // "F11RequestVar" is written and the disk's BBS options are tried.
  EXPECT_EQ(BootSystemRecovery(), EFI_LOAD_ERROR);
  EXPECT_EQ(LegacyRequest().Armed, 0);
  auto Request = fw.Variables().Read(F11_REQUEST_VARIABLE_NAME, gOqVariableGuid);
  ASSERT_TRUE(Request);
  EXPECT_EQ(Request->Attributes, F11_REQUEST_ATTRIBUTES);
  EXPECT_EQ(Request->Data, Bytes{0});
}

TEST_F(RecoveryTest, PrepareFindsGptBeforeMbrAndBootsNothingWithoutTheColdReset) {
  auto Windows = AddLoader(kWindowsBootManagerFile, "Windows boot manager");
  MbrRecoveryDisk Disk(fw, MbrImage({{0x07, 0x800, u"OQ_RECOVERY"}}));

  EXPECT_TRUE(PrepareSystemRecovery());
  EXPECT_TRUE(Recorded(GPT_OS_RECOVERY_HANDLE_VARIABLE_NAME));
  EXPECT_FALSE(Recorded(MBR_OS_RECOVERY_HANDLE_VARIABLE_NAME));
  EXPECT_TRUE(Windows->Starts.empty());

  M.Esp->Remove(kWindowsBootManagerFile);
  fw.Variables().Remove(GPT_OS_RECOVERY_HANDLE_VARIABLE_NAME, gOqVariableGuid);
  EXPECT_TRUE(PrepareSystemRecovery());
  EXPECT_EQ(Recorded(MBR_OS_RECOVERY_HANDLE_VARIABLE_NAME), Disk.Disk->Handle());

  Disk.Disk.reset();
  fw.Variables().Remove(MBR_OS_RECOVERY_HANDLE_VARIABLE_NAME, gOqVariableGuid);
  EXPECT_FALSE(PrepareSystemRecovery());
}

// ---- The legacy boot of the MBR target ------------------------------------------------

// The boot routine hands BBS options to the registered legacy operation;
// this one records what it was given and what the request held then.
struct LegacyBoots {
  struct Boot {
    UINTN OptionNumber;
    uint8_t Armed;
    bool RequestVariable;
  };
  static inline std::vector<Boot> Boots;
  static inline RecoveryTest *Test = nullptr;
  static VOID Operation(BootOptionEntry *Entry);
};

class LegacyRecoveryTest : public RecoveryTest {
 protected:
  LegacyRecoveryTest() {
    LegacyBoots::Boots.clear();
    LegacyBoots::Test = this;
    LegacyBootHook = LegacyBoots::Operation;
    M.Bios->Hdd().push_back(HDD_INFO{});
  }
  ~LegacyRecoveryTest() override { LegacyBoots::Test = nullptr; }

 public:
  using RecoveryTest::LegacyRequest;
  sim::Firmware &Fw() { return fw; }

  // BBS entries 0 .. Count-1, all hard disks on bus 0 device 0x1F.
  void Bbs(size_t Count) {
    M.Bios->Bbs().assign(Count, sim::LegacyBios::Entry(BBS_HARDDISK, 0, 0, 0x1F, 0, 0x01, 0x06));
  }
  void BbsOption(uint16_t Number, uint16_t BbsIndex) {
    OptionImage O;
    O.Description = u"Legacy disk";
    O.FilePath = P(BbsPath("HD"));
    O.OptionalData = {(uint8_t)BbsIndex, (uint8_t)(BbsIndex >> 8)};
    store.SetOption(Number, O);
  }
  std::vector<UINTN> Booted() {
    std::vector<UINTN> Out;
    for (const auto &B : LegacyBoots::Boots) {
      Out.push_back(B.OptionNumber);
    }
    return Out;
  }
};

VOID LegacyBoots::Operation(BootOptionEntry *Entry) {
  auto *T = static_cast<LegacyRecoveryTest *>(Test);
  Boots.push_back({Entry->OptionNumber, T->LegacyRequest().Armed,
                   T->Fw().Variables().Read(F11_REQUEST_VARIABLE_NAME, gOqVariableGuid).has_value()});
  Entry->BootStatus = EFI_DEVICE_ERROR;  // the legacy boot failed and came back
}

TEST_F(LegacyRecoveryTest, ArmedRequestAndTheSataDisksBbsOptionsInOrder) {
  // The machine's SATA disk is port 0 behind Pci(0x17,0x0).
  Bbs(4);
  M.Bios->Bbs()[1] = sim::LegacyBios::Entry(BBS_HARDDISK, 0, 0, 0x17, 0, 0x01, 0x06);
  M.Bios->Bbs()[1].IBV1 = 0x10 | 1;  // port 1: not this disk
  M.Bios->Bbs()[1].IBV2 = 0xFFFF;
  M.Bios->Bbs()[2] = M.Bios->Bbs()[1];
  M.Bios->Bbs()[2].IBV1 = 0x10 | 0;
  BbsOption(3, 2);
  BbsOption(4, 1);
  BbsOption(5, 2);
  store.SetOrder(u"BootOrder", {4, 3, 5});
  Record(MBR_OS_RECOVERY_HANDLE_VARIABLE_NAME, M.Disk->Handle());
  SetLegacyRequest(0, 0x800);

  EXPECT_EQ(BootSystemRecovery(), EFI_LOAD_ERROR);
  EXPECT_EQ(Booted(), (std::vector<UINTN>{3, 5}));
  for (const auto &B : LegacyBoots::Boots) {
    EXPECT_EQ(B.Armed, 1);
    EXPECT_TRUE(B.RequestVariable);
  }
  EXPECT_TRUE(M.Region->WritesWhileLocked().empty());
}

TEST_F(LegacyRecoveryTest, BbsIndexByTheKindOfTheDisksPath) {
  sim::PciDevice Nvme(fw, *M.Root, sim::PciConfig::Endpoint(0x144D, 0xA808, 0x01, 0x08, 0x02),
                      sim::PciDevice::Options{
                          .Bus = 2, .Device = 0, .Function = 0, .Path = P("PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)")});
  // A SATA port's entry: on the controller at (Device, Function) of bus 0.
  auto Sata = [](UINT32 Device, UINT32 Function, UINT32 Ibv1, UINT32 Ibv2) {
    BBS_TABLE E = sim::LegacyBios::Entry(BBS_HARDDISK, 0, 0, Device, Function, 0x01, 0x06);
    E.IBV1 = Ibv1;
    E.IBV2 = Ibv2;
    return E;
  };
  constexpr const char *kSataPath = "PciRoot(0x0)/Pci(0x17,0x0)/Sata(0x3,0x2,0x0)";
  constexpr const char *kVendorPath = "VenHw(4F510000-0000-4000-8000-0000000000E1)/Scsi(0x0,0x0)";
  struct {
    const char *Name;
    std::string DiskPath;
    size_t TableSize;
    std::optional<std::pair<size_t, BBS_TABLE>> Entry;  // placed in a table of plain hard disks
    std::vector<UINTN> Booted;
  } Cases[] = {
      {"SATA port and multiplier port of the disk", kSataPath, 8, {{5, Sata(0x17, 0, 0x10 | 3, 2)}}, {105}},
      {"a SATA entry on another controller", kSataPath, 8, {{5, Sata(0x1F, 2, 0x10 | 3, 2)}}, {}},
      {"a SATA port without the port bit", kSataPath, 8, {{5, Sata(0x17, 0, 3, 2)}}, {}},
      {"another multiplier port", kSataPath, 8, {{5, Sata(0x17, 0, 0x10 | 3, 1)}}, {}},
      {"the NVMe controller's entry",
       "PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)/NVMe(0x1,00-00-00-00-00-00-00-00)",
       8,
       {{6, sim::LegacyBios::Entry(BBS_HARDDISK, 0, 2, 0, 0, 0x01, 0x08)}},
       {106}},
      {"an add-in device's disk", kVendorPath, 29, std::nullopt, {121}},
      {"an add-in device without index 21", kVendorPath, 21, std::nullopt, {}},
      {"any other path", "PciRoot(0x0)/Pci(0x1D,0x0)/USB(0x1,0x0)", 29, std::nullopt, {}},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    LegacyBoots::Boots.clear();
    Bbs(Case.TableSize);
    if (Case.Entry) {
      M.Bios->Bbs()[Case.Entry->first] = Case.Entry->second;
    }
    std::vector<uint16_t> Order;
    for (uint16_t Index = 0; Index < Case.TableSize; Index++) {
      BbsOption(100 + Index, Index);
      Order.push_back(100 + Index);
    }
    store.SetOrder(u"BootOrder", Order);
    sim::BlockDevice Disk(fw, P(Case.DiskPath), sim::BlankDisk(64));
    BootLegacyRecoveryDisk(Disk.Handle());
    EXPECT_EQ(Booted(), Case.Booted);
  }
}

// The legacy BIOS's answer with its HDD information counted as none, the
// table pointer still given.
struct NoHddCount {
  static inline EFI_LEGACY_BIOS_GET_BBS_INFO Original = nullptr;
  static EFI_STATUS EFIAPI GetBbsInfo(EFI_LEGACY_BIOS_PROTOCOL *This, UINT16 *HddCount, HDD_INFO **HddInfo,
                                      UINT16 *BbsCount, BBS_TABLE **BbsTable) {
    EFI_STATUS Status = Original(This, HddCount, HddInfo, BbsCount, BbsTable);
    *HddCount = 0;
    return Status;
  }
};

TEST_F(LegacyRecoveryTest, NoLegacyBootWithoutTheBbsTableOrItsHddInformation) {
  Bbs(4);
  M.Bios->Bbs()[2] = sim::LegacyBios::Entry(BBS_HARDDISK, 0, 0, 0x17, 0, 0x01, 0x06);
  M.Bios->Bbs()[2].IBV1 = 0x10;
  M.Bios->Bbs()[2].IBV2 = 0xFFFF;
  BbsOption(1, 2);
  store.SetOrder(u"BootOrder", {1});

  M.Bios->Hdd().clear();
  BootLegacyRecoveryDisk(M.Disk->Handle());
  M.Bios->Hdd().push_back(HDD_INFO{});
  M.Bios->FailGetBbsInfo(EFI_DEVICE_ERROR);
  BootLegacyRecoveryDisk(M.Disk->Handle());
  EXPECT_TRUE(Booted().empty());

  M.Bios->FailGetBbsInfo(EFI_SUCCESS);
  NoHddCount::Original = M.Bios->Protocol()->GetBbsInfo;
  M.Bios->Protocol()->GetBbsInfo = NoHddCount::GetBbsInfo;
  BootLegacyRecoveryDisk(M.Disk->Handle());
  M.Bios->Protocol()->GetBbsInfo = NoHddCount::Original;
  EXPECT_TRUE(Booted().empty());

  BootLegacyRecoveryDisk(M.Disk->Handle());
  EXPECT_EQ(Booted(), std::vector<UINTN>{1});
}

// ---- The cold reset for locked drives --------------------------------------------------

class ColdResetTest : public RecoveryTest {
 protected:
  void Drive(sim::TcgDiscovery D) {
    Drives.push_back(std::make_unique<MbrRecoveryDisk>(fw, sim::BlankDisk(64), 1 + Drives.size()));
    Drives.back()->SpeakStorageSecurity(fw);
    Drives.back()->Security->Respond(1, 0x0100, sim::TcgLevel0Discovery(D));
  }
  void Locked() { Drive({.Locking = true, .LockingEnabled = true}); }
  std::optional<sim::Variable> ColdReset() {
    return fw.Variables().Read(F11_COLD_RESET_VARIABLE_NAME, gOqVariableGuid);
  }

  std::vector<std::unique_ptr<MbrRecoveryDisk>> Drives;
};

TEST_F(ColdResetTest, LockedDriveResetsOnceOverTwoBoots) {
  auto Windows = AddLoader(kWindowsBootManagerFile, "Windows boot manager");
  Locked();

  // First recovery request: the reset is recorded and the machine resets.
  auto First = fw.RunBoot([] {
    if (PrepareSystemRecovery()) {
      BootSystemRecovery();
    }
  });
  ASSERT_TRUE(First.WasReset());
  EXPECT_EQ(First.Reset->Type, EfiResetCold);
  EXPECT_TRUE(Windows->Starts.empty());
  auto Marker = ColdReset();
  ASSERT_TRUE(Marker);
  EXPECT_EQ(Marker->Attributes, F11_COLD_RESET_ATTRIBUTES);
  EXPECT_EQ(Marker->Data, Bytes{0});
  // The drive was asked for its Level 0 Discovery.
  const auto &Command = Drives[0]->Security->Commands().at(0);
  EXPECT_EQ(Command.MediaId, 0u);
  EXPECT_EQ(Command.Timeout, 0x1000000u);
  EXPECT_EQ(Command.Protocol, 1);
  EXPECT_EQ(Command.SpecificData, 0x0100);
  EXPECT_EQ(Command.BufferSize, 512u);

  // After the reset the request finds the marker: the target is searched
  // again (the handles are new), booted at once, and the marker is gone.
  fw.NextBoot();
  auto Second = fw.RunBoot([] { EXPECT_TRUE(PrepareSystemRecovery()); });
  ASSERT_TRUE(Second.Returned());
  ASSERT_EQ(Windows->Starts.size(), 1u);
  EXPECT_EQ(Windows->Starts[0].Boot, 2u);
  EXPECT_FALSE(ColdReset());
  EXPECT_EQ(fw.Record().Resets.size(), 1u);
}

TEST_F(ColdResetTest, WhichDrivesCauseTheReset) {
  struct {
    const char *Name;
    std::vector<std::optional<sim::TcgDiscovery>> Drives;  // nullopt: the drive does not answer
    bool Setting320;
    bool Reset;
    std::optional<Bytes> RecordBefore;  // "F11ColdReset" left by a reset before this boot
  } Cases[] = {
      {"a locking-enabled drive", {sim::TcgDiscovery{.LockingEnabled = true}}, false, true},
      {"with setting 320", {sim::TcgDiscovery{.LockingEnabled = true}}, true, false},
      {"locking supported, not enabled", {sim::TcgDiscovery{.LockingEnabled = false}}, false, false},
      {"no Locking descriptor", {sim::TcgDiscovery{.Locking = false}}, false, false},
      {"a drive that does not answer", {std::nullopt}, false, false},
      // Any locked drive counts, also when an unlocked one answers after it.
      {"a locked drive before an unlocked one",
       {sim::TcgDiscovery{.LockingEnabled = true}, sim::TcgDiscovery{.LockingEnabled = false}},
       false,
       true},
      {"a locked drive after one that does not answer",
       {std::nullopt, sim::TcgDiscovery{.LockingEnabled = true}},
       false,
       true},
      // After the reset the record is used up, whatever the drives say now:
      // left behind it would send every later boot to the recovery target.
      {"after the reset, the locked drive", {sim::TcgDiscovery{.LockingEnabled = true}}, false, false, Bytes{0}},
      {"after the reset, the drive does not answer", {std::nullopt}, false, false, Bytes{0}},
      {"after the reset, no locking enabled", {sim::TcgDiscovery{.LockingEnabled = false}}, false, false, Bytes{0}},
      // A record of another size than the one written here counts all the
      // same: nothing else would ever delete it.
      {"a longer record, the locked drive", {sim::TcgDiscovery{.LockingEnabled = true}}, false, false, Bytes(16, 0)},
      {"a longer record, no locking enabled",
       {sim::TcgDiscovery{.LockingEnabled = false}},
       false,
       false,
       Bytes{1, 0}},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Drives.clear();
    fw.Variables().Remove(F11_COLD_RESET_VARIABLE_NAME, gOqVariableGuid);
    if (Case.RecordBefore) {
      fw.Variables().Preset(F11_COLD_RESET_VARIABLE_NAME, gOqVariableGuid, F11_COLD_RESET_ATTRIBUTES,
                            *Case.RecordBefore);
    }
    for (const auto &D : Case.Drives) {
      if (D) {
        Drive(*D);
      } else {
        Drives.push_back(std::make_unique<MbrRecoveryDisk>(fw, sim::BlankDisk(64), 1 + Drives.size()));
        Drives.back()->SpeakStorageSecurity(fw);
      }
    }
    Pcd.SetBool(PCD_SETTING_320_TOKEN, Case.Setting320);
    auto Out = fw.RunBoot([] { ColdResetForLockedDrives(); });
    EXPECT_EQ(Out.WasReset(), Case.Reset);
    EXPECT_EQ(ColdReset().has_value(), Case.Reset);
    if (Out.WasReset()) {
      fw.NextBoot();
    }
  }
}

TEST_F(ColdResetTest, ARecordStoredWithOtherAttributesBootsTheTargetOnce) {
  // Any program with runtime access can store the record so.
  auto Windows = AddLoader(kWindowsBootManagerFile, "Windows boot manager");
  Locked();
  fw.Variables().Preset(F11_COLD_RESET_VARIABLE_NAME, gOqVariableGuid, NV_BS_RT, Bytes{0});
  auto First = fw.RunBoot([] { EXPECT_TRUE(PrepareSystemRecovery()); });
  ASSERT_TRUE(First.Returned());
  EXPECT_EQ(Windows->Starts.size(), 1u);
  EXPECT_FALSE(ColdReset());

  // The next boot's search boots nothing. (The image's cached copies of the
  // vendor variables go with the reset before it.)
  ReleaseVendorBootPolicyState();
  fw.NextBoot();
  auto Second = fw.RunBoot([] { EXPECT_TRUE(PrepareSystemRecovery()); });
  ASSERT_TRUE(Second.Returned());
  EXPECT_EQ(Windows->Starts.size(), 1u);
  EXPECT_TRUE(fw.Record().Resets.empty());
}

TEST_F(ColdResetTest, ARecordThatCannotBeRemovedBootsNothingAtOnce) {
  // Booted at once while the record stays, the target would boot at every
  // boot; it boots when it is asked for, without a reset.
  auto Windows = AddLoader(kWindowsBootManagerFile, "Windows boot manager");
  Locked();
  fw.Variables().Preset(F11_COLD_RESET_VARIABLE_NAME, gOqVariableGuid, F11_COLD_RESET_ATTRIBUTES, Bytes{0});
  fw.Variables().FailWritesTo(F11_COLD_RESET_VARIABLE_NAME);
  BOOLEAN Booted = TRUE;
  EXPECT_TRUE(PrepareSystemRecovery(&Booted));
  EXPECT_FALSE(Booted);
  EXPECT_TRUE(Windows->Starts.empty());

  auto Out = fw.RunBoot([] { BootSystemRecovery(); });
  EXPECT_TRUE(Out.Returned());
  EXPECT_EQ(Windows->Starts.size(), 1u);
  EXPECT_TRUE(ColdReset());
}

TEST_F(ColdResetTest, ARecordThatCannotBeReadIsNeitherRewrittenNorFollowedByAReset) {
  // A record that does not read may be the one this boot follows: writing it
  // again and resetting would reset at every recovery request for as long as
  // it does not read.
  auto Windows = AddLoader(kWindowsBootManagerFile, "Windows boot manager");
  Locked();
  ASSERT_TRUE(FindGptRecoveryTarget());
  for (bool Stored : {true, false}) {
    SCOPED_TRACE(Stored ? "the record is stored" : "no record is stored");
    fw.Variables().Remove(F11_COLD_RESET_VARIABLE_NAME, gOqVariableGuid);
    if (Stored) {
      fw.Variables().Preset(F11_COLD_RESET_VARIABLE_NAME, gOqVariableGuid, F11_COLD_RESET_ATTRIBUTES, Bytes{0});
    }
    fw.Variables().FailReadsOf(F11_COLD_RESET_VARIABLE_NAME);
    size_t Starts = Windows->Starts.size();
    size_t Writes = fw.Record().VariableWrites.size();
    auto Out = fw.RunBoot([] { BootSystemRecovery(); });
    fw.Variables().ClearReadFailures();
    EXPECT_TRUE(Out.Returned());
    EXPECT_EQ(Windows->Starts.size(), Starts + 1);
    for (size_t Index = Writes; Index < fw.Record().VariableWrites.size(); Index++) {
      EXPECT_NE(fw.Record().VariableWrites[Index].Name, F11_COLD_RESET_VARIABLE_NAME);
    }
    EXPECT_EQ(ColdReset().has_value(), Stored);
  }
}

TEST_F(ColdResetTest, NoResetWhenTheMarkerCannotBeWritten) {
  // Without the marker every recovery request would reset again.
  auto Windows = AddLoader(kWindowsBootManagerFile, "Windows boot manager");
  Locked();
  fw.Variables().FailWritesTo(F11_COLD_RESET_VARIABLE_NAME);
  ASSERT_TRUE(FindGptRecoveryTarget());
  auto Out = fw.RunBoot([] { BootSystemRecovery(); });
  EXPECT_TRUE(Out.Returned());
  EXPECT_EQ(Windows->Starts.size(), 1u);
}

}  // namespace
