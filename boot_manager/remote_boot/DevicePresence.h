// Whether the device an option was made for is present, for the option
// refresh: the option's path begins with the path of a handle of the kind.
// Tarvik's.
#pragma once

#include "Protocol/BlockIo.h"
#include "options/LoadOptions.h"

// TRUE when the option's path begins with the path of a block-I/O handle whose
// interface can be opened; *BlockIo (optional) receives it.
BOOLEAN OptionOnBlockIoDevice(const BootOptionEntry *Entry, EFI_BLOCK_IO_PROTOCOL **BlockIo);
// The same for simple-file-system handles without block I/O.
BOOLEAN OptionOnFileSystemDevice(const BootOptionEntry *Entry);
// The same for load-file handles.
BOOLEAN OptionOnLoadFileDevice(const BootOptionEntry *Entry);
// The three checks in that order, with a status: EFI_SUCCESS when one finds
// the device, EFI_NOT_FOUND when none does, and the error that kept a check
// from looking (the pool ran out listing the handles), for a caller that
// must not take "could not look" for "not there".
EFI_STATUS OptionDevicePresence(const BootOptionEntry *Entry);
