// Option ROM images the platform stores as firmware files, installed for the
// PCI devices they name.
#include "LegacyOptionRoms.h"

#include "DxeServicesLib.h"
#include "ImageGuids.h"
#include "MemoryAllocationLib.h"
#include "OptionRomImage.h"
#include "PoolPtr.h"
#include "Protocol/LegacyBios.h"
#include "Protocol/PciIo.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"

namespace {

struct OptionRomFileEntry {
  UINT8 Enabled;
  EFI_GUID *FileGuid;
};

// Looked at in this order. Once switched off, a file stays off for the rest
// of the boot.
constinit OptionRomFileEntry mOptionRomFileTable[] = {
    {1, &gOptionRomFile0Guid},
    {0, &gOptionRomFile1Guid},
};

constexpr UINT32 kVendorIdOffset = 0x00;
constexpr UINT32 kDeviceIdOffset = 0x02;

BOOLEAN ReadPciIds(EFI_PCI_IO_PROTOCOL *PciIo, UINT16 *VendorId, UINT16 *DeviceId) {
  return PciIo->Pci.Read != NULL &&
         !EFI_ERROR(PciIo->Pci.Read(PciIo, EfiPciIoWidthUint16, kVendorIdOffset, 1, VendorId)) &&
         !EFI_ERROR(PciIo->Pci.Read(PciIo, EfiPciIoWidthUint16, kDeviceIdOffset, 1, DeviceId));
}

// The first enabled file whose image names the device is installed for it.
// The legacy BIOS keeps running from the image's buffer, so an installed
// image is never released.
VOID InstallStoredRomFor(EFI_LEGACY_BIOS_PROTOCOL *Bios, EFI_HANDLE Handle, UINT16 VendorId, UINT16 DeviceId) {
  for (const OptionRomFileEntry &File : mOptionRomFileTable) {
    if (File.Enabled == 0) {
      continue;
    }
    PoolPtr<UINT8> Image;
    UINTN Size = 0;
    // Tarvik's own volume first, then every other one.
    if (EFI_ERROR(GetSectionFromAnyFv(File.FileGuid, EFI_SECTION_RAW, 0, Image.voidOut(), &Size)) || !Image ||
        Size == 0 || !StoredOptionRomMatches(ByteReader(Image.get(), Size), VendorId, DeviceId)) {
      continue;
    }
    VOID *RomImage = Image.release();
    UINTN Flags = 0;
    Bios->InstallPciRom(Bios, Handle, &RomImage, &Flags, NULL, NULL, NULL, NULL);
    return;
  }
}

}  // namespace

EFI_STATUS EFIAPI InstallStoredOptionRoms(BOOLEAN Enable) {
  EFI_LEGACY_BIOS_PROTOCOL *Bios = NULL;
  EFI_STATUS Status = LocateInterfaceWithStatus(&gEfiLegacyBiosProtocolGuid, (VOID **)&Bios);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Bios->InstallPciRom == NULL) {
    return EFI_NOT_FOUND;
  }
  if (!Enable) {
    for (OptionRomFileEntry &File : mOptionRomFileTable) {
      File.Enabled = 0;
    }
  }
  // No PCI device is nothing to install.
  FindHandle(&gEfiPciIoProtocolGuid, [&](EFI_HANDLE Handle) {
    auto *PciIo = HandleInterface<EFI_PCI_IO_PROTOCOL>(Handle, &gEfiPciIoProtocolGuid);
    UINT16 VendorId, DeviceId;
    if (PciIo != NULL && ReadPciIds(PciIo, &VendorId, &DeviceId)) {
      InstallStoredRomFor(Bios, Handle, VendorId, DeviceId);
    }
    return FALSE;  // every device
  });
  return EFI_SUCCESS;
}
