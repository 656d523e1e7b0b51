// The block device behind a UEFI option, for the remote boot to a fixed
// disk. Tarvik's.
#pragma once

#include "options/LoadOptions.h"

// The block-I/O handle of an option's device (through the HDDP expansion for a
// short-form hard-drive path), or NULL; NULL for BBS options.
EFI_HANDLE FindOptionBlockIoHandle(const BootOptionEntry *Entry);
