// The record of the cold reset before a recovery boot. Internal to the
// recovery boot.
#pragma once

#include "Uefi.h"

// TRUE when "F11ColdReset" reads (1-byte buffer): the machine was reset for
// a recovery boot and has not booted the recovery target since.
BOOLEAN ColdResetRecorded();

// Deletes the record before the recovery boot that PrepareSystemRecovery
// starts at once, and lets the next ColdResetForLockedDrives go on without a
// reset, as after the reset. FALSE when the record could not be deleted:
// booted at once while it stays, the target would boot at every boot.
BOOLEAN UseUpColdResetRecord();
