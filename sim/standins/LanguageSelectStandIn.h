// LanguageSelectProtocol stand-in: the platform component that owns the
// platform language. It keeps the current language code; SetLanguage of a
// known code makes it current and writes PlatformLang (non-volatile, boot
// and runtime access) with its tag, as the platform component does, and
// answers EFI_SUCCESS; an unknown code gives EFI_INVALID_PARAMETER. A
// scripted answer replaces that behaviour for its call.
//
//   sim::LanguageSelectStandIn Language(fw);   // code 0, en-US
//   Language.Current = 2;                      // de-DE is current
#pragma once

#include <string>
#include <vector>

#include "Protocol/LanguageSelectProtocol.h"
#include "StandIn.h"

namespace sim {

struct LanguageSelectCall : RecordStamp {
  bool Set = false;  // SetLanguage rather than GetLanguage
  UINT8 *IndexOut = nullptr;  // GetLanguage's pointer
  UINT8 IndexIn = 0;          // SetLanguage's index
  BOOLEAN Option = FALSE;     // SetLanguage's BOOLEAN
  // What the call did.
  EFI_STATUS Status = EFI_SUCCESS;
  UINT8 IndexWritten = 0;  // GetLanguage
};

class LanguageSelectStandIn : public StandIn {
 public:
  using Answer = Script<EFI_STATUS, LanguageSelectCall>;

  explicit LanguageSelectStandIn(Firmware &Fw, Placement Where = Placement::Published);

  // The tags of the language codes 0..14, in the order of the platform's
  // language menu.
  static std::vector<std::string> StandardTags();

  UINT8 Current = 0;
  std::vector<std::string> Tags = StandardTags();
  // GetLanguage writes Current unless its answer is an error.
  Answer GetLanguage{EFI_SUCCESS};
  Answer SetLanguage;
  std::vector<LanguageSelectCall> Calls;

 private:
  static EFI_STATUS EFIAPI GetLanguageFn(UINT8 *Index);
  static EFI_STATUS EFIAPI SetLanguageFn(UINT8 Index, BOOLEAN Option);
  EFI_STATUS Select(const LanguageSelectCall &C);

  LanguageSelectProtocol Table_{};
};

}  // namespace sim
