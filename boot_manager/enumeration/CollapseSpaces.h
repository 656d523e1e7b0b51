// Space handling of the device descriptions: identify data, inquiry data and
// USB strings come padded with spaces.
#pragma once

#include "Uefi.h"

// Edits the NUL-terminated String in place: leading spaces are removed and
// every run of spaces becomes one space, so a single trailing space stays.
// NULL does nothing.
VOID CollapseSpaces(CHAR16 *String);
