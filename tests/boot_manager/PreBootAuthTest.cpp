// The boot-order filter of the pre-boot authentication product on the
// simulated machine: when it does nothing, the launch with its feature
// setting, display bracket and TPL, the action on each result, the error
// dialogs, and the authentication data, which is wiped before its release
// and never shown.
#include "RecoverySimTest.h"

#include <algorithm>

#include "DialogStandIns.h"
#include "PlatformSettings.h"
#include "PlatformVariables.h"
#include "PreBootAuthStandIns.h"
#include "PreBootAuthStrings.h"
#include "Protocol/LoadedImage.h"
#include "Sweep.h"
#include "UefiBootServicesTableLib.h"
#include "image/FvApplication.h"
#include "preboot_auth/PreBootAuth.h"

using namespace oqtest;

namespace {

constexpr const char16_t *kApplicationFile = u"\\EFI\\Winmagic\\wmsinit64.efi";
constexpr EFI_STATUS kOtherResult = 0x1234;

// Every block released through the boot services, with its bytes at that
// moment, so a test sees whether the data was wiped before its release.
struct FreedBlocks {
  struct Block {
    const void *Address;
    Bytes Contents;
  };
  static inline std::vector<Block> Blocks;
  static inline EFI_FREE_POOL Original = nullptr;

  static EFI_STATUS EFIAPI FreePoolFn(VOID *Buffer) {
    if (const sim::PoolBlock *B = sim::Firmware::Current().Pool().Find(Buffer)) {
      const auto *Raw = static_cast<const uint8_t *>(Buffer);
      Blocks.push_back({Buffer, Bytes(Raw, Raw + B->Size)});
    }
    return Original(Buffer);
  }
  static void Watch(sim::Firmware &Fw) {
    Blocks.clear();
    Original = Fw.BootServices()->FreePool;
    Fw.BootServices()->FreePool = FreePoolFn;
  }
  // The contents of the first release of Address.
  static std::optional<Bytes> ReleasedAs(const void *Address) {
    for (const auto &B : Blocks) {
      if (B.Address == Address) {
        return B.Contents;
      }
    }
    return std::nullopt;
  }
};

// The bytes of the product's data at its first hand-out were released, and
// released as zeros.
void ExpectDataWiped(const sim::PreBootAuthDataStandIn &Data) {
  ASSERT_FALSE(Data.Calls.empty());
  const void *Buffer = Data.Calls[0].Buffer;
  ASSERT_NE(Buffer, nullptr);
  auto Released = FreedBlocks::ReleasedAs(Buffer);
  ASSERT_TRUE(Released) << "the data was never released";
  EXPECT_EQ(*Released, Bytes(Data.Data.size(), 0));
}

// TRUE when Needle occurs in Haystack.
bool Contains(const Bytes &Haystack, const Bytes &Needle) {
  return std::search(Haystack.begin(), Haystack.end(), Needle.begin(), Needle.end()) != Haystack.end();
}

Bytes Utf16Bytes(const std::u16string &Text) {
  const auto *Raw = reinterpret_cast<const uint8_t *>(Text.data());
  return Bytes(Raw, Raw + Text.size() * 2);
}

class PreBootAuthTest : public RecoveryTest {
 protected:
  PreBootAuthTest() {
    FreedBlocks::Watch(fw);
    // Penlow, in the volume the running image came from.
    Penlow = fw.Images().AddScripted("Penlow", [this](const sim::ScriptedStart &) {
      PenlowSawDataLive = Data.Calls.empty() || fw.Pool().IsLive(Data.Calls[0].Buffer);
      return sim::ScriptedResult{};
    });
    M.Volume->AddImage(gPenlowFileGuid, fw.Images().StubBytes(Penlow), u"Penlow");
    fw.Images().LoadedImage(fw.ImageHandle())->DeviceHandle = M.Volume->Handle();
    Pcd.SetBoolEx(gPcdPreBootAuthTokenSpaceGuid, PCD_PRE_BOOT_AUTH_ACTIVE_FEATURE_TOKEN, false);
    Pcd.SetBool(PCD_SETTING_320_TOKEN, false);
  }
  void TearDown() override {
    fw.BootServices()->FreePool = FreedBlocks::Original;
    RecoveryTest::TearDown();
  }

  // The product set up: its filter variable and its application on the ESP.
  void SetUpProduct() {
    store.Set(FILTER_BOOT_ORDER_VARIABLE_NAME, gPreBootAuthVariableGuid, {0x01, 0x00, 0x02, 0x00});
    M.Esp->AddFile(kApplicationFile, {0x4D, 0x5A});
  }
  bool Feature() { return *Pcd.BoolEx(gPcdPreBootAuthTokenSpaceGuid, PCD_PRE_BOOT_AUTH_ACTIVE_FEATURE_TOKEN); }
  size_t FeatureWrites() {
    size_t Count = 0;
    for (const auto &W : Pcd.Writes()) {
      Count += W.Token == PCD_PRE_BOOT_AUTH_ACTIVE_FEATURE_TOKEN;
    }
    return Count;
  }
  // The package lists registered under Guid, in database order.
  std::vector<EFI_HII_HANDLE> ListsUnder(const EFI_GUID &Guid) {
    std::vector<EFI_HII_HANDLE> Out;
    for (EFI_HII_HANDLE H : M.Hii->Lists()) {
      if (auto G = M.Hii->GuidOf(H); G && sim::SameGuid(*G, Guid)) {
        Out.push_back(H);
      }
    }
    return Out;
  }
  std::u16string Text(EFI_STRING_ID Id) {
    auto Handles = ListsUnder(gPenlowFileGuid);
    EXPECT_FALSE(Handles.empty());
    return M.Hii->Text(Handles.front(), "en-US", Id).value_or(u"?");
  }

  sim::PreBootAuthLauncherStandIn Launcher{fw};
  sim::PreBootAuthDataStandIn Data{fw};
  sim::MessageDialogStandIn Dialog{fw};
  sim::DisplayOwnershipStandIn Display{fw};
  std::shared_ptr<sim::ScriptedImage> Penlow;
  bool PenlowSawDataLive = false;
};

TEST_F(PreBootAuthTest, WithoutTheFilterVariableOnlyTheSupportIsAnnounced) {
  M.Esp->AddFile(kApplicationFile, {0x4D, 0x5A});
  RunPreBootAuthentication();
  RunPreBootAuthentication();

  // Written at every call, volatile, one byte 1.
  auto Runs = FilterRuns();
  ASSERT_EQ(Runs.size(), 2u);
  for (const auto *W : Runs) {
    EXPECT_EQ(W->Attributes, FILTER_BOOT_ORDER_SUPPORT_ATTRIBUTES);
    EXPECT_EQ(W->Data, Bytes{1});
  }
  EXPECT_TRUE(M.Esp->Opens().empty());
  EXPECT_EQ(FeatureWrites(), 0u);
  EXPECT_TRUE(Launcher.Calls.empty());
  EXPECT_TRUE(Data.Calls.empty());
  EXPECT_TRUE(Display.Calls.empty());
}

TEST_F(PreBootAuthTest, AFilterVariableThatCannotBeReadIsNoMissingOne) {
  // A read error says nothing about the product: the disk does not boot
  // without the authentication it may have asked for.
  SetUpProduct();
  Launcher.Answers.Otherwise(EFI_SUCCESS);
  for (EFI_STATUS Error : {EFI_DEVICE_ERROR, EFI_OUT_OF_RESOURCES}) {
    SCOPED_TRACE(Error);
    fw.Variables().FailReadsOf(FILTER_BOOT_ORDER_VARIABLE_NAME, Error);
    size_t Before = Launcher.Calls.size();
    RunPreBootAuthentication();
    fw.Variables().ClearReadFailures();
    EXPECT_EQ(Launcher.Calls.size(), Before + 1);
  }
  EXPECT_FALSE(Feature());
}

TEST_F(PreBootAuthTest, WithoutTheApplicationNothingStartsAndNothingIsShown) {
  store.Set(FILTER_BOOT_ORDER_VARIABLE_NAME, gPreBootAuthVariableGuid, {0x01});
  Pcd.SetBool(PCD_SETTING_320_TOKEN, true);
  RunPreBootAuthentication();
  EXPECT_FALSE(M.Esp->Opens().empty());  // searched
  EXPECT_EQ(M.Esp->OpenHandles(), 0u);
  EXPECT_TRUE(Launcher.Calls.empty());
  EXPECT_TRUE(Dialog.Calls.empty());
  EXPECT_EQ(FeatureWrites(), 0u);
}

struct ResultCase {
  const char *Name;
  EFI_STATUS Result;
  bool Setting320 = false;
  bool FeatureBefore = false;
  std::vector<EFI_STRING_ID> DialogLines;  // empty: no dialog
  bool StartsPenlow = false;
  bool RecoveryBoot = false;
};

TEST_F(PreBootAuthTest, EachResultsAction) {
  const ResultCase Cases[] = {
      {.Name = "authenticated", .Result = EFI_SUCCESS},
      {.Name = "any other answer", .Result = kOtherResult, .FeatureBefore = true},
      {.Name = "the application reported an error",
       .Result = PRE_BOOT_AUTH_RESULT_ERROR,
       .DialogLines = {STR_PBA_ERROR_REPORTED, STR_PBA_CONTACT_SUPPORT, STR_PBA_EMPTY_LINE, STR_PBA_PRESS_ENTER}},
      {.Name = "not found, setting 320 off", .Result = EFI_NOT_FOUND},
      {.Name = "not found, setting 320 on",
       .Result = EFI_NOT_FOUND,
       .Setting320 = true,
       .FeatureBefore = true,
       .DialogLines = {STR_PBA_NOT_FOUND, STR_PBA_EMPTY_LINE, STR_PBA_PRESS_ENTER}},
      {.Name = "the Boot Menu", .Result = PRE_BOOT_AUTH_RESULT_BOOT_MENU, .StartsPenlow = true},
      {.Name = "the recovery boot", .Result = PRE_BOOT_AUTH_RESULT_RECOVERY, .RecoveryBoot = true},
  };
  SetUpProduct();
  auto Windows = AddLoader(kWindowsBootManagerFile, "Windows boot manager");
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Launcher.Calls.clear();
    Data.Calls.clear();
    Dialog.Calls.clear();
    Display.Calls.clear();
    Penlow->Starts.clear();
    Windows->Starts.clear();
    FreedBlocks::Blocks.clear();
    fw.Variables().Remove(GPT_OS_RECOVERY_HANDLE_VARIABLE_NAME, gOqVariableGuid);
    Pcd.SetBool(PCD_SETTING_320_TOKEN, Case.Setting320);
    Pcd.SetBoolEx(gPcdPreBootAuthTokenSpaceGuid, PCD_PRE_BOOT_AUTH_ACTIVE_FEATURE_TOKEN, Case.FeatureBefore);

    bool FeatureDuring = false;
    size_t HeldDuring = 0;
    Launcher.Answers.Then([&](const sim::PreBootAuthLaunchCall &) {
      FeatureDuring = Feature();
      HeldDuring = Display.Held();
      return Case.Result;
    });
    // The recovery loader's boot passes the filter again; then the user is
    // already authenticated.
    Launcher.Answers.Otherwise(EFI_SUCCESS);

    RunPreBootAuthentication();

    // The launch: the application's path, the data as handed out, the
    // launcher's own interface, at TPL_APPLICATION, with the feature on and
    // the display taken.
    ASSERT_GE(Launcher.Calls.size(), 1u);
    const auto &Launch = Launcher.Calls[0];
    EXPECT_EQ(Launch.Path, u"EFI\\Winmagic\\wmsinit64.efi");
    EXPECT_EQ(Launch.DataBytes, Data.Data);
    EXPECT_EQ(Launch.DataSize, Data.Data.size());
    EXPECT_EQ(Launch.Data, Data.Calls.at(0).Buffer);
    EXPECT_EQ((void *)Launch.This, Launcher.Interface());
    EXPECT_EQ(Launch.Tpl, TPL_APPLICATION);
    EXPECT_TRUE(FeatureDuring);
    EXPECT_EQ(HeldDuring, 1u);

    // Afterwards: the feature as it was, the display given back with the
    // caller identifier, the data wiped before its release.
    EXPECT_EQ(Feature(), Case.FeatureBefore);
    EXPECT_EQ(Display.Held(), 0u);
    ASSERT_GE(Display.Calls.size(), 2u);
    EXPECT_TRUE(sim::SameGuid(*Display.Calls[0].Caller, gPenlowFileGuid));
    EXPECT_LT(Display.Calls[0].Seq, Launch.Seq);
    EXPECT_LT(Launch.Seq, Display.Calls[1].Seq);
    ExpectDataWiped(Data);

    // The action.
    if (Case.DialogLines.empty()) {
      EXPECT_TRUE(Dialog.Calls.empty());
    } else {
      ASSERT_EQ(Dialog.Calls.size(), 1u);
      const auto &D = Dialog.Calls[0];
      std::vector<std::u16string> Expected;
      for (EFI_STRING_ID Id : Case.DialogLines) {
        Expected.push_back(Text(Id));
      }
      EXPECT_EQ(D.Texts(), Expected);
      EXPECT_EQ(D.Title, u"");
      ASSERT_EQ(D.AcceptedKeys.size(), 1u);
      EXPECT_EQ(D.AcceptedKeys[0].ScanCode, 0);
      EXPECT_EQ(D.AcceptedKeys[0].UnicodeChar, 0x000D);
      EXPECT_EQ(D.Option1, FALSE);
      EXPECT_EQ(D.Context, nullptr);
      EXPECT_EQ(D.Option2, TRUE);
      // After the display bracket, without one of its own.
      EXPECT_LT(Display.Calls[1].Seq, D.Seq);
      EXPECT_EQ(Display.Calls.size(), 2u);
    }
    ASSERT_EQ(Penlow->Starts.size(), Case.StartsPenlow ? 1u : 0u);
    if (Case.StartsPenlow) {
      EXPECT_EQ(Penlow->Starts[0].LoadOptions, (Bytes{0xF9, 0x00}));
      EXPECT_FALSE(PenlowSawDataLive);
    }
    ASSERT_EQ(Windows->Starts.size(), Case.RecoveryBoot ? 1u : 0u);
    if (Case.RecoveryBoot) {
      EXPECT_EQ(Windows->Starts[0].LoadOptions, RecoveryBcdBytes());
    }
  }
}

TEST_F(PreBootAuthTest, LaunchRunsAtApplicationLevelAndTheCallersLevelComesBack) {
  SetUpProduct();
  EFI_TPL Old = gBS->RaiseTPL(TPL_CALLBACK);
  RunPreBootAuthentication();
  EXPECT_EQ(fw.Events().CurrentTpl(), TPL_CALLBACK);
  gBS->RestoreTPL(Old);
  ASSERT_EQ(Launcher.Calls.size(), 1u);
  EXPECT_EQ(Launcher.Calls[0].Tpl, TPL_APPLICATION);
}

TEST_F(PreBootAuthTest, MissingOrFailingServices) {
  SetUpProduct();

  // No data service: the application starts without data.
  Data.Withdraw();
  RunPreBootAuthentication();
  ASSERT_EQ(Launcher.Calls.size(), 1u);
  EXPECT_EQ(Launcher.Calls[0].Data, nullptr);
  EXPECT_EQ(Launcher.Calls[0].DataSize, 0u);

  // A data service that fails hands out nothing, and nothing is released.
  Data.Publish();
  Data.Answers.Then(EFI_DEVICE_ERROR);
  FreedBlocks::Blocks.clear();
  RunPreBootAuthentication();
  ASSERT_EQ(Launcher.Calls.size(), 2u);
  EXPECT_EQ(Launcher.Calls[1].Data, nullptr);
  EXPECT_EQ(Data.Calls.size(), 1u);

  // No launcher: nothing starts and no action follows; the feature and the
  // bracket still go round the place of the launch, and the data service is
  // not asked.
  Launcher.Withdraw();
  Launcher.Answers.Otherwise(PRE_BOOT_AUTH_RESULT_ERROR);
  Pcd.SetBoolEx(gPcdPreBootAuthTokenSpaceGuid, PCD_PRE_BOOT_AUTH_ACTIVE_FEATURE_TOKEN, true);
  Display.Calls.clear();
  RunPreBootAuthentication();
  EXPECT_EQ(Launcher.Calls.size(), 2u);
  EXPECT_EQ(Data.Calls.size(), 1u);
  EXPECT_TRUE(Dialog.Calls.empty());
  EXPECT_TRUE(Feature());
  EXPECT_EQ(Display.Calls.size(), 2u);

  // No dialog service: the error is not shown and the boot goes on.
  Launcher.Publish();
  Dialog.Withdraw();
  RunPreBootAuthentication();
  EXPECT_EQ(Launcher.Calls.size(), 3u);
  EXPECT_TRUE(Dialog.Calls.empty());
}

TEST_F(PreBootAuthTest, EachErrorDialogRegistersTheStringsAgain) {
  SetUpProduct();
  Launcher.Answers.Otherwise(PRE_BOOT_AUTH_RESULT_ERROR);
  RunPreBootAuthentication();
  RunPreBootAuthentication();
  EXPECT_EQ(ListsUnder(gPenlowFileGuid).size(), 2u);
  ASSERT_EQ(Dialog.Calls.size(), 2u);
  EXPECT_EQ(Dialog.Calls[1].Texts(), Dialog.Calls[0].Texts());
  // In Tarvik the package goes under Tarvik's caller identifier.
  SetBootManagerCallerId(&gTarvikCallerGuid);
  RunPreBootAuthentication();
  EXPECT_EQ(ListsUnder(gTarvikCallerGuid).size(), 1u);
}

TEST_F(PreBootAuthTest, TheDataIsNeverShownOrRecorded) {
  SetUpProduct();
  Pcd.SetBool(PCD_SETTING_320_TOKEN, true);
  Launcher.Answers.Then(PRE_BOOT_AUTH_RESULT_ERROR).Then(EFI_NOT_FOUND);
  RunPreBootAuthentication();
  RunPreBootAuthentication();
  ASSERT_EQ(Dialog.Calls.size(), 2u);

  const Bytes &Secret = Data.Data;
  for (const auto &D : Dialog.Calls) {
    for (const auto &Line : D.Texts()) {
      EXPECT_FALSE(Contains(Utf16Bytes(Line), Secret));
    }
  }
  EXPECT_FALSE(Contains(Utf16Bytes(fw.Console().Text()), Secret));
  for (const auto &W : fw.Record().VariableWrites) {
    EXPECT_FALSE(Contains(W.Data, Secret));
  }
  for (const auto &C : fw.Record().StatusCodes) {
    EXPECT_FALSE(Contains(C.Data, Secret));
  }
}

// ---- The recovery answer ------------------------------------------------------------

class PreBootAuthRecoveryTest : public PreBootAuthTest {
 protected:
  PreBootAuthRecoveryTest() {
    SetUpProduct();
    Windows = AddLoader(kWindowsBootManagerFile, "Windows boot manager");
  }
  // A drive of its own that reports locking enabled.
  void LockedDrive() {
    Sed = std::make_unique<MbrRecoveryDisk>(fw, sim::BlankDisk(64), 2);
    Sed->SpeakStorageSecurity(fw);
    Sed->Security->Respond(1, 0x0100, sim::TcgLevel0Discovery({.Locking = true, .LockingEnabled = true}));
  }
  std::optional<sim::Variable> ColdReset() {
    return fw.Variables().Read(F11_COLD_RESET_VARIABLE_NAME, gOqVariableGuid);
  }

  std::shared_ptr<sim::ScriptedImage> Windows;
  std::unique_ptr<MbrRecoveryDisk> Sed;
};

TEST_F(PreBootAuthRecoveryTest, OneRequestOnALockedMachineResetsOnceAndBootsTheTargetOnce) {
  LockedDrive();
  // The application asks for the recovery in both boots; the recovery
  // loaders' own boots find the user authenticated.
  Launcher.Answers.Then(PRE_BOOT_AUTH_RESULT_RECOVERY).Then(PRE_BOOT_AUTH_RESULT_RECOVERY).Otherwise(EFI_SUCCESS);

  auto First = fw.RunBoot([] { RunPreBootAuthentication(); });
  ASSERT_TRUE(First.WasReset());
  EXPECT_TRUE(ColdReset());
  EXPECT_TRUE(Windows->Starts.empty());

  // After the reset the search boots the target at once; the answer is then
  // carried out, not carried out a second time with another reset.
  fw.NextBoot();
  auto Second = fw.RunBoot([] { RunPreBootAuthentication(); });
  EXPECT_TRUE(Second.Returned());
  EXPECT_EQ(Windows->Starts.size(), 1u);
  EXPECT_EQ(fw.Record().Resets.size(), 1u);
  EXPECT_FALSE(ColdReset());
}

TEST_F(PreBootAuthRecoveryTest, TheAnswerInsideARecoveryBootIsAPlainBootOfTheLoader) {
  // The application asks for the recovery at every launch, twenty times.
  Launcher.Answers.Repeat(20, PRE_BOOT_AUTH_RESULT_RECOVERY).Otherwise(EFI_SUCCESS);
  RunPreBootAuthentication();
  // The filter runs for both loaders' boots (the vendor loader's file is
  // missing), but what they answer starts no other recovery: the Windows
  // boot manager starts once.
  EXPECT_EQ(Launcher.Calls.size(), 3u);
  ASSERT_EQ(Windows->Starts.size(), 1u);
  EXPECT_EQ(Windows->Starts[0].LoadOptions, RecoveryBcdBytes());

  // The same inside the recovery boot that System Restore starts.
  Launcher.Calls.clear();
  Windows->Starts.clear();
  EXPECT_EQ(BootSystemRecovery(), EFI_LOAD_ERROR);
  EXPECT_EQ(Launcher.Calls.size(), 2u);
  EXPECT_EQ(Windows->Starts.size(), 1u);

  // Outside a recovery boot the answer is carried out again.
  Launcher.Calls.clear();
  Windows->Starts.clear();
  RunPreBootAuthentication();
  EXPECT_EQ(Launcher.Calls.size(), 3u);
  EXPECT_EQ(Windows->Starts.size(), 1u);
}

// Every allocation failure of a filter run that ends in the error dialog:
// no leak, and the data is wiped whenever it was handed out.
TEST_F(PreBootAuthTest, AllocationFailureSweep) {
  struct Parts {
    std::unique_ptr<sim::SimpleFileSystem> Files;
    std::unique_ptr<sim::HiiDatabase> Hii;
    std::unique_ptr<sim::PcdDatabase> Pcd;
    std::unique_ptr<sim::PreBootAuthLauncherStandIn> Launcher;
    std::unique_ptr<sim::PreBootAuthDataStandIn> Data;
    std::unique_ptr<sim::MessageDialogStandIn> Dialog;
  };
  std::unique_ptr<Parts> Rig;
  auto Setup = [&](sim::Firmware &Fw) {
    Rig = std::make_unique<Parts>();
    Rig->Files =
        std::make_unique<sim::SimpleFileSystem>(Fw, P(std::string(kSataDisk) + "/" + std::string(kGptPartition)));
    Rig->Files->AddFile(kApplicationFile, {0x4D, 0x5A});
    Rig->Hii = std::make_unique<sim::HiiDatabase>(Fw);
    Rig->Pcd = std::make_unique<sim::PcdDatabase>(Fw);
    Rig->Launcher = std::make_unique<sim::PreBootAuthLauncherStandIn>(Fw);
    Rig->Launcher->Answers.Otherwise(PRE_BOOT_AUTH_RESULT_ERROR);
    Rig->Data = std::make_unique<sim::PreBootAuthDataStandIn>(Fw);
    Rig->Dialog = std::make_unique<sim::MessageDialogStandIn>(Fw);
    Fw.Variables().Preset(FILTER_BOOT_ORDER_VARIABLE_NAME, gPreBootAuthVariableGuid, NV_BS_RT, {0x01});
    FreedBlocks::Watch(Fw);
    ForgetDisplayOwnership();
    sim::BindLibrary(Fw);
  };
  auto Operation = [&](sim::Firmware &Fw) {
    RunPreBootAuthentication();
    if (!Rig->Data->Calls.empty() && Rig->Data->Calls[0].Buffer != nullptr) {
      ExpectDataWiped(*Rig->Data);
    }
    Fw.BootServices()->FreePool = FreedBlocks::Original;
    Rig.reset();
  };
  EFI_FREE_POOL Outer = fw.BootServices()->FreePool;
  auto Result = sim::SweepAllocationFailures(Setup, Operation);
  fw.BootServices()->FreePool = Outer;
  FreedBlocks::Original = Outer;
  EXPECT_GT(Result.Allocations, 5u);
  sim::BindLibrary(fw);
}

}  // namespace
