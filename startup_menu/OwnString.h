// Penlow's own texts: menu entries, title and language-menu lines.
#pragma once

#include "HiiPackages.h"
#include "Uefi.h"

// Penlow's own text StringId, read through the handle of the package list
// Penlow registered: other package lists may carry Penlow's GUID too (the
// pre-boot authentication messages are registered under it and never
// removed). NULL without that package list or without the text.
CHAR16 *GetOwnString(EFI_STRING_ID StringId);
