/*
 * Answers requests for localized text by index with a package list handle and a string ID. The
 * constructor gives each index an ID, publication builds the package list and registers it with
 * the HII database, and a later request tries again if that did not happen. A call passes from the
 * static entry point to Get, which takes the scripted answer, by default from ReferenceOf, records
 * it and writes the outputs. List_ counts only together with ListBoot_, as the handle belongs to
 * one boot.
 */
#include "StringProviderStandIn.h"

#include <set>

#include "HiiPackageBytes.h"
#include "Protocol/HiiDatabase.h"

namespace sim {

// Chosen for the stand-in; only its uniqueness matters.
const EFI_GUID StringProviderStandIn::PackageListGuid = {
    0x5b0c7a51, 0x3e47, 0x4c2d, {0x9a, 0x61, 0x2f, 0x8e, 0x40, 0xd3, 0x17, 0xb9}};

namespace {
// String ID 1 of each package is its language's tag; the index texts follow.
constexpr EFI_STRING_ID kFirstTextId = 2;
}  // namespace

StringProviderStandIn::Texts StringProviderStandIn::StandardTexts() {
  // The language names as the platform's language menu shows them, by
  // language code; the codes 0..13 are the indexes 85..98, code 14 is 110.
  static const char16_t *const Names[] = {
      u"English",  u"Dansk",     u"Deutsch",  u"Español",  u"Suomi",   u"Français", u"Italiano", u"にほんご",
      u"Nederlands", u"Norsk", u"Português", u"Svenska", u"简体中文", u"繁体中文", u"Русский"};
  Texts T;
  T[STRING_PROVIDER_LANGUAGE_ENTRY]["en-US"] = u"Language";
  // Names is in code order and must hold an entry for each code of the loop: code 2 puts Deutsch
  // under index 87.
  for (UINT32 Code = 0; Code < 15; Code++) {
    UINT32 Index = Code == STRING_PROVIDER_FIFTEENTH_LANGUAGE_CODE ? STRING_PROVIDER_FIFTEENTH_LANGUAGE
                                                                  : STRING_PROVIDER_FIRST_LANGUAGE + Code;
    T[Index]["en-US"] = Names[Code];
  }
  return T;
}

StringProviderStandIn::StringProviderStandIn(Firmware &Fw, Texts T, Placement Where)
    : StandIn(Fw, gStringProviderProtocolGuid, &Table_),
      Answers([this](const StringReferenceCall &C) {
        return ReferenceOf(C.Index).value_or(StringReference::Fail(EFI_NOT_FOUND));
      }),
      Texts_(std::move(T)) {
  // The map runs in ascending index order, so the standard texts give index 84 ID 2, indexes 85 to
  // 98 IDs 3 to 16, and index 110 ID 17.
  EFI_STRING_ID Id = kFirstTextId;
  for (const auto &[Index, ByLanguage] : Texts_) {
    Ids_[Index] = Id++;
  }
  Table_.GetStringReference = GetStringReference;
  // Last, because publishing leads to AfterPublish, and building the package list there reads
  // Texts_ and Ids_.
  Begin(Where);
}

std::vector<uint8_t> StringProviderStandIn::PackageListBytes() const {
  // en-US first: a lookup in a language the list lacks falls back to it.
  std::vector<std::string> Languages = {"en-US"};
  std::set<std::string> Others;
  for (const auto &[Index, ByLanguage] : Texts_) {
    for (const auto &[Language, Text] : ByLanguage) {
      if (Language != "en-US") {
        Others.insert(Language);
      }
    }
  }
  Languages.insert(Languages.end(), Others.begin(), Others.end());
  std::vector<std::vector<uint8_t>> Packages;
  for (const auto &Language : Languages) {
    StringPackage P;
    P.Language = Language;
    P.LanguageName = 1;
    P.Strings[1] = std::u16string(Language.begin(), Language.end());
    for (const auto &[Index, ByLanguage] : Texts_) {
      // A text missing in this language leaves its ID out of the package; the other IDs stay the
      // same in all languages.
      auto It = ByLanguage.find(Language);
      if (It != ByLanguage.end()) {
        P.Strings[Ids_.at(Index)] = It->second;
      }
    }
    Packages.push_back(BuildStringPackage(P));
  }
  return BuildPackageList(PackageListGuid, Packages);
}

void StringProviderStandIn::AfterPublish() { Register(); }

bool StringProviderStandIn::Register() {
  // The handle is reused only in the boot that gave it, so a new boot registers afresh and
  // repeated calls add no second list.
  if (List_ != nullptr && ListBoot_ == Fw().BootNumber()) {
    return true;
  }
  void *Found = nullptr;
  if (EFI_ERROR(Fw().Handles().LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, &Found))) {
    return false;  // tried again at the next call, once a database is there
  }
  auto *Db = static_cast<EFI_HII_DATABASE_PROTOCOL *>(Found);
  auto Bytes = PackageListBytes();
  EFI_HII_HANDLE Handle = nullptr;
  EFI_STATUS Status = EFI_DEVICE_ERROR;
  Guarded([&] {
    Status = Db->NewPackageList(Db, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(Bytes.data()), nullptr, &Handle);
  });
  if (EFI_ERROR(Status)) {
    ReportFault("the string provider stand-in could not register its package list");
    return false;
  }
  List_ = Handle;
  ListBoot_ = Fw().BootNumber();
  return true;
}

std::optional<StringReference> StringProviderStandIn::ReferenceOf(UINT32 Index) {
  auto It = Ids_.find(Index);
  // An unknown index is refused before Register is reached, so it does not cause a registration.
  if (It == Ids_.end() || !Register()) {
    return std::nullopt;
  }
  return StringReference{EFI_SUCCESS, List_, It->second};
}

EFI_STATUS StringProviderStandIn::Get(StringReferenceCall C) {
  auto [A, Index] = Ask(Answers, Calls, C);
  // Taken only now: the answer may have made nested calls that grew Calls and moved its records.
  auto &R = Calls[Index];
  R.Status = A.Status;
  // A failing answer writes neither output, so null pointers raise no fault with it.
  if (!EFI_ERROR(A.Status)) {
    if (R.HiiHandle == nullptr || R.StringId == nullptr) {
      ReportFault("GetStringReference was called without its output pointers");
      return EFI_INVALID_PARAMETER;
    }
    *R.HiiHandle = R.HandleWritten = A.Handle;
    *R.StringId = R.IdWritten = A.Id;
  }
  return A.Status;
}

EFI_STATUS EFIAPI StringProviderStandIn::GetStringReference(UINT32 Index, EFI_HII_HANDLE *HiiHandle,
                                                            EFI_STRING_ID *StringId) {
  return Firmware::Service([&] {
    StringReferenceCall C;
    C.Index = Index;
    C.HiiHandle = HiiHandle;
    C.StringId = StringId;
    return Located<StringProviderStandIn>(gStringProviderProtocolGuid).Get(C);
  });
}

}  // namespace sim
