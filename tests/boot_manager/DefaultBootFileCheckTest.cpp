// The checks of the removable-media default file, over file bytes read
// through the same callback the file-system code uses.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PeBytes.h"
#include "boot_file/DefaultBootFileCheck.h"

using namespace oqtest;

namespace {

// One simulated file, handed to the check as the callback's context. Reads logs what the check
// asked for, so a test can judge the ranges as well as the result, and Failure makes every read
// fail.
struct File {
  std::vector<uint8_t> Bytes;
  std::vector<std::pair<uint64_t, size_t>> Reads;  // offset, size asked
  EFI_STATUS Failure = EFI_SUCCESS;
};

EFI_STATUS ReadFile(VOID *Context, UINT64 Offset, UINTN *Size, VOID *Buffer) {
  auto &F = *static_cast<File *>(Context);
  // Logged before the failure test and before clamping, so the log holds the size asked for and
  // not the size delivered.
  F.Reads.emplace_back(Offset, *Size);
  if (F.Failure != EFI_SUCCESS) {
    return F.Failure;
  }
  // A read across the end is cut short and still succeeds: 0x20 bytes asked at 0x3F0 of a
  // 0x400-byte file give 0x10.
  size_t Got = Offset >= F.Bytes.size() ? 0 : std::min<size_t>(*Size, F.Bytes.size() - Offset);
  std::memcpy(Buffer, F.Bytes.data() + Offset, Got);
  *Size = Got;
  return EFI_SUCCESS;
}

EFI_STATUS Check(File &F) { return CheckDefaultBootFile(ReadFile, &F, F.Bytes.size()); }

TEST(DefaultBootFileCheck, Outcomes) {
  // Starts from a valid image each time and changes one field, so a case fails for that field
  // alone.
  auto With = [](auto Change) {
    PeImage Image;
    Change(Image);
    return Image.Build();
  };
  std::vector<uint8_t> NoMz = PeImage().Build();
  // Signatures are spoiled in the finished bytes. Offset 0x80 below is where the built image has
  // its PE signature.
  NoMz[0] = 'X';
  std::vector<uint8_t> NoPeSignature = PeImage().Build();
  NoPeSignature[0x80] = 'X';
  // A sound image of the wrong kind is unsupported, a malformed one a load error. The subsystem
  // field lies 92 bytes after the PE signature, so a file of 0x80 + 90 bytes ends just before it.
  // The offset 0xFFFFFFF0 would wrap to a small one if 24 header bytes were added in 32 bits.
  struct {
    const char *Name;
    std::vector<uint8_t> Bytes;
    EFI_STATUS Expected;
  } Cases[] = {
      {"x64 application", PeImage().Build(), EFI_SUCCESS},
      {"EBC application", With([](PeImage &I) { I.Machine = EFI_IMAGE_MACHINE_EBC; }), EFI_SUCCESS},
      {"PE32 optional header", With([](PeImage &I) { I.Magic = IMAGE_NT_OPTIONAL_HDR32_MAGIC; }), EFI_SUCCESS},
      {"IA-32 image", With([](PeImage &I) { I.Machine = EFI_IMAGE_MACHINE_IA32; }), EFI_UNSUPPORTED},
      {"AArch64 image", With([](PeImage &I) { I.Machine = EFI_IMAGE_MACHINE_AARCH64; }), EFI_UNSUPPORTED},
      {"boot-service driver", With([](PeImage &I) { I.Subsystem = IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER; }),
       EFI_UNSUPPORTED},
      {"no MZ", NoMz, EFI_LOAD_ERROR},
      {"no PE signature", NoPeSignature, EFI_LOAD_ERROR},
      {"unknown optional-header magic", With([](PeImage &I) { I.Magic = 0x107; }), EFI_LOAD_ERROR},
      {"PE offset at the file size", With([](PeImage &I) { I.PeOffset = 0x400; }), EFI_LOAD_ERROR},
      {"PE offset far past the file", With([](PeImage &I) { I.PeOffset = 0xFFFFFFF0; }), EFI_LOAD_ERROR},
      {"file ends before the subsystem", With([](PeImage &I) { I.Size = 0x80 + 90; }), EFI_LOAD_ERROR},
      {"file shorter than the MS-DOS header", std::vector<uint8_t>{'M', 'Z', 0, 0}, EFI_LOAD_ERROR},
      {"empty file", {}, EFI_LOAD_ERROR},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    File F{Case.Bytes};
    EXPECT_EQ(Check(F), Case.Expected);
    // Nothing is asked for outside the file.
    for (auto [Offset, Size] : F.Reads) {
      // For the empty file this leaves room for zero-length reads only.
      EXPECT_LE(Offset + Size, F.Bytes.size());
    }
  }
}

TEST(DefaultBootFileCheck, ReadErrorsAndOverlongReadsAreNotBelieved) {
  File Failing{PeImage().Build()};
  Failing.Failure = EFI_DEVICE_ERROR;
  // The callback's own error comes back, not the load error used for bad contents.
  EXPECT_EQ(Check(Failing), EFI_DEVICE_ERROR);

  // A file system that reports more bytes than it was asked for.
  File Lying{PeImage().Build()};
  // Captures nothing and finds the file through Context, as a plain callback must. The data is
  // valid, so the excess count is the one reason to refuse it.
  auto Overlong = [](VOID *Context, UINT64 Offset, UINTN *Size, VOID *Buffer) -> EFI_STATUS {
    EFI_STATUS Status = ReadFile(Context, Offset, Size, Buffer);
    *Size += 1;
    return Status;
  };
  EXPECT_EQ(CheckDefaultBootFile(Overlong, &Lying, Lying.Bytes.size()), EFI_LOAD_ERROR);
}

}  // namespace
