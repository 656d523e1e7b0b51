// The BBS priorities a legacy boot hands to the legacy BIOS. The legacy BIOS
// boots the devices in the order of their BootPriority values, so before a
// legacy boot the whole table is rewritten: devices the vendor switches or the
// vendor legacy order forbid become 0xFFFC (do not boot from), optical drives
// without a bootable disc are skipped, the chosen device gets priority 0 and
// the other legacy options follow in boot order, each followed by the members
// of its boot group. Internal to the boot manager library.
#pragma once

#include "Protocol/BlockIo.h"
#include "Protocol/LegacyBios.h"
#include "options/LoadOptions.h"

// VendorFlags of a legacy option: bit 0 marks a boot-group member, bit 1 keeps
// the option out of group handling, bits 11-26 hold its group number.
#define VENDOR_FLAG_BOOT_GROUP_MASK 0x07FFF800

// Rewrites the BBS table's priorities for booting Entry. EFI_SUCCESS when the
// entry's device received priority 0; EFI_NOT_FOUND when it is not eligible
// (forbidden, no bootable disc, another device type now) or nothing is
// listed; the legacy BIOS's error.
EFI_STATUS PrepareBbsPriorities(const BootOptionEntry *Entry);

// Gives the next positions (*Next onwards) to the members of Leader's boot
// group in Options, in list order, and takes them out of the list (their
// parts are released, *Count lowered). EFI_NOT_FOUND when the leader is kept
// out of group handling or no member got a position.
EFI_STATUS PrioritizeBootGroup(const BootOptionEntry *Leader, BootOptionEntry *Options, UINTN *Count, UINT16 *Next,
                               BBS_TABLE *BbsTable, UINT16 BbsCount);

// The optical drive of the BBS entry (a USB one when Usb is TRUE) holds a
// removable disc with a bootable El Torito catalog. Read errors answer FALSE.
BOOLEAN HasBootableOpticalMedia(const BBS_TABLE *Entry, BOOLEAN Usb);

// The block I/O of the entry's drive: a handle behind the entry's PCI device
// and function with a USB node (Usb TRUE; the drive must report a CD/DVD or
// optical-memory device type) or the entry's SATA port (removable media).
// NULL when none is found.
EFI_BLOCK_IO_PROTOCOL *FindBbsBlockIo(const BBS_TABLE *Entry, BOOLEAN Usb);

// The boot catalog's block from the medium's boot record volume descriptor.
// A read that finds the medium changed is repeated once with the new media ID.
BOOLEAN ReadBootCatalogLba(EFI_BLOCK_IO_PROTOCOL *BlockIo, UINT32 *Lba);
