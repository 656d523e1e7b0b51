// Shared by the two recovery target searches. Internal to the recovery boot.
#pragma once

#include "DevicePath.h"
#include "Uefi.h"

// TRUE when the first hard-drive node of Path is a GPT partition's
// (signature type 2). A node too short to carry the signature type is not.
BOOLEAN IsGptPartitionPath(const EFI_DEVICE_PATH_PROTOCOL *Path);
