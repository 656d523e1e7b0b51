// Markers: installed for the system to notice, and watched when the system
// installs them (even when it uninstalls them again at once).
#include "Markers.h"
#include "Protocol/BootMenuSignal.h"
#include "Protocol/FileSystemExclusionProtocol.h"
#include "Protocol/WatchdogStopTrigger.h"
#include "SimTest.h"
#include "UefiBootServicesTableLib.h"

namespace {

// The tests pair a ProtocolWatch, which logs installations of one GUID, with direct installs or
// with a MarkerStandIn that publishes that GUID.
class MarkersTest : public sim::SimTest {};

TEST_F(MarkersTest, AWatchSeesEveryInstallationEvenOneUndoneAtOnce) {
  // Has to exist before the installation it is meant to log.
  sim::ProtocolWatch Signal(fw, gBootMenuSignalGuid);
  EFI_HANDLE Handle = nullptr;
  // A null handle asks the firmware to create one. The null interface is enough, since a marker
  // says all it has to by being present.
  ASSERT_EQ(gBS->InstallProtocolInterface(&Handle, &gBootMenuSignalGuid, EFI_NATIVE_INTERFACE, nullptr),
            EFI_SUCCESS);
  ASSERT_EQ(gBS->UninstallProtocolInterface(Handle, &gBootMenuSignalGuid, nullptr), EFI_SUCCESS);
  ASSERT_EQ(Signal.Installations.size(), 1u);
  EXPECT_EQ(Signal.Installations[0].Handle, Handle);

  // Each publication of a trigger is one more installation.
  sim::ProtocolWatch Watch(fw, gWatchdogStopTriggerGuid);
  // Deferred placement publishes nothing by itself, so the two Publish calls account for the whole
  // count of 2.
  sim::MarkerStandIn Trigger(fw, gWatchdogStopTriggerGuid, sim::Placement::Deferred);
  Trigger.Publish();
  Trigger.Publish();
  EXPECT_EQ(Watch.InThisBoot(), 2u);
  fw.NextBoot();
  EXPECT_EQ(Watch.InThisBoot(), 1u) << "published again at the start of the next boot";
}

TEST_F(MarkersTest, AMarkerGoesOnTheHandleItIsGiven) {
  EFI_HANDLE FileSystem = fw.Handles().Add(gBootMenuSignalGuid, nullptr);
  sim::MarkerStandIn Exclusion(fw, gFileSystemExclusionProtocolGuid, FileSystem);
  EXPECT_EQ(Exclusion.PublishedOn(), FileSystem);
  // Pointing the variable at itself makes it non-null, so the null found later must come from
  // HandleProtocol.
  VOID *Interface = &Interface;
  EXPECT_EQ(gBS->HandleProtocol(FileSystem, &gFileSystemExclusionProtocolGuid, &Interface), EFI_SUCCESS);
  EXPECT_EQ(Interface, nullptr);
  Exclusion.Withdraw();
  // The handle still carries the protocol it was created with, so it remains valid and the answer
  // is EFI_UNSUPPORTED.
  EXPECT_EQ(gBS->HandleProtocol(FileSystem, &gFileSystemExclusionProtocolGuid, &Interface), EFI_UNSUPPORTED);
}

}  // namespace
