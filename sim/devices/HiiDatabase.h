// The HII database and HII string protocols (UEFI 2.10, sections 34.8 and
// 34.3) over package lists that modules register as bytes. Every list is
// parsed on NewPackageList: a list whose lengths do not add up, or whose
// string package is corrupt, is refused. Strings are served from the parsed
// packages in their stored languages.
//
// GetString follows the protocol's three outcomes: the text (or
// EFI_BUFFER_TOO_SMALL with the size needed, NUL included),
// EFI_INVALID_LANGUAGE when the ID has text in another language of the list
// but not in the one asked for, EFI_NOT_FOUND when no language has it.
// Package-list GUIDs need not be unique: several lists may share one.
// Package notifications and keyboard layouts are not simulated
// (EFI_UNSUPPORTED); GetString gives no font information.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Device.h"
#include "HiiPackageBytes.h"
#include "Protocol/HiiDatabase.h"
#include "Protocol/HiiString.h"

namespace sim {

class HiiDatabase : public Device {
 public:
  explicit HiiDatabase(Firmware &Fw);

  EFI_HII_DATABASE_PROTOCOL *Database() { return &Db_.Interface; }
  EFI_HII_STRING_PROTOCOL *StringProtocol() { return &Str_.Interface; }

  // ---- Test side --------------------------------------------------------------
  // Registers a package list as NewPackageList would; NULL when refused.
  EFI_HII_HANDLE Add(const std::vector<uint8_t> &PackageList, EFI_HANDLE DriverHandle = nullptr);
  // Registered lists in database order.
  std::vector<EFI_HII_HANDLE> Lists() const;
  std::optional<EFI_GUID> GuidOf(EFI_HII_HANDLE Handle) const;
  // The languages of a list in package order.
  std::vector<std::string> Languages(EFI_HII_HANDLE Handle) const;
  // The text of an ID in one language (exact tag), if it has one.
  std::optional<std::u16string> Text(EFI_HII_HANDLE Handle, const std::string &Language, EFI_STRING_ID Id) const;
  // How many ExportPackageLists calls copied package lists out, and how many
  // bytes they copied (a size query copies nothing and is not counted).
  unsigned Exports() const { return Exports_; }
  size_t ExportedBytes() const { return ExportedBytes_; }
  // How many NewPackageList calls were refused, and why the last one was.
  unsigned Refused() const { return Refused_; }
  const std::string &LastRefusal() const { return LastRefusal_; }

 private:
  struct Package {
    HiiPackage Raw;
    std::optional<StringPackage> Strings;  // for string packages
  };
  struct Record {
    EFI_GUID Guid{};
    EFI_HANDLE DriverHandle = nullptr;
    std::vector<Package> Packages;
  };

  void Install() override;
  Record *Find(EFI_HII_HANDLE Handle) const;
  EFI_STATUS NewList(const EFI_HII_PACKAGE_LIST_HEADER *List, EFI_HANDLE DriverHandle, EFI_HII_HANDLE *Handle);
  EFI_STATUS Update(EFI_HII_HANDLE Handle, const EFI_HII_PACKAGE_LIST_HEADER *List);
  EFI_STATUS List(UINT8 Type, const EFI_GUID *Guid, UINTN *Length, EFI_HII_HANDLE *Handles) const;
  EFI_STATUS Export(EFI_HII_HANDLE Handle, UINTN *Size, EFI_HII_PACKAGE_LIST_HEADER *Buffer) const;
  EFI_STATUS GetString(const CHAR8 *Language, EFI_HII_HANDLE Handle, EFI_STRING_ID Id, EFI_STRING String,
                       UINTN *Size, EFI_FONT_INFO **Font) const;
  EFI_STATUS NewString(EFI_HII_HANDLE Handle, EFI_STRING_ID *Id, const CHAR8 *Language, const CHAR16 *Text);
  EFI_STATUS SetString(EFI_HII_HANDLE Handle, EFI_STRING_ID Id, const CHAR8 *Language, const CHAR16 *Text);
  EFI_STATUS GetLanguages(EFI_HII_HANDLE Handle, CHAR8 *Languages, UINTN *Size) const;
  std::optional<std::vector<Package>> Decode(const EFI_HII_PACKAGE_LIST_HEADER *List, EFI_GUID *Guid);
  std::vector<uint8_t> Serialize(const Record &R) const;

  static EFI_STATUS EFIAPI NewPackageListFn(const EFI_HII_DATABASE_PROTOCOL *This,
                                            const EFI_HII_PACKAGE_LIST_HEADER *PackageList, EFI_HANDLE DriverHandle,
                                            EFI_HII_HANDLE *Handle);
  static EFI_STATUS EFIAPI RemovePackageListFn(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle);
  static EFI_STATUS EFIAPI UpdatePackageListFn(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle,
                                               const EFI_HII_PACKAGE_LIST_HEADER *PackageList);
  static EFI_STATUS EFIAPI ListPackageListsFn(const EFI_HII_DATABASE_PROTOCOL *This, UINT8 PackageType,
                                              const EFI_GUID *PackageGuid, UINTN *HandleBufferLength,
                                              EFI_HII_HANDLE *Handle);
  static EFI_STATUS EFIAPI ExportPackageListsFn(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle,
                                                UINTN *BufferSize, EFI_HII_PACKAGE_LIST_HEADER *Buffer);
  static EFI_STATUS EFIAPI RegisterPackageNotifyFn(const EFI_HII_DATABASE_PROTOCOL *This, UINT8 PackageType,
                                                   const EFI_GUID *PackageGuid, EFI_HII_DATABASE_NOTIFY Fn,
                                                   EFI_HII_DATABASE_NOTIFY_TYPE NotifyType,
                                                   EFI_HANDLE *NotifyHandle);
  static EFI_STATUS EFIAPI UnregisterPackageNotifyFn(const EFI_HII_DATABASE_PROTOCOL *This,
                                                     EFI_HANDLE NotificationHandle);
  static EFI_STATUS EFIAPI GetPackageListHandleFn(const EFI_HII_DATABASE_PROTOCOL *This,
                                                  EFI_HII_HANDLE PackageListHandle, EFI_HANDLE *DriverHandle);
  static EFI_STATUS EFIAPI NewStringFn(const EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList,
                                       EFI_STRING_ID *StringId, const CHAR8 *Language, const CHAR16 *LanguageName,
                                       const EFI_STRING String, const EFI_FONT_INFO *StringFontInfo);
  static EFI_STATUS EFIAPI GetStringFn(const EFI_HII_STRING_PROTOCOL *This, const CHAR8 *Language,
                                       EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId, EFI_STRING String,
                                       UINTN *StringSize, EFI_FONT_INFO **StringFontInfo);
  static EFI_STATUS EFIAPI SetStringFn(const EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList,
                                       EFI_STRING_ID StringId, const CHAR8 *Language, const EFI_STRING String,
                                       const EFI_FONT_INFO *StringFontInfo);
  static EFI_STATUS EFIAPI GetLanguagesFn(const EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList,
                                          CHAR8 *Languages, UINTN *LanguagesSize);
  static EFI_STATUS EFIAPI GetSecondaryLanguagesFn(const EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList,
                                                   const CHAR8 *PrimaryLanguage, CHAR8 *SecondaryLanguages,
                                                   UINTN *SecondaryLanguagesSize);

  Bound<EFI_HII_DATABASE_PROTOCOL, HiiDatabase> Db_;
  Bound<EFI_HII_STRING_PROTOCOL, HiiDatabase> Str_;
  // Records by handle; removed ones stay (in Removed_) so that a stale
  // handle never matches a new list.
  std::map<const void *, std::unique_ptr<Record>> Records_;
  std::vector<const void *> Order_;
  std::vector<std::unique_ptr<Record>> Removed_;
  mutable unsigned Exports_ = 0;
  mutable size_t ExportedBytes_ = 0;
  unsigned Refused_ = 0;
  std::string LastRefusal_;
};

}  // namespace sim
