// LoadBootFile: the removable-media default file with its PE checks, the
// file-system exclusion marker, firmware-volume files relative to the
// running image, and plain file paths.
#include <memory>

#include "BootMedium.h"
#include "FirmwareVolume.h"
#include "Markers.h"
#include "MemoryAllocationLib.h"
#include "PathText.h"
#include "PeBytes.h"
#include "Protocol/FileSystemExclusionProtocol.h"
#include "Protocol/LoadedImage.h"
#include "SimTest.h"
#include "boot_file/BootFileLocation.h"
#include "boot_file/BootFileShortForms.h"
#include "boot_file/DefaultBootFileCheck.h"

using namespace oqtest;

namespace {

constexpr const char *kUsbStick = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)";
constexpr const char *kSataDvd = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x2,0xFFFF,0x0)";

struct Loaded {
  std::vector<uint8_t> Bytes;
  PathBytes Path;  // empty when LoadBootFile gave the path up
};

class BootFileTest : public sim::SimTest {
 protected:
  // The media are held by pointer, so a returned reference survives later additions and dies only
  // when Media is cleared.
  BootMedium &AddMedium(const std::string &Path, bool Removable = true) {
    Media.push_back(std::make_unique<BootMedium>(fw, Path, Removable));
    return *Media.back();
  }

  // LoadBootFile may replace or give up the path it is handed, so it gets a pool copy of its own.
  // Whatever comes back, buffer and path, is copied into Loaded and freed here.
  Loaded Load(const PathBytes &Bytes) {
    auto *Path = (EFI_DEVICE_PATH_PROTOCOL *)AllocateCopyPool(Bytes.size(), Bytes.data());
    // A value that is not zero, so the check after a failed load shows that LoadBootFile itself
    // reset the size.
    UINTN Size = 12345;
    VOID *Buffer = LoadBootFile(&Path, &Size);
    Loaded Out;
    if (Buffer != nullptr) {
      Out.Bytes.assign((uint8_t *)Buffer, (uint8_t *)Buffer + Size);
      FreePool(Buffer);
    } else {
      EXPECT_EQ(Size, 0u);
    }
    if (Path != nullptr) {
      Out.Path = sim::PathBytes(Path);
      FreePool(Path);
    }
    // Both results stand or fall together: a caller never gets a path without file contents, or
    // contents without a path.
    EXPECT_EQ(Buffer == nullptr, Path == nullptr);
    return Out;
  }
  Loaded Load(const std::string &Text) { return Load(P(Text)); }

  std::vector<std::unique_ptr<BootMedium>> Media;
};

TEST_F(BootFileTest, DefaultFileMustBeAnApplicationForThisMachine) {
  // In the last case the header offset 0x300 leaves two bytes of a 0x302-byte file, too few for
  // the four-byte PE signature.
  struct {
    const char *Name;
    PeImage Image;
    bool Boots;
  } Cases[] = {
      {"x64", {}, true},
      {"EFI byte code", {.Machine = EFI_IMAGE_MACHINE_EBC}, true},
      {"IA-32", {.Machine = EFI_IMAGE_MACHINE_IA32}, false},
      {"x64 boot-service driver", {.Subsystem = IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER}, false},
      {"no PE signature", {.PeOffset = 0x300, .Size = 0x302}, false},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    BootMedium &M = AddMedium(kUsbStick);
    std::vector<uint8_t> File = Case.Image.Build();
    M.Files->AddFile(DEFAULT_BOOT_FILE_NAME, File);
    Loaded Got = Load(kUsbStick);
    if (Case.Boots) {
      EXPECT_EQ(Got.Bytes, File);
      // The caller passed only the device; the path that comes back names the file that was read.
      EXPECT_EQ(Got.Path, M.Files->FilePath(DEFAULT_BOOT_FILE_NAME));
    } else {
      EXPECT_TRUE(Got.Bytes.empty());
    }
    // Checked for accepted and refused files alike, since a refusal must close what it opened too.
    EXPECT_EQ(M.Files->OpenHandles(), 0u);
    // Takes the medium away so that the next case can put a new one at the same device path.
    Media.clear();
  }
}

// The requested path is a prefix of both media's paths, so the search has to go on to the second
// after refusing the first.
TEST_F(BootFileTest, RefusedDefaultFileDoesNotHideTheNextMedium) {
  // Two file systems below one controller: the first holds an IA-32 loader.
  BootMedium &Ia32 = AddMedium("PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)/USB(0x1,0x0)");
  Ia32.Files->AddFile(DEFAULT_BOOT_FILE_NAME, PeImage{.Machine = EFI_IMAGE_MACHINE_IA32}.Build());
  BootMedium &X64 = AddMedium("PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)/USB(0x2,0x0)");
  std::vector<uint8_t> File = PeImage{}.Build();
  X64.Files->AddFile(DEFAULT_BOOT_FILE_NAME, File);
  Loaded Got = Load(kUsbStick);
  EXPECT_EQ(Got.Bytes, File);
  EXPECT_EQ(Got.Path, X64.Files->FilePath(DEFAULT_BOOT_FILE_NAME));
}

TEST_F(BootFileTest, ExclusionMarkerKeepsInternalFileSystemsOutButNotUsbOnes) {
  BootMedium &Dvd = AddMedium(kSataDvd);
  Dvd.Files->AddFile(DEFAULT_BOOT_FILE_NAME, PeImage{}.Build());
  // The marker is a local and the medium a fixture member, so the marker goes away before the
  // medium whose handle it sits on.
  sim::MarkerStandIn DvdMarker(fw, gFileSystemExclusionProtocolGuid, Dvd.Partition->Handle());
  EXPECT_TRUE(Load(kSataDvd).Bytes.empty());

  BootMedium &Stick = AddMedium(kUsbStick);
  Stick.Files->AddFile(DEFAULT_BOOT_FILE_NAME, PeImage{}.Build());
  sim::MarkerStandIn StickMarker(fw, gFileSystemExclusionProtocolGuid, Stick.Partition->Handle());
  // The stick carries the same marker on its partition handle as the DVD did, and still boots.
  EXPECT_FALSE(Load(kUsbStick).Bytes.empty());
}

TEST_F(BootFileTest, NamedFileIsReadAndNothingFoundGivesNull) {
  BootMedium &M = AddMedium(kSataDvd, false);
  // Four bytes that are no PE image: a file named in full comes back as it is, without the checks
  // the default file gets.
  std::vector<uint8_t> Loader = {1, 2, 3, 4};
  M.Files->AddFile(u"\\EFI\\Vendor\\loader.efi", Loader);
  PathBytes Named = M.Files->FilePath(u"\\EFI\\Vendor\\loader.efi");
  Loaded Got = Load(Named);
  EXPECT_EQ(Got.Bytes, Loader);
  EXPECT_EQ(Got.Path, Named);

  // Two ways to find nothing: a missing file on a file system that exists, and a device path that
  // no medium here has.
  EXPECT_TRUE(Load(M.Files->FilePath(u"\\EFI\\Vendor\\missing.efi")).Path.empty());
  EXPECT_TRUE(Load("PciRoot(0x0)/Pci(0x3,0x0)").Path.empty());
}

// Two firmware volumes, with the running image tied to Own. Other is created first, so a result
// from Own cannot come from creation order alone.
class FvBootFileTest : public BootFileTest {
 protected:
  static constexpr EFI_GUID kApp = {0x4f510a00, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};

  FvBootFileTest() {
    sim::FirmwareVolume::Options Second;
    Second.Base = 0xFF800000;
    Other = std::make_unique<sim::FirmwareVolume>(fw, Second);
    Own = std::make_unique<sim::FirmwareVolume>(fw);
    // The test program runs as the image loaded from Own.
    fw.Images().LoadedImage(fw.ImageHandle())->DeviceHandle = Own->Handle();
  }

  // The path an option stored when the volume sat at another address.
  PathBytes StalePath() {
    return sim::AppendPath(P("MemoryMapped(0xB,0xFE000000,0xFE0FFFFF)"), sim::MakePath({sim::FvFileNode(kApp)}));
  }

  std::unique_ptr<sim::FirmwareVolume> Other;
  std::unique_ptr<sim::FirmwareVolume> Own;
  std::vector<uint8_t> Image = {'M', 'Z', 0x90, 0};
};

// Both volumes hold the same file name with different bytes, so contents and path each show which
// volume was chosen.
TEST_F(FvBootFileTest, StaleVolumeAddressResolvesToTheRunningImagesVolume) {
  Own->AddImage(kApp, Image);
  Other->AddImage(kApp, {9, 9});
  Loaded Got = Load(StalePath());
  EXPECT_EQ(Got.Bytes, Image);
  EXPECT_EQ(Got.Path, Own->FilePath(kApp));
}

// Own lacks the file here, so the search falls back from the running image's volume to the
// remaining one.
TEST_F(FvBootFileTest, FileOnlyInAnotherVolumeIsFoundThere) {
  Other->AddImage(kApp, Image);
  Loaded Got = Load(StalePath());
  EXPECT_EQ(Got.Bytes, Image);
  EXPECT_EQ(Got.Path, Other->FilePath(kApp));
}

TEST_F(FvBootFileTest, VolumeThePathNamesMustHoldTheFile) {
  Other->AddImage(kApp, Image);
  // The path leads to Own, which lacks the file: no other volume is tried.
  EXPECT_TRUE(Load(Own->FilePath(kApp)).Path.empty());
  // Now the very same path loads, which shows that the refusal above was due to the missing file
  // and not to the path.
  Own->AddImage(kApp, Image);
  EXPECT_EQ(Load(Own->FilePath(kApp)).Bytes, Image);
}

// A file system (test-local) whose file information asks for buffers of a
// scripted size: the search must grow its buffer only to a size the file
// system reports, and not without bound.
class InfoSizeFileSystem {
 public:
  // The protocol functions are plain static functions and find their object through Current, so
  // only one instance may be in use at a time.
  explicit InfoSizeFileSystem(std::vector<UINTN> Sizes) : Sizes_(std::move(Sizes)) {
    Current = this;
    Sfs_.Revision = EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_REVISION;
    Sfs_.OpenVolume = OpenVolume;
    File_.Open = Open;
    File_.Close = Close;
    File_.SetPosition = SetPosition;
    File_.Read = Read;
    File_.GetInfo = GetInfo;
  }
  ~InfoSizeFileSystem() { Current = nullptr; }

  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *Protocol() { return &Sfs_; }
  std::vector<UINTN> Offered;  // the buffer sizes GetInfo was called with

 private:
  // The root and every opened file are the same File_ object, so any name opens and Close has
  // nothing to release.
  static EFI_STATUS EFIAPI OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *, EFI_FILE_PROTOCOL **Root) {
    *Root = &Current->File_;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Open(EFI_FILE_PROTOCOL *, EFI_FILE_PROTOCOL **New, CHAR16 *, UINT64, UINT64) {
    *New = &Current->File_;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Close(EFI_FILE_PROTOCOL *) { return EFI_SUCCESS; }
  static EFI_STATUS EFIAPI SetPosition(EFI_FILE_PROTOCOL *, UINT64 Position) {
    Current->Position_ = Position;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Read(EFI_FILE_PROTOCOL *, UINTN *Size, VOID *Buffer) {
    auto &Bytes = Current->Bytes_;
    UINT64 At = Current->Position_;
    // A read is cut to the bytes that are left; at or past the end it gives zero bytes and still
    // succeeds.
    UINTN Got = At >= Bytes.size() ? 0 : std::min<UINTN>(*Size, Bytes.size() - At);
    memcpy(Buffer, Bytes.data() + At, Got);
    *Size = Got;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI GetInfo(EFI_FILE_PROTOCOL *, EFI_GUID *, UINTN *Size, VOID *Buffer) {
    auto &Self = *Current;
    Self.Offered.push_back(*Size);
    // Sizes are used up by call, not by file. With {600}, the first call needs 600 and fails on a
    // 280-byte buffer; the second needs the default 80 + 24 = 104 and succeeds in the grown one.
    UINTN Needed = Self.Calls_ < Self.Sizes_.size() ? Self.Sizes_[Self.Calls_] : SIZE_OF_EFI_FILE_INFO + 24;
    Self.Calls_++;
    if (*Size < Needed) {
      *Size = Needed;
      return EFI_BUFFER_TOO_SMALL;
    }
    // Needed is at most the offered size here, so the fill stays inside the buffer. The zeros also
    // leave the name empty and the directory attribute unset.
    memset(Buffer, 0, Needed);
    static_cast<EFI_FILE_INFO *>(Buffer)->Size = Needed;
    static_cast<EFI_FILE_INFO *>(Buffer)->FileSize = Self.Bytes_.size();
    *Size = Needed;
    return EFI_SUCCESS;
  }

  static inline InfoSizeFileSystem *Current = nullptr;
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL Sfs_{};
  EFI_FILE_PROTOCOL File_{};
  std::vector<UINTN> Sizes_;
  // An image the PE checks accept, so a case that finds nothing can only have failed on the
  // information size.
  std::vector<uint8_t> Bytes_ = PeImage{}.Build();
  UINT64 Position_ = 0;
  size_t Calls_ = 0;
};

// With {600, 900} the search grows from 280 to 600, is then asked for 900 and gives up: no third
// call follows. A megabyte is refused without any growth.
TEST_F(BootFileTest, FileInformationGrowsOnlyToAReportedBoundedSize) {
  struct {
    const char *Name;
    std::vector<UINTN> Sizes;
    bool Found;
    std::vector<UINTN> Offered;
  } Cases[] = {
      {"fits at once", {}, true, {280}},
      {"a long name: grown once to the size asked for", {600}, true, {280, 600}},
      {"asks for a megabyte", {1u << 20}, false, {280}},
      {"asks for more again after growing", {600, 900}, false, {280, 600}},
  };
  PathBytes Path = P("PciRoot(0x0)/Pci(0x14,0x0)/USB(0x4,0x0)");
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // A new instance per case, so the call count and the list of offered sizes start empty.
    InfoSizeFileSystem Fs(Case.Sizes);
    EFI_HANDLE Handle = nullptr;
    ASSERT_EQ(fw.Handles().InstallMultiple(&Handle, {{&gEfiDevicePathProtocolGuid, Path.data()},
                                                     {&gEfiSimpleFileSystemProtocolGuid, Fs.Protocol()}}),
              EFI_SUCCESS);
    EXPECT_EQ(FindRemovableMediaHandle(AsPath(Path)) == Handle, Case.Found);
    EXPECT_EQ(Fs.Offered, Case.Offered);
    // Must come before Fs leaves scope, or the handle would still refer to its protocol. It also
    // frees the path for the next case.
    ASSERT_EQ(fw.Handles().UninstallMultiple(Handle, {{&gEfiDevicePathProtocolGuid, Path.data()},
                                                      {&gEfiSimpleFileSystemProtocolGuid, Fs.Protocol()}}),
              EFI_SUCCESS);
  }
}

}  // namespace
