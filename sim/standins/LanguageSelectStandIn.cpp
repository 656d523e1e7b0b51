/*
 * Keeps the current language as an index into a list of tags and serves get and set calls on it.
 * Both kinds are recorded in one list and ask their own script first. The set script falls back to
 * Select, which does the real work of storing the tag and moving Current, whereas a get script
 * only decides whether Current is handed out.
 */
#include "LanguageSelectStandIn.h"

namespace sim {

std::vector<std::string> LanguageSelectStandIn::StandardTags() {
  return {"en-US", "da-DA", "de-DE", "es-ES", "fi-FI", "fr-FR", "it-IT", "ja-JA",
          "nl-BE", "no-NO", "pt-PT", "sv-SV", "zh-CN", "zh-TW", "ru-RU"};
}

LanguageSelectStandIn::LanguageSelectStandIn(Firmware &Fw, Placement Where)
    : StandIn(Fw, gLanguageSelectProtocolGuid, &Table_),
      SetLanguage([this](const LanguageSelectCall &C) { return Select(C); }) {
  Table_.GetLanguage = GetLanguageFn;
  Table_.SetLanguage = SetLanguageFn;
  Begin(Where);
}

EFI_STATUS LanguageSelectStandIn::Select(const LanguageSelectCall &C) {
  // The limit follows the public Tags list, which a test may change. With the 15 standard tags, 14
  // is accepted and 15 is refused before anything is written.
  if (C.IndexIn >= Tags.size()) {
    return EFI_INVALID_PARAMETER;
  }
  const std::string &Tag = Tags[C.IndexIn];
  std::vector<uint8_t> Data(Tag.begin(), Tag.end());
  // The stored value includes the terminating NUL, so en-US takes 6 bytes.
  Data.push_back(0);
  EFI_STATUS Status = Fw().Variables().Set(u"PlatformLang", &gEfiGlobalVariableGuid,
                                           EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                               EFI_VARIABLE_RUNTIME_ACCESS,
                                           Data.size(), Data.data());
  // Current moves only once the variable is written, so a failed write leaves the old language
  // current.
  if (!EFI_ERROR(Status)) {
    Current = C.IndexIn;
  }
  return Status;
}

EFI_STATUS EFIAPI LanguageSelectStandIn::GetLanguageFn(UINT8 *Index) {
  return Firmware::Service([&] {
    auto &S = Located<LanguageSelectStandIn>(gLanguageSelectProtocolGuid);
    LanguageSelectCall C;
    C.IndexOut = Index;
    auto [Status, I] = S.AskStatus(S.GetLanguage, S.Calls, C);
    auto &R = S.Calls[I];
    // The pointer matters only when a value is to be written; a scripted error returns as it is,
    // even for a null Index.
    if (!EFI_ERROR(Status)) {
      if (Index == nullptr) {
        ReportFault("GetLanguage was called without its output pointer");
        return EFI_INVALID_PARAMETER;
      }
      *Index = R.IndexWritten = S.Current;
    }
    return Status;
  });
}

EFI_STATUS EFIAPI LanguageSelectStandIn::SetLanguageFn(UINT8 Index, BOOLEAN Option) {
  return Firmware::Service([&] {
    auto &S = Located<LanguageSelectStandIn>(gLanguageSelectProtocolGuid);
    LanguageSelectCall C;
    C.Set = true;
    C.IndexIn = Index;
    C.Option = Option;
    return S.AskStatus(S.SetLanguage, S.Calls, C).first;
  });
}

}  // namespace sim
