// The platform-language and HII language-list matching, and the package-list
// sizing, over lists and tags the input gives: GetBestLanguage in both its
// forms over arbitrary supported lists and languages (each an exact-size
// heap copy), and the string lookups over package lists other drivers
// registered, with PlatformLang as the store holds it.
//
// Invariants: GetBestLanguage answers exactly what a plain reference
// implementation of the rules answers (whole tag first, then prefixes cut at
// each '-', first supported tag in list order; ISO 639-2 by three-letter
// groups); a supported-languages list is the list's languages; a looked-up
// text is the list's text in the language the rules choose, else in the
// one en-US chooses, else nothing; a package list built from arrays holds
// their packages; no pool is left behind.
//
// Records (after the shared ones of FuzzMachine.h):
//   0x10 best language   ISO 639-2?, supported (ASCII), up to three languages (ASCII)
//   0x11 package list    GUID selector, then (language ASCII, text count u8, texts) packages
//   0x12 raw list        GUID selector, package bytes (after the list header)
//   0x13 lookup          kind (0 by GUID, 1 with fallback, 2 in a language, 3 languages), selector, id u16,
//                        language (ASCII)
//   0x14 add packages    GUID selector, two arrays: size u16, then the array (its UINT32 size word first)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Bytes.h"
#include "FuzzInput.h"
#include "FuzzMachine.h"
#include "FuzzRequire.h"
#include "HiiDatabase.h"
#include "HiiPackageBytes.h"
#include "LibraryFuzz.h"
#include "LibraryRecords.h"
#include "ModuleWrites.h"

namespace {

using fuzz::Fields;
using fuzz::Record;
using namespace fuzz::language;

constexpr size_t kMaxCalls = 24;

const EFI_GUID kGuids[] = {
    {0x9d8243e8, 0x8381, 0x453d, {0xac, 0xeb, 0xc3, 0x50, 0xee, 0x77, 0x57, 0xca}},
    {0xd77c900d, 0xa1c7, 0x41c5, {0xb9, 0x89, 0x0c, 0x3d, 0x37, 0xfc, 0xa4, 0x32}},
    {0x6e0e1e5a, 0x22b7, 0x4a49, {0x9a, 0x51, 0x3c, 0x0d, 0x42, 0x7e, 0x18, 0x01}},
};
const EFI_GUID &ChooseGuid(uint8_t Selector) { return kGuids[Selector % 3]; }

// ---- The reference rules -----------------------------------------------------------

size_t TagLength(const std::string &S, size_t At) {
  size_t N = 0;
  while (At + N < S.size() && S[At + N] != ';') {
    N++;
  }
  return N;
}

std::optional<std::string> ReferenceRfc4646(const std::string &Supported, const std::string &Language) {
  for (size_t Length = TagLength(Language, 0); Length > 0;) {
    for (size_t At = 0; At < Supported.size();) {
      size_t TagLen = TagLength(Supported, At);
      if (TagLen >= Length && Supported.compare(At, Length, Language, 0, Length) == 0 &&
          (TagLen == Length || Supported[At + Length] == '-')) {
        return Supported.substr(At, TagLen);
      }
      At += TagLen;
      while (At < Supported.size() && Supported[At] == ';') {
        At++;
      }
    }
    while (Length > 0 && Language[Length - 1] != '-') {
      Length--;
    }
    if (Length > 0) {
      Length--;
    }
  }
  return std::nullopt;
}

std::optional<std::string> ReferenceIso639(const std::string &Supported, const std::string &Language) {
  if (Language.size() < 3) {
    return std::nullopt;
  }
  for (size_t At = 0; At + 3 <= Supported.size(); At += 3) {
    if (Supported.compare(At, 3, Language, 0, 3) == 0) {
      return Supported.substr(At, 3);
    }
  }
  return std::nullopt;
}

std::optional<std::string> ReferenceBest(const std::string &Supported, bool Iso639,
                                         const std::vector<std::string> &Languages) {
  for (const std::string &L : Languages) {
    auto Match = Iso639 ? ReferenceIso639(Supported, L) : ReferenceRfc4646(Supported, L);
    if (Match) {
      return Match;
    }
  }
  return std::nullopt;
}

// A C string of the input's text: up to its first NUL, in a block of exactly
// its size.
std::vector<char> CString(const std::string &Text) {
  std::string Cut = Text.substr(0, Text.find('\0'));
  std::vector<char> Out(Cut.begin(), Cut.end());
  Out.push_back(0);
  return Out;
}

std::u16string WithoutNul(std::u16string Text) {
  Text.erase(std::find(Text.begin(), Text.end(), u'\0'), Text.end());
  return Text;
}

// Takes a pool string the library handed out: its text, and the block back.
template <class C> std::optional<std::basic_string<C>> Take(sim::Firmware &Fw, C *Text) {
  if (Text == nullptr) {
    return std::nullopt;
  }
  const sim::PoolBlock *Block = Fw.Pool().Find(Text);
  FUZZ_REQUIRE(Block != nullptr, "a text handed out is a pool block of its own");
  size_t Chars = Block->Size / sizeof(C);
  size_t N = 0;
  while (N < Chars && Text[N] != 0) {
    N++;
  }
  FUZZ_REQUIRE(N < Chars, "a text handed out is terminated inside its block");
  std::basic_string<C> Out(Text, N);
  Fw.BootServices()->FreePool(Text);
  return Out;
}

class Run {
 public:
  Run(sim::Firmware &Fw, sim::HiiDatabase &Hii) : Fw_(Fw), Hii_(Hii) {}

  // PlatformLang as a reader gets it (a read that fails gives none).
  void PlatformLanguage() {
    UINTN Size = 0;
    if (Fw_.Variables().Get(u"PlatformLang", &gEfiGlobalVariableGuid, nullptr, &Size, nullptr) !=
        EFI_BUFFER_TOO_SMALL) {
      return;
    }
    std::string Text(Size, '\0');
    if (Fw_.Variables().Get(u"PlatformLang", &gEfiGlobalVariableGuid, nullptr, &Size, Text.data()) == EFI_SUCCESS) {
      Platform_ = Text.substr(0, Text.find('\0'));
    }
  }

  void BestLanguage(Fields &F) {
    bool Iso639 = F.Flag();
    std::string Supported = CString(F.Ascii()).data();
    std::vector<std::vector<char>> Languages;
    for (int I = 0; I < 3 && F.Left() > 0; I++) {
      Languages.push_back(CString(F.Ascii()));
    }
    std::vector<char> SupportedCopy = CString(Supported);
    std::vector<std::string> Args;
    const CHAR8 *Pointers[3] = {nullptr, nullptr, nullptr};
    for (size_t I = 0; I < Languages.size(); I++) {
      Pointers[I] = Languages[I].data();
      Args.push_back(Languages[I].data());
    }
    auto Got =
        Take(Fw_, fuzz::Library().BestLanguage(SupportedCopy.data(), Iso639, Pointers[0], Pointers[1], Pointers[2]));
    FUZZ_REQUIRE(Got == ReferenceBest(Supported, Iso639, Args), "GetBestLanguage follows the rules");
  }

  void Lookup(Fields &F) {
    uint8_t Kind = F.U8() % 4;
    uint8_t Selector = F.U8();
    EFI_STRING_ID Id = F.U16();
    std::vector<char> Language = CString(F.Ascii());
    std::vector<EFI_HII_HANDLE> Lists = Hii_.Lists();
    if (Kind == 0) {
      const EFI_GUID &Guid = ChooseGuid(Selector);
      std::optional<EFI_HII_HANDLE> First;
      for (EFI_HII_HANDLE H : Lists) {
        if (auto G = Hii_.GuidOf(H); G && std::memcmp(&*G, &Guid, sizeof(Guid)) == 0) {
          First = H;
          break;
        }
      }
      auto Got = Take(Fw_, fuzz::Library().PackageString(&Guid, Id));
      if (std::getenv("FUZZ_TRACE") != nullptr) {
        auto Want = First ? ExpectedWithFallback(*First, Id) : std::nullopt;
        std::fprintf(stderr, "id %u: got %s (%zu), expected %s (%zu), supported '%s', platform '%s'\n", Id,
                     Got ? "text" : "none", Got ? Got->size() : 0, Want ? "text" : "none", Want ? Want->size() : 0,
                     First ? Joined(*First).c_str() : "-", Platform_.c_str());
      }
      FUZZ_REQUIRE(Got == (First ? ExpectedWithFallback(*First, Id) : std::nullopt),
                   "a package's string is the first list's, in the language the rules choose");
      return;
    }
    if (Lists.empty()) {
      return;
    }
    EFI_HII_HANDLE List = Lists[Selector % Lists.size()];
    if (Kind == 1) {
      auto Got = Take(Fw_, fuzz::Library().StringWithFallback(List, Id));
      FUZZ_REQUIRE(Got == ExpectedWithFallback(List, Id), "a text is the list's in the language the rules choose");
    } else if (Kind == 2) {
      auto Got = Take(Fw_, fuzz::Library().HiiGetString(List, Id, Language.data()));
      FUZZ_REQUIRE(Got == Expected(List, Id, Language.data()), "HiiGetString takes the language the rules choose");
    } else {
      auto Got = Take(Fw_, fuzz::Library().SupportedLanguages(List));
      FUZZ_REQUIRE(Got == Joined(List), "a list's supported languages are its packages' languages");
    }
  }

  void AddPackages(Fields &F) {
    const EFI_GUID &Guid = ChooseGuid(F.U8());
    std::vector<std::vector<uint8_t>> Arrays;
    std::vector<uint8_t> Expected;
    for (int I = 0; I < 2; I++) {
      std::vector<uint8_t> Array = F.Bytes(F.U16());
      // The array's size word is its only bound: the block holds what the
      // word says (a generated package array always does).
      Array.resize(std::max<size_t>(Array.size(), 4));
      uint32_t Word;
      std::memcpy(&Word, Array.data(), 4);
      if (Word > 0x10000) {
        return;
      }
      Array.resize(std::max<size_t>(Array.size(), Word));
      if (Word >= 4) {
        Expected.insert(Expected.end(), Array.begin() + 4, Array.begin() + Word);
      }
      Arrays.push_back(std::move(Array));
    }
    EFI_HII_HANDLE Handle = fuzz::Library().AddPackages(&Guid, Arrays[0].data(), Arrays[1].data());
    if (Handle == nullptr) {
      return;
    }
    // What the database took is the arrays' packages behind one header.
    auto G = Hii_.GuidOf(Handle);
    FUZZ_REQUIRE(G && std::memcmp(&*G, &Guid, sizeof(Guid)) == 0, "the list carries the GUID asked for");
    sim::ByteWriter W;
    W.Guid(Guid).U32(sizeof(EFI_HII_PACKAGE_LIST_HEADER) + Expected.size() + 4).Bytes(Expected).U32(4 | (0xDF << 24));
    auto Parsed = sim::ParsePackageList(W.Take());
    FUZZ_REQUIRE(Parsed.has_value(), "a list the database took parses on its own");
    EFI_HII_HANDLE *Handles = fuzz::Library().HiiHandles(&Guid);
    FUZZ_REQUIRE(Handles != nullptr, "the new list is found by its GUID");
    bool Found = false;
    for (size_t I = 0; Handles[I] != nullptr; I++) {
      Found = Found || Handles[I] == Handle;
    }
    FUZZ_REQUIRE(Found, "the new list is among the lists of its GUID");
    Fw_.BootServices()->FreePool(Handles);
    fuzz::Library().RemovePackages(Handle);
  }

 private:
  std::optional<std::u16string> Expected(EFI_HII_HANDLE List, EFI_STRING_ID Id, const std::string &Language) {
    if (Id == 0) {
      return std::nullopt;
    }
    std::string Supported = Joined(List);
    if (Supported.empty()) {
      return std::nullopt;
    }
    auto Best = ReferenceBest(Supported, false, {Language, Platform_, Supported});
    if (!Best) {
      return std::nullopt;
    }
    return Hii_.Text(List, *Best, Id);
  }
  std::optional<std::u16string> ExpectedWithFallback(EFI_HII_HANDLE List, EFI_STRING_ID Id) {
    auto Text = Expected(List, Id, "");
    return Text ? Text : Expected(List, Id, "en-US");
  }
  std::string Joined(EFI_HII_HANDLE List) {
    std::string All;
    for (const std::string &L : Hii_.Languages(List)) {
      All += (All.empty() ? "" : ";") + L;
    }
    return All;
  }

  sim::Firmware &Fw_;
  sim::HiiDatabase &Hii_;
  std::string Platform_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::vector<Record> Records = fuzz::ReadRecords(Data, Size);
  sim::Firmware Fw;
  {
    fuzz::MachineFacts Facts;
    std::vector<Record> Calls;
    sim::HiiDatabase Hii(Fw);
    for (const Record &R : Records) {
      if (Facts.Take(R)) {
        continue;
      }
      Fields F(R.Bytes);
      if (R.Tag == kTagPackageList) {
        const EFI_GUID &Guid = ChooseGuid(F.U8());
        std::vector<std::vector<uint8_t>> Packages;
        while (F.Left() > 0 && Packages.size() < 4) {
          std::string Language = F.Ascii();
          Language = Language.substr(0, Language.find('\0'));
          std::vector<std::u16string> Texts;
          for (size_t Count = F.U8() % 8; Count > 0 && F.Left() > 0; Count--) {
            Texts.push_back(WithoutNul(F.Text()));
          }
          Packages.push_back(sim::BuildStringPackage(Language, Texts));
        }
        Hii.Add(sim::BuildPackageList(Guid, Packages));
      } else if (R.Tag == kTagRawList) {
        const EFI_GUID &Guid = ChooseGuid(F.U8());
        std::vector<uint8_t> Packages = F.Rest();
        sim::ByteWriter W;
        W.Guid(Guid).U32(sizeof(EFI_HII_PACKAGE_LIST_HEADER) + Packages.size()).Bytes(Packages);
        Hii.Add(W.Take());
      } else if (Calls.size() < kMaxCalls) {
        Calls.push_back(R);
      }
    }
    Facts.ApplyToStore(Fw);
    fuzz::ModuleWrites Writes(Fw);
    fuzz::Library().Fresh();
    Run Checks(Fw, Hii);
    Checks.PlatformLanguage();
    auto Outcome = Fw.RunBoot([&] {
      fuzz::Library().Bind(Fw.ImageHandle(), Fw.SystemTable());
      for (const Record &R : Calls) {
        Fields F(R.Bytes);
        switch (R.Tag) {
          case kTagBestLanguage:
            Checks.BestLanguage(F);
            break;
          case kTagLookup:
            Checks.Lookup(F);
            break;
          case kTagAddPackages:
            Checks.AddPackages(F);
            break;
        }
      }
    });
    FUZZ_REQUIRE(Outcome.Returned(), "the lookups neither hang nor reset");
    FUZZ_REQUIRE(Writes.All().empty(), "a lookup writes no variable");
  }
  Fw.CheckLeaks();
  return 0;
}
