// StringProviderProtocol: the platform's table of localized texts. Penlow
// takes the text of its language entry, the title of the language menu and
// the names of the languages from it by index; the provider answers with the
// HII handle and string ID under which it keeps each text.
#pragma once

#include "HiiPackages.h"
#include "Uefi.h"

#define STRING_PROVIDER_PROTOCOL_GUID { 0xbd5c43f3, 0x7beb, 0x4764, { 0x85, 0x5c, 0x22, 0xa1, 0xd7, 0x93, 0xad, 0xec } }
inline EFI_GUID gStringProviderProtocolGuid = STRING_PROVIDER_PROTOCOL_GUID;

// On success *HiiHandle and *StringId name the text with that index.
typedef EFI_STATUS(EFIAPI *STRING_PROVIDER_GET_STRING_REFERENCE)(UINT32 Index, EFI_HII_HANDLE *HiiHandle,
                                                                 EFI_STRING_ID *StringId);

struct StringProviderProtocol {
  STRING_PROVIDER_GET_STRING_REFERENCE GetStringReference;  // slot 0
};
static_assert(offsetof(StringProviderProtocol, GetStringReference) == 0);

// Indexes asked for.
inline constexpr UINT32 STRING_PROVIDER_LANGUAGE_ENTRY = 84;  // language entry and language menu title
// The first fourteen language names, for the language codes 0 to 13
// (code = index - STRING_PROVIDER_FIRST_LANGUAGE).
inline constexpr UINT32 STRING_PROVIDER_FIRST_LANGUAGE = 85;
inline constexpr UINT32 STRING_PROVIDER_LAST_LANGUAGE = 98;
// The fifteenth language name, for the language code 14.
inline constexpr UINT32 STRING_PROVIDER_FIFTEENTH_LANGUAGE = 110;
inline constexpr UINT8 STRING_PROVIDER_FIFTEENTH_LANGUAGE_CODE = 14;
// Indexes from here on are never asked for and give no text.
inline constexpr UINT32 STRING_PROVIDER_INDEX_LIMIT = 111;
