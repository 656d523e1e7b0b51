// LanguageSelectProtocol: the platform component that owns the platform
// language. Penlow's language menu reads the current language from it and
// asks it to change the language; PlatformLang and the keyboard layout are
// changed by this protocol only, never by Penlow.
#pragma once

#include "Uefi.h"

#define LANGUAGE_SELECT_PROTOCOL_GUID { 0x009cee77, 0x47f5, 0x17e7, { 0x56, 0x7d, 0x5d, 0xb9, 0xab, 0x02, 0xf7, 0x1c } }
inline EFI_GUID gLanguageSelectProtocolGuid = LANGUAGE_SELECT_PROTOCOL_GUID;

// Languages are numbered like the codes of the language menu's entries
// (see StringProviderProtocol.h).
typedef EFI_STATUS(EFIAPI *LANGUAGE_SELECT_GET_LANGUAGE)(UINT8 *Index);
// Penlow passes TRUE as the BOOLEAN, whose meaning is the protocol's.
typedef EFI_STATUS(EFIAPI *LANGUAGE_SELECT_SET_LANGUAGE)(UINT8 Index, BOOLEAN Option);

struct LanguageSelectProtocol {
  LANGUAGE_SELECT_GET_LANGUAGE GetLanguage;  // slot 0
  LANGUAGE_SELECT_SET_LANGUAGE SetLanguage;  // slot 1
};
static_assert(offsetof(LanguageSelectProtocol, GetLanguage) == 0);
static_assert(offsetof(LanguageSelectProtocol, SetLanguage) == 8);
