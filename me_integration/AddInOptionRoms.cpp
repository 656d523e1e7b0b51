// The add-in devices' own option ROMs, installed by PCI class.
#include "LegacyOptionRoms.h"

#include "PoolPtr.h"
#include "Protocol/LegacyBios.h"
#include "Protocol/PciIo.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"
#include "UefiLib.h"
#include "VendorVariables.h"

namespace {

// PCI class codes (PCI Code and ID Assignment Specification).
constexpr UINT8 kClassUnclassified = 0x00;
constexpr UINT8 kSubclassPre20Vga = 0x01;
constexpr UINT8 kClassMassStorage = 0x01;
constexpr UINT8 kClassNetwork = 0x02;
constexpr UINT8 kSubclassEthernet = 0x00;
constexpr UINT8 kClassDisplay = 0x03;
constexpr UINT8 kSubclassVga = 0x00;
constexpr UINT8 kSubclassXga = 0x02;
constexpr UINT8 kSubclassOtherDisplay = 0x80;
constexpr UINT8 kClassIntelligentIo = 0x0E;
constexpr UINT8 kSubclassI2o = 0x00;

// Programming interface, subclass and base class.
constexpr UINT32 kClassCodeOffset = 0x09;

// OQ_DeviceOptions' bar on Ethernet ROMs. A variable that cannot be read
// bars nothing.
BOOLEAN EthernetRomsBarred() {
  PoolPtr<UINT8> Options;
  UINTN Size = 0;
  if (EFI_ERROR(GetVariable2(OQ_DEVICE_OPTIONS_VARIABLE_NAME, &gOqVariableGuid, Options.voidOut(), &Size)) ||
      !Options || Size <= DEVICE_OPTIONS_NO_ETHERNET_ROM_OFFSET) {
    return FALSE;
  }
  return Options[DEVICE_OPTIONS_NO_ETHERNET_ROM_OFFSET] != 0;
}

// An add-in device with a ROM of its own whose class is wanted.
BOOLEAN TakesItsRom(EFI_PCI_IO_PROTOCOL *PciIo, BOOLEAN StorageAllowed, BOOLEAN OthersAllowed, BOOLEAN NoEthernetRoms) {
  if (PciIo->RomImage == NULL || PciIo->RomSize == 0 || PciIo->GetLocation == NULL || PciIo->Pci.Read == NULL) {
    return FALSE;
  }
  UINTN Segment, Bus, Device, Function;
  if (EFI_ERROR(PciIo->GetLocation(PciIo, &Segment, &Bus, &Device, &Function)) || Bus == 0) {
    return FALSE;  // on-board devices are the platform's
  }
  UINT8 ClassCode[3];
  if (EFI_ERROR(PciIo->Pci.Read(PciIo, EfiPciIoWidthUint8, kClassCodeOffset, sizeof(ClassCode), ClassCode))) {
    return FALSE;
  }
  return AddInOptionRomWanted(ClassCode[2], ClassCode[1], StorageAllowed, OthersAllowed, NoEthernetRoms);
}

}  // namespace

BOOLEAN AddInOptionRomWanted(UINT8 BaseClass, UINT8 SubClass, BOOLEAN StorageAllowed, BOOLEAN OthersAllowed,
                             BOOLEAN NoEthernetRoms) {
  if (BaseClass == kClassDisplay &&
      (SubClass == kSubclassVga || SubClass == kSubclassXga || SubClass == kSubclassOtherDisplay)) {
    return FALSE;
  }
  if (BaseClass == kClassUnclassified && SubClass == kSubclassPre20Vga) {
    return FALSE;
  }
  if (BaseClass == kClassMassStorage || (BaseClass == kClassIntelligentIo && SubClass == kSubclassI2o)) {
    return StorageAllowed;
  }
  if (BaseClass == kClassNetwork && SubClass == kSubclassEthernet) {
    return OthersAllowed && !NoEthernetRoms;
  }
  return OthersAllowed;
}

EFI_STATUS EFIAPI DispatchAddInOptionRoms(BOOLEAN StorageAllowed, BOOLEAN OthersAllowed) {
  EFI_LEGACY_BIOS_PROTOCOL *Bios = NULL;
  EFI_STATUS Status = LocateInterfaceWithStatus(&gEfiLegacyBiosProtocolGuid, (VOID **)&Bios);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Bios->CheckPciRom == NULL || Bios->InstallPciRom == NULL) {
    return EFI_NOT_FOUND;
  }
  BOOLEAN NoEthernetRoms = EthernetRomsBarred();
  // Without a PCI device to look at, the listing's status is the answer.
  BOOLEAN Visited = FALSE;
  FindHandle(
      &gEfiPciIoProtocolGuid,
      [&](EFI_HANDLE Handle) {
        Visited = TRUE;
        auto *PciIo = HandleInterface<EFI_PCI_IO_PROTOCOL>(Handle, &gEfiPciIoProtocolGuid);
        if (PciIo == NULL || !TakesItsRom(PciIo, StorageAllowed, OthersAllowed, NoEthernetRoms)) {
          return FALSE;
        }
        if (PciIo->Attributes != NULL) {
          PciIo->Attributes(PciIo, EfiPciIoAttributeOperationEnable, EFI_PCI_DEVICE_ENABLE, NULL);
        }
        // No image passed: the legacy BIOS takes the device's own ROM. What it
        // answers is not acted on; the next device is handled either way.
        UINTN Flags = 0;
        UINT8 DiskStart = 0;
        UINT8 DiskEnd = 0;
        Bios->CheckPciRom(Bios, Handle, NULL, NULL, &Flags);
        Bios->InstallPciRom(Bios, Handle, NULL, &Flags, &DiskStart, &DiskEnd, NULL, NULL);
        return FALSE;  // every device
      },
      &Status);
  return Visited ? EFI_SUCCESS : Status;
}
