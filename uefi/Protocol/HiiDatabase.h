// EFI_HII_DATABASE_PROTOCOL (UEFI 2.10, chapter 34).
#pragma once

#include "../Uefi.h"
#include "../HiiPackages.h"

// Manages the package lists that hold user-interface resources such as forms, strings and fonts.
// Adding a list yields an EFI_HII_HANDLE, which the update, export and removal services take to
// identify it. Other code can search for lists by package type or register a callback for changes.
// Package types and list headers come from HiiPackages.h.
#define EFI_HII_DATABASE_PROTOCOL_GUID \
  { 0xef9fc172, 0xa1b2, 0x4693, { 0xb3, 0x27, 0x6d, 0x32, 0xfc, 0x41, 0x60, 0x42 } }

typedef UINTN EFI_HII_DATABASE_NOTIFY_TYPE;
// The values are separate bits. NEW_PACK concerns a package that arrives with a new list, ADD_PACK
// one added to a list already present.
#define EFI_HII_DATABASE_NOTIFY_NEW_PACK 0x00000001
#define EFI_HII_DATABASE_NOTIFY_REMOVE_PACK 0x00000002
#define EFI_HII_DATABASE_NOTIFY_EXPORT_PACK 0x00000004
#define EFI_HII_DATABASE_NOTIFY_ADD_PACK 0x00000008

struct EFI_HII_DATABASE_PROTOCOL;

// Called by the database for a package that matches a registration. PackageGuid has meaning for
// packages of the GUID type and is NULL for others.
typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_NOTIFY)(UINT8 PackageType, const EFI_GUID *PackageGuid,
                                                    const EFI_HII_PACKAGE_HEADER *Package, EFI_HII_HANDLE Handle,
                                                    EFI_HII_DATABASE_NOTIFY_TYPE NotifyType);

// The database copies PackageList, so the caller keeps ownership of its buffer. DriverHandle ties
// the list to a driver and may be NULL when there is none.
typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_NEW_PACK)(const EFI_HII_DATABASE_PROTOCOL *This,
                                                      const EFI_HII_PACKAGE_LIST_HEADER *PackageList,
                                                      EFI_HANDLE DriverHandle, EFI_HII_HANDLE *Handle);
// The handle stops being valid once this succeeds, so drop any saved copies.
typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_REMOVE_PACK)(const EFI_HII_DATABASE_PROTOCOL *This,
                                                         EFI_HII_HANDLE Handle);
// Replaces packages of the types present in the new list and keeps the rest, so a list holding
// just strings leaves the forms in place. The handle stays the same.
typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_UPDATE_PACK)(const EFI_HII_DATABASE_PROTOCOL *This,
                                                         EFI_HII_HANDLE Handle,
                                                         const EFI_HII_PACKAGE_LIST_HEADER *PackageList);
// HandleBufferLength is in bytes; EFI_BUFFER_TOO_SMALL returns the size needed.
typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_LIST_PACKS)(const EFI_HII_DATABASE_PROTOCOL *This, UINT8 PackageType,
                                                        const EFI_GUID *PackageGuid, UINTN *HandleBufferLength,
                                                        EFI_HII_HANDLE *Handle);
// BufferSize is in bytes. Call with 0 to get EFI_BUFFER_TOO_SMALL and the size needed, then
// allocate and call again. A NULL Handle exports the whole database.
typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_EXPORT_PACKS)(const EFI_HII_DATABASE_PROTOCOL *This,
                                                          EFI_HII_HANDLE Handle, UINTN *BufferSize,
                                                          EFI_HII_PACKAGE_LIST_HEADER *Buffer);
// NotifyHandle receives the registration's own handle, which is not a package list handle. Keep
// it, since UnregisterPackageNotify needs it to stop the callbacks.
typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_REGISTER_NOTIFY)(const EFI_HII_DATABASE_PROTOCOL *This,
                                                             UINT8 PackageType, const EFI_GUID *PackageGuid,
                                                             EFI_HII_DATABASE_NOTIFY PackageNotifyFn,
                                                             EFI_HII_DATABASE_NOTIFY_TYPE NotifyType,
                                                             EFI_HANDLE *NotifyHandle);
typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_UNREGISTER_NOTIFY)(const EFI_HII_DATABASE_PROTOCOL *This,
                                                               EFI_HANDLE NotificationHandle);
// Goes from a package list back to the DriverHandle that was given when the list was added.
typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_GET_PACK_HANDLE)(const EFI_HII_DATABASE_PROTOCOL *This,
                                                             EFI_HII_HANDLE PackageListHandle,
                                                             EFI_HANDLE *DriverHandle);

// The keyboard-layout services are never called here; their slots keep
// their positions.
struct EFI_HII_DATABASE_PROTOCOL {
  EFI_HII_DATABASE_NEW_PACK NewPackageList;
  EFI_HII_DATABASE_REMOVE_PACK RemovePackageList;
  EFI_HII_DATABASE_UPDATE_PACK UpdatePackageList;
  EFI_HII_DATABASE_LIST_PACKS ListPackageLists;
  EFI_HII_DATABASE_EXPORT_PACKS ExportPackageLists;
  EFI_HII_DATABASE_REGISTER_NOTIFY RegisterPackageNotify;
  EFI_HII_DATABASE_UNREGISTER_NOTIFY UnregisterPackageNotify;
  // Pointer-sized placeholders at offsets 56, 64 and 72. Removing one would move
  // GetPackageListHandle from 80 and make a call through it reach the wrong service.
  VOID *FindKeyboardLayouts;
  VOID *GetKeyboardLayout;
  VOID *SetKeyboardLayout;
  EFI_HII_DATABASE_GET_PACK_HANDLE GetPackageListHandle;
};
static_assert(offsetof(EFI_HII_DATABASE_PROTOCOL, RemovePackageList) == 8);
static_assert(offsetof(EFI_HII_DATABASE_PROTOCOL, UpdatePackageList) == 16);
static_assert(offsetof(EFI_HII_DATABASE_PROTOCOL, ListPackageLists) == 24);
static_assert(offsetof(EFI_HII_DATABASE_PROTOCOL, ExportPackageLists) == 32);
static_assert(offsetof(EFI_HII_DATABASE_PROTOCOL, RegisterPackageNotify) == 40);
static_assert(offsetof(EFI_HII_DATABASE_PROTOCOL, UnregisterPackageNotify) == 48);
static_assert(offsetof(EFI_HII_DATABASE_PROTOCOL, FindKeyboardLayouts) == 56);
static_assert(offsetof(EFI_HII_DATABASE_PROTOCOL, GetPackageListHandle) == 80);
static_assert(sizeof(EFI_HII_DATABASE_PROTOCOL) == 88);

inline EFI_GUID gEfiHiiDatabaseProtocolGuid = EFI_HII_DATABASE_PROTOCOL_GUID;
