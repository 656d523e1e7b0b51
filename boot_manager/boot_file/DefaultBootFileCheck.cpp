#include "boot_file/DefaultBootFileCheck.h"

#include "ByteReader.h"
#include "Pe.h"

namespace {

// The headers are read in two steps, as they lie in the file: the MS-DOS
// header names the offset of the PE signature, which the COFF file header and
// the optional header follow (IMAGE_NT_HEADERS64 is the longer of the two
// forms; the fields read lie at the same offsets in both).
constexpr UINTN kSubsystemAt = offsetof(IMAGE_NT_HEADERS64, OptionalHeader.Subsystem);
static_assert(offsetof(IMAGE_NT_HEADERS64, OptionalHeader.Magic) == offsetof(IMAGE_NT_HEADERS32, OptionalHeader.Magic));
static_assert(kSubsystemAt == offsetof(IMAGE_NT_HEADERS32, OptionalHeader.Subsystem));
static_assert(offsetof(IMAGE_NT_HEADERS64, FileHeader.Machine) < kSubsystemAt);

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
  // Each header is read into its record; only the part the read returned is
  // looked at, up to the last field used.
  IMAGE_DOS_HEADER Dos;
  ByteReader DosView;
  EFI_STATUS Status = ReadAt(Read, Context, FileSize, 0, (UINT8 *)&Dos, sizeof(Dos), &DosView);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (!DosView.Fits(0, sizeof(Dos)) || Dos.e_magic != IMAGE_DOS_SIGNATURE || Dos.e_lfanew >= FileSize) {
    return EFI_LOAD_ERROR;
  }

  IMAGE_NT_HEADERS64 Pe;
  ByteReader PeView;
  Status = ReadAt(Read, Context, FileSize, Dos.e_lfanew, (UINT8 *)&Pe, sizeof(Pe), &PeView);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // No field is looked at before the view is known to hold it.
  if (!PeView.Fits(0, kSubsystemAt + sizeof(UINT16)) || Pe.Signature != IMAGE_NT_SIGNATURE ||
      (Pe.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC &&
       Pe.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)) {
    return EFI_LOAD_ERROR;
  }
  UINT16 Machine = Pe.FileHeader.Machine;
  if ((Machine != EFI_IMAGE_MACHINE_X64 && Machine != EFI_IMAGE_MACHINE_EBC) ||
      Pe.OptionalHeader.Subsystem != IMAGE_SUBSYSTEM_EFI_APPLICATION) {
    return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}
