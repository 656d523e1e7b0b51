// The DXE services table, recorded by the library constructor from the
// configuration table (DXE_SERVICES_TABLE_GUID); NULL when the firmware does
// not publish it.
#pragma once

#include "DxeServices.h"

extern EFI_DXE_SERVICES *gDS;
