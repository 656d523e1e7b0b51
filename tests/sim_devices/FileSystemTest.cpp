// The file system device: paths as the FAT driver resolves them, directory
// and file reads, information records, writes, and loads through it.
#include <cstring>

#include "DxeServicesLib.h"
#include "FileSystem.h"
#include "FileTree.h"
#include "MemoryAllocationLib.h"
#include "PathBytes.h"
#include "Protocol/LoadedImage.h"
#include "PathNodes.h"
#include "SimTest.h"
#include "Sweep.h"
#include "UefiBootServicesTableLib.h"

namespace {

// Identifies the vendor hardware node that forms the volume's device path, both in the fixture and
// in the allocation sweep at the end.
const EFI_GUID kDisk = {0x5a5a5a5a, 1, 2, {9, 9, 9, 9, 9, 9, 9, 9}};

std::vector<uint8_t> Bytes(const std::string &S) { return std::vector<uint8_t>(S.begin(), S.end()); }

class FileSystemTest : public sim::SimTest {
 protected:
  // Runs after the member initializers, so Fs already exists when the tree is added to it.
  // Directories such as \EFI and \EFI\BOOT are not listed because they come with the files below
  // them; only a directory with no files needs its own entry. Tests depend on these names and on
  // their order.
  FileSystemTest() {
    sim::FileTree()
        .File(u"\\EFI\\BOOT\\BOOTX64.EFI", "boot loader")
        .File(u"\\EFI\\OQ\\SystemRecovery\\bootmgfw.efi", "recovery")
        .Directory(u"\\EFI\\Empty")
        .AddTo(Fs);
  }
  // Goes through the published protocol, as a module would. The caller owns the returned handle
  // and must close it, or the open-handle count and the leak check will notice. The checks are
  // EXPECT because ASSERT cannot be used in a function that returns a value.
  EFI_FILE_PROTOCOL *Root() {
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *P = nullptr;
    EXPECT_EQ(gBS->HandleProtocol(Fs.Handle(), &gEfiSimpleFileSystemProtocolGuid, (VOID **)&P), EFI_SUCCESS);
    EFI_FILE_PROTOCOL *R = nullptr;
    EXPECT_EQ(P->OpenVolume(P, &R), EFI_SUCCESS);
    return R;
  }
  // The cast is there because the protocol takes a non-const name. By default this opens an
  // existing file for reading.
  static EFI_STATUS Open(EFI_FILE_PROTOCOL *From, const std::u16string &Name, EFI_FILE_PROTOCOL **Out,
                         UINT64 Mode = EFI_FILE_MODE_READ, UINT64 Attributes = 0) {
    return From->Open(From, Out, const_cast<CHAR16 *>(Name.c_str()), Mode, Attributes);
  }
  // Asks twice: a call with size 0 must fail and report the bytes needed, then a buffer of exactly
  // that size must be enough. The result is a copy, so it stays valid after the file is closed.
  static std::vector<uint8_t> Info(EFI_FILE_PROTOCOL *F, EFI_GUID *Type) {
    UINTN Size = 0;
    EXPECT_EQ(F->GetInfo(F, Type, &Size, nullptr), EFI_BUFFER_TOO_SMALL);
    std::vector<uint8_t> B(Size);
    EXPECT_EQ(F->GetInfo(F, Type, &Size, B.data()), EFI_SUCCESS);
    return B;
  }
  // Built on the fixture's firmware, which belongs to the base class and therefore exists first.
  sim::SimpleFileSystem Fs{fw, sim::MakePath({sim::VendorHardwareNode(kDisk)})};
};

TEST_F(FileSystemTest, OpenResolvesPathsLikeTheFatDriver) {
  EFI_FILE_PROTOCOL *R = Root();
  EFI_FILE_PROTOCOL *Boot = nullptr;
  ASSERT_EQ(Open(R, u"\\EFI\\BOOT", &Boot), EFI_SUCCESS);
  struct Case {
    // The handle that Name is resolved against; a leading backslash makes the lookup start at the
    // root instead.
    EFI_FILE_PROTOCOL *From;
    std::u16string Name;
    EFI_STATUS Status;
    std::u16string Opened;  // the FileName of the opened file's information
  };
  // The dotted case walks EFI, OQ, back up to EFI, BOOT, stays there, then reaches the file. An
  // empty Opened goes with both the failures, where it is not compared, and the root, whose own
  // name is empty.
  const Case Cases[] = {
      {R, u"\\EFI\\BOOT\\BOOTX64.EFI", EFI_SUCCESS, u"BOOTX64.EFI"},
      {R, u"\\efi\\boot\\bootx64.efi", EFI_SUCCESS, u"BOOTX64.EFI"},  // case does not matter
      {R, u"EFI\\BOOT\\BOOTX64.EFI", EFI_SUCCESS, u"BOOTX64.EFI"},     // relative to the root
      {R, u"\\EFI\\OQ\\..\\BOOT\\.\\BOOTX64.EFI", EFI_SUCCESS, u"BOOTX64.EFI"},
      {R, u"\\\\EFI\\\\BOOT\\", EFI_SUCCESS, u"BOOT"},                  // empty components
      {Boot, u"BOOTX64.EFI", EFI_SUCCESS, u"BOOTX64.EFI"},             // relative to a directory
      {Boot, u"..\\OQ\\SystemRecovery\\bootmgfw.efi", EFI_SUCCESS, u"bootmgfw.efi"},
      {Boot, u"\\EFI", EFI_SUCCESS, u"EFI"},                           // absolute from anywhere
      {R, u"", EFI_SUCCESS, u""},                                      // the directory itself
      {R, u"..", EFI_NOT_FOUND, u""},                                  // nothing above the root
      {R, u"\\EFI\\NOPE", EFI_NOT_FOUND, u""},
      {R, u"\\EFI\\BOOT\\BOOTX64.EFI\\X", EFI_NOT_FOUND, u""},          // a file is no directory
      {R, u"EFI/BOOT/BOOTX64.EFI", EFI_NOT_FOUND, u""},                // only backslashes separate
  };
  for (const Case &C : Cases) {
    EFI_FILE_PROTOCOL *F = nullptr;
    // F starts as null in each round, so after an expected failure the block below is skipped and
    // there is nothing to close.
    ASSERT_EQ(Open(C.From, C.Name, &F), C.Status) << sim::Utf8(C.Name);
    if (F) {
      // FileName is the name as stored, not as asked for: opening \efi\boot\bootx64.efi must still
      // report BOOTX64.EFI.
      auto B = Info(F, &gEfiFileInfoGuid);
      EXPECT_EQ(std::u16string(reinterpret_cast<EFI_FILE_INFO *>(B.data())->FileName), C.Opened);
      F->Close(F);
    }
  }
  // Relative names from a file handle are not found; bad modes are refused.
  EFI_FILE_PROTOCOL *File = nullptr, *F = nullptr;
  ASSERT_EQ(Open(Boot, u"BOOTX64.EFI", &File), EFI_SUCCESS);
  EXPECT_EQ(Open(File, u"BOOTX64.EFI", &F), EFI_NOT_FOUND);
  // Write needs read with it, and create needs both read and write. Neither call yields a handle,
  // so only File, Boot and R are left to close.
  EXPECT_EQ(Open(R, u"\\EFI\\BOOT\\BOOTX64.EFI", &F, EFI_FILE_MODE_WRITE), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Open(R, u"\\EFI\\BOOT\\BOOTX64.EFI", &F, EFI_FILE_MODE_READ | EFI_FILE_MODE_CREATE),
            EFI_INVALID_PARAMETER);
  File->Close(File);
  Boot->Close(Boot);
  R->Close(R);
  EXPECT_EQ(Fs.OpenHandles(), 0u);
}

TEST_F(FileSystemTest, DirectoriesReadOneEntryPerCall) {
  EFI_FILE_PROTOCOL *R = Root();
  EFI_FILE_PROTOCOL *Dir = nullptr;
  ASSERT_EQ(Open(R, u"\\EFI", &Dir), EFI_SUCCESS);
  // Continues from the directory's current position up to the end, so a second full listing needs
  // a rewind first. Each entry is requested twice, and the refused request must not advance the
  // position, or entries would go missing from the list.
  auto ReadAll = [&] {
    std::vector<std::pair<std::u16string, bool>> Names;
    for (;;) {
      // Aligned to 8 because the buffer is read as an EFI_FILE_INFO, which holds 64-bit fields.
      alignas(8) uint8_t Buffer[256];
      UINTN Size = 10;  // too small for any entry
      EFI_STATUS Status = Dir->Read(Dir, &Size, Buffer);
      if (Status == EFI_SUCCESS && Size == 0) {
        break;  // the end: a successful read of nothing
      }
      EXPECT_EQ(Status, EFI_BUFFER_TOO_SMALL);
      // SIZE_OF_EFI_FILE_INFO leaves out the name, so even the shortest entry is larger by its
      // characters and terminator.
      EXPECT_GT(Size, SIZE_OF_EFI_FILE_INFO);
      UINTN Needed = Size;
      Size = sizeof(Buffer);
      EXPECT_EQ(Dir->Read(Dir, &Size, Buffer), EFI_SUCCESS);
      // Size goes in as the 256 bytes available and must come back as the bytes used, the same
      // number the refused call reported.
      EXPECT_EQ(Size, Needed);
      auto *Info = reinterpret_cast<EFI_FILE_INFO *>(Buffer);
      EXPECT_EQ(Info->Size, Size);
      Names.push_back({Info->FileName, (Info->Attribute & EFI_FILE_DIRECTORY) != 0});
    }
    return Names;
  };
  // The two dot entries come first, then the children in the order the fixture added them, not
  // sorted by name.
  std::vector<std::pair<std::u16string, bool>> Expected = {
      {u".", true}, {u"..", true}, {u"BOOT", true}, {u"OQ", true}, {u"Empty", true}};
  EXPECT_EQ(ReadAll(), Expected);
  // The first listing left the position at the end; without this the second would be empty. Zero
  // is the position a directory accepts, and the 3 tried below is refused.
  ASSERT_EQ(Dir->SetPosition(Dir, 0), EFI_SUCCESS);
  EXPECT_EQ(ReadAll(), Expected);
  EXPECT_EQ(Dir->SetPosition(Dir, 3), EFI_UNSUPPORTED);
  Dir->Close(Dir);
  R->Close(R);
}

TEST_F(FileSystemTest, FilesReadInChunksAndReportTheirInformation) {
  EFI_FILE_PROTOCOL *R = Root();
  EFI_FILE_PROTOCOL *F = nullptr;
  ASSERT_EQ(Open(R, u"\\EFI\\OQ\\SystemRecovery\\bootmgfw.efi", &F), EFI_SUCCESS);
  // Shorter than the content on purpose: the 8 bytes of "recovery" arrive as 5, then 3, then a
  // successful read of 0 that ends the loop.
  char Chunk[5];
  std::string Got;
  for (;;) {
    UINTN Size = sizeof(Chunk);
    ASSERT_EQ(F->Read(F, &Size, Chunk), EFI_SUCCESS);
    if (Size == 0) break;
    Got.append(Chunk, Size);
  }
  EXPECT_EQ(Got, "recovery");
  UINT64 Position = 0;
  EXPECT_EQ(F->GetPosition(F, &Position), EFI_SUCCESS);
  EXPECT_EQ(Position, 8u);
  // Moving past the end of 8 bytes succeeds by itself; the error appears only when something is
  // read there.
  EXPECT_EQ(F->SetPosition(F, 20), EFI_SUCCESS);
  UINTN Size = sizeof(Chunk);
  EXPECT_EQ(F->Read(F, &Size, Chunk), EFI_DEVICE_ERROR);  // beyond the end

  auto B = Info(F, &gEfiFileInfoGuid);
  auto *I = reinterpret_cast<EFI_FILE_INFO *>(B.data());
  EXPECT_EQ(I->Size, B.size());
  EXPECT_EQ(I->FileSize, 8u);
  EXPECT_EQ(I->Attribute & EFI_FILE_DIRECTORY, 0u);
  // Volume information is requested through a file handle too, here the root's.
  auto S = Info(R, &gEfiFileSystemInfoGuid);
  auto *Fsi = reinterpret_cast<EFI_FILE_SYSTEM_INFO *>(S.data());
  EXPECT_EQ(std::u16string(Fsi->VolumeLabel), u"SIMVOL");
  EXPECT_FALSE(Fsi->ReadOnly);
  EXPECT_LT(Fsi->FreeSpace, Fsi->VolumeSize);
  auto L = Info(R, &gEfiFileSystemVolumeLabelInfoIdGuid);
  EXPECT_EQ(std::u16string(reinterpret_cast<CHAR16 *>(L.data())), u"SIMVOL");
  Size = 0;
  // An unknown information type is reported as unsupported even with size 0, so a caller is not
  // led to allocate a buffer and try again.
  EXPECT_EQ(F->GetInfo(F, &gEfiGlobalVariableGuid, &Size, nullptr), EFI_UNSUPPORTED);
  F->Close(F);
  R->Close(R);
}

TEST_F(FileSystemTest, WritesCreateAndDeleteFiles) {
  EFI_FILE_PROTOCOL *R = Root();
  EFI_FILE_PROTOCOL *F = nullptr;
  // Creating a file takes all three bits together.
  const UINT64 Create = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE;
  ASSERT_EQ(Open(R, u"\\EFI\\New\\x", &F, Create), EFI_NOT_FOUND);  // no missing directories on the way
  ASSERT_EQ(Open(R, u"\\EFI\\Empty\\log.txt", &F, Create), EFI_SUCCESS);
  UINTN Size = 5;
  ASSERT_EQ(F->Write(F, &Size, const_cast<char *>("hello")), EFI_SUCCESS);
  F->Close(F);
  // Looked up in capitals although created as log.txt, so Contents ignores case as Open does.
  EXPECT_EQ(Fs.Contents(u"\\EFI\\EMPTY\\LOG.TXT"), Bytes("hello"));

  ASSERT_EQ(Open(R, u"\\EFI\\Empty\\log.txt", &F), EFI_SUCCESS);
  Size = 1;
  EXPECT_EQ(F->Write(F, &Size, const_cast<char *>("x")), EFI_ACCESS_DENIED);  // opened for reading
  EXPECT_EQ(F->Delete(F), EFI_WARN_DELETE_FAILURE);                          // and closed by it
  // The failed delete already consumed the previous handle, so the file is opened afresh, this
  // time with write access, which lets the delete succeed.
  ASSERT_EQ(Open(R, u"\\EFI\\Empty\\log.txt", &F, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE), EFI_SUCCESS);
  EXPECT_EQ(F->Delete(F), EFI_SUCCESS);
  EXPECT_FALSE(Fs.Contents(u"\\EFI\\Empty\\log.txt"));
  // The attribute, not the name, makes this a directory. \EFI exists already, so only the last
  // component is created.
  ASSERT_EQ(Open(R, u"\\EFI\\Sub", &F, Create, EFI_FILE_DIRECTORY), EFI_SUCCESS);
  F->Close(F);
  R->Close(R);
  EXPECT_EQ(Fs.OpenHandles(), 0u);

  // Shares the firmware with Fs, so it gets a device path of its own from a different GUID.
  sim::SimpleFileSystem ReadOnly(fw, sim::MakePath({sim::VendorHardwareNode(gEfiGlobalVariableGuid)}),
                                 {.ReadOnly = true});
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *P = ReadOnly.Protocol();
  ASSERT_EQ(P->OpenVolume(P, &R), EFI_SUCCESS);
  // The refusal comes from the volume, as the same mode bits worked above. No handle is produced,
  // so only the root is closed.
  EXPECT_EQ(Open(R, u"\\a", &F, Create), EFI_WRITE_PROTECTED);
  R->Close(R);
}

TEST_F(FileSystemTest, AFileLeftOpenIsALeak) {
  EFI_FILE_PROTOCOL *R = Root();
  // Declared outside the block so that the list outlives the collector. The block ends the first
  // collector before the second one starts, which keeps the two counts of one fault apart.
  std::vector<sim::PoolBlock> Leaks;
  {
    sim::FaultCollector Collect;
    Leaks = fw.CheckLeaks();
    EXPECT_EQ(Collect.Faults().size(), 1u);
  }
  // The root handle is a single pool block and the only thing still open.
  EXPECT_EQ(Leaks.size(), 1u);
  // Saved while R is valid, since reading R->Close after the close would touch freed memory.
  EFI_FILE_CLOSE Close = R->Close;
  Close(R);
  // A closed handle is no longer a file (its memory is gone too: the call is
  // made through a saved pointer).
  sim::FaultCollector Collect;
  EXPECT_EQ(Close(R), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Collect.Faults().size(), 1u);
}

TEST_F(FileSystemTest, ImagesAndFilesLoadByPath) {
  auto Loader = fw.Images().AddScripted("bootmgfw");
  // The stub bytes become the file's content, so the load has to read them from the volume before
  // the scripted image can start.
  Fs.AddFile(u"\\EFI\\Microsoft\\Boot\\bootmgfw.efi", fw.Images().StubBytes(Loader));
  auto Path = Fs.FilePath(u"\\EFI\\Microsoft\\Boot\\bootmgfw.efi");
  EFI_HANDLE Image = nullptr;
  // No source buffer is passed, so the image can only come from the path.
  ASSERT_EQ(gBS->LoadImage(TRUE, gImageHandle, sim::AsPath(Path), nullptr, 0, &Image), EFI_SUCCESS);
  ASSERT_EQ(gBS->StartImage(Image, nullptr, nullptr), EFI_SUCCESS);
  ASSERT_EQ(Loader->Starts.size(), 1u);
  EXPECT_EQ(Loader->Starts[0].DeviceHandle, Fs.Handle());
  // Checked right after the load, so a file or directory handle left open on the way would show
  // here.
  EXPECT_EQ(Fs.OpenHandles(), 0u);

  // lib's file read, with the path split over two file-path nodes.
  auto Split = sim::AppendPath(Fs.Path(), sim::MakePath({sim::FilePathNode(u"\\EFI\\OQ"),
                                                         sim::FilePathNode(u"SystemRecovery\\bootmgfw.efi")}));
  UINTN Size = 0;
  // Starts at 1 so that the zero expected below proves the call wrote it.
  UINT32 Auth = 1;
  VOID *Data = GetFileBufferByFilePath(TRUE, sim::AsPath(Split), &Size, &Auth);
  ASSERT_NE(Data, nullptr);
  EXPECT_EQ(std::string((char *)Data, Size), "recovery");
  EXPECT_EQ(Auth, 0u);
  FreePool(Data);
  EXPECT_EQ(Fs.OpenHandles(), 0u);
}

TEST_F(FileSystemTest, AFileReadSurvivesEveryAllocationFailure) {
  // Open handles are pool blocks too: each allocation of the read is failed
  // once, and nothing may leak or crash.
  std::unique_ptr<sim::SimpleFileSystem> Volume;
  std::vector<uint8_t> Path;
  auto Result = sim::SweepAllocationFailures(
      [&](sim::Firmware &Fw) {
        Volume = std::make_unique<sim::SimpleFileSystem>(Fw, sim::MakePath({sim::VendorHardwareNode(kDisk)}));
        Volume->AddFile(u"\\EFI\\OQ\\a.txt", Bytes("abc"));
        Path = Volume->FilePath(u"\\EFI\\OQ\\a.txt");
      },
      [&](sim::Firmware &) {
        UINTN Size = 0;
        UINT32 Auth;
        // A null result is an acceptable outcome when an allocation has failed; only a buffer that
        // was returned needs freeing.
        if (VOID *Data = GetFileBufferByFilePath(FALSE, sim::AsPath(Path), &Size, &Auth)) {
          FreePool(Data);
        }
        // Must come before the reset, because the count belongs to the volume.
        EXPECT_EQ(Volume->OpenHandles(), 0u);
        Volume.reset();
      });
  EXPECT_GE(Result.Allocations, 3u);  // the volume, the file and the buffer at least
  EXPECT_EQ(Result.Runs, Result.Allocations);
}

}  // namespace
