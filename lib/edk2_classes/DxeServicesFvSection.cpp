/*
 * Reads one section of a firmware file, named by GUID, through the firmware volume protocol. Both
 * public functions check their arguments and then use ReadSectionFromFv, which handles a single
 * volume and leaves the outputs cleared on failure. That clearing lets the wider search try volume
 * after volume with the same Buffer and Size.
 */
#include "DxeServicesLib.h"
#include "PoolPtr.h"
#include "Protocol/FirmwareVolume2.h"
#include "Protocol/LoadedImage.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"

namespace {

// The handle of the firmware volume this image was loaded from, or NULL.
EFI_HANDLE ImageFirmwareVolume() {
  if (gBS == NULL) {
    return NULL;
  }
  auto *Image = HandleInterface<EFI_LOADED_IMAGE_PROTOCOL>(gImageHandle, &gEfiLoadedImageProtocolGuid);
  return Image == NULL ? NULL : Image->DeviceHandle;
}

// Writes to both output pointers at once, so callers must have rejected NULL ones with
// BadArguments.
EFI_STATUS ReadSectionFromFv(EFI_HANDLE FvHandle, const EFI_GUID *NameGuid, EFI_SECTION_TYPE SectionType,
                             UINTN SectionInstance, VOID **Buffer, UINTN *Size) {
  *Buffer = NULL;
  *Size = 0;
  if (FvHandle == NULL) {
    return EFI_NOT_FOUND;
  }
  EFI_FIRMWARE_VOLUME2_PROTOCOL *Fv;
  EFI_STATUS Status = HandleInterfaceWithStatus(FvHandle, &gEfiFirmwareVolume2ProtocolGuid, (VOID **)&Fv);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT32 AuthenticationStatus = 0;
  Status = Fv->ReadSection(Fv, NameGuid, SectionType, SectionInstance, Buffer, Size, &AuthenticationStatus);
  // Any failure of the TE read leads to the second attempt, whose status then replaces the first.
  if (EFI_ERROR(Status) && SectionType == EFI_SECTION_TE) {
    // An image built as PE32 serves a request for TE.
    *Buffer = NULL;
    *Size = 0;
    Status = Fv->ReadSection(Fv, NameGuid, EFI_SECTION_PE32, SectionInstance, Buffer, Size, &AuthenticationStatus);
  }
  if (EFI_ERROR(Status)) {
    *Buffer = NULL;
    *Size = 0;
  }
  return Status;
}

BOOLEAN BadArguments(const EFI_GUID *NameGuid, VOID **Buffer, UINTN *Size) {
  return NameGuid == NULL || Buffer == NULL || Size == NULL || gBS == NULL;
}

}  // namespace

EFI_STATUS GetSectionFromFv(const EFI_GUID *NameGuid, EFI_SECTION_TYPE SectionType, UINTN SectionInstance,
                            VOID **Buffer, UINTN *Size) {
  if (BadArguments(NameGuid, Buffer, Size)) {
    return EFI_INVALID_PARAMETER;
  }
  return ReadSectionFromFv(ImageFirmwareVolume(), NameGuid, SectionType, SectionInstance, Buffer, Size);
}

EFI_STATUS GetSectionFromAnyFv(const EFI_GUID *NameGuid, EFI_SECTION_TYPE SectionType, UINTN SectionInstance,
                               VOID **Buffer, UINTN *Size) {
  if (BadArguments(NameGuid, Buffer, Size)) {
    return EFI_INVALID_PARAMETER;
  }
  // Own may be NULL; its read then fails with EFI_NOT_FOUND and the search below goes on.
  EFI_HANDLE Own = ImageFirmwareVolume();
  if (!EFI_ERROR(ReadSectionFromFv(Own, NameGuid, SectionType, SectionInstance, Buffer, Size))) {
    return EFI_SUCCESS;
  }
  // The predicate does the read itself, so an accepted volume has already filled Buffer and Size.
  // Own is skipped because it was just tried.
  EFI_HANDLE Found = FindHandle(&gEfiFirmwareVolume2ProtocolGuid, [&](EFI_HANDLE Volume) {
    return Volume != Own && !EFI_ERROR(ReadSectionFromFv(Volume, NameGuid, SectionType, SectionInstance, Buffer, Size));
  });
  return Found != NULL ? EFI_SUCCESS : EFI_NOT_FOUND;
}
