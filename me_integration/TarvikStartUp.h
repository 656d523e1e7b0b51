// Tarvik's entry point proper: what the driver installs and registers once
// the library start-up and the hook-table fill have run.
#pragma once

#include "Uefi.h"

EFI_STATUS TarvikEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
