// The block device behind a UEFI option, for the remote boot to a fixed
// disk. Tarvik's.
#pragma once

#include "Protocol/BlockIo.h"
#include "options/LoadOptions.h"

// The block-I/O handle of an option's device (through the HDDP expansion for a
// short-form hard-drive path), or NULL; NULL for BBS options.
EFI_HANDLE FindOptionBlockIoHandle(const BootOptionEntry *Entry);

// The medium of that device's block I/O, for the boots that take removable or
// fixed disks only; NULL when there is no such device or it tells no medium.
const EFI_BLOCK_IO_MEDIA *FindOptionMedia(const BootOptionEntry *Entry);
