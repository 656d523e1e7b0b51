// The legacy option ROM hooks of BdsHookTable: PCI option ROMs installed
// through the platform's EFI_LEGACY_BIOS_PROTOCOL (CSM 0.98). Without a
// legacy BIOS both return the lookup's failure and do nothing.
#pragma once

#include "Uefi.h"

// Installs the x86 option ROM images stored as the first raw section of
// two firmware files for the PCI devices they name. FALSE switches both
// files off for the rest of the boot (before anything is installed); TRUE
// leaves the switches as they are.
EFI_STATUS EFIAPI InstallStoredOptionRoms(BOOLEAN Enable);

// Installs the devices' own option ROMs for add-in devices (not on bus 0),
// chosen by PCI class: mass storage when StorageAllowed, the others when
// OthersAllowed, Ethernet only while OQ_DeviceOptions does not bar it.
EFI_STATUS EFIAPI DispatchAddInOptionRoms(BOOLEAN StorageAllowed, BOOLEAN OthersAllowed);

// The class choice of DispatchAddInOptionRoms for a device of BaseClass and
// SubClass (configuration bytes 0x0B and 0x0A); NoEthernetRoms is
// OQ_DeviceOptions' bar. Display controllers of the VGA, XGA and "other"
// subclasses and pre-2.0 VGA-compatible devices never get one here: their
// video BIOS is the platform's business.
BOOLEAN AddInOptionRomWanted(UINT8 BaseClass, UINT8 SubClass, BOOLEAN StorageAllowed, BOOLEAN OthersAllowed,
                             BOOLEAN NoEthernetRoms);
