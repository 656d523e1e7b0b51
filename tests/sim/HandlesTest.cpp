// The handle and protocol database: installs and notifications, opens,
// lookups by device path, and ConnectController through simulated drivers.
#include "DevicePath.h"
#include "PathBytes.h"
#include "Protocol/DevicePath.h"
#include "SimTest.h"
#include "UefiBootServicesTableLib.h"

namespace {

// Exercises the handle database through boot services calls and checks the outcome there or
// through fw.Handles(). Handles live as long as they carry a protocol, and opens recorded on a
// protocol decide whether it may be opened again or removed. The tests build on this step by step:
// registrations and lookups, open rules, device path matching, grouped installs that succeed or
// fail as a whole, and finally simulated drivers whose opens tie controllers, drivers and children
// together. Many steps depend on the state left by the step before, so their order matters.
EFI_GUID gProtoA = {0xa0a0a0a0, 1, 2, {1, 1, 1, 1, 1, 1, 1, 1}};
EFI_GUID gProtoB = {0xb0b0b0b0, 1, 2, {2, 2, 2, 2, 2, 2, 2, 2}};
EFI_GUID gVendor1 = {0x11111111, 1, 2, {3, 3, 3, 3, 3, 3, 3, 3}};
EFI_GUID gVendor2 = {0x22222222, 1, 2, {4, 4, 4, 4, 4, 4, 4, 4}};

class HandlesTest : public sim::SimTest {
 protected:
  // Only the addresses matter: they stand in as protocol interfaces, and the distinct variables
  // let a test tell which installation a lookup returned.
  int A = 1, B = 2, C = 3;
};

// Counts calls of CountNotify across tests, so a test that uses it sets it to zero before it
// registers for notifications.
int gNotified;
VOID EFIAPI CountNotify(EFI_EVENT, VOID *) { gNotified++; }

TEST_F(HandlesTest, ProtocolNotifyFiresOnEveryInstallAndEachHandleIsReturnedOnce) {
  gNotified = 0;
  EFI_EVENT Event = nullptr;
  VOID *Key = nullptr;
  ASSERT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountNotify, nullptr, &Event), EFI_SUCCESS);
  ASSERT_EQ(gBS->RegisterProtocolNotify(&gProtoA, Event, &Key), EFI_SUCCESS);

  EFI_HANDLE H1 = nullptr, H2 = nullptr;
  ASSERT_EQ(gBS->InstallProtocolInterface(&H1, &gProtoA, EFI_NATIVE_INTERFACE, &A), EFI_SUCCESS);
  ASSERT_EQ(gBS->InstallProtocolInterface(&H2, &gProtoA, EFI_NATIVE_INTERFACE, &B), EFI_SUCCESS);
  ASSERT_EQ(gBS->InstallProtocolInterface(&H2, &gProtoB, EFI_NATIVE_INTERFACE, &C), EFI_SUCCESS);
  // Two installs of gProtoA count; the gProtoB install on H2 does not match the registration.
  EXPECT_EQ(gNotified, 2);

  EFI_HANDLE Found = nullptr;
  UINTN Size = sizeof(Found);
  // A search by registration key hands out one handle per call and remembers what it returned:
  // first H1, then H2, then nothing until another install happens.
  EXPECT_EQ(gBS->LocateHandle(ByRegisterNotify, nullptr, Key, &Size, &Found), EFI_SUCCESS);
  EXPECT_EQ(Found, H1);
  Size = sizeof(Found);
  EXPECT_EQ(gBS->LocateHandle(ByRegisterNotify, nullptr, Key, &Size, &Found), EFI_SUCCESS);
  EXPECT_EQ(Found, H2);
  Size = sizeof(Found);
  EXPECT_EQ(gBS->LocateHandle(ByRegisterNotify, nullptr, Key, &Size, &Found), EFI_NOT_FOUND);

  // A reinstall is a new installation for the notification.
  int A2 = 10;
  ASSERT_EQ(gBS->ReinstallProtocolInterface(H1, &gProtoA, &A, &A2), EFI_SUCCESS);
  EXPECT_EQ(gNotified, 3);
  VOID *Interface = nullptr;
  // LocateProtocol with the key draws on the same queue as LocateHandle. The reinstall put H1 back
  // into it, so the first call succeeds and the second finds it empty, while a call without a key
  // is not limited in this way.
  EXPECT_EQ(gBS->LocateProtocol(&gProtoA, Key, &Interface), EFI_SUCCESS);
  EXPECT_EQ(Interface, &A2);
  EXPECT_EQ(gBS->LocateProtocol(&gProtoA, Key, &Interface), EFI_NOT_FOUND);
  EXPECT_EQ(gBS->LocateProtocol(&gProtoA, nullptr, &Interface), EFI_SUCCESS);
  EXPECT_EQ(Interface, &A2);

  // The old interface must be named exactly. H1 now holds A2, so naming A again matches nothing
  // and changes nothing.
  EXPECT_EQ(gBS->ReinstallProtocolInterface(H1, &gProtoA, &A, &A2), EFI_NOT_FOUND);
  EXPECT_EQ(gBS->UninstallProtocolInterface(H1, &gProtoA, &A2), EFI_SUCCESS);
  EXPECT_FALSE(fw.Handles().IsHandle(H1));  // the last protocol took the handle with it
  EXPECT_EQ(gBS->HandleProtocol(H1, &gProtoA, &Interface), EFI_INVALID_PARAMETER);
  gBS->CloseEvent(Event);
}

TEST_F(HandlesTest, LocateServicesFollowTheBufferRules) {
  EFI_HANDLE H1 = fw.Handles().Add(gProtoA, &A);
  EFI_HANDLE H2 = fw.Handles().Add(gProtoB, &B);
  ASSERT_EQ(gBS->InstallProtocolInterface(&H2, &gProtoA, EFI_NATIVE_INTERFACE, &C), EFI_SUCCESS);
  // A handle holds a given protocol at most once, even if the interface pointer is the same.
  EXPECT_EQ(gBS->InstallProtocolInterface(&H2, &gProtoA, EFI_NATIVE_INTERFACE, &C), EFI_INVALID_PARAMETER);

  // The usual two-step size query: with size 0 the call fails but stores the need, two handles or
  // 16 bytes with 8-byte pointers. Once the size is sufficient, a null buffer is an error of its
  // own.
  UINTN Size = 0;
  EXPECT_EQ(gBS->LocateHandle(ByProtocol, &gProtoA, nullptr, &Size, nullptr), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Size, 2 * sizeof(EFI_HANDLE));
  EXPECT_EQ(gBS->LocateHandle(ByProtocol, &gProtoA, nullptr, &Size, nullptr), EFI_INVALID_PARAMETER);
  EFI_HANDLE Buffer[2];
  EXPECT_EQ(gBS->LocateHandle(ByProtocol, &gProtoA, nullptr, &Size, Buffer), EFI_SUCCESS);
  EXPECT_EQ(Buffer[0], H1);
  EXPECT_EQ(Buffer[1], H2);
  EXPECT_EQ(gBS->LocateHandle(ByProtocol, &gVendor1, nullptr, &Size, Buffer), EFI_NOT_FOUND);

  UINTN Count = 0;
  EFI_HANDLE *All = nullptr;
  // AllHandles needs neither a protocol nor a key. The array comes from pool and belongs to the
  // caller, who must free it or the test leaks.
  ASSERT_EQ(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &Count, &All), EFI_SUCCESS);
  EXPECT_EQ(Count, fw.Handles().All().size());
  gBS->FreePool(All);
  EXPECT_EQ(gBS->LocateHandleBuffer(ByProtocol, &gVendor1, nullptr, &Count, &All), EFI_NOT_FOUND);
  // A failed search sets the pointer to null, so it no longer refers to the array freed above.
  EXPECT_EQ(All, nullptr);

  EFI_GUID **Guids = nullptr;
  ASSERT_EQ(gBS->ProtocolsPerHandle(H2, &Guids, &Count), EFI_SUCCESS);
  ASSERT_EQ(Count, 2u);
  // The GUIDs come in order of installation: H2 was created with gProtoB and received gProtoA
  // later. Only the array is freed, not the GUIDs it points to.
  EXPECT_TRUE(sim::SameGuid(*Guids[0], gProtoB));
  EXPECT_TRUE(sim::SameGuid(*Guids[1], gProtoA));
  gBS->FreePool(Guids);
}

TEST_F(HandlesTest, OpenProtocolAttributeRules) {
  EFI_HANDLE Controller = fw.Handles().Add(gProtoA, &A);
  EFI_HANDLE Child = fw.Handles().Add(gProtoB, &B);
  // Both agents are plain handles carrying a vendor GUID and no driver binding. The database
  // therefore cannot ask them to let go, and conflicts end in a refusal instead of a disconnect.
  EFI_HANDLE Driver1 = fw.Handles().Add(gVendor1, nullptr);
  EFI_HANDLE Driver2 = fw.Handles().Add(gVendor2, nullptr);
  struct Case {
    const char *What;
    EFI_HANDLE Agent;
    EFI_HANDLE ControllerHandle;
    UINT32 Attributes;
    EFI_STATUS Expected;
  };
  // In order, on one handle.
  const Case Cases[] = {
      {"get", Driver1, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL, EFI_SUCCESS},
      {"test", nullptr, nullptr, EFI_OPEN_PROTOCOL_TEST_PROTOCOL, EFI_SUCCESS},
      {"by driver without a controller", Driver1, nullptr, EFI_OPEN_PROTOCOL_BY_DRIVER, EFI_INVALID_PARAMETER},
      {"by driver", Driver1, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER, EFI_SUCCESS},
      {"by driver again", Driver1, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER, EFI_ALREADY_STARTED},
      {"by another driver", Driver2, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER, EFI_ACCESS_DENIED},
      {"child of itself", Driver1, Controller, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER, EFI_INVALID_PARAMETER},
      {"by child", Driver1, Child, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER, EFI_SUCCESS},
      {"exclusive, not a driver of the model", Driver2, nullptr, EFI_OPEN_PROTOCOL_EXCLUSIVE, EFI_ACCESS_DENIED},
      {"two attributes", Driver1, Controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL | EFI_OPEN_PROTOCOL_BY_DRIVER,
       EFI_INVALID_PARAMETER},
  };
  // Successful opens are left in place on purpose, as later rows depend on them: "by driver again"
  // gives EFI_ALREADY_STARTED only because the row before it succeeded. Reordering the rows
  // changes the expected results.
  for (const auto &C : Cases) {
    VOID *Interface = nullptr;
    EXPECT_EQ(gBS->OpenProtocol(Controller, &gProtoA, &Interface, C.Agent, C.ControllerHandle, C.Attributes),
              C.Expected)
        << C.What;
    // A test open only asks whether the protocol is present and hands back no interface, so there
    // is no pointer to compare.
    if (C.Expected == EFI_SUCCESS && C.Attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) {
      EXPECT_EQ(Interface, &A) << C.What;
    }
  }
  VOID *Interface = nullptr;
  // gProtoB exists in the database, but on Child and not on Controller.
  EXPECT_EQ(gBS->OpenProtocol(Controller, &gProtoB, &Interface, Driver1, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL),
            EFI_UNSUPPORTED);
  // A second exclusive open is refused even to the agent holding the first;
  // only BY_DRIVER|EXCLUSIVE is "already started" for its own driver.
  for (UINT32 Exclusive : {UINT32{EFI_OPEN_PROTOCOL_EXCLUSIVE},
                           UINT32{EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE}}) {
    // Uses Child, where nothing has gProtoB open yet. The close at the end of the round clears the
    // way for the next attribute value, which would otherwise be refused at this first open.
    ASSERT_EQ(gBS->OpenProtocol(Child, &gProtoB, &Interface, Driver2, Child, Exclusive), EFI_SUCCESS);
    EXPECT_EQ(gBS->OpenProtocol(Child, &gProtoB, &Interface, Driver2, Child, Exclusive),
              Exclusive == EFI_OPEN_PROTOCOL_EXCLUSIVE ? EFI_ACCESS_DENIED : EFI_ALREADY_STARTED);
    EXPECT_EQ(gBS->CloseProtocol(Child, &gProtoB, Driver2, Child), EFI_SUCCESS);
  }

  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *Info = nullptr;
  UINTN Count = 0;
  ASSERT_EQ(gBS->OpenProtocolInformation(Controller, &gProtoA, &Info, &Count), EFI_SUCCESS);
  // Three of the opens above left an entry, in this order: get, by driver and by child. The test
  // open and the refused ones left none.
  ASSERT_EQ(Count, 3u);
  EXPECT_EQ(Info[1].AgentHandle, Driver1);
  EXPECT_EQ(Info[1].ControllerHandle, Controller);
  EXPECT_EQ(Info[1].Attributes, static_cast<UINT32>(EFI_OPEN_PROTOCOL_BY_DRIVER));
  EXPECT_EQ(Info[2].ControllerHandle, Child);
  EXPECT_EQ(Info[2].Attributes, static_cast<UINT32>(EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER));
  gBS->FreePool(Info);

  // Opened BY_DRIVER by an agent that is no driver of the model: the
  // interface cannot be taken away.
  EXPECT_EQ(gBS->UninstallProtocolInterface(Controller, &gProtoA, &A), EFI_ACCESS_DENIED);
  // An open is identified by agent and controller together, so this removes the BY_DRIVER entry
  // and leaves the child's. Repeating it finds no entry to close.
  EXPECT_EQ(gBS->CloseProtocol(Controller, &gProtoA, Driver1, Controller), EFI_SUCCESS);
  EXPECT_EQ(gBS->CloseProtocol(Controller, &gProtoA, Driver1, Controller), EFI_NOT_FOUND);
  EXPECT_EQ(gBS->UninstallProtocolInterface(Controller, &gProtoA, &A), EFI_ACCESS_DENIED);  // the child's open
  // The same agent, but with Child as controller, names the last open that still blocks the
  // uninstall.
  EXPECT_EQ(gBS->CloseProtocol(Controller, &gProtoA, Driver1, Child), EFI_SUCCESS);
  EXPECT_EQ(gBS->UninstallProtocolInterface(Controller, &gProtoA, &A), EFI_SUCCESS);  // GET opens go with it
}

TEST_F(HandlesTest, LocateDevicePathFindsTheDeepestHandleAndTheRest) {
  // Each path extends the one before it by one node, so both Root and Disk are prefixes of File
  // and the lookup has to prefer the longer match.
  auto Root = sim::MakePath({sim::VendorHardwareNode(gVendor1)});
  auto Disk = sim::MakePath({sim::VendorHardwareNode(gVendor1), sim::VendorHardwareNode(gVendor2)});
  auto File = sim::MakePath(
      {sim::VendorHardwareNode(gVendor1), sim::VendorHardwareNode(gVendor2), sim::FilePathNode(u"\\EFI\\X.EFI")});
  EFI_HANDLE RootHandle = fw.Handles().Add(gEfiDevicePathProtocolGuid, Root.data());
  EFI_HANDLE DiskHandle = fw.Handles().Add(gEfiDevicePathProtocolGuid, Disk.data());
  ASSERT_EQ(gBS->InstallProtocolInterface(&RootHandle, &gProtoA, EFI_NATIVE_INTERFACE, &A), EFI_SUCCESS);

  EFI_DEVICE_PATH_PROTOCOL *Path = sim::AsPath(File);
  EFI_HANDLE Device = nullptr;
  ASSERT_EQ(gBS->LocateDevicePath(&gEfiDevicePathProtocolGuid, &Path, &Device), EFI_SUCCESS);
  EXPECT_EQ(Device, DiskHandle);
  // On success Path is moved past the matched nodes, which leaves just the file name node.
  EXPECT_EQ(sim::FilePathOf(sim::PathBytes(Path)), u"\\EFI\\X.EFI");

  // Only handles with the protocol count.
  Path = sim::AsPath(File);
  ASSERT_EQ(gBS->LocateDevicePath(&gProtoA, &Path, &Device), EFI_SUCCESS);
  EXPECT_EQ(Device, RootHandle);
  // Root matched one vendor node: a 4-byte node header and a 16-byte GUID make 20 bytes. Disk
  // matches further but does not carry gProtoA.
  EXPECT_EQ(reinterpret_cast<uint8_t *>(Path) - File.data(), 20);

  auto Elsewhere = sim::MakePath({sim::VendorHardwareNode(gVendor2)});
  Path = sim::AsPath(Elsewhere);
  EXPECT_EQ(gBS->LocateDevicePath(&gEfiDevicePathProtocolGuid, &Path, &Device), EFI_NOT_FOUND);
  // The missing output pointer matters only once there is something to return: without a match the
  // answer is still EFI_NOT_FOUND, and with one it is EFI_INVALID_PARAMETER.
  EXPECT_EQ(gBS->LocateDevicePath(&gEfiDevicePathProtocolGuid, &Path, nullptr), EFI_NOT_FOUND);
  Path = sim::AsPath(File);
  EXPECT_EQ(gBS->LocateDevicePath(&gEfiDevicePathProtocolGuid, &Path, nullptr), EFI_INVALID_PARAMETER);

  // InstallMultipleProtocolInterfaces refuses a device path that is there.
  EFI_HANDLE New = nullptr;
  // The copy has equal bytes at another address, so the refusal below shows that paths are
  // compared by content and not by pointer.
  auto Copy = Disk;
  EXPECT_EQ(gBS->InstallMultipleProtocolInterfaces(&New, &gProtoB, &B, &gEfiDevicePathProtocolGuid, Copy.data(),
                                                   nullptr),
            EFI_ALREADY_STARTED);
  EXPECT_EQ(New, nullptr);
}

TEST_F(HandlesTest, InstallMultipleIsAllOrNone) {
  gNotified = 0;
  EFI_EVENT Event = nullptr;
  VOID *Key = nullptr;
  gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountNotify, nullptr, &Event);
  gBS->RegisterProtocolNotify(&gProtoB, Event, &Key);
  EFI_HANDLE H = nullptr;
  ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&H, &gProtoA, &A, &gProtoB, &B, nullptr), EFI_SUCCESS);
  EXPECT_EQ(fw.Handles().Find(H, gProtoA), &A);
  EXPECT_EQ(fw.Handles().Find(H, gProtoB), &B);
  // The registration is for gProtoB alone, so the pair of installs counts once.
  EXPECT_EQ(gNotified, 1);
  // gProtoA is there already: gVendor1 must not stay installed.
  EXPECT_EQ(gBS->InstallMultipleProtocolInterfaces(&H, &gVendor1, &C, &gProtoA, &C, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(fw.Handles().Find(H, gVendor1), nullptr);
  // gProtoB is installed with B, so naming C fails after gProtoA was already listed for removal.
  // The whole call must then have no effect, and A is still found below.
  EXPECT_EQ(gBS->UninstallMultipleProtocolInterfaces(H, &gProtoA, &A, &gProtoB, &C, nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(fw.Handles().Find(H, gProtoA), &A);
  EXPECT_EQ(gBS->UninstallMultipleProtocolInterfaces(H, &gProtoA, &A, &gProtoB, &B, nullptr), EFI_SUCCESS);
  EXPECT_FALSE(fw.Handles().IsHandle(H));
  gBS->CloseEvent(Event);
}

TEST_F(HandlesTest, ConnectControllerStartsDriversThatCreateChildren) {
  // A bus driver that opens gProtoA BY_DRIVER and makes one child carrying
  // gProtoB, and a device driver for gProtoB.
  EFI_HANDLE Bus = nullptr, Device = nullptr;
  EFI_HANDLE ChildHandle = nullptr;
  std::vector<std::string> Calls;
  sim::Driver BusDriver;
  BusDriver.Name = "bus";
  BusDriver.Supported = [&](EFI_HANDLE Self, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
    // A test open leaves no entry behind, so this answers yes even when the bus driver already
    // runs on the controller. Start is what turns away a second attempt.
    return gBS->OpenProtocol(Controller, &gProtoA, nullptr, Self, Controller, EFI_OPEN_PROTOCOL_TEST_PROTOCOL);
  };
  BusDriver.Start = [&](EFI_HANDLE Self, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
    VOID *Interface = nullptr;
    EFI_STATUS Status =
        gBS->OpenProtocol(Controller, &gProtoA, &Interface, Self, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
    // On a repeated start the BY_DRIVER open fails with EFI_ALREADY_STARTED. Returning here,
    // before the log entry and the install, is what prevents a second child.
    if (Status != EFI_SUCCESS) {
      return Status;
    }
    Calls.push_back("bus start");
    ChildHandle = nullptr;
    gBS->InstallProtocolInterface(&ChildHandle, &gProtoB, EFI_NATIVE_INTERFACE, &B);
    // This open records the child under the controller. ChildrenOf reports it from there, and the
    // stop sequence relies on it to pass the child to Stop.
    return gBS->OpenProtocol(Controller, &gProtoA, &Interface, Self, ChildHandle,
                             EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  };
  // Stop runs in two rounds: first with the children to destroy, then with a count of 0 to release
  // the controller itself. Each child's open is closed before its protocol is removed, and
  // removing gProtoB makes the device driver stop in the middle of the first round.
  BusDriver.Stop = [&](EFI_HANDLE Self, EFI_HANDLE Controller, UINTN Count, EFI_HANDLE *Children) {
    Calls.push_back("bus stop " + std::to_string(Count));
    for (UINTN I = 0; I < Count; I++) {
      gBS->CloseProtocol(Controller, &gProtoA, Self, Children[I]);
      gBS->UninstallProtocolInterface(Children[I], &gProtoB, &B);
    }
    if (Count == 0) {
      gBS->CloseProtocol(Controller, &gProtoA, Self, Controller);
    }
    return EFI_SUCCESS;
  };
  sim::Driver DeviceDriver;
  DeviceDriver.Name = "device";
  DeviceDriver.Supported = [&](EFI_HANDLE Self, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
    VOID *Interface = nullptr;
    EFI_STATUS Status =
        gBS->OpenProtocol(Controller, &gProtoB, &Interface, Self, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
    // The probe has to be closed again, or the open in Start would fail with EFI_ALREADY_STARTED.
    // Unlike the bus driver's test open, it also detects that another driver holds the protocol.
    if (Status == EFI_SUCCESS) {
      gBS->CloseProtocol(Controller, &gProtoB, Self, Controller);
    }
    return Status;
  };
  DeviceDriver.Start = [&](EFI_HANDLE Self, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
    VOID *Interface = nullptr;
    Calls.push_back("device start");
    return gBS->OpenProtocol(Controller, &gProtoB, &Interface, Self, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  };
  DeviceDriver.Stop = [&](EFI_HANDLE Self, EFI_HANDLE Controller, UINTN, EFI_HANDLE *) {
    Calls.push_back("device stop");
    // Closing the BY_DRIVER open is what lets the uninstall of gProtoB in the bus driver's Stop go
    // through.
    return gBS->CloseProtocol(Controller, &gProtoB, Self, Controller);
  };
  Bus = fw.Handles().AddDriver(BusDriver);
  Device = fw.Handles().AddDriver(DeviceDriver);
  EFI_HANDLE Controller = fw.Handles().Add(gProtoA, &A);

  // Without recursion only the controller itself is served. The new child exists but has no driver
  // yet, so "bus start" is the sole entry.
  EXPECT_EQ(gBS->ConnectController(Controller, nullptr, nullptr, FALSE), EFI_SUCCESS);
  EXPECT_EQ(Calls, (std::vector<std::string>{"bus start"}));
  EXPECT_EQ(fw.Handles().ChildrenOf(Controller), (std::vector<EFI_HANDLE>{ChildHandle}));
  // The status speaks for the controller alone, where the bus driver already runs. The recursion
  // still goes on to the child and starts the device driver there despite EFI_NOT_FOUND.
  EXPECT_EQ(gBS->ConnectController(Controller, nullptr, nullptr, TRUE), EFI_NOT_FOUND);  // nothing new at the top
  EXPECT_EQ(Calls.back(), "device start");
  EXPECT_EQ(fw.Handles().ControllersOf(Device), (std::vector<EFI_HANDLE>{ChildHandle}));

  // Uninstalling the controller's protocol asks the bus driver to stop,
  // which stops the device driver on the child first.
  EXPECT_EQ(gBS->UninstallProtocolInterface(Controller, &gProtoA, &A), EFI_SUCCESS);
  // "bus stop 1" comes before "device stop" because the bus driver logs on entry and only then
  // removes gProtoB, which triggers the nested stop. "bus stop 0" follows once the child is gone.
  EXPECT_EQ(Calls, (std::vector<std::string>{"bus start", "device start", "bus stop 1", "device stop", "bus stop 0"}));
  // gProtoB was the child's only protocol, so removing it also removed the handle.
  EXPECT_FALSE(fw.Handles().IsHandle(ChildHandle));
  (void)Bus;
}

}  // namespace
