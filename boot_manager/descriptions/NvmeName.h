// The text of an NVMe disk's description, rearranged from the controller name
// that the platform's NVMe driver publishes: serial number, "-", model number,
// "-", further data. The description reads model, "-", serial.
//
// Pure functions over the name's characters (driver memory, read within the
// length the caller found), so the host fuzzes them directly.
#pragma once

#include "Uefi.h"

// Characters kept of the model text and of the serial text; the buffers hold
// one more for the NUL.
#define NVME_MODEL_LENGTH 39
#define NVME_SERIAL_LENGTH 19

// Splits the Length characters at Name: Model is the text after the first
// "-", Serial the text from the start (the first NVME_SERIAL_LENGTH characters
// of the whole name, which run past the "-" when the serial number is short),
// each cut at its limit and stripped of trailing spaces; an all-space field
// becomes empty. FALSE, with both buffers empty, when there is no "-".
BOOLEAN SplitNvmeControllerName(const CHAR16 *Name, UINTN Length, CHAR16 Model[NVME_MODEL_LENGTH + 1],
                                CHAR16 Serial[NVME_SERIAL_LENGTH + 1]);
