#include "BaseMemoryLib.h"
#include "HiiLib.h"
#include "LibConstructors.h"
#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "SafeMath.h"
#include "UefiLib.h"

namespace {

// PlatformLang as a NUL-terminated string. The variable is outside data:
// one that lacks its terminator is closed here instead of being read past
// its end. NULL when it is absent or empty.
CHAR8 *ReadPlatformLanguage() {
  VOID *Raw = NULL;
  UINTN Size = 0;
  if (EFI_ERROR(GetEfiGlobalVariable2(u"PlatformLang", &Raw, &Size)) || Raw == NULL || Size == 0) {
    FreePool(Raw);
    return NULL;
  }
  auto *Value = static_cast<CHAR8 *>(Raw);
  if (Value[Size - 1] != 0) {
    // ReallocatePool zero-fills the added byte.
    auto *Closed = static_cast<CHAR8 *>(ReallocatePool(Size, Size + 1, Value));
    if (Closed == NULL) {
      FreePool(Value);
      return NULL;
    }
    Value = Closed;
  }
  return Value;
}

}  // namespace

CHAR8 *HiiGetSupportedLanguages(EFI_HII_HANDLE HiiHandle) {
  if (HiiHandle == NULL || !HiiProtocolsReady()) {
    return NULL;
  }
  UINTN Size = 0;
  CHAR8 Probe;
  if (gHiiString->GetLanguages(gHiiString, HiiHandle, &Probe, &Size) != EFI_BUFFER_TOO_SMALL) {
    return NULL;
  }
  // One byte more than asked for, zero, so the text is terminated whatever
  // the service wrote.
  UINTN Bytes;
  if (!SafeAdd(Size, 1, &Bytes)) {
    return NULL;
  }
  PoolPtr<CHAR8> Languages(static_cast<CHAR8 *>(AllocateZeroPool(Bytes)));
  if (!Languages || EFI_ERROR(gHiiString->GetLanguages(gHiiString, HiiHandle, Languages.get(), &Size))) {
    return NULL;
  }
  return Languages.release();
}

EFI_STRING HiiGetString(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, const CHAR8 *Language) {
  if (HiiHandle == NULL || StringId == 0) {
    return NULL;
  }
  PoolPtr<CHAR8> Supported(HiiGetSupportedLanguages(HiiHandle));
  if (!Supported) {
    return NULL;
  }
  PoolPtr<CHAR8> Platform(ReadPlatformLanguage());
  PoolPtr<CHAR8> Best(GetBestLanguage(Supported.get(), FALSE, Language != NULL ? Language : "",
                                      Platform ? Platform.get() : "", Supported.get(), NULL));
  if (!Best) {
    return NULL;
  }
  UINTN Size = 0;
  CHAR16 Probe;
  if (gHiiString->GetString(gHiiString, Best.get(), HiiHandle, StringId, &Probe, &Size, NULL) !=
      EFI_BUFFER_TOO_SMALL) {
    return NULL;
  }
  // As above: room for a terminator the service might not have written.
  UINTN Bytes;
  if (!SafeAdd(Size, sizeof(CHAR16), &Bytes)) {
    return NULL;
  }
  PoolPtr<CHAR16> String(static_cast<CHAR16 *>(AllocateZeroPool(Bytes)));
  if (!String || EFI_ERROR(gHiiString->GetString(gHiiString, Best.get(), HiiHandle, StringId, String.get(), &Size,
                                                 NULL))) {
    return NULL;
  }
  return String.release();
}
