// UefiLib functions with EDK II's names and signatures: variables read into
// pool, configuration tables, protocol-notify events, language matching.
#pragma once

#include "Uefi.h"

// Reads a variable into a new pool block of its size, with one GetVariable
// call when it holds up to 512 bytes and two for a larger one (no size probe
// first). On success *Value (the caller releases it) holds the data and *Size
// (optional) its size; on failure
// *Value is NULL, *Size is 0 and the status is GetVariable's (EFI_NOT_FOUND
// for an absent variable) or EFI_OUT_OF_RESOURCES.
EFI_STATUS GetVariable2(const CHAR16 *Name, const EFI_GUID *Guid, VOID **Value, UINTN *Size);
// The same under EFI_GLOBAL_VARIABLE.
EFI_STATUS GetEfiGlobalVariable2(const CHAR16 *Name, VOID **Value, UINTN *Size);

// The configuration table registered under TableGuid; EFI_NOT_FOUND and
// *Table NULL when there is none.
EFI_STATUS EfiGetSystemConfigurationTable(const EFI_GUID *TableGuid, VOID **Table);

// Creates a notify-signal event at NotifyTpl, registers it for installations
// of ProtocolGuid and signals it once, so that NotifyFunction also sees the
// instances installed before the call. Returns NULL when the event cannot be
// created or registered.
EFI_EVENT EfiCreateProtocolNotifyEvent(EFI_GUID *ProtocolGuid, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                       VOID *NotifyContext, VOID **Registration);

// The TPL the caller runs at, learnt by raising to TPL_HIGH_LEVEL and
// restoring at once.
EFI_TPL EfiGetCurrentTpl();

// Every installed instance of Protocol, as a pool array of interface
// pointers that the caller releases.
EFI_STATUS EfiLocateProtocolBuffer(EFI_GUID *Protocol, UINTN *NoProtocols, VOID ***Buffer);

// The language of SupportedLanguages that best matches the candidates, as a
// new pool string, or NULL. The candidates follow Iso639Language as CHAR8
// strings, the list closed by NULL; each is tried in turn.
//
// RFC 4646 mode (Iso639Language FALSE): SupportedLanguages is a
// ';'-separated list. A candidate is tried whole first and then cut back at
// each '-'; a form matches a supported tag equal to it or beginning with it
// followed by '-' (so "fr" and "fr-CA" both select "fr-FR"). The first
// supported tag that matches wins. ISO 639-2 mode: three-letter codes packed
// without separators, matched exactly.
//
// Iso639Language is a BOOLEAN in EDK II; it is declared wider here because
// va_start after a parameter that undergoes promotion is undefined
// behaviour. Callers pass TRUE or FALSE as usual.
CHAR8 *GetBestLanguage(const CHAR8 *SupportedLanguages, UINTN Iso639Language, ...);

// A new pool string: String (which may be NULL and is not released)
// followed by the formatted text. NULL when memory runs out.
CHAR16 *CatSPrint(CHAR16 *String, const CHAR16 *FormatString, ...);
