// The entries of the library-level fuzzers' image (LibraryCalls.cpp): one
// call of the library each, as an image makes it. The host side never links
// them: it finds each in the loaded image by name (FUZZ_CALL_IN).
#pragma once

#include "HiiPackages.h"
#include "Protocol/DevicePath.h"
#include "Protocol/LegacyBios.h"
#include "Uefi.h"
#include "options/LoadOptions.h"

// The export keeps each entry reachable by name in the loaded image. FUZZ_CALL_IN makes the lookup
// string from that same name and takes the pointer type from the declaration below with decltype,
// which does not evaluate its operand, so the host needs the declaration but no definition. A
// signature changed here needs both the image and the host rebuilt, since the cast checks nothing
// at run time.
#define FUZZ_CALL EFI_IMAGE_EXPORT

// The entry Name of the loaded image Image (a fuzz::FuzzImage), typed.
#define FUZZ_CALL_IN(Image, Name) reinterpret_cast<decltype(&Name)>((Image).Symbol(#Name))

// What the vendor variables' views answer.
struct FuzzVendorAnswers {
  // The struct crosses from the image to the host as raw memory, so both sides must be built with
  // the same layout. It holds plain values only, and nothing in it needs freeing.
  BOOLEAN UefiClassEnabled, LegacyClassEnabled;
  UINTN UefiCount, LegacyCount;
  BOOLEAN NetworkBoot, RemovableMediaBoot, UsbBoot, NetworkBootEnabled;
};

// Call this before the other entries on each machine, inside the simulated boot, since the library
// works through the handle and system table given here.
FUZZ_CALL EFI_STATUS FuzzBind(EFI_HANDLE Image, EFI_SYSTEM_TABLE *SystemTable);

// The languages are tried in the order given. With Supported "en-US;fr-FR", Iso639 FALSE, First
// "de-DE" and Second "fr-FR", the first finds no match and the result is "fr-FR". The string is a
// pool copy for the caller to free, or null if nothing fits.
FUZZ_CALL CHAR8 *FuzzBestLanguage(const CHAR8 *Supported, BOOLEAN Iso639, const CHAR8 *First, const CHAR8 *Second,
                                  const CHAR8 *Third);
FUZZ_CALL CHAR8 *FuzzSupportedLanguages(EFI_HII_HANDLE Handle);
FUZZ_CALL EFI_STRING FuzzHiiGetString(EFI_HII_HANDLE Handle, EFI_STRING_ID Id, const CHAR8 *Language);
FUZZ_CALL EFI_STRING FuzzStringWithFallback(EFI_HII_HANDLE Handle, EFI_STRING_ID Id);
FUZZ_CALL EFI_STRING FuzzPackageString(const EFI_GUID *Guid, EFI_STRING_ID Id);
FUZZ_CALL EFI_HII_HANDLE FuzzAddPackages(const EFI_GUID *Guid, const VOID *First, const VOID *Second);
// The array ends with a null handle in place of a count, and the caller frees the array but not
// the handles.
FUZZ_CALL EFI_HII_HANDLE *FuzzHiiHandles(const EFI_GUID *Guid);
FUZZ_CALL VOID FuzzRemovePackages(EFI_HII_HANDLE Handle);

// The HOB entries return pointers into the HOB list itself, or null when no HOB matches, so their
// results are never freed.
FUZZ_CALL VOID *FuzzNextHob(UINT16 Type, const VOID *Start);
FUZZ_CALL VOID *FuzzNextGuidHob(const EFI_GUID *Guid, const VOID *Start);
FUZZ_CALL VOID *FuzzFirstGuidHob(const EFI_GUID *Guid);
FUZZ_CALL VOID *FuzzHobList();
FUZZ_CALL VOID FuzzUpdateMemoryTypeInformation();
FUZZ_CALL UINT32 FuzzNextMemoryTypePages(UINT32 Previous, UINT32 Current, UINT32 BootMode);

FUZZ_CALL EFI_STATUS FuzzReadOptionOrder(const CHAR16 *Name, UINT16 **Entries, UINTN *Count);
FUZZ_CALL BOOLEAN FuzzReadBootNext(UINT16 *Number, EFI_STATUS *Status);
FUZZ_CALL EFI_STATUS FuzzFindFreeOptionNumber(const CHAR16 *Order, UINT16 *Number);
FUZZ_CALL EFI_STATUS FuzzAppendToOptionOrder(const CHAR16 *Order, UINT16 Number);
FUZZ_CALL EFI_STATUS FuzzRemoveFromOptionOrder(const CHAR16 *Order, UINT16 Number);
FUZZ_CALL BootOptionEntry *FuzzGetBootOptionEntries(UINTN *Count);
FUZZ_CALL EFI_STATUS FuzzFreeBootOptionEntries(BootOptionEntry *Entries, UINTN Count);
FUZZ_CALL BOOLEAN FuzzLoadVendorBootVariables(BOOLEAN Reload);
FUZZ_CALL VOID FuzzVendorSwitches(FuzzVendorAnswers *Out);
FUZZ_CALL VOID FuzzReleaseVendorState();

FUZZ_CALL EFI_HANDLE FuzzReadRecoveryHandle(const CHAR16 *Name);
FUZZ_CALL BOOLEAN FuzzWriteRecoveryHandle(const CHAR16 *Name, EFI_HANDLE Handle);
FUZZ_CALL BOOLEAN FuzzColdResetRecorded();
FUZZ_CALL BOOLEAN FuzzUseUpColdResetRecord();
FUZZ_CALL VOID FuzzColdResetForLockedDrives();
FUZZ_CALL BOOLEAN FuzzFindGptRecoveryTarget();
FUZZ_CALL BOOLEAN FuzzFindMbrRecoveryTarget();

FUZZ_CALL EFI_STATUS FuzzReadBbsTable(BBS_TABLE **Entries, UINT16 *Count);
FUZZ_CALL EFI_STATUS FuzzPrepareBbsPriorities(const BootOptionEntry *Entry);
FUZZ_CALL VOID FuzzBbsDescription(const BBS_TABLE *Entry, UINTN Size, CHAR16 *Buffer);
FUZZ_CALL EFI_STATUS FuzzBuildLegacyBootOption(BootOptionEntry *Option, const BBS_TABLE *Entry, UINT16 Index);
// On success the path is a pool block that the caller frees. Callers set *Path to null beforehand,
// so that a path left behind with EFI_NOT_FOUND shows up.
FUZZ_CALL EFI_STATUS FuzzFindSataDiskPath(UINT32 Bus, UINT32 Device, UINT32 Function, UINT32 Port, UINT32 Multiplier,
                                          EFI_DEVICE_PATH_PROTOCOL **Path);
// Namespaces count from 1 while the fuzzer's port byte counts from 0, so it passes Port + 1: byte
// 0 asks for namespace 1 and byte 255 for namespace 256.
FUZZ_CALL EFI_STATUS FuzzFindNvmeNamespacePath(UINT32 Bus, UINT32 Device, UINT32 Function, UINT32 Namespace,
                                               EFI_DEVICE_PATH_PROTOCOL **Path);
FUZZ_CALL EFI_STATUS FuzzFindPciDevicePath(UINT32 Bus, UINT32 Device, UINT32 Function, EFI_DEVICE_PATH_PROTOCOL **Path);
FUZZ_CALL VOID FuzzBootLegacyOption(BootOptionEntry *Entry);

FUZZ_CALL const EFI_DEVICE_PATH_PROTOCOL *FuzzFindUsbShortFormNode(const EFI_DEVICE_PATH_PROTOCOL *Path);
FUZZ_CALL BOOLEAN FuzzIsFvRelativePath(const EFI_DEVICE_PATH_PROTOCOL *Path);
FUZZ_CALL EFI_DEVICE_PATH_PROTOCOL *FuzzResolveFvRelativePath(const EFI_DEVICE_PATH_PROTOCOL *Path);
FUZZ_CALL VOID *FuzzLoadBootFile(EFI_DEVICE_PATH_PROTOCOL **Path, UINTN *Size);
FUZZ_CALL EFI_DEVICE_PATH_PROTOCOL *FuzzExpandOptionHardDrivePath(const EFI_DEVICE_PATH_PROTOCOL *Path);
