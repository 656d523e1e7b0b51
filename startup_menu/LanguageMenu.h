// The language menu behind the Startup Menu's language entry.
#pragma once

#include "Protocol/MenuDisplayProtocol.h"
#include "Uefi.h"
#include "image/StringLookup.h"

// Appends a message line whose text is Penlow string StringId.
// EFI_INVALID_PARAMETER for a NULL List or Count or an occupied slot,
// EFI_OUT_OF_RESOURCES when MENU_MESSAGE_LIST_CAPACITY lines are in use or the
// pool is exhausted, EFI_NOT_FOUND without text; on failure the slot is NULL.
EFI_STATUS AddMessageLine(MenuMessageLine **List, UINTN *Count, EFI_STRING_ID StringId);

// Shows the languages and hands a new choice to LanguageSelectProtocol. TRUE
// when the platform language was changed.
BOOLEAN ShowLanguageMenu();
