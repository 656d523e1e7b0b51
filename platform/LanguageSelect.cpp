// LanguageSelectProtocol: owns the platform language. Codes 0 to 14 name the
// languages of Languages.h; setting one writes PlatformLang, which every HII
// lookup reads at its next call. The reference platform has one keyboard
// layout, so the BOOLEAN that asks for the layout to follow is only recorded.
#include "Languages.h"
#include "BaseLib.h"
#include "MemoryAllocationLib.h"
#include "PlatformProtocols.h"
#include "PoolPtr.h"
#include "Protocol/LanguageSelectProtocol.h"
#include "Trace.h"
#include "UefiLib.h"
#include "UefiRuntimeServicesTableLib.h"

namespace {

// The current language: the best match of PlatformLang among the platform's
// languages ("en" selects en-US), en-US when it matches none or is absent.
EFI_STATUS EFIAPI GetLanguage(UINT8 *Index) {
  if (Index == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Index = 0;
  PoolPtr<CHAR8> Stored;
  UINTN Size = 0;
  if (EFI_ERROR(GetEfiGlobalVariable2(u"PlatformLang", Stored.voidOut(), &Size))) {
    return EFI_SUCCESS;
  }
  // The variable is anyone's to write: take the tag up to its NUL or the end
  // of the data, whichever comes first, and no longer than a tag can be.
  CHAR8 Current[36];
  UINTN Length = 0;
  while (Length < Size && Length + 1 < sizeof(Current) && Stored[Length] != '\0') {
    Current[Length] = Stored[Length];
    Length++;
  }
  Current[Length] = '\0';
  PoolPtr<CHAR8> Best(GetBestLanguage(PLATFORM_LANGUAGE_LIST, FALSE, Current));
  for (UINTN Code = 0; Best && Code < PLATFORM_LANGUAGE_COUNT; Code++) {
    if (AsciiStrCmp(Best.get(), PLATFORM_LANGUAGE_TAGS[Code]) == 0) {
      *Index = (UINT8)Code;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetLanguage(UINT8 Index, BOOLEAN FollowKeyboard) {
  EFI_STATUS Status = EFI_INVALID_PARAMETER;
  const CHAR8 *Tag = Index < PLATFORM_LANGUAGE_COUNT ? PLATFORM_LANGUAGE_TAGS[Index] : NULL;
  if (Tag != NULL) {
    Status = gRT->SetVariable(const_cast<CHAR16 *>(u"PlatformLang"), &gEfiGlobalVariableGuid,
                              EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                EFI_VARIABLE_RUNTIME_ACCESS,
                              AsciiStrSize(Tag), const_cast<CHAR8 *>(Tag));
  }
  TraceLine Line("language-set");
  Line.Number("code", Index);
  Line.Ascii("tag", Tag != NULL ? Tag : "-");
  Line.Number("keyboard", FollowKeyboard ? 1 : 0);
  Line.Status("status", Status);
  Line.Emit();
  return Status;
}

constinit LanguageSelectProtocol gLanguageSelect = {GetLanguage, SetLanguage};

}  // namespace

EFI_STATUS InstallLanguageSelect() { return InstallOnNewHandle(&gLanguageSelectProtocolGuid, &gLanguageSelect); }
