// Stand-ins the boot manager library meets: the device filter, platform
// device descriptions, the pre-boot authentication services, and the boot
// manager's hook table.
#include <cstring>

#include "BdsHookTableStandIn.h"
#include "BootDeviceStandIns.h"
#include "PathBytes.h"
#include "PreBootAuthStandIns.h"
#include "SimTest.h"
#include "UefiBootServicesTableLib.h"

namespace {

class BootLibraryStandInsTest : public sim::SimTest {
 protected:
  // T is the caller's word for the type behind Guid; the cast from void doesn't check it. The
  // const_cast is there because LocateProtocol takes a pointer to a non-const GUID.
  template <class T> T *Located(const EFI_GUID &Guid) {
    void *P = nullptr;
    EXPECT_EQ(gBS->LocateProtocol(const_cast<EFI_GUID *>(&Guid), nullptr, &P), EFI_SUCCESS);
    return static_cast<T *>(P);
  }
};

TEST_F(BootLibraryStandInsTest, FilterLetsDevicesThroughUnlessTheyAreLeftOut) {
  // Two one-node paths that differ only in the vendor GUID, enough for the filter to tell the
  // devices apart.
  auto Usb = sim::MakePath({sim::VendorHardwareNode({1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}})});
  auto Disk = sim::MakePath({sim::VendorHardwareNode({9, 9, 9, {9, 9, 9, 9, 9, 9, 9, 9}})});
  sim::BootDeviceFilterStandIn Filter(fw);
  auto *P = Located<BootDeviceFilterProtocol>(gBootDeviceFilterProtocolGuid);
  // Starts as FALSE, so the TRUE below must have been written by the filter's default answer.
  BOOLEAN Include = FALSE;
  EXPECT_EQ(P->FilterBootDevice(sim::AsPath(Disk), &Include), EFI_SUCCESS);
  EXPECT_EQ(Include, TRUE);

  // Otherwise sets the standing answer. The failure queued with Then further down is used ahead of
  // it.
  Filter.Answers.Otherwise(sim::BootDeviceFilterStandIn::LeaveOut({Usb}));
  EXPECT_EQ(P->FilterBootDevice(sim::AsPath(Usb), &Include), EFI_SUCCESS);
  EXPECT_EQ(Include, FALSE);
  Filter.Answers.Then(sim::FilterAnswer::Fail(EFI_DEVICE_ERROR));
  // Disk is not on the list of paths to leave out, so a normal answer would turn Include to TRUE.
  // It stays FALSE from the Usb call, which shows that the failing call didn't touch it.
  EXPECT_EQ(P->FilterBootDevice(sim::AsPath(Disk), &Include), EFI_DEVICE_ERROR);
  EXPECT_EQ(Include, FALSE) << "an error writes nothing";

  ASSERT_EQ(Filter.Calls.size(), 3u);
  EXPECT_EQ(Filter.Calls[1].DevicePath, Usb);
  // The first call had left TRUE in Include, and the record keeps that value apart from the FALSE
  // the filter then wrote.
  EXPECT_EQ(Filter.Calls[1].IncludeBefore, TRUE);
  EXPECT_EQ(Filter.Calls[1].Written, BOOLEAN(FALSE));
}

TEST_F(BootLibraryStandInsTest, DescriptionIsTheInterfaceOnTheDevicesHandle) {
  // The null interface carries no meaning here; this installation just gives the test an existing
  // handle on which the description can be placed.
  EFI_HANDLE Device = fw.Handles().Add(gBootDeviceFilterProtocolGuid, nullptr);
  sim::DeviceDescriptionStandIn Name(fw, u"Internal SSD", Device);
  VOID *Interface = nullptr;
  ASSERT_EQ(gBS->HandleProtocol(Device, &gDeviceDescriptionProtocolGuid, &Interface), EFI_SUCCESS);
  // The interface pointer is itself the text, not a structure that points to one.
  EXPECT_EQ(std::u16string(static_cast<CHAR16 *>(Interface)), u"Internal SSD");
}

TEST_F(BootLibraryStandInsTest, LauncherRecordsWhatItWasGivenAndAnswersTheApplicationsResult) {
  sim::PreBootAuthLauncherStandIn Launcher(fw);
  // Scripts one launch only. The second launch finds the queue empty and gets the default,
  // EFI_SUCCESS.
  Launcher.Answers.Then(PRE_BOOT_AUTH_RESULT_BOOT_MENU);
  auto *P = Located<PreBootAuthLauncherProtocol>(gPreBootAuthLauncherProtocolGuid);
  UINT8 Data[4] = {1, 2, 3, 4};
  CHAR16 Path[] = u"EFI\\Winmagic\\wmsinit64.efi";
  // The first launch runs at a raised task priority and the second after it is restored, so the
  // two records must show different levels.
  EFI_TPL Old = gBS->RaiseTPL(TPL_CALLBACK);
  // Passes a length of 3 for a four-byte array. The record has to follow the length, so the 4 must
  // not appear in it.
  EXPECT_EQ(P->LaunchApplication(Path, Data, 3, P), PRE_BOOT_AUTH_RESULT_BOOT_MENU);
  gBS->RestoreTPL(Old);
  EXPECT_EQ(P->LaunchApplication(Path, nullptr, 0, P), EFI_SUCCESS);

  ASSERT_EQ(Launcher.Calls.size(), 2u);
  EXPECT_EQ(Launcher.Calls[0].Path, std::u16string(PRE_BOOT_AUTH_APPLICATION_PATH));
  EXPECT_EQ(Launcher.Calls[0].DataBytes, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(Launcher.Calls[0].This, P);
  EXPECT_EQ(Launcher.Calls[0].Tpl, TPL_CALLBACK);
  EXPECT_EQ(Launcher.Calls[1].Tpl, TPL_APPLICATION);
  EXPECT_TRUE(Launcher.Calls[1].DataBytes.empty());
}

TEST_F(BootLibraryStandInsTest, AuthDataIsAPoolBufferThatBelongsToTheCaller) {
  sim::PreBootAuthDataStandIn Auth(fw);
  auto *P = Located<PreBootAuthDataProtocol>(gPreBootAuthDataProtocolGuid);
  VOID *Data = nullptr;
  UINTN Size = 0;
  ASSERT_EQ(P->GetAuthData(&Data, &Size), EFI_SUCCESS);
  // Has to stop the test on a mismatch, because memcmp reads Size bytes from both buffers.
  ASSERT_EQ(Size, Auth.Data.size());
  EXPECT_EQ(std::memcmp(Data, Auth.Data.data(), Size), 0);
  EXPECT_TRUE(fw.Pool().IsLive(Data));
  {
    sim::FaultCollector Faults;
    // Counted while Data is still held. The inner scope limits the collector to this one check.
    EXPECT_EQ(fw.CheckLeaks().size(), 1u) << "a buffer the caller keeps is its leak";
  }
  gBS->FreePool(Data);

  // Out of pool: nothing is handed out.
  fw.Pool().FailAt(fw.Pool().AllocationCount() + 1);
  // The failure is set for the allocation after those counted so far, the one GetAuthData makes
  // next. Data still holds the freed address and must be cleared for the null check to mean
  // anything.
  Data = nullptr;
  EXPECT_EQ(P->GetAuthData(&Data, &Size), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Data, nullptr);
  EXPECT_EQ(Auth.Calls.back().Status, EFI_OUT_OF_RESOURCES);
}

TEST_F(BootLibraryStandInsTest, HookTableIsPublishedZeroFilledWithTheProtectedDescriptions) {
  sim::BdsHookTableStandIn Bds(fw);
  auto *T = Located<BdsHookTable>(gBdsHookTableGuid);
  ASSERT_EQ(T, Bds.Table());
  const BdsHookTable Zero{};
  // Compares the whole table with a value-initialised one, so a single hook set at the start would
  // show.
  EXPECT_EQ(std::memcmp(T, &Zero, sizeof(Zero)), 0);

  Bds.SetProtectedDescriptions({u"Windows Boot Manager", u"ubuntu"});
  // Reads the pointer at its raw offset instead of by member name, which ties the test to the
  // table's binary layout. T was located before the list was set, so the table must be updated in
  // place.
  auto *List = *reinterpret_cast<BdsProtectedDescriptionList **>(reinterpret_cast<uint8_t *>(T) + 0x168);
  ASSERT_NE(List, nullptr);
  ASSERT_EQ(List->Count, 2u);
  EXPECT_EQ(std::u16string(List->Descriptions[1]), u"ubuntu");
  Bds.SetProtectedDescriptions({});
  // An empty set of names clears the pointer; it doesn't leave a list with a count of zero.
  EXPECT_EQ(T->ProtectedDescriptionList, nullptr);
}

}  // namespace
