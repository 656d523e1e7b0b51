// Reading options by the numbers the vendor orders list.
#pragma once

#include "options/LoadOptions.h"

// The OptionEnabled byte of the legacy option whose BbsIndex is Index (nonzero
// means enabled); 1 when OQ_LegacyBootOrder is missing or lists no such option.
UINT8 IsBbsIndexEnabled(UINT16 Index);

// Reads Boot#### of Number into Entry (ReadLoadOptionVariable). The caller
// releases the entry's parts with FreeBootOptionEntry.
EFI_STATUS LoadBootOptionByNumber(UINT16 Number, BootOptionEntry *Entry);
