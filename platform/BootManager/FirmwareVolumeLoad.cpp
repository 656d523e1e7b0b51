// The images the platform provides as firmware-volume files: Penlow and the
// firmware applications it starts. The volume is built at build time and
// put on the boot disk; the DXE core takes it like a volume of the flash
// (ProcessFirmwareVolume), so LoadImage finds the files by GUID through the
// volume's device path, as on a board whose flash holds them.
#include "BaseMemoryLib.h"
#include "BootManager.h"
#include "DevicePathLib.h"
#include "DxeServicesTableLib.h"
#include "PiFirmwareVolume.h"
#include "PoolPtr.h"
#include "Trace.h"
#include "UefiBootServicesTableLib.h"

namespace {

// The checks the volume must pass before the DXE core sees it; the core
// checks again, but a truncated file is easier to name here.
BOOLEAN PlausibleVolume(const UINT8 *Data, UINTN Size) {
  EFI_FIRMWARE_VOLUME_HEADER Header;
  if (Size < sizeof(Header)) {
    return FALSE;
  }
  CopyMem(&Header, Data, sizeof(Header));
  return Header.Signature == EFI_FVH_SIGNATURE && Header.FvLength == Size &&
         CompareGuid(&Header.FileSystemGuid, &gEfiFirmwareFileSystem2Guid);
}

}  // namespace

EFI_STATUS LoadFirmwareVolume(EFI_HANDLE BootDevice, EFI_HANDLE *Volume) {
  *Volume = NULL;
  UINTN Size = 0;
  PoolPtr<UINT8> File((UINT8 *)ReadBootFile(BootDevice, u"\\OQ\\IMAGES.FV", &Size));
  EFI_STATUS Status = EFI_NOT_FOUND;
  if (File && !PlausibleVolume(File.get(), Size)) {
    Status = EFI_VOLUME_CORRUPTED;
  } else if (File && gDS == NULL) {
    Status = EFI_UNSUPPORTED;
  } else if (File) {
    // The volume stays mapped for the rest of boot services: the firmware
    // reads the images from it at every LoadImage.
    EFI_PHYSICAL_ADDRESS Pages = 0;
    UINTN PageCount = EFI_SIZE_TO_PAGES(Size);
    Status = gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, PageCount, &Pages);
    if (!EFI_ERROR(Status)) {
      CopyMem((VOID *)(UINTN)Pages, File.get(), Size);
      Status = gDS->ProcessFirmwareVolume((VOID *)(UINTN)Pages, Size, Volume);
      if (EFI_ERROR(Status)) {
        gBS->FreePages(Pages, PageCount);
      }
    }
  }
  TraceLine Line("firmware-volume");
  Line.Number("bytes", Size);
  Line.Status("status", Status);
  if (!EFI_ERROR(Status)) {
    PoolPtr<CHAR16> Text(ConvertDevicePathToText(DevicePathFromHandle(*Volume), FALSE, FALSE));
    Line.Text("path", Text.get());
  }
  Line.Emit();
  return Status;
}
