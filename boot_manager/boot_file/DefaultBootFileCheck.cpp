#include "boot_file/DefaultBootFileCheck.h"

#include "ByteReader.h"
#include "Pe.h"

namespace {

// The headers are read in two steps, as they lie in the file: the MS-DOS
// header names the offset of the PE signature, which the COFF file header and
// the optional header follow (IMAGE_NT_HEADERS64 is the longer of the two
// forms; the fields read lie at the same offsets in both).
constexpr UINTN kDosHeaderSize = sizeof(IMAGE_DOS_HEADER);
constexpr UINTN kPeHeaderSize = sizeof(IMAGE_NT_HEADERS64);
constexpr UINTN kMachineAt = offsetof(IMAGE_NT_HEADERS64, FileHeader.Machine);
constexpr UINTN kMagicAt = offsetof(IMAGE_NT_HEADERS64, OptionalHeader.Magic);
constexpr UINTN kSubsystemAt = offsetof(IMAGE_NT_HEADERS64, OptionalHeader.Subsystem);
static_assert(kMagicAt == offsetof(IMAGE_NT_HEADERS32, OptionalHeader.Magic));
static_assert(kSubsystemAt == offsetof(IMAGE_NT_HEADERS32, OptionalHeader.Subsystem));
static_assert(kPeHeaderSize == 264);

// Reads up to Size bytes at Offset, never past FileSize; the view covers only
// what the read returned.
EFI_STATUS ReadAt(DEFAULT_BOOT_FILE_READ Read, VOID *Context, UINT64 FileSize, UINT64 Offset, UINT8 *Buffer,
                  UINTN Size, ByteReader *View) {
  if (Offset >= FileSize) {
    *View = ByteReader();
    return EFI_SUCCESS;
  }
  if (FileSize - Offset < Size) {
    Size = (UINTN)(FileSize - Offset);
  }
  UINTN Got = Size;
  EFI_STATUS Status = Read(Context, Offset, &Got, Buffer);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // A file system that claims to have read more than it was asked for is
  // not believed beyond the buffer.
  *View = ByteReader(Buffer, Got <= Size ? Got : 0);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS CheckDefaultBootFile(DEFAULT_BOOT_FILE_READ Read, VOID *Context, UINT64 FileSize) {
  if (Read == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 Dos[kDosHeaderSize];
  ByteReader DosView;
  EFI_STATUS Status = ReadAt(Read, Context, FileSize, 0, Dos, sizeof(Dos), &DosView);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT16 DosSignature;
  UINT32 PeOffset;
  if (!DosView.Read(0, &DosSignature) || DosSignature != IMAGE_DOS_SIGNATURE || !DosView.Read(offsetof(IMAGE_DOS_HEADER, e_lfanew), &PeOffset) ||
      PeOffset >= FileSize) {
    return EFI_LOAD_ERROR;
  }

  UINT8 Pe[kPeHeaderSize];
  ByteReader PeView;
  Status = ReadAt(Read, Context, FileSize, PeOffset, Pe, sizeof(Pe), &PeView);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT32 Signature;
  UINT16 Magic;
  UINT16 Machine;
  UINT16 Subsystem;
  if (!PeView.Read(0, &Signature) || Signature != IMAGE_NT_SIGNATURE || !PeView.Read(kMagicAt, &Magic) ||
      (Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC && Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) || !PeView.Read(kMachineAt, &Machine) ||
      !PeView.Read(kSubsystemAt, &Subsystem)) {
    return EFI_LOAD_ERROR;
  }
  if ((Machine != EFI_IMAGE_MACHINE_X64 && Machine != EFI_IMAGE_MACHINE_EBC) || Subsystem != IMAGE_SUBSYSTEM_EFI_APPLICATION) {
    return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}
