// EFI_HII_STRING_PROTOCOL (UEFI 2.10, chapter 34).
#pragma once

#include "../Uefi.h"
#include "../HiiPackages.h"

#define EFI_HII_STRING_PROTOCOL_GUID \
  { 0x0fd96974, 0x23aa, 0x4cdc, { 0xb9, 0xcb, 0x98, 0xd1, 0x77, 0x50, 0x32, 0x2a } }

struct EFI_HII_STRING_PROTOCOL;

typedef EFI_STATUS(EFIAPI *EFI_HII_NEW_STRING)(const EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList,
                                               EFI_STRING_ID *StringId, const CHAR8 *Language,
                                               const CHAR16 *LanguageName, const EFI_STRING String,
                                               const EFI_FONT_INFO *StringFontInfo);
// StringSize is in bytes, NUL included; EFI_BUFFER_TOO_SMALL returns the size
// needed.
typedef EFI_STATUS(EFIAPI *EFI_HII_GET_STRING)(const EFI_HII_STRING_PROTOCOL *This, const CHAR8 *Language,
                                               EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId,
                                               EFI_STRING String, UINTN *StringSize,
                                               EFI_FONT_INFO **StringFontInfo);
typedef EFI_STATUS(EFIAPI *EFI_HII_SET_STRING)(const EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList,
                                               EFI_STRING_ID StringId, const CHAR8 *Language,
                                               const EFI_STRING String, const EFI_FONT_INFO *StringFontInfo);
// Languages receives the package list's languages as one ';'-separated,
// NUL-terminated ASCII string.
typedef EFI_STATUS(EFIAPI *EFI_HII_GET_LANGUAGES)(const EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList,
                                                  CHAR8 *Languages, UINTN *LanguagesSize);
typedef EFI_STATUS(EFIAPI *EFI_HII_GET_2ND_LANGUAGES)(const EFI_HII_STRING_PROTOCOL *This,
                                                      EFI_HII_HANDLE PackageList, const CHAR8 *PrimaryLanguage,
                                                      CHAR8 *SecondaryLanguages, UINTN *SecondaryLanguagesSize);

struct EFI_HII_STRING_PROTOCOL {
  EFI_HII_NEW_STRING NewString;
  EFI_HII_GET_STRING GetString;
  EFI_HII_SET_STRING SetString;
  EFI_HII_GET_LANGUAGES GetLanguages;
  EFI_HII_GET_2ND_LANGUAGES GetSecondaryLanguages;
};
static_assert(offsetof(EFI_HII_STRING_PROTOCOL, GetString) == 8);
static_assert(offsetof(EFI_HII_STRING_PROTOCOL, SetString) == 16);
static_assert(offsetof(EFI_HII_STRING_PROTOCOL, GetLanguages) == 24);
static_assert(offsetof(EFI_HII_STRING_PROTOCOL, GetSecondaryLanguages) == 32);
static_assert(sizeof(EFI_HII_STRING_PROTOCOL) == 40);

inline EFI_GUID gEfiHiiStringProtocolGuid = EFI_HII_STRING_PROTOCOL_GUID;
