// StringProviderProtocol stand-in: the platform's table of localized texts.
// Like the platform component, it keeps its texts in an HII package list of
// its own (registered through the HII database in every boot it is
// published in) and answers GetStringReference with that list's handle and
// the string ID of the index. Indexes without a text give EFI_NOT_FOUND.
//
// By default it holds the texts a platform has for the indexes the system
// asks for: 84 "Language" and the fifteen language names (85..98, 110) in
// the order of the language codes 0..14. Without an HII database every
// index gives EFI_NOT_FOUND.
//
//   sim::HiiDatabase Hii(fw);
//   sim::StringProviderStandIn Strings(fw);               // standard texts
//   Strings.Answers.Then(sim::StringReference::Fail(EFI_DEVICE_ERROR));
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Protocol/StringProviderProtocol.h"
#include "StandIn.h"

namespace sim {

struct StringReferenceCall : RecordStamp {
  UINT32 Index = 0;
  EFI_HII_HANDLE *HiiHandle = nullptr;  // as passed
  EFI_STRING_ID *StringId = nullptr;
  // What the call did.
  EFI_STATUS Status = EFI_SUCCESS;
  EFI_HII_HANDLE HandleWritten = nullptr;
  EFI_STRING_ID IdWritten = 0;
};

// The answer to one call; Handle and Id are written on success only.
struct StringReference {
  EFI_STATUS Status = EFI_SUCCESS;
  EFI_HII_HANDLE Handle = nullptr;
  EFI_STRING_ID Id = 0;

  static StringReference Fail(EFI_STATUS Status) { return {Status, nullptr, 0}; }
};

class StringProviderStandIn : public StandIn {
 public:
  // Texts by index, then by language tag ("en-US" is the fallback of every
  // lookup, so give each index an en-US text).
  using Texts = std::map<UINT32, std::map<std::string, std::u16string>>;
  using Answer = Script<StringReference, StringReferenceCall>;

  explicit StringProviderStandIn(Firmware &Fw, Texts T = StandardTexts(), Placement Where = Placement::Published);

  static Texts StandardTexts();
  // The GUID of the stand-in's package list.
  static const EFI_GUID PackageListGuid;

  // Default: the registered text of the index, else EFI_NOT_FOUND.
  Answer Answers;
  std::vector<StringReferenceCall> Calls;

  // The reference of an index in this boot, if it has a text (registers the
  // package list first when that has not happened yet).
  std::optional<StringReference> ReferenceOf(UINT32 Index);

 private:
  static EFI_STATUS EFIAPI GetStringReference(UINT32 Index, EFI_HII_HANDLE *HiiHandle, EFI_STRING_ID *StringId);
  EFI_STATUS Get(StringReferenceCall C);
  void AfterPublish() override;
  bool Register();
  std::vector<uint8_t> PackageListBytes() const;

  StringProviderProtocol Table_{};
  Texts Texts_;
  std::map<UINT32, EFI_STRING_ID> Ids_;
  EFI_HII_HANDLE List_ = nullptr;
  unsigned ListBoot_ = 0;
};

}  // namespace sim
