// LoadImage/StartImage/Exit with host modules and scripted stand-ins, found
// in firmware volumes and on file systems.
#include <cstring>

#include "DevicePath.h"
#include "PathBytes.h"
#include "Pe.h"
#include "Protocol/DevicePath.h"
#include "Protocol/FirmwareVolume2.h"
#include "Protocol/LoadedImage.h"
#include "Protocol/SimpleFileSystem.h"
#include "SimTest.h"
#include "UefiBootServicesTableLib.h"

namespace {

EFI_GUID gFvName = {0x7cb8bdc9, 0xf8eb, 0x4f34, {0xaa, 0xea, 0x3e, 0xe4, 0xaf, 0x65, 0x16, 0xa1}};
EFI_GUID gAppFile = {0x9d8243e8, 0x8381, 0x453d, {0xac, 0xeb, 0xc3, 0x50, 0xee, 0x77, 0x57, 0xca}};
EFI_GUID gDiskVendor = {0x5a5a5a5a, 1, 2, {9, 9, 9, 9, 9, 9, 9, 9}};

// A firmware volume holding one file whose PE32 section is Bytes.
struct TinyVolume {
  // Has to stay the first member: ReadSection receives only a pointer to this protocol and casts
  // it back to the whole TinyVolume.
  EFI_FIRMWARE_VOLUME2_PROTOCOL Protocol{};
  std::vector<uint8_t> Bytes;
  static EFI_STATUS EFIAPI ReadSection(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *Name,
                                       EFI_SECTION_TYPE Type, UINTN Instance, VOID **Buffer, UINTN *Size,
                                       UINT32 *Auth) {
    auto *Self = reinterpret_cast<const TinyVolume *>(This);
    // Any other file name, section type or instance is not found. The firmware volume test relies
    // on this when it asks for a file named gFvName.
    if (!sim::SameGuid(*Name, gAppFile) || Type != EFI_SECTION_PE32 || Instance != 0) {
      return EFI_NOT_FOUND;
    }
    // The section is handed out as a pool copy, which the caller owns and frees with FreePool;
    // Bytes stays with the volume and can be read again.
    if (gBS->AllocatePool(EfiBootServicesData, Self->Bytes.size(), Buffer) != EFI_SUCCESS) {
      return EFI_OUT_OF_RESOURCES;
    }
    std::memcpy(*Buffer, Self->Bytes.data(), Self->Bytes.size());
    *Size = Self->Bytes.size();
    *Auth = 0;
    return EFI_SUCCESS;
  }
  // ReadSection is the only entry set. The others stay null, so a loader can use nothing else of
  // this volume.
  TinyVolume() { Protocol.ReadSection = ReadSection; }
};

// A file system with one file, "\EFI\BOOT\APP.EFI".
struct TinyFileSystem {
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL Fs{};
  EFI_FILE_PROTOCOL Root{};
  EFI_FILE_PROTOCOL File{};
  std::vector<uint8_t> Bytes;
  size_t Position = 0;
  // The callbacks ignore their This pointer and reach the object through gSelf. The constructor
  // sets it, so with two objects alive both would serve the files of the one built last.
  static TinyFileSystem *gSelf;
  static EFI_STATUS EFIAPI OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *, EFI_FILE_PROTOCOL **Out) {
    *Out = &gSelf->Root;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Open(EFI_FILE_PROTOCOL *, EFI_FILE_PROTOCOL **Out, CHAR16 *Name, UINT64, UINT64) {
    // The whole path has to arrive in one Open call on the root. Opening "\EFI" or "\EFI\BOOT"
    // step by step fails, so the loader must join the path nodes first.
    if (std::u16string(Name) != u"\\EFI\\BOOT\\APP.EFI") {
      return EFI_NOT_FOUND;
    }
    // There is one File object for all opens, so each open rewinds it; otherwise a second open
    // would continue where the last read stopped.
    gSelf->Position = 0;
    *Out = &gSelf->File;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Close(EFI_FILE_PROTOCOL *) { return EFI_SUCCESS; }
  static EFI_STATUS EFIAPI Read(EFI_FILE_PROTOCOL *, UINTN *Size, VOID *Buffer) {
    // Cuts the request to what is left: with 10 bytes in the file and Position 8, a read of 4
    // gives 2. At the end it succeeds with a size of 0, which is how UEFI reports end of file.
    // Position never passes the end, so the subtraction cannot wrap while Bytes is unchanged.
    size_t N = std::min<size_t>(*Size, gSelf->Bytes.size() - gSelf->Position);
    std::memcpy(Buffer, gSelf->Bytes.data() + gSelf->Position, N);
    gSelf->Position += N;
    *Size = N;
    return EFI_SUCCESS;
  }
  TinyFileSystem() {
    gSelf = this;
    Fs.OpenVolume = OpenVolume;
    Root.Open = Open;
    Root.Close = Close;
    File.Close = Close;
    // GetInfo stays null, so the length of the file can be learned only by reading until a read
    // returns 0 bytes.
    File.Read = Read;
  }
};
TinyFileSystem *TinyFileSystem::gSelf;

class ImagesTest : public sim::SimTest {
 protected:
  // Loads Bytes from memory and sets Options, if there are some, before the caller starts the
  // image. A failed load is recorded with EXPECT, because ASSERT needs a function returning void;
  // the caller may therefore still receive a null handle.
  EFI_HANDLE Load(const std::vector<uint8_t> &Bytes, std::vector<uint8_t> Options = {}) {
    EFI_HANDLE Image = fw.Images().LoadBytes(Bytes);
    EXPECT_NE(Image, nullptr);
    if (Image != nullptr && !Options.empty()) {
      fw.Images().SetLoadOptions(Image, std::move(Options));
    }
    return Image;
  }
  // The module these tests start most: without options it returns 1 on its first start, with the
  // option byte 'x' it exits with EFI_ABORTED and "bye", and with 'r' it asks for a warm reset.
  const std::vector<uint8_t> &Counter() { return fw.Images().ModuleBytes(SIM_COUNTER_IMAGE); }
};

TEST_F(ImagesTest, EachLoadOfAModuleHasItsOwnGlobals) {
  EFI_HANDLE First = Load(Counter());
  EFI_HANDLE Second = Load(Counter());
  // Both images return 1, so what the first one changed in its globals is not seen by the second.
  EXPECT_EQ(gBS->StartImage(First, nullptr, nullptr), 1u);
  EXPECT_EQ(gBS->StartImage(Second, nullptr, nullptr), 1u);
  // An application is unloaded when it returns.
  EXPECT_EQ(gBS->StartImage(First, nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_FALSE(fw.Images().IsImage(First));

  // Three calls to StartImage leave two records: the refused start of the unloaded image is not
  // one of them.
  ASSERT_EQ(fw.Record().Starts.size(), 2u);
  EXPECT_EQ(fw.Record().Starts[0].Identity, SIM_COUNTER_IMAGE);
  EXPECT_EQ(fw.Record().Starts[0].Parent, fw.ImageHandle());
  EXPECT_EQ(fw.Record().Starts[1].Status, 1u);
  ASSERT_EQ(fw.Record().Loads.size(), 2u);
  EXPECT_TRUE(fw.Record().Loads[0].FromBuffer);
}

TEST_F(ImagesTest, ADriverStaysLoadedAfterItsEntryReturns) {
  // The same module as a boot services driver instead of an application. It also returns 1, which
  // is no error in UEFI, where error codes have the top bit set, so the driver stays loaded.
  EFI_HANDLE Driver = Load(fw.Images().ModuleBytes(SIM_COUNTER_IMAGE, EfiBootServicesCode));
  EXPECT_EQ(gBS->StartImage(Driver, nullptr, nullptr), 1u);
  ASSERT_TRUE(fw.Images().IsImage(Driver));
  EXPECT_EQ(fw.Images().LoadedImage(Driver)->ImageCodeType, EfiBootServicesCode);
  EXPECT_EQ(fw.Images().LoadedImage(Driver)->ImageDataType, EfiBootServicesData);
  EXPECT_EQ(gBS->UnloadImage(Driver), EFI_UNSUPPORTED);  // no Unload function
}

TEST_F(ImagesTest, ExitFromInsideTheImageReturnsToStartImageWithItsData) {
  EFI_HANDLE Image = Load(Counter(), {'x'});
  UINTN Size = 0;
  CHAR16 *Data = nullptr;
  EXPECT_EQ(gBS->StartImage(Image, &Size, &Data), EFI_ABORTED);
  ASSERT_NE(Data, nullptr);
  EXPECT_EQ(std::u16string(Data), u"bye");
  // Size counts bytes with the terminator: three characters and a null, two bytes each, make 8.
  EXPECT_EQ(Size, 8u);
  gBS->FreePool(Data);  // the caller's
  ASSERT_EQ(fw.Record().Starts.size(), 1u);
  EXPECT_TRUE(fw.Record().Starts[0].Exited);
  EXPECT_EQ(fw.Record().Starts[0].ExitData, u"bye");
  EXPECT_EQ(fw.Record().Starts[0].LoadOptions, (std::vector<uint8_t>{'x'}));

  // Without a place for the exit data, the firmware frees it (no leak).
  Image = Load(Counter(), {'x'});
  // No pointer comes back here that the test could free, so exit data left in pool would show up
  // in the fixture's leak check.
  EXPECT_EQ(gBS->StartImage(Image, nullptr, nullptr), EFI_ABORTED);
  // Exit of an image that is not running is refused.
  Image = Load(Counter());
  EFI_HANDLE Other = Load(Counter());
  ASSERT_EQ(gBS->Exit(Image, EFI_SUCCESS, 0, nullptr), EFI_SUCCESS);  // not started: unloads it
  EXPECT_FALSE(fw.Images().IsImage(Image));
  // An image that was never started can be unloaded directly, without an Unload function of its
  // own.
  EXPECT_EQ(gBS->UnloadImage(Other), EFI_SUCCESS);
}

TEST_F(ImagesTest, AStandInInsidePeHeadersIsAnX64EfiApplicationAndStartsAsTheStandIn) {
  auto App = fw.Images().AddScripted("default boot file");
  const std::vector<uint8_t> Bytes = fw.Images().PeStubBytes(App);
  // Reads a little-endian field of up to 4 bytes. Value starts at zero, so a 2-byte field leaves
  // the upper half clear, and memcpy copes with unaligned offsets. It does no bounds check, hence
  // the size assertions ahead of the reads.
  auto At = [&](size_t Offset, size_t Width) {
    uint32_t Value = 0;
    std::memcpy(&Value, Bytes.data() + Offset, Width);
    return Value;
  };
  ASSERT_GE(Bytes.size(), sizeof(IMAGE_DOS_HEADER));
  EXPECT_EQ(At(0, 2), IMAGE_DOS_SIGNATURE);
  // The DOS header holds the offset of the NT headers, so this has to be read, and checked against
  // the size, before a field behind it.
  size_t Pe = At(offsetof(IMAGE_DOS_HEADER, e_lfanew), 4);
  ASSERT_GE(Bytes.size(), Pe + sizeof(IMAGE_NT_HEADERS64));
  EXPECT_EQ(At(Pe, 4), IMAGE_NT_SIGNATURE);
  EXPECT_EQ(At(Pe + offsetof(IMAGE_NT_HEADERS64, FileHeader.Machine), 2), EFI_IMAGE_MACHINE_X64);
  EXPECT_EQ(At(Pe + offsetof(IMAGE_NT_HEADERS64, OptionalHeader.Magic), 2), IMAGE_NT_OPTIONAL_HDR64_MAGIC);
  EXPECT_EQ(At(Pe + offsetof(IMAGE_NT_HEADERS64, OptionalHeader.Subsystem), 2), IMAGE_SUBSYSTEM_EFI_APPLICATION);
  EXPECT_EQ(gBS->StartImage(Load(Bytes), nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(App->Starts.size(), 1u);
}

TEST_F(ImagesTest, AnEndedApplicationLeavesNothingOpen) {
  static EFI_GUID Proto = {0x3c3c3c3c, 1, 2, {6, 6, 6, 6, 6, 6, 6, 6}};
  int Interface = 0;
  EFI_HANDLE Controller = fw.Handles().Add(Proto, &Interface);
  // The script opens the protocol with its own image as the agent and returns without closing it.
  // An empty ScriptedResult means EFI_SUCCESS.
  auto App = fw.Images().AddScripted("holder", [&](const sim::ScriptedStart &S) {
    VOID *P = nullptr;
    EXPECT_EQ(gBS->OpenProtocol(Controller, &Proto, &P, S.Image, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER),
              EFI_SUCCESS);
    return sim::ScriptedResult{};
  });
  EXPECT_EQ(gBS->StartImage(Load(fw.Images().StubBytes(App)), nullptr, nullptr), EFI_SUCCESS);
  // Ending the application removed the open entry it had left on Controller. A BY_DRIVER open
  // still in place could make the uninstall below fail.
  EXPECT_TRUE(fw.Handles().Opens(Controller, Proto).empty());
  EXPECT_EQ(gBS->UninstallProtocolInterface(Controller, &Proto, &Interface), EFI_SUCCESS);
}

TEST_F(ImagesTest, StandInLoadedFromAFirmwareVolumeRecordsHowItWasStarted) {
  std::vector<uint8_t> Seen;
  auto App = fw.Images().AddScripted("setup", [&](const sim::ScriptedStart &S) {
    Seen = S.LoadOptions;
    fw.Events().Advance(1000);
    // The status becomes the return value of StartImage and the text its exit data.
    return sim::ScriptedResult{EFI_NOT_READY, u"done"};
  });
  TinyVolume Volume;
  Volume.Bytes = fw.Images().StubBytes(App);
  auto VolumePath = sim::MakePath({sim::VendorHardwareNode(gFvName)});
  EFI_HANDLE VolumeHandle = nullptr;
  ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&VolumeHandle, &gEfiFirmwareVolume2ProtocolGuid, &Volume.Protocol,
                                                   &gEfiDevicePathProtocolGuid, VolumePath.data(), nullptr),
            EFI_SUCCESS);
  // The first node equals the path installed on VolumeHandle, which is how LoadImage finds the
  // volume; the second names the file inside it.
  auto FilePath = sim::MakePath({sim::VendorHardwareNode(gFvName), sim::FvFileNode(gAppFile)});

  EFI_HANDLE Image = nullptr;
  ASSERT_EQ(gBS->LoadImage(TRUE, gImageHandle, sim::AsPath(FilePath), nullptr, 0, &Image), EFI_SUCCESS);
  EFI_LOADED_IMAGE_PROTOCOL *Info = nullptr;
  ASSERT_EQ(gBS->HandleProtocol(Image, &gEfiLoadedImageProtocolGuid, (VOID **)&Info), EFI_SUCCESS);
  EXPECT_EQ(Info->DeviceHandle, VolumeHandle);
  EXPECT_EQ(Info->ParentHandle, gImageHandle);
  // Comparing Data1 is enough to tell gAppFile from gFvName, the other GUID in this path.
  EXPECT_EQ(sim::FvFileOf(sim::PathBytes(Info->FilePath)).value().Data1, gAppFile.Data1);
  VOID *LoadedPath = nullptr;
  ASSERT_EQ(gBS->HandleProtocol(Image, &gEfiLoadedImageDevicePathProtocolGuid, &LoadedPath), EFI_SUCCESS);
  // This protocol carries the full path, the volume's node included.
  EXPECT_EQ(sim::PathBytes(static_cast<EFI_DEVICE_PATH_PROTOCOL *>(LoadedPath)), FilePath);

  // The starter sets the load options, as UEFI allows.
  UINT16 Code = 0xF9;
  // LoadOptions points at the local variable, which therefore has to live until StartImage has
  // returned.
  Info->LoadOptions = &Code;
  Info->LoadOptionsSize = sizeof(Code);
  UINTN Size = 0;
  CHAR16 *Data = nullptr;
  EXPECT_EQ(gBS->StartImage(Image, &Size, &Data), EFI_NOT_READY);
  ASSERT_NE(Data, nullptr);
  EXPECT_EQ(std::u16string(Data), u"done");
  gBS->FreePool(Data);
  // The two bytes of 0x00F9 in little-endian order, as the script saw them while it ran.
  EXPECT_EQ(Seen, (std::vector<uint8_t>{0xF9, 0}));
  ASSERT_EQ(App->Starts.size(), 1u);
  EXPECT_EQ(App->Starts[0].Parent, gImageHandle);
  EXPECT_EQ(App->Starts[0].DevicePath, FilePath);
  EXPECT_EQ(fw.Record().Loads[0].Identity, "setup");
  EXPECT_TRUE(fw.Record().Loads[0].BootPolicy);

  auto Missing = sim::MakePath({sim::VendorHardwareNode(gFvName), sim::FvFileNode(gFvName)});
  EXPECT_EQ(gBS->LoadImage(TRUE, gImageHandle, sim::AsPath(Missing), nullptr, 0, &Image), EFI_NOT_FOUND);
  // Failed loads are recorded too, with the status the caller got.
  EXPECT_EQ(fw.Record().Loads.back().Status, EFI_NOT_FOUND);
}

TEST_F(ImagesTest, AStandInBehindPeHeadersLoadsAsThatStandIn) {
  auto App = fw.Images().AddScripted("loader");
  std::vector<uint8_t> Bytes = fw.Images().PeStubBytes(App);
  // The headers are copied into locals instead of cast in place, as the byte vector promises no
  // alignment for these structures.
  IMAGE_DOS_HEADER Dos;
  std::memcpy(&Dos, Bytes.data(), sizeof(Dos));
  ASSERT_EQ(Dos.e_magic, IMAGE_DOS_SIGNATURE);
  IMAGE_NT_HEADERS64 Nt;
  ASSERT_LE(Dos.e_lfanew + sizeof(Nt), Bytes.size());
  std::memcpy(&Nt, Bytes.data() + Dos.e_lfanew, sizeof(Nt));
  EXPECT_EQ(Nt.Signature, IMAGE_NT_SIGNATURE);
  EXPECT_EQ(Nt.FileHeader.Machine, EFI_IMAGE_MACHINE_X64);
  EXPECT_EQ(Nt.OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
  EXPECT_EQ(Nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_EFI_APPLICATION);
  EXPECT_EQ(gBS->StartImage(Load(Bytes), nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(App->Starts.size(), 1u);
  // Headers without the stand-in behind them are no image of the simulator.
  Bytes.resize(0x200);
  EFI_HANDLE Image = nullptr;
  // With a source buffer given, no device path is needed.
  EXPECT_EQ(gBS->LoadImage(FALSE, gImageHandle, nullptr, Bytes.data(), Bytes.size(), &Image), EFI_UNSUPPORTED);
}

TEST_F(ImagesTest, ModuleLoadedFromAFileSystemPath) {
  TinyFileSystem Fs;
  Fs.Bytes = Counter();
  auto DiskPath = sim::MakePath({sim::VendorHardwareNode(gDiskVendor)});
  EFI_HANDLE Disk = nullptr;
  // Both protocols go on one handle, so the path that matches the handle also leads to its file
  // system.
  ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&Disk, &gEfiSimpleFileSystemProtocolGuid, &Fs.Fs,
                                                   &gEfiDevicePathProtocolGuid, DiskPath.data(), nullptr),
            EFI_SUCCESS);
  // The directory and the file are separate nodes. They are joined with a backslash for the Open
  // call, and the recorded path of the start reads the same way.
  auto Path = sim::MakePath(
      {sim::VendorHardwareNode(gDiskVendor), sim::FilePathNode(u"\\EFI\\BOOT"), sim::FilePathNode(u"APP.EFI")});
  EFI_HANDLE Image = nullptr;
  ASSERT_EQ(gBS->LoadImage(FALSE, gImageHandle, sim::AsPath(Path), nullptr, 0, &Image), EFI_SUCCESS);
  EXPECT_EQ(fw.Images().LoadedImage(Image)->DeviceHandle, Disk);
  EXPECT_EQ(gBS->StartImage(Image, nullptr, nullptr), 1u);
  EXPECT_EQ(sim::FilePathOf(fw.Record().Starts[0].FilePath), u"\\EFI\\BOOT\\APP.EFI");
}

TEST_F(ImagesTest, SecurityViolationLoadsButDoesNotStart) {
  auto App = fw.Images().AddScripted("unsigned");
  auto Path = sim::MakePath({sim::VendorHardwareNode(gDiskVendor), sim::FilePathNode(u"\\X.EFI")});
  // Registers the bytes under the complete path, with no volume or file system protocol involved.
  fw.Images().AddFile(Path, fw.Images().StubBytes(App));
  // The policy is asked with the bytes and the name of the image; here the name alone decides.
  fw.Images().SetSecurityPolicy([](const std::vector<uint8_t> &, const std::string &Identity) {
    return Identity == "unsigned" ? EFI_SECURITY_VIOLATION : EFI_SUCCESS;
  });
  EFI_HANDLE Image = nullptr;
  // This is the one error that still yields a handle, as UEFI has it: the image is loaded but may
  // not be started, and the caller has to unload it.
  EXPECT_EQ(gBS->LoadImage(TRUE, gImageHandle, sim::AsPath(Path), nullptr, 0, &Image), EFI_SECURITY_VIOLATION);
  ASSERT_NE(Image, nullptr);
  EXPECT_EQ(gBS->StartImage(Image, nullptr, nullptr), EFI_SECURITY_VIOLATION);
  EXPECT_TRUE(App->Starts.empty());
  EXPECT_EQ(gBS->UnloadImage(Image), EFI_SUCCESS);

  // The path is good, but a null parent handle is refused.
  EXPECT_EQ(gBS->LoadImage(FALSE, nullptr, sim::AsPath(Path), nullptr, 0, &Image), EFI_INVALID_PARAMETER);
  // With neither a path nor a buffer there is nothing to load.
  EXPECT_EQ(gBS->LoadImage(FALSE, gImageHandle, nullptr, nullptr, 0, &Image), EFI_NOT_FOUND);
  std::vector<uint8_t> Junk = {'M', 'Z', 0, 0};
  EXPECT_EQ(gBS->LoadImage(FALSE, gImageHandle, nullptr, Junk.data(), Junk.size(), &Image), EFI_UNSUPPORTED);
}

TEST_F(ImagesTest, ResetInsideAnImageEndsTheBoot) {
  EFI_HANDLE Image = Load(Counter(), {'r'});
  // A reset does not return to its caller, so control leaves the image and StartImage and ends in
  // RunBoot, which hands back the reset as the outcome.
  auto Outcome = fw.RunBoot([&] { gBS->StartImage(Image, nullptr, nullptr); });
  ASSERT_TRUE(Outcome.WasReset());
  EXPECT_EQ(Outcome.Reset->Type, EfiResetWarm);
  EXPECT_EQ(fw.Record().Resets.size(), 1u);
  EXPECT_TRUE(fw.BootHasEnded());
}

TEST_F(ImagesTest, SmokeHelloPrintsAndPowersOff) {
  EFI_HANDLE Image = Load(fw.Images().ModuleBytes(OQ_SMOKE_HELLO_MODULE));
  auto Outcome = fw.RunBoot([&] { gBS->StartImage(Image, nullptr, nullptr); });
  ASSERT_TRUE(Outcome.WasReset());
  EXPECT_EQ(Outcome.Reset->Type, EfiResetShutdown);
  // Compares the complete console output, so one extra line from the image fails the test.
  EXPECT_EQ(fw.Console().Utf8(), "OQ smoke: image started\r\n");
}

TEST_F(ImagesTest, DxeDispatchRunsPendingDrivers) {
  auto *Ds = static_cast<EFI_DXE_SERVICES *>(fw.FindConfigurationTable(gEfiDxeServicesTableGuid));
  ASSERT_NE(Ds, nullptr);
  // With no driver pending, Dispatch has nothing to run and says so with EFI_NOT_FOUND.
  EXPECT_EQ(Ds->Dispatch(), EFI_NOT_FOUND);
  auto Driver = fw.Images().AddScripted("driver");
  Driver->CodeType = EfiBootServicesCode;
  int Ran = 0;
  fw.Dxe().AddPendingDriver("first", [&] {
    Ran++;
    // This runs inside the outer Dispatch, and a nested call is refused.
    EXPECT_EQ(Ds->Dispatch(), EFI_ALREADY_STARTED);
    // Queued while the dispatcher is at work, and still run by the same Dispatch call: the list
    // below holds both names although Dispatch succeeded only once.
    fw.Dxe().AddPendingImage("second", fw.Images().StubBytes(Driver));
  });
  EXPECT_EQ(Ds->Dispatch(), EFI_SUCCESS);
  EXPECT_EQ(Ran, 1);
  EXPECT_EQ(Driver->Starts.size(), 1u);
  EXPECT_EQ(fw.Dxe().Dispatched(), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(Ds->Dispatch(), EFI_NOT_FOUND);
  // A driver that returned success stays loaded.
  EXPECT_TRUE(fw.Images().IsImage(Driver->Starts[0].Image));
  EXPECT_EQ(Ds->ProcessFirmwareVolume(nullptr, 0, nullptr), EFI_UNSUPPORTED);
}

}  // namespace
