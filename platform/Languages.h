// The platform's languages, numbered like the language menu's codes 0 to 14:
// the tags under which the images' string packages store their texts.
#pragma once

#include "Uefi.h"

inline constexpr UINTN PLATFORM_LANGUAGE_COUNT = 15;

inline constexpr const CHAR8 *PLATFORM_LANGUAGE_TAGS[PLATFORM_LANGUAGE_COUNT] = {
  "en-US", "da-DA", "de-DE", "es-ES", "fi-FI", "fr-FR", "it-IT", "ja-JA",
  "nl-BE", "no-NO", "pt-PT", "sv-SV", "zh-CN", "zh-TW", "ru-RU",
};

// The same list as one ';'-separated string, for GetBestLanguage.
inline constexpr CHAR8 PLATFORM_LANGUAGE_LIST[] =
  "en-US;da-DA;de-DE;es-ES;fi-FI;fr-FR;it-IT;ja-JA;nl-BE;no-NO;pt-PT;sv-SV;zh-CN;zh-TW;ru-RU";
