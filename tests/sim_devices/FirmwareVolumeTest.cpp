// The firmware volume device: sections by type and instance under the
// buffer rules, the file walk, and images loaded by firmware-file path.
#include <cstring>

#include "Bytes.h"
#include "DxeServicesLib.h"
#include "FirmwareVolume.h"
#include "MemoryAllocationLib.h"
#include "PathBytes.h"
#include "Protocol/LoadedImage.h"
#include "SimTest.h"
#include "UefiBootServicesTableLib.h"

namespace {

// The walk test compares only Data1, so the first fields of these three GUIDs have to differ.
const EFI_GUID kApp = sim::GuidFromText("9d8243e8-8381-453d-aceb-c350ee7757ca");
const EFI_GUID kDriver = sim::GuidFromText("d77c900d-a1c7-41c5-b989-0c3d37fca432");
const EFI_GUID kRaw = sim::GuidFromText("11111111-2222-3333-4444-555555555555");

class FirmwareVolumeTest : public sim::SimTest {
 protected:
  // Sets up three shapes: an application with several sections, a driver made by AddImage, and a
  // raw file with no sections. App keeps the default type, which a later test expects to be
  // application. The order of adding is the order the file walk returns.
  FirmwareVolumeTest() {
    sim::FvFile App;
    App.Name = kApp;
    App.Sections = {{EFI_SECTION_PE32, {1, 2, 3, 4, 5}},
                    sim::UiSection(u"Penlow"),
                    {EFI_SECTION_RAW, {0xA0}},
                    {EFI_SECTION_RAW, {0xB0, 0xB1}}};
    Fv.AddFile(App);
    Fv.AddImage(kDriver, {9, 9, 9}, u"Tarvik", EFI_FV_FILETYPE_DRIVER);
    sim::FvFile Raw;
    Raw.Name = kRaw;
    Raw.Type = EFI_FV_FILETYPE_RAW;
    Raw.Raw = {7, 7};
    Fv.AddFile(Raw);
  }
  // Takes the first handle that carries the protocol, which is Fv as long as no other volume was
  // added before it. With no such handle, at() throws instead of returning a bad handle.
  EFI_FIRMWARE_VOLUME2_PROTOCOL *Protocol() {
    EFI_HANDLE Handle = fw.Handles().With(gEfiFirmwareVolume2ProtocolGuid).at(0);
    EFI_FIRMWARE_VOLUME2_PROTOCOL *P = nullptr;
    EXPECT_EQ(gBS->HandleProtocol(Handle, &gEfiFirmwareVolume2ProtocolGuid, (VOID **)&P), EFI_SUCCESS);
    return P;
  }
  sim::FirmwareVolume Fv{fw};
};

TEST_F(FirmwareVolumeTest, ReadSectionFindsTypeAndInstance) {
  auto *P = Protocol();
  struct Case {
    EFI_SECTION_TYPE Type;
    UINTN Instance;
    EFI_STATUS Status;
    std::vector<uint8_t> Data;
  };
  // Instance counts from zero among the sections that match. For App, RAW 1 is the second raw
  // section, while ALL 2 counts PE32 as 0, the UI section as 1 and the first raw section as 2.
  const Case Cases[] = {
      {EFI_SECTION_PE32, 0, EFI_SUCCESS, {1, 2, 3, 4, 5}},
      {EFI_SECTION_RAW, 1, EFI_SUCCESS, {0xB0, 0xB1}},
      {EFI_SECTION_RAW, 2, EFI_NOT_FOUND, {}},
      {EFI_SECTION_USER_INTERFACE, 0, EFI_SUCCESS, sim::UiSection(u"Penlow").Data},
      {EFI_SECTION_ALL, 2, EFI_SUCCESS, {0xA0}},  // any type, counted in file order
      {EFI_SECTION_TE, 0, EFI_NOT_FOUND, {}},
  };
  for (const Case &C : Cases) {
    VOID *Buffer = nullptr;  // the volume allocates; the caller frees
    UINTN Size = 0;
    UINT32 Auth = 1;
    // When the read is expected to fail, Buffer has nothing to free, so the release sits inside
    // the success branch.
    ASSERT_EQ(P->ReadSection(P, &kApp, C.Type, C.Instance, &Buffer, &Size, &Auth), C.Status);
    if (C.Status == EFI_SUCCESS) {
      EXPECT_EQ(std::vector<uint8_t>((uint8_t *)Buffer, (uint8_t *)Buffer + Size), C.Data);
      EXPECT_EQ(Auth, 0u);
      FreePool(Buffer);
    }
  }
  // A caller buffer that is too short gets the start and the size needed.
  uint8_t Short[2] = {};
  // A non-null pointer says that the caller supplies the memory. With 2 bytes offered for a
  // section of 5, Short receives 1 and 2, Size becomes 5, and the status is a warning, not an
  // error.
  VOID *Buffer = Short;
  UINTN Size = sizeof(Short);
  UINT32 Auth;
  EXPECT_EQ(P->ReadSection(P, &kApp, EFI_SECTION_PE32, 0, &Buffer, &Size, &Auth), EFI_WARN_BUFFER_TOO_SMALL);
  EXPECT_EQ(Size, 5u);
  EXPECT_EQ(Short[1], 2);
  // The raw file has bytes but no sections, so even a request for a raw section finds nothing.
  EXPECT_EQ(P->ReadSection(P, &kRaw, EFI_SECTION_RAW, 0, &Buffer, &Size, &Auth), EFI_NOT_FOUND);

  // From here on reads of App report the given status, although the same section was read above.
  // The failed attempt is still recorded in Reads().
  Fv.FailReadsOf(kApp, EFI_DEVICE_ERROR);
  Buffer = nullptr;
  EXPECT_EQ(P->ReadSection(P, &kApp, EFI_SECTION_PE32, 0, &Buffer, &Size, &Auth), EFI_DEVICE_ERROR);
  EXPECT_EQ(Fv.Reads().back().Status, EFI_DEVICE_ERROR);
}

TEST_F(FirmwareVolumeTest, ReadFileGivesTheSectionsAsStored) {
  auto *P = Protocol();
  UINTN Size = 0;
  EFI_FV_FILETYPE Type = 0;
  EFI_FV_FILE_ATTRIBUTES Attributes = 0;
  UINT32 Auth;
  // No buffer at all: only the size and type.
  ASSERT_EQ(P->ReadFile(P, &kApp, nullptr, &Size, &Type, &Attributes, &Auth), EFI_SUCCESS);
  EXPECT_EQ(Type, EFI_FV_FILETYPE_APPLICATION);
  // A pointer to a null pointer asks the volume to allocate, unlike the null argument above, which
  // asks for no data at all. The caller frees the result.
  VOID *Buffer = nullptr;
  ASSERT_EQ(P->ReadFile(P, &kApp, &Buffer, &Size, &Type, &Attributes, &Auth), EFI_SUCCESS);
  std::vector<uint8_t> File((uint8_t *)Buffer, (uint8_t *)Buffer + Size);
  FreePool(Buffer);
  // PE32 (4 + 5 bytes), padding to 12, then the UI section's header.
  ASSERT_GE(File.size(), 16u);
  // A section header is a 3-byte little-endian size that includes the header, then the type byte:
  // 4 + 5 gives 9, 0, 0.
  EXPECT_EQ(std::vector<uint8_t>(File.begin(), File.begin() + 4), (std::vector<uint8_t>{9, 0, 0, EFI_SECTION_PE32}));
  EXPECT_EQ(File[12 + 3], EFI_SECTION_USER_INTERFACE);
  // The UI text "Penlow" is 6 characters and a terminator, 7 × 2 = 14 bytes, after a 4-byte
  // header. The section starts at 12 because 9 is rounded up to a multiple of 4.
  EXPECT_EQ(File[12], 4 + 14);
  Buffer = nullptr;
  // A raw file comes back as its bare 2 bytes, with no section header added.
  EXPECT_EQ(P->ReadFile(P, &kRaw, &Buffer, &Size, &Type, &Attributes, &Auth), EFI_SUCCESS);
  EXPECT_EQ(Size, 2u);
  FreePool(Buffer);
  Buffer = nullptr;
  EXPECT_EQ(P->ReadFile(P, &gEfiGlobalVariableGuid, &Buffer, &Size, &Type, &Attributes, &Auth), EFI_NOT_FOUND);
}

TEST_F(FirmwareVolumeTest, GetNextFileWalksFilesOfAType) {
  auto *P = Protocol();
  auto Walk = [&](EFI_FV_FILETYPE Wanted) {
    // The key carries the walk's position between calls, and all zeros means start from the first
    // file. Its length is set by the volume, so it is sized from KeySize.
    std::vector<uint8_t> Key(P->KeySize, 0);
    std::vector<uint32_t> Found;
    for (;;) {
      // Type is both input and output: the call overwrites it with the type of the file found.
      // Without this reset, a walk over all types would narrow to the type of its first file.
      EFI_FV_FILETYPE Type = Wanted;
      EFI_GUID Name;
      EFI_FV_FILE_ATTRIBUTES Attributes;
      UINTN Size;
      // Any status other than success ends the walk, so an error looks the same as reaching the
      // end.
      if (P->GetNextFile(P, Key.data(), &Type, &Name, &Attributes, &Size) != EFI_SUCCESS) {
        return Found;
      }
      Found.push_back(Name.Data1);
    }
  };
  EXPECT_EQ(Walk(EFI_FV_FILETYPE_ALL), (std::vector<uint32_t>{kApp.Data1, kDriver.Data1, kRaw.Data1}));
  EXPECT_EQ(Walk(EFI_FV_FILETYPE_DRIVER), (std::vector<uint32_t>{kDriver.Data1}));
  EXPECT_TRUE(Walk(EFI_FV_FILETYPE_PEIM).empty());
}

TEST_F(FirmwareVolumeTest, ImagesLoadByVolumePathAndFirmwareFileNode) {
  auto Setup = fw.Images().AddScripted("setup");
  const EFI_GUID kSetup = sim::GuidFromText("a6f6a1c1-5b2e-4c1b-9d0e-6f0a1b2c3d4e");
  Fv.AddImage(kSetup, fw.Images().StubBytes(Setup), u"Setup");
  auto Path = Fv.FilePath(kSetup);
  EFI_HANDLE Image = nullptr;
  ASSERT_EQ(gBS->LoadImage(TRUE, gImageHandle, sim::AsPath(Path), nullptr, 0, &Image), EFI_SUCCESS);
  // The loaded image must point back to the volume it came from, not merely run.
  EXPECT_EQ(fw.Images().LoadedImage(Image)->DeviceHandle, Fv.Handle());
  ASSERT_EQ(gBS->StartImage(Image, nullptr, nullptr), EFI_SUCCESS);
  ASSERT_EQ(Setup->Starts.size(), 1u);
  // The image's own file path has to carry the firmware-file node, so that a module can find its
  // file's name from it.
  EXPECT_EQ(sim::FvFileOf(Setup->Starts[0].FilePath)->Data1, kSetup.Data1);

  // lib's file read by path: the PE32 section of the firmware file.
  UINTN Size = 0;
  UINT32 Auth = 1;
  // The buffer equals the stub bytes exactly, so it holds the section's content without a section
  // header or the UI section.
  VOID *Bytes = GetFileBufferByFilePath(FALSE, sim::AsPath(Path), &Size, &Auth);
  ASSERT_NE(Bytes, nullptr);
  EXPECT_EQ(std::vector<uint8_t>((uint8_t *)Bytes, (uint8_t *)Bytes + Size), fw.Images().StubBytes(Setup));
  EXPECT_EQ(Auth, 0u);
  FreePool(Bytes);
}

TEST_F(FirmwareVolumeTest, TheNamedFormCarriesAnFvNode) {
  sim::FirmwareVolume Named(fw, {.Name = kDriver, .Form = sim::FirmwareVolume::PathForm::FvName});
  const auto &Path = Named.Path();
  // The node is a 4-byte header and a 16-byte GUID, followed by the 4-byte end node.
  ASSERT_EQ(Path.size(), 20u + 4u);
  EXPECT_EQ(Path[0], MEDIA_DEVICE_PATH);
  EXPECT_EQ(Path[1], MEDIA_PIWG_FW_VOL_DP);
  // The fixture's volume gives no options and gets the memory-mapped form instead.
  EXPECT_EQ(Fv.Path()[1], HW_MEMMAP_DP);
}

}  // namespace
