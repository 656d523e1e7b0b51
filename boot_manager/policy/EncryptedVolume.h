// Whether an option boots from a disk that carries a BitLocker-encrypted
// volume: the boot routine switches the platform's boot state for such disks
// (boot/EncryptedDiskBootState.h). The walk over the disk's sectors is
// policy/EncryptedVolumeScan.h.
#pragma once

#include "Protocol/BlockIo.h"
#include "options/LoadOptions.h"

// TRUE when a fixed disk of the option carries a BitLocker-encrypted volume.
BOOLEAN IsEncryptedVolumeDisk(const BootOptionEntry *Entry);

// TRUE when the disk behind BlockIo has an encrypted volume at the start of
// one of its MBR partitions (or, without an empty entry, at LBA 0).
BOOLEAN DiskHasEncryptedVolume(EFI_BLOCK_IO_PROTOCOL *BlockIo);
