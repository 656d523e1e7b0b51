#include "descriptions/ControllerName.h"

#include "BaseLib.h"
#include "BaseMemoryLib.h"
#include "PoolPtr.h"
#include "Protocol/ComponentName.h"
#include "Protocol/ComponentName2.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"

namespace {

// Longer than any list of language tags a driver publishes.
constexpr UINTN kMaxLanguagesSize = 256;
// Room for one RFC 4646 tag (at most 35 characters in practice).
constexpr UINTN kLanguageSize = 64;
constexpr UINTN kIso639Length = 3;

// The name, when the driver gave one that ends within the bound. Called
// with the status of the call that wrote Text, and only after it: as two
// arguments of one call, the text could be read before the call that writes
// it (the order is the compiler's; the image build reads it first).
CHAR16 *Bounded(EFI_STATUS Status, CHAR16 *Text) {
  UINTN Length;
  return !EFI_ERROR(Status) && BoundedTextLength(Text, DRIVER_TEXT_MAX_LENGTH, &Length) ? Text : NULL;
}

}  // namespace

BOOLEAN BoundedTextLength(const CHAR16 *Text, UINTN MaxLength, UINTN *Length) {
  if (Text == NULL) {
    return FALSE;
  }
  UINTN Found = StrnLenS(Text, MaxLength + 1);
  if (Found > MaxLength) {
    return FALSE;
  }
  *Length = Found;
  return TRUE;
}

BOOLEAN FirstSupportedLanguage(const CHAR8 *Languages, BOOLEAN Iso639, CHAR8 *Language, UINTN LanguageSize) {
  if (Languages == NULL || Language == NULL || LanguageSize == 0) {
    return FALSE;
  }
  UINTN Size = AsciiStrnLenS(Languages, kMaxLanguagesSize + 1);
  if (Size == 0 || Size > kMaxLanguagesSize) {
    return FALSE;
  }
  UINTN Length = 0;
  if (Iso639) {
    if (Size < kIso639Length) {
      return FALSE;
    }
    Length = kIso639Length;
  } else {
    while (Length < Size && Languages[Length] != ';') {
      Length++;
    }
  }
  if (Length == 0 || Length >= LanguageSize) {
    return FALSE;
  }
  CopyMem(Language, Languages, Length);
  Language[Length] = 0;
  return TRUE;
}

EFI_STATUS WalkOpenInformation(EFI_HANDLE Handle, OPEN_ENTRY_VISITOR Visit, VOID *Context) {
  PoolPtr<EFI_GUID *> Protocols;
  UINTN Count = 0;
  EFI_STATUS Status = gBS->ProtocolsPerHandle(Handle, Protocols.out(), &Count);
  if (EFI_ERROR(Status)) {
    return Status == EFI_OUT_OF_RESOURCES ? Status : EFI_NOT_FOUND;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    PoolPtr<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> Entries;
    UINTN EntryCount = 0;
    Status = gBS->OpenProtocolInformation(Handle, Protocols[Index], Entries.out(), &EntryCount);
    if (Status == EFI_OUT_OF_RESOURCES) {
      return Status;
    }
    if (EFI_ERROR(Status)) {
      continue;
    }
    for (UINTN Entry = 0; Entry < EntryCount; Entry++) {
      if (Visit(&Entries[Entry], Context)) {
        return EFI_SUCCESS;
      }
    }
  }
  return EFI_NOT_FOUND;
}

CHAR16 *GetDriverControllerName(EFI_HANDLE DriverHandle, EFI_HANDLE Controller, EFI_HANDLE Child,
                                BOOLEAN OrComponentName) {
  if (DriverHandle == NULL || Controller == NULL) {
    return NULL;
  }
  CHAR8 Language[kLanguageSize];
  CHAR16 *Text = NULL;
  auto *Name2 = HandleInterface<EFI_COMPONENT_NAME2_PROTOCOL>(DriverHandle, &gEfiComponentName2ProtocolGuid);
  if (Name2 != NULL) {
    if (!FirstSupportedLanguage(Name2->SupportedLanguages, FALSE, Language, sizeof(Language))) {
      return NULL;
    }
    EFI_STATUS Status = Name2->GetControllerName(Name2, Controller, Child, Language, &Text);
    return Bounded(Status, Text);
  }
  auto *Name = OrComponentName
                   ? HandleInterface<EFI_COMPONENT_NAME_PROTOCOL>(DriverHandle, &gEfiComponentNameProtocolGuid)
                   : NULL;
  if (Name == NULL || !FirstSupportedLanguage(Name->SupportedLanguages, TRUE, Language, sizeof(Language))) {
    return NULL;
  }
  EFI_STATUS Status = Name->GetControllerName(Name, Controller, Child, Language, &Text);
  return Bounded(Status, Text);
}
