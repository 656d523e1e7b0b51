// Controller names that drivers publish through their component name
// protocols, asked for by the descriptions of boot devices. A name belongs to
// the driver and is never released here. It is driver memory of unknown
// size, so it is taken only when a NUL ends it within DRIVER_TEXT_MAX_LENGTH
// characters: a name without a terminator is never read further than that.
#pragma once

#include "Uefi.h"

// The longest driver text taken (controller names, platform descriptions).
#define DRIVER_TEXT_MAX_LENGTH 256

// TRUE, with *Length its length, when a NUL ends Text within MaxLength
// characters; FALSE for NULL or a text without a terminator in that bound.
BOOLEAN BoundedTextLength(const CHAR16 *Text, UINTN MaxLength, UINTN *Length);

// The first language of a component name protocol's SupportedLanguages, NUL
// terminated into Language (LanguageSize bytes): up to the first ';' of an
// RFC 4646 list, or the first three letters of an ISO 639-2 list. FALSE when
// the list is empty, unterminated within 256 bytes or its first entry does
// not fit.
BOOLEAN FirstSupportedLanguage(const CHAR8 *Languages, BOOLEAN Iso639, CHAR8 *Language, UINTN LanguageSize);

// One entry of a handle's open-protocol information; TRUE ends the walk.
typedef BOOLEAN (*OPEN_ENTRY_VISITOR)(const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *Entry, VOID *Context);

// Visits the open-protocol information of every protocol on Handle, the
// protocols in ProtocolsPerHandle's order, each list released after use.
// EFI_SUCCESS when a visit ended the walk, EFI_NOT_FOUND when none did or
// the handle cannot be asked, EFI_OUT_OF_RESOURCES when the pool ran out for
// a list (a walk that cannot be told from one that found nothing).
EFI_STATUS WalkOpenInformation(EFI_HANDLE Handle, OPEN_ENTRY_VISITOR Visit, VOID *Context);

// The name the driver on DriverHandle gives to Child of Controller (Child
// NULL: the controller itself), asked through its Component Name 2 protocol
// or, when OrComponentName is TRUE and it has none, through Component Name.
// NULL when the driver has neither, refuses, or answers a name that is not
// terminated within DRIVER_TEXT_MAX_LENGTH characters.
//
// The language asked for is the first one the protocol lists. Passing its
// whole SupportedLanguages string would work only for a driver that lists a
// single language; a driver that lists several refuses such a tag.
CHAR16 *GetDriverControllerName(EFI_HANDLE DriverHandle, EFI_HANDLE Controller, EFI_HANDLE Child,
                                BOOLEAN OrComponentName);
