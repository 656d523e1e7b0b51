// The two El Torito (bootable CD-ROM format, version 1.0) structures that
// tell a bootable optical disc from a data disc. Pure checks over one block
// of the medium, so that garbage on a disc is tested and fuzzed as bytes.
#pragma once

#include "Uefi.h"

// The boot record volume descriptor lies in this block.
#define EL_TORITO_BOOT_RECORD_LBA 17

// A boot record volume descriptor: "CD001" at bytes 1-5 and
// "EL TORITO SPECIFICATION" at bytes 7-29. *CatalogLba receives the boot
// catalog's block (the little-endian UINT32 at byte 71). FALSE for any other
// block, or one too short to hold the fields.
BOOLEAN ElToritoBootCatalogLba(const UINT8 *Block, UINTN Size, UINT32 *CatalogLba);

// The first block of a boot catalog whose initial (default) entry is bootable:
// a validation entry (header ID 1 at byte 0, key bytes 0x55 0xAA at 30-31)
// followed by boot indicator 0x88 at byte 32.
BOOLEAN IsBootableBootCatalog(const UINT8 *Block, UINTN Size);
