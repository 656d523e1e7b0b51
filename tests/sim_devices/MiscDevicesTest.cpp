// Storage security, component names, load file, the HOB list, and the port
// devices on the machine's bus.
#include <cstring>

#include "Bytes.h"
#include "DevicePathFromText.h"
#include "Disks.h"
#include "HobLib.h"
#include "Hobs.h"
#include "IoLib.h"
#include "Misc.h"
#include "PortDevices.h"
#include "SimTest.h"
#include "Sweep.h"
#include "UefiBootServicesTableLib.h"

namespace {

// Each test puts its own device on fw, talks to it through the protocol, library call or port that
// a module would use, and then checks what the device recorded.
class MiscDevicesTest : public sim::SimTest {};

TEST_F(MiscDevicesTest, StorageSecurityAnswersScriptedDiscovery) {
  sim::BlockDevice Disk(fw, sim::DevicePathFromText("PciRoot(0x0)/Pci(0x17,0x0)/Sata(0x0,0xFFFF,0x0)"),
                        sim::BlankDisk(16));
  // Puts the security protocol on the disk's own handle, where HandleProtocol finds it below.
  sim::StorageSecurity Ssc(fw, Disk);
  // Answers are keyed by security protocol and its specific value, here 1 and 0x0100. ReceiveData
  // with another pair gets EFI_UNSUPPORTED.
  Ssc.Respond(1, 0x0100, sim::TcgLevel0Discovery({.LockingEnabled = true}));
  EFI_STORAGE_SECURITY_COMMAND_PROTOCOL *S = nullptr;
  ASSERT_EQ(gBS->HandleProtocol(Disk.Handle(), &gEfiStorageSecurityCommandProtocolGuid, (VOID **)&S), EFI_SUCCESS);
  UINT32 Media = Disk.Media().MediaId;
  uint8_t Buffer[512];
  UINTN Got = 0;
  ASSERT_EQ(S->ReceiveData(S, Media, 30000000, 1, 0x0100, sizeof(Buffer), Buffer, &Got), EFI_SUCCESS);
  EXPECT_EQ(Got, 512u);
  // A 48-byte header and a 16-byte first descriptor come before it. The feature code is
  // big-endian, so its low byte is the second one.
  EXPECT_EQ(Buffer[48 + 16 + 1], 0x02);  // the locking feature
  // A short buffer gives a warning and not an error: the 64 bytes that fit are delivered and
  // counted.
  EXPECT_EQ(S->ReceiveData(S, Media, 0, 1, 0x0100, 64, Buffer, &Got), EFI_WARN_BUFFER_TOO_SMALL);
  EXPECT_EQ(Got, 64u);
  EXPECT_EQ(S->ReceiveData(S, Media, 0, 2, 0x0000, 64, Buffer, &Got), EFI_UNSUPPORTED);
  EXPECT_EQ(S->ReceiveData(S, Media + 1, 0, 1, 0x0100, 64, Buffer, &Got), EFI_MEDIA_CHANGED);
  EXPECT_EQ(S->SendData(S, Media, 0, 1, 0x0100, 4, Buffer), EFI_SUCCESS);
  // Four receives and one send. Commands that were turned down, for their protocol or for a stale
  // media ID, are recorded too.
  ASSERT_EQ(Ssc.Commands().size(), 5u);
  EXPECT_EQ(Ssc.Commands()[0].Timeout, 30000000u);
  EXPECT_TRUE(Ssc.Commands()[4].Send);
  EXPECT_EQ(Ssc.Commands()[4].Payload.size(), 4u);
}

TEST_F(MiscDevicesTest, ComponentNamesByLanguageOnTheDriverHandle) {
  sim::Driver D;
  D.Name = "nvme";
  EFI_HANDLE Driver = fw.Handles().AddDriver(D);
  // The GUID just gives the handle something to hold; the names are looked up by handle value.
  EFI_HANDLE Controller = fw.Handles().Add(gEfiGlobalVariableGuid, nullptr);
  EFI_HANDLE Child = fw.Handles().Add(gEfiGlobalVariableGuid, nullptr);
  // The two protocols write their languages differently: tags split by semicolons in the newer
  // one, three-letter codes run together in the older, so "engfra" is eng and fra.
  sim::ComponentNames Names(fw, Driver, {.DriverName = {{"en-US", u"NVMe Driver"}}, .Languages2 = "en-US;fr-FR",
                                         .Languages1 = "engfra"});
  Names.NameController(Controller, Child, "en-US", u"S3EVNX0K - Samsung SSD 970 - 1B2QEXE7");
  EFI_COMPONENT_NAME2_PROTOCOL *N2 = nullptr;
  ASSERT_EQ(gBS->HandleProtocol(Driver, &gEfiComponentName2ProtocolGuid, (VOID **)&N2), EFI_SUCCESS);
  EXPECT_STREQ(N2->SupportedLanguages, "en-US;fr-FR");
  CHAR16 *Name = nullptr;
  ASSERT_EQ(N2->GetDriverName(N2, const_cast<CHAR8 *>("en-US"), &Name), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(Name), u"NVMe Driver");
  EXPECT_EQ(N2->GetDriverName(N2, const_cast<CHAR8 *>("de-DE"), &Name), EFI_UNSUPPORTED);
  EXPECT_EQ(N2->GetDriverName(N2, const_cast<CHAR8 *>("fr-FR"), &Name), EFI_UNSUPPORTED);  // listed, not named
  ASSERT_EQ(N2->GetControllerName(N2, Controller, Child, const_cast<CHAR8 *>("en-US"), &Name), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(Name), u"S3EVNX0K - Samsung SSD 970 - 1B2QEXE7");
  // A null child asks for the controller's own name. Naming a child does not name its parent.
  EXPECT_EQ(N2->GetControllerName(N2, Controller, nullptr, const_cast<CHAR8 *>("en-US"), &Name), EFI_UNSUPPORTED);
  EFI_COMPONENT_NAME_PROTOCOL *N1 = Names.Protocol1();
  // The name was given under "en-US" and the old protocol finds it under "eng", so one entry
  // serves both forms.
  ASSERT_EQ(N1->GetControllerName(N1, Controller, Child, const_cast<CHAR8 *>("eng"), &Name), EFI_SUCCESS);
  EXPECT_EQ(N1->GetDriverName(N1, const_cast<CHAR8 *>("en-US"), &Name), EFI_UNSUPPORTED);  // the old form wants "eng"
}

TEST_F(MiscDevicesTest, LoadFileFollowsTheSizeProtocol) {
  auto Path = sim::DevicePathFromText("PciRoot(0x0)/Pci(0x19,0x0)/MAC(001122334455,0x1)");
  sim::LoadFileDevice Pxe(fw, Path, {1, 2, 3, 4});
  // The last argument makes this a LoadFile2 device, which the final check confirms by its
  // protocol GUID.
  sim::LoadFileDevice Two(fw, sim::DevicePathFromText("VenHw(11111111-2222-3333-4444-555555555555)"), {9}, true);
  EFI_LOAD_FILE_PROTOCOL *L = Pxe.Protocol();
  UINTN Size = 0;
  EXPECT_EQ(L->LoadFile(L, sim::AsPath(Path), TRUE, &Size, nullptr), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Size, 4u);
  uint8_t Buffer[4];
  // Size still holds the 4 from the call before, which is just the room in Buffer.
  ASSERT_EQ(L->LoadFile(L, sim::AsPath(Path), TRUE, &Size, Buffer), EFI_SUCCESS);
  EXPECT_EQ(Buffer[3], 4);
  Pxe.FailLoads(EFI_NO_MEDIA);
  EXPECT_EQ(L->LoadFile(L, sim::AsPath(Path), TRUE, &Size, Buffer), EFI_NO_MEDIA);
  // The size question and the failed load count as calls as well.
  EXPECT_EQ(Pxe.Calls().size(), 3u);
  EXPECT_EQ(Two.Protocol()->LoadFile(Two.Protocol(), sim::AsPath(Path), TRUE, &Size, Buffer), EFI_UNSUPPORTED);
  EXPECT_TRUE(fw.Handles().Find(Two.Handle(), gEfiLoadFile2ProtocolGuid) != nullptr);
}

TEST_F(MiscDevicesTest, HobListReachesLibThroughTheConfigurationTable) {
  const EFI_GUID MeStatus = sim::GuidFromText("e212d565-7daa-4557-9672-0d485b41046b");
  sim::HobList Hobs(fw, sim::HobListBuilder()
                            .Resource(EFI_RESOURCE_SYSTEM_MEMORY, EFI_RESOURCE_ATTRIBUTE_PRESENT, 0, 0x10000000)
                            .Guid(MeStatus, {0x55, 0x02, 0x00, 0x90, 0xAA})
                            .Build());
  sim::BindLibrary(fw);
  ASSERT_EQ(GetHobList(), Hobs.Start());
  // The builder was not asked for a handoff HOB; it puts one in front, as a HOB list must begin
  // with it.
  EXPECT_EQ(GET_HOB_TYPE(GetHobList()), EFI_HOB_TYPE_HANDOFF);
  VOID *Hob = GetFirstGuidHob(&MeStatus);
  ASSERT_NE(Hob, nullptr);
  // 8 bytes of header, 16 of GUID and 5 of data make 29, rounded up to 32. Less the 24 in front,
  // that leaves 8, so the size read back can be larger than what was put in.
  EXPECT_EQ(GET_GUID_HOB_DATA_SIZE(Hob), 8u);  // five bytes, padded to the HOB's 8-byte length
  UINT32 Status;
  std::memcpy(&Status, GET_GUID_HOB_DATA(Hob), 4);
  // The first four bytes, 55 02 00 90, read as little-endian. The fifth, 0xAA, is not part of the
  // value.
  EXPECT_EQ(Status, 0x90000255u);
  EXPECT_EQ(GET_HOB_LENGTH(Hob) % 8, 0u);
  EXPECT_EQ(GetFirstGuidHob(&gEfiGlobalVariableGuid), nullptr);
  EXPECT_NE(GetFirstHob(EFI_HOB_TYPE_RESOURCE_DESCRIPTOR), nullptr);
}

TEST_F(MiscDevicesTest, CmosUpperBankKeepsItsBytesAcrossResets) {
  sim::CmosUpperBank Cmos(fw);
  Cmos.Set(0x6B, 0x01);
  // Port 0x72 selects the byte and port 0x73 reads or writes it. Set and Get reach the same bytes
  // without the ports.
  IoWrite8(0x72, 0x6B);
  EXPECT_EQ(IoRead8(0x73), 0x01);
  IoWrite8(0x73, 0x00);
  EXPECT_EQ(Cmos.Get(0x6B), 0x00);
  // 0xEB without bit 7 is 0x6B, so this writes the same byte as before.
  IoWrite8(0x72, 0xEB);  // bit 7 of the index is not decoded
  IoWrite8(0x73, 0x5A);
  EXPECT_EQ(Cmos.Get(0x6B), 0x5A);
  auto Outcome = fw.RunBoot([&] { gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr); });
  ASSERT_TRUE(Outcome.WasReset());
  fw.NextBoot();
  // The index is selected again after the reset, so the test relies on the stored bytes and not on
  // the index register.
  IoWrite8(0x72, 0x6B);
  EXPECT_EQ(IoRead8(0x73), 0x5A);
}

TEST_F(MiscDevicesTest, KeyboardControllerTakesAnInjectedKey) {
  sim::KeyboardController Kbc(fw);
  // The count starts with a write to the controller: the status read on the next line does not use
  // up one of the two busy reads.
  Kbc.InputBusyFor(2);
  EXPECT_EQ(IoRead8(0x64) & 0x01, 0);
  // After this command the next byte sent to port 0x60 goes to the output buffer, as if the
  // keyboard had sent it.
  IoWrite8(0x64, 0xD2);                 // write keyboard output buffer
  EXPECT_EQ(IoRead8(0x64) & 0x02, 0x02);  // busy for two reads
  EXPECT_EQ(IoRead8(0x64) & 0x02, 0x02);
  EXPECT_EQ(IoRead8(0x64) & 0x02, 0x00);
  IoWrite8(0x60, 0x39);                 // the Space bar's make code
  EXPECT_EQ(Kbc.Injected(), (std::vector<UINT8>{0x39}));
  EXPECT_EQ(IoRead8(0x64) & 0x01, 0x01);  // it comes back as keyboard data
  Kbc.InputBusyFor(0);
  // Reading port 0x60 takes the byte out, so the output-full bit is clear in the next status read.
  EXPECT_EQ(IoRead8(0x60), 0x39);
  EXPECT_EQ(IoRead8(0x64) & 0x01, 0x00);
  // The controller's self-test, which answers 0x55 when it passes.
  IoWrite8(0x64, 0xAA);
  EXPECT_EQ(IoRead8(0x60), 0x55);
  // From here the status claims waiting data however often it is read, so code that drains the
  // buffer until the bit clears needs a limit of its own.
  Kbc.StuckOutputFull(true);
  for (int I = 0; I < 5; I++) {
    EXPECT_EQ(IoRead8(0x64) & 0x01, 0x01);
  }
  // Bytes written to port 0x64 count as commands. The 0x39 went to port 0x60 and is found under
  // Injected instead.
  EXPECT_EQ(Kbc.Commands(), (std::vector<UINT8>{0xD2, 0xAA}));
}

}  // namespace
