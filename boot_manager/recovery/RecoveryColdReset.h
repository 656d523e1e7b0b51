// The record of the cold reset before a recovery boot. Internal to the
// recovery boot.
#pragma once

#include "Uefi.h"

// TRUE when "F11ColdReset" reads (1-byte buffer): the machine was reset for
// a recovery boot and has not booted the recovery target since.
BOOLEAN ColdResetRecorded();
