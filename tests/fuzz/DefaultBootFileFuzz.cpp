// The PE checks of the removable-media default file over arbitrary file
// bytes. Invariants: no read is asked for outside the file, nothing is read
// past what a read returned (the file is an exact-size heap block that ASan
// watches), and an accepted file really has the headers the check demands.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "Pe.h"
#include "boot_file/DefaultBootFileCheck.h"

namespace {

struct File {
  const uint8_t *Data;
  size_t Size;
};

EFI_STATUS ReadFile(VOID *Context, UINT64 Offset, UINTN *Size, VOID *Buffer) {
  auto *F = static_cast<File *>(Context);
  FUZZ_CHECK(Offset < F->Size && *Size <= F->Size - Offset);
  std::memcpy(Buffer, F->Data + Offset, *Size);
  return EFI_SUCCESS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::vector<uint8_t> Copy(Data, Data + Size);
  File F{Copy.data(), Copy.size()};
  EFI_STATUS Status = CheckDefaultBootFile(ReadFile, &F, Copy.size());
  FUZZ_CHECK(Status == EFI_SUCCESS || Status == EFI_LOAD_ERROR || Status == EFI_UNSUPPORTED);
  if (Status == EFI_SUCCESS) {
    FUZZ_CHECK(Size >= sizeof(IMAGE_DOS_HEADER) && FuzzLe(Data, 2) == IMAGE_DOS_SIGNATURE);
    uint32_t Pe = FuzzLe(Data + offsetof(IMAGE_DOS_HEADER, e_lfanew), 4);
    FUZZ_CHECK(Pe + offsetof(IMAGE_NT_HEADERS64, OptionalHeader.Subsystem) + 2 <= Size);
    FUZZ_CHECK(FuzzLe(Data + Pe, 4) == IMAGE_NT_SIGNATURE);
    uint32_t Machine = FuzzLe(Data + Pe + offsetof(IMAGE_NT_HEADERS64, FileHeader.Machine), 2);
    FUZZ_CHECK(Machine == EFI_IMAGE_MACHINE_X64 || Machine == EFI_IMAGE_MACHINE_EBC);
    FUZZ_CHECK(FuzzLe(Data + Pe + offsetof(IMAGE_NT_HEADERS64, OptionalHeader.Subsystem), 2) == IMAGE_SUBSYSTEM_EFI_APPLICATION);
  }
  return 0;
}
