/*
 * Stores package lists and serves the HII database and string protocols from them. Records_ owns
 * each list under the record's own address, which is also the handle given out, and Order_ keeps
 * those handles in creation order for listing and exporting. Incoming lists pass through Decode,
 * which keeps each package's raw bytes and, for string packages, a parsed table as well. Exports
 * use the raw bytes and string lookups use the table, so a string change has to write both. Lists
 * that are removed or left from an earlier boot move to Removed_ instead of being destroyed.
 */
#include "HiiDatabase.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "DevicePathLib.h"
#include "Variables.h"

namespace sim {
namespace {

// RFC 4646 tags compare without regard to case.
bool SameTag(const std::string &A, const char *B) {
  // The whole tag must match, with no fallback to a prefix: "en" is not the same as "en-US".
  size_t N = std::strlen(B);
  if (A.size() != N) {
    return false;
  }
  for (size_t I = 0; I < N; I++) {
    // The casts matter because tolower is undefined for negative char values other than EOF.
    if (std::tolower(static_cast<unsigned char>(A[I])) != std::tolower(static_cast<unsigned char>(B[I]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

HiiDatabase::HiiDatabase(Firmware &Fw) : Device(Fw) {
  // Both interfaces lead back to the same object, so strings changed through one protocol show up
  // in exports through the other.
  Db_.Self = this;
  Str_.Self = this;
  auto &D = Db_.Interface;
  D.NewPackageList = NewPackageListFn;
  D.RemovePackageList = RemovePackageListFn;
  D.UpdatePackageList = UpdatePackageListFn;
  D.ListPackageLists = ListPackageListsFn;
  D.ExportPackageLists = ExportPackageListsFn;
  D.RegisterPackageNotify = RegisterPackageNotifyFn;
  D.UnregisterPackageNotify = UnregisterPackageNotifyFn;
  D.GetPackageListHandle = GetPackageListHandleFn;
  auto &S = Str_.Interface;
  S.NewString = NewStringFn;
  S.GetString = GetStringFn;
  S.SetString = SetStringFn;
  S.GetLanguages = GetLanguagesFn;
  S.GetSecondaryLanguages = GetSecondaryLanguagesFn;
  Attach();
}

void HiiDatabase::Install() {
  // The database lives in boot-services memory: a new boot starts empty.
  for (auto &[Key, R] : Records_) {
    // Holding on to the old records keeps their addresses in use, so a new list cannot receive the
    // same handle and a stale handle finds nothing.
    Removed_.push_back(std::move(R));
  }
  // After the moves the map still has its keys, now with null pointers, so it has to be emptied
  // along with Order_.
  Records_.clear();
  Order_.clear();
  Publish({{&gEfiHiiDatabaseProtocolGuid, &Db_.Interface}, {&gEfiHiiStringProtocolGuid, &Str_.Interface}});
}

// The handle is only compared as a key and never dereferenced, so a null, stale or made-up handle
// gives nullptr.
HiiDatabase::Record *HiiDatabase::Find(EFI_HII_HANDLE Handle) const {
  auto It = Records_.find(Handle);
  return It == Records_.end() ? nullptr : It->second.get();
}

// Shared by NewList and Update, which check List for null first. Guid is written only on success;
// a refusal returns nullopt and leaves its reason in LastRefusal_.
std::optional<std::vector<HiiDatabase::Package>> HiiDatabase::Decode(const EFI_HII_PACKAGE_LIST_HEADER *List,
                                                                     EFI_GUID *Guid) {
  // The list comes from the caller's memory; its own header gives the size.
  UINT32 Length;
  // memcpy reads the field whatever the alignment of the caller's list.
  std::memcpy(&Length, &List->PackageLength, sizeof(Length));
  std::string Why;
  std::optional<PackageList> Parsed;
  // A length smaller than the header itself is refused before a span is made from it.
  if (Length >= sizeof(EFI_HII_PACKAGE_LIST_HEADER)) {
    Parsed = ParsePackageList(std::span(reinterpret_cast<const uint8_t *>(List), Length), &Why);
  } else {
    Why = "package list length out of range";
  }
  if (!Parsed) {
    Refused_++;
    LastRefusal_ = Why;
    return std::nullopt;
  }
  *Guid = Parsed->Guid;
  std::vector<Package> Out;
  for (auto &P : Parsed->Packages) {
    Package Entry;
    // The strings must be parsed before P is moved into Entry.Raw below, which takes its bytes
    // away.
    if (P.Type == EFI_HII_PACKAGE_STRINGS) {
      Entry.Strings = ParseStringPackage(P.Bytes);
    }
    Entry.Raw = std::move(P);
    Out.push_back(std::move(Entry));
  }
  return Out;
}

EFI_STATUS HiiDatabase::NewList(const EFI_HII_PACKAGE_LIST_HEADER *List, EFI_HANDLE DriverHandle,
                                EFI_HII_HANDLE *Handle) {
  if (List == nullptr || Handle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The record is filled completely before it enters Records_, so a refused list never becomes
  // visible.
  auto R = std::make_unique<Record>();
  auto Packages = Decode(List, &R->Guid);
  if (!Packages) {
    return EFI_INVALID_PARAMETER;
  }
  R->DriverHandle = DriverHandle;
  R->Packages = std::move(*Packages);
  // A driver handle with a device path adds that path as a package.
  if (DriverHandle != nullptr) {
    if (EFI_DEVICE_PATH_PROTOCOL *Path = Fw().Handles().DevicePathOf(DriverHandle)) {
      size_t PathSize = GetDevicePathSize(Path);
      Package P;
      P.Raw.Type = EFI_HII_PACKAGE_DEVICE_PATH;
      // The header's bytes are reserved as zeros and set once the path is in place and the total
      // size is known: with a 4-byte header, a 30-byte path makes a 34-byte package.
      P.Raw.Bytes.assign(sizeof(EFI_HII_PACKAGE_HEADER), 0);
      const auto *B = reinterpret_cast<const uint8_t *>(Path);
      P.Raw.Bytes.insert(P.Raw.Bytes.end(), B, B + PathSize);
      SetPackageHeader(P.Raw.Bytes, EFI_HII_PACKAGE_DEVICE_PATH);
      R->Packages.push_back(std::move(P));
    }
  }
  // The address is taken before the move, which leaves R null. It stays valid as a key because
  // moving a unique_ptr does not move the record.
  const void *Key = R.get();
  Records_[Key] = std::move(R);
  Order_.push_back(Key);
  *Handle = const_cast<void *>(Key);
  return EFI_SUCCESS;
}

EFI_STATUS HiiDatabase::Update(EFI_HII_HANDLE Handle, const EFI_HII_PACKAGE_LIST_HEADER *List) {
  if (List == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  Record *R = Find(Handle);
  if (R == nullptr) {
    return EFI_NOT_FOUND;
  }
  // The update's GUID is read but not used: the list keeps the GUID, driver handle and handle
  // value it was created with.
  EFI_GUID Guid;
  // Decoding comes before any change, so a refused update leaves the list as it was.
  auto Packages = Decode(List, &Guid);
  if (!Packages) {
    return EFI_INVALID_PARAMETER;
  }
  // Packages of the types the update carries are replaced.
  std::erase_if(R->Packages, [&](const Package &Old) {
    // Types are compared, not languages or contents: an update with one French string package also
    // removes the list's English one, while packages of types it does not carry stay.
    return std::any_of(Packages->begin(), Packages->end(),
                       [&](const Package &New) { return New.Raw.Type == Old.Raw.Type; });
  });
  // Appending has to follow the removal, or the new packages would match their own types and be
  // removed as well.
  for (auto &P : *Packages) {
    R->Packages.push_back(std::move(P));
  }
  return EFI_SUCCESS;
}

// Length holds bytes, not a number of handles: the buffer's size on entry, the size needed on
// return. A null Handles is accepted only with *Length 0, which serves to ask for the size.
EFI_STATUS HiiDatabase::List(UINT8 Type, const EFI_GUID *Guid, UINTN *Length, EFI_HII_HANDLE *Handles) const {
  if (Length == nullptr || (*Length > 0 && Handles == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  // A GUID is required for the GUID package type and refused for every other type, including the
  // one that matches all lists.
  if ((Type == EFI_HII_PACKAGE_TYPE_GUID) != (Guid != nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<EFI_HII_HANDLE> Found;
  for (const void *Key : Order_) {
    const Record &R = *Records_.at(Key);
    // Starting from true for the all-types request also includes a list without packages.
    bool Match = Type == EFI_HII_PACKAGE_TYPE_ALL;
    for (const Package &P : R.Packages) {
      if (P.Raw.Type != Type) {
        continue;
      }
      if (Type == EFI_HII_PACKAGE_TYPE_GUID) {
        EFI_GUID G{};
        // The GUID follows the 4-byte package header, so the package needs at least 20 bytes
        // before it can be copied.
        if (P.Raw.Bytes.size() >= sizeof(EFI_HII_PACKAGE_HEADER) + sizeof(G)) {
          std::memcpy(&G, P.Raw.Bytes.data() + sizeof(EFI_HII_PACKAGE_HEADER), sizeof(G));
        }
        Match = Match || SameGuid(G, *Guid);
      } else {
        Match = true;
      }
    }
    if (Match) {
      Found.push_back(const_cast<void *>(Key));
    }
  }
  if (Found.empty()) {
    return EFI_NOT_FOUND;
  }
  UINTN Needed = Found.size() * sizeof(EFI_HII_HANDLE);
  // Compared before *Length is overwritten with the needed size. With three matches and 8-byte
  // handles, a caller offering 16 gets EFI_BUFFER_TOO_SMALL and 24, and can retry with that.
  bool Fits = *Length >= Needed;
  *Length = Needed;
  if (!Fits) {
    return EFI_BUFFER_TOO_SMALL;
  }
  std::copy(Found.begin(), Found.end(), Handles);
  return EFI_SUCCESS;
}

// Built from the raw bytes alone, so an edit made only in the parsed strings would not appear in
// an export.
std::vector<uint8_t> HiiDatabase::Serialize(const Record &R) const {
  std::vector<std::vector<uint8_t>> Packages;
  for (const Package &P : R.Packages) {
    Packages.push_back(P.Raw.Bytes);
  }
  return BuildPackageList(R.Guid, Packages);
}

// A null handle exports all lists one after another in creation order; each starts with its own
// list header, whose length leads to the next.
EFI_STATUS HiiDatabase::Export(EFI_HII_HANDLE Handle, UINTN *Size, EFI_HII_PACKAGE_LIST_HEADER *Buffer) const {
  if (Size == nullptr || (*Size > 0 && Buffer == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<uint8_t> All;
  if (Handle != nullptr) {
    const Record *R = Find(Handle);
    if (R == nullptr) {
      return EFI_NOT_FOUND;
    }
    All = Serialize(*R);
  } else {
    for (const void *Key : Order_) {
      std::vector<uint8_t> One = Serialize(*Records_.at(Key));
      All.insert(All.end(), One.begin(), One.end());
    }
  }
  EFI_STATUS Status = GiveToCaller(All, Size, Buffer);
  // Only an export that delivered its data counts, and it adds the full size of that data.
  if (Status == EFI_SUCCESS) {
    Exports_++;
    ExportedBytes_ += All.size();
  }
  return Status;
}

// Looks for the ID in every string package of the list until one also has the language. The
// language is compared without regard to case, and no other language is substituted.
EFI_STATUS HiiDatabase::GetString(const CHAR8 *Language, EFI_HII_HANDLE Handle, EFI_STRING_ID Id, EFI_STRING String,
                                  UINTN *Size, EFI_FONT_INFO **Font) const {
  if (Language == nullptr || Size == nullptr || (*Size > 0 && String == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  // No font is ever reported. Clearing it here, before the handle lookup, means a failed lookup
  // also leaves it null.
  if (Font != nullptr) {
    *Font = nullptr;
  }
  const Record *R = Find(Handle);
  if (R == nullptr) {
    return EFI_NOT_FOUND;
  }
  // Separates an ID that exists only in other languages (EFI_INVALID_LANGUAGE) from one the list
  // does not have at all (EFI_NOT_FOUND).
  bool ElsewhereToo = false;
  for (const Package &P : R->Packages) {
    if (!P.Strings) {
      continue;
    }
    auto It = P.Strings->Strings.find(Id);
    if (It == P.Strings->Strings.end()) {
      continue;
    }
    if (!SameTag(P.Strings->Language, Language)) {
      ElsewhereToo = true;
      // The search goes on, since a later package may hold the same ID in the requested language.
      continue;
    }
    const std::u16string &Text = It->second;
    // Size is in bytes and includes the terminator: "Boot" needs (4 + 1) * 2 = 10. The copy takes
    // the terminator from c_str().
    UINTN Needed = (Text.size() + 1) * sizeof(CHAR16);
    bool Fits = *Size >= Needed;
    *Size = Needed;
    if (!Fits) {
      return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(String, Text.c_str(), Needed);
    return EFI_SUCCESS;
  }
  return ElsewhereToo ? EFI_INVALID_LANGUAGE : EFI_NOT_FOUND;
}

// Picks an ID one above the highest in the list, so the same number never names unrelated strings
// in two languages. If English ends at 5 and French at 7, a new English string gets 8.
EFI_STATUS HiiDatabase::NewString(EFI_HII_HANDLE Handle, EFI_STRING_ID *Id, const CHAR8 *Language,
                                  const CHAR16 *Text) {
  if (Id == nullptr || Language == nullptr || Text == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  Record *R = Find(Handle);
  if (R == nullptr) {
    return EFI_NOT_FOUND;
  }
  // The new ID is reserved in every language of the list; only the one asked
  // for gets the text.
  uint32_t Highest = 0;
  Package *Target = nullptr;
  for (Package &P : R->Packages) {
    if (!P.Strings) {
      continue;
    }
    if (!P.Strings->Strings.empty()) {
      // The table is ordered by ID, so its last entry has the highest; empty tables are skipped
      // because they have no last entry.
      Highest = std::max<uint32_t>(Highest, P.Strings->Strings.rbegin()->first);
    }
    // The first package with the language receives the string, but the loop runs on because later
    // packages can still raise Highest.
    if (Target == nullptr && SameTag(P.Strings->Language, Language)) {
      Target = &P;
    }
  }
  // IDs have 16 bits and 0xFFFF is the last one. Highest is wider, so adding 1 below is done only
  // when the result still fits.
  if (Highest >= 0xFFFF) {
    return EFI_OUT_OF_RESOURCES;
  }
  // A language the list does not have yet gets a package of its own. In a list without any strings
  // the first ID is 1.
  if (Target == nullptr) {
    Package P;
    P.Strings = StringPackage{Language, 0, {}};
    P.Raw.Type = EFI_HII_PACKAGE_STRINGS;
    R->Packages.push_back(std::move(P));
    // The pointer is taken after push_back, as the vector may move its elements when it grows.
    Target = &R->Packages.back();
  }
  *Id = EFI_STRING_ID(Highest + 1);
  Target->Strings->Strings[*Id] = Text;
  // Brings the raw bytes in line with the table; this also gives a newly made package its first
  // bytes.
  Target->Raw.Bytes = BuildStringPackage(*Target->Strings);
  return EFI_SUCCESS;
}

// Changes an existing string only. A missing ID and a missing language both give EFI_NOT_FOUND,
// and nothing is created; new strings come from NewString.
EFI_STATUS HiiDatabase::SetString(EFI_HII_HANDLE Handle, EFI_STRING_ID Id, const CHAR8 *Language,
                                  const CHAR16 *Text) {
  if (Language == nullptr || Text == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  Record *R = Find(Handle);
  if (R == nullptr) {
    return EFI_NOT_FOUND;
  }
  for (Package &P : R->Packages) {
    // The count check is needed because the operator[] below would otherwise add the ID to the
    // table.
    if (P.Strings && SameTag(P.Strings->Language, Language) && P.Strings->Strings.count(Id)) {
      P.Strings->Strings[Id] = Text;
      P.Raw.Bytes = BuildStringPackage(*P.Strings);
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS HiiDatabase::GetLanguages(EFI_HII_HANDLE Handle, CHAR8 *Languages, UINTN *Size) const {
  if (Size == nullptr || (*Size > 0 && Languages == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  if (Find(Handle) == nullptr) {
    return EFI_NOT_FOUND;
  }
  // Tags are joined with semicolons and end in a zero byte: "en-US;fr-FR" takes 12 bytes. A list
  // without string packages yields just the zero byte.
  std::string All;
  // this-> is needed because the parameter Languages hides the method of that name.
  for (const std::string &L : this->Languages(Handle)) {
    All += (All.empty() ? "" : ";") + L;
  }
  std::vector<uint8_t> Bytes(All.begin(), All.end());
  Bytes.push_back(0);
  return GiveToCaller(Bytes, Size, Languages);
}

// ---- Test side ------------------------------------------------------------------

EFI_HII_HANDLE HiiDatabase::Add(const std::vector<uint8_t> &PackageList, EFI_HANDLE DriverHandle) {
  EFI_HII_HANDLE Handle = nullptr;
  // NewList reads the length field from the list header, so a vector too short to hold one is
  // turned away first.
  if (PackageList.size() < sizeof(EFI_HII_PACKAGE_LIST_HEADER)) {
    return nullptr;
  }
  EFI_STATUS Status =
      NewList(reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(PackageList.data()), DriverHandle, &Handle);
  return EFI_ERROR(Status) ? nullptr : Handle;
}

std::vector<EFI_HII_HANDLE> HiiDatabase::Lists() const {
  std::vector<EFI_HII_HANDLE> Out;
  for (const void *Key : Order_) {
    Out.push_back(const_cast<void *>(Key));
  }
  return Out;
}

std::optional<EFI_GUID> HiiDatabase::GuidOf(EFI_HII_HANDLE Handle) const {
  const Record *R = Find(Handle);
  return R ? std::optional<EFI_GUID>(R->Guid) : std::nullopt;
}

// Each language appears once, in the order of its first package. Tags are compared exactly here,
// and an unknown handle gives an empty result.
std::vector<std::string> HiiDatabase::Languages(EFI_HII_HANDLE Handle) const {
  std::vector<std::string> Out;
  if (const Record *R = Find(Handle)) {
    for (const Package &P : R->Packages) {
      if (P.Strings && std::find(Out.begin(), Out.end(), P.Strings->Language) == Out.end()) {
        Out.push_back(P.Strings->Language);
      }
    }
  }
  return Out;
}

// Unlike GetString, the language must match exactly, case included, and any miss gives nullopt
// without saying which part was missing.
std::optional<std::u16string> HiiDatabase::Text(EFI_HII_HANDLE Handle, const std::string &Language,
                                                EFI_STRING_ID Id) const {
  if (const Record *R = Find(Handle)) {
    for (const Package &P : R->Packages) {
      if (P.Strings && P.Strings->Language == Language) {
        auto It = P.Strings->Strings.find(Id);
        if (It != P.Strings->Strings.end()) {
          return It->second;
        }
      }
    }
  }
  return std::nullopt;
}

// ---- EFIAPI entry points ----------------------------------------------------------

EFI_STATUS EFIAPI HiiDatabase::NewPackageListFn(const EFI_HII_DATABASE_PROTOCOL *This,
                                                const EFI_HII_PACKAGE_LIST_HEADER *PackageList,
                                                EFI_HANDLE DriverHandle, EFI_HII_HANDLE *Handle) {
  return Firmware::Service([&] { return OwnerOf<HiiDatabase>(This).NewList(PackageList, DriverHandle, Handle); });
}

EFI_STATUS EFIAPI HiiDatabase::RemovePackageListFn(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle) {
  return Firmware::Service([&] {
    HiiDatabase &Self = OwnerOf<HiiDatabase>(This);
    auto It = Self.Records_.find(Handle);
    if (It == Self.Records_.end()) {
      return EFI_NOT_FOUND;
    }
    // The record is moved out before its map entry is erased, as erasing would destroy it.
    Self.Removed_.push_back(std::move(It->second));
    Self.Records_.erase(It);
    // Order_ must lose the handle too: List and an export of all lists look up each entry with
    // Records_.at, which throws for a missing key.
    std::erase(Self.Order_, Handle);
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI HiiDatabase::UpdatePackageListFn(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle,
                                                   const EFI_HII_PACKAGE_LIST_HEADER *PackageList) {
  return Firmware::Service([&] { return OwnerOf<HiiDatabase>(This).Update(Handle, PackageList); });
}

EFI_STATUS EFIAPI HiiDatabase::ListPackageListsFn(const EFI_HII_DATABASE_PROTOCOL *This, UINT8 PackageType,
                                                  const EFI_GUID *PackageGuid, UINTN *HandleBufferLength,
                                                  EFI_HII_HANDLE *Handle) {
  return Firmware::Service(
      [&] { return OwnerOf<HiiDatabase>(This).List(PackageType, PackageGuid, HandleBufferLength, Handle); });
}

EFI_STATUS EFIAPI HiiDatabase::ExportPackageListsFn(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle,
                                                    UINTN *BufferSize, EFI_HII_PACKAGE_LIST_HEADER *Buffer) {
  return Firmware::Service([&] { return OwnerOf<HiiDatabase>(This).Export(Handle, BufferSize, Buffer); });
}

EFI_STATUS EFIAPI HiiDatabase::RegisterPackageNotifyFn(const EFI_HII_DATABASE_PROTOCOL *, UINT8, const EFI_GUID *,
                                                       EFI_HII_DATABASE_NOTIFY, EFI_HII_DATABASE_NOTIFY_TYPE,
                                                       EFI_HANDLE *) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI HiiDatabase::UnregisterPackageNotifyFn(const EFI_HII_DATABASE_PROTOCOL *, EFI_HANDLE) {
  // Registration is refused above, so no notification handle can exist to be found.
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI HiiDatabase::GetPackageListHandleFn(const EFI_HII_DATABASE_PROTOCOL *This,
                                                      EFI_HII_HANDLE PackageListHandle, EFI_HANDLE *DriverHandle) {
  return Firmware::Service([&] {
    const Record *R = OwnerOf<HiiDatabase>(This).Find(PackageListHandle);
    // An unknown list gives EFI_INVALID_PARAMETER here, where the other calls return
    // EFI_NOT_FOUND.
    if (R == nullptr || DriverHandle == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    *DriverHandle = R->DriverHandle;
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI HiiDatabase::NewStringFn(const EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList,
                                           EFI_STRING_ID *StringId, const CHAR8 *Language, const CHAR16 *,
                                           const EFI_STRING String, const EFI_FONT_INFO *) {
  // The display name of the language and the font are dropped; only the tag and the text reach the
  // database.
  return Firmware::Service([&] { return OwnerOf<HiiDatabase>(This).NewString(PackageList, StringId, Language, String); });
}

EFI_STATUS EFIAPI HiiDatabase::GetStringFn(const EFI_HII_STRING_PROTOCOL *This, const CHAR8 *Language,
                                           EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId, EFI_STRING String,
                                           UINTN *StringSize, EFI_FONT_INFO **StringFontInfo) {
  return Firmware::Service([&] {
    // This protocol call takes the language before the list handle, while the other string calls
    // take the handle first.
    return OwnerOf<HiiDatabase>(This).GetString(Language, PackageList, StringId, String, StringSize, StringFontInfo);
  });
}

EFI_STATUS EFIAPI HiiDatabase::SetStringFn(const EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList,
                                           EFI_STRING_ID StringId, const CHAR8 *Language, const EFI_STRING String,
                                           const EFI_FONT_INFO *) {
  return Firmware::Service([&] { return OwnerOf<HiiDatabase>(This).SetString(PackageList, StringId, Language, String); });
}

EFI_STATUS EFIAPI HiiDatabase::GetLanguagesFn(const EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList,
                                              CHAR8 *Languages, UINTN *LanguagesSize) {
  return Firmware::Service([&] { return OwnerOf<HiiDatabase>(This).GetLanguages(PackageList, Languages, LanguagesSize); });
}

EFI_STATUS EFIAPI HiiDatabase::GetSecondaryLanguagesFn(const EFI_HII_STRING_PROTOCOL *, EFI_HII_HANDLE, const CHAR8 *,
                                                       CHAR8 *, UINTN *) {
  return EFI_UNSUPPORTED;
}

}  // namespace sim
