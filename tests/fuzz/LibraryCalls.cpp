// The image of the library-level fuzzers: the library and the boot manager
// built with coverage, and these entries, which the fuzzers call on their
// machines (LibraryCalls.h declares them for the host side). Each entry is
// one call of the library as an image makes it; FuzzBind binds the image's
// copy of the library to the machine first, as an image's start-up does.
#include "LibraryCalls.h"

#include "BaseMemoryLib.h"
#include "HiiLib.h"
#include "HobLib.h"
#include "ImageEntry.h"
#include "MemoryAllocationLib.h"
#include "UefiLib.h"
#include "boot/MemoryTypeInformation.h"
#include "boot_file/BootFileLocation.h"
#include "boot_file/BootFileShortForms.h"
#include "image/StringLookup.h"
#include "legacy/BbsPriorities.h"
#include "legacy/BbsTable.h"
#include "legacy/LegacyBoot.h"
#include "legacy/LegacyHardwarePath.h"
#include "legacy/LegacyOptions.h"
#include "options/BootVariables.h"
#include "options/LoadOptions.h"
#include "policy/VendorBootVariables.h"
#include "policy/VendorVariableCache.h"
#include "recovery/Recovery.h"
#include "recovery/RecoveryColdReset.h"

// The legacy boot operations are registered whatever the constructor returned, and the status
// handed back is the constructor's alone. A second bind on a new machine goes through both steps
// again.
FUZZ_CALL EFI_STATUS FuzzBind(EFI_HANDLE Image, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_STATUS Status = LibraryConstructor(Image, SystemTable);
  RegisterLegacyBootOperations();
  return Status;
}

// ---- Languages and strings ----------------------------------------------------------

FUZZ_CALL CHAR8 *FuzzBestLanguage(const CHAR8 *Supported, BOOLEAN Iso639, const CHAR8 *First, const CHAR8 *Second,
                                  const CHAR8 *Third) {
  // GetBestLanguage takes a variable list that ends at the first null, so the trailing NULL is
  // required. A null among the three languages ends the list early: with Second null, Third is not
  // looked at.
  return GetBestLanguage(Supported, Iso639, First, Second, Third, NULL);
}
FUZZ_CALL CHAR8 *FuzzSupportedLanguages(EFI_HII_HANDLE Handle) { return HiiGetSupportedLanguages(Handle); }
FUZZ_CALL EFI_STRING FuzzHiiGetString(EFI_HII_HANDLE Handle, EFI_STRING_ID Id, const CHAR8 *Language) {
  return HiiGetString(Handle, Id, Language);
}
FUZZ_CALL EFI_STRING FuzzStringWithFallback(EFI_HII_HANDLE Handle, EFI_STRING_ID Id) {
  return GetStringWithFallback(Handle, Id);
}
FUZZ_CALL EFI_STRING FuzzPackageString(const EFI_GUID *Guid, EFI_STRING_ID Id) { return GetPackageString(Guid, Id); }
FUZZ_CALL EFI_HII_HANDLE FuzzAddPackages(const EFI_GUID *Guid, const VOID *First, const VOID *Second) {
  // The NULL after Guid stands for no driver handle, and the last NULL ends the variable list of
  // packages. A null Second therefore registers First alone.
  return HiiAddPackages(Guid, NULL, First, Second, NULL);
}
FUZZ_CALL EFI_HII_HANDLE *FuzzHiiHandles(const EFI_GUID *Guid) { return HiiGetHiiHandles(Guid); }
FUZZ_CALL VOID FuzzRemovePackages(EFI_HII_HANDLE Handle) { HiiRemovePackages(Handle); }

// ---- HOBs and the memory-type table -------------------------------------------------

FUZZ_CALL VOID *FuzzNextHob(UINT16 Type, const VOID *Start) { return GetNextHob(Type, Start); }
// The search looks at Start itself first. To go on after a match, the caller passes the HOB that
// follows it, otherwise the same one is found again.
FUZZ_CALL VOID *FuzzNextGuidHob(const EFI_GUID *Guid, const VOID *Start) { return GetNextGuidHob(Guid, Start); }
FUZZ_CALL VOID *FuzzFirstGuidHob(const EFI_GUID *Guid) { return GetFirstGuidHob(Guid); }
FUZZ_CALL VOID *FuzzHobList() { return GetHobList(); }
FUZZ_CALL VOID FuzzUpdateMemoryTypeInformation() { UpdateMemoryTypeInformation(); }
// The figures come straight from the caller, so the calculation can be tried on any three numbers
// without first putting them in a HOB or a variable.
FUZZ_CALL UINT32 FuzzNextMemoryTypePages(UINT32 Previous, UINT32 Current, UINT32 BootMode) {
  return NextMemoryTypePages(Previous, Current, BootMode);
}

// ---- The boot variables ---------------------------------------------------------------

FUZZ_CALL EFI_STATUS FuzzReadOptionOrder(const CHAR16 *Name, UINT16 **Entries, UINTN *Count) {
  // Order owns its array, so release() hands that array over to the caller, who has to free it; a
  // plain get() would leave the caller with a pointer that dies with this local. Both outputs are
  // set whatever the status, so on failure the caller sees what ReadOptionOrder left in Order.
  OptionOrder Order;
  EFI_STATUS Status = ReadOptionOrder(Name, &Order);
  *Count = Order.Count;
  *Entries = Order.Entries.release();
  return Status;
}
FUZZ_CALL BOOLEAN FuzzReadBootNext(UINT16 *Number, EFI_STATUS *Status) { return ReadBootNext(Number, Status); }
FUZZ_CALL EFI_STATUS FuzzFindFreeOptionNumber(const CHAR16 *Order, UINT16 *Number) {
  return FindFreeOptionNumber(Order, Number);
}
FUZZ_CALL EFI_STATUS FuzzAppendToOptionOrder(const CHAR16 *Order, UINT16 Number) {
  return AppendToOptionOrder(Order, Number);
}
FUZZ_CALL EFI_STATUS FuzzRemoveFromOptionOrder(const CHAR16 *Order, UINT16 Number) {
  return RemoveFromOptionOrder(Order, Number);
}
// The array goes back through FuzzFreeBootOptionEntries with the same count. It can be null, so a
// caller that picks an entry with Index % Count tests the pointer first, which also keeps it from
// dividing by a zero count.
FUZZ_CALL BootOptionEntry *FuzzGetBootOptionEntries(UINTN *Count) { return GetBootOptionEntries(Count); }
FUZZ_CALL EFI_STATUS FuzzFreeBootOptionEntries(BootOptionEntry *Entries, UINTN Count) {
  return FreeBootOptionEntries(Entries, Count);
}
FUZZ_CALL BOOLEAN FuzzLoadVendorBootVariables(BOOLEAN Reload) { return LoadVendorBootVariables(Reload); }
// The views are classes whose methods live in the image, so their answers are copied into a plain
// struct that the host can read without linking the library. Every field is written on each call,
// and the caller need not clear the struct.
FUZZ_CALL VOID FuzzVendorSwitches(FuzzVendorAnswers *Out) {
  VendorOrderView Uefi = CachedUefiBootOrder();
  VendorOrderView Legacy = CachedLegacyBootOrder();
  VendorOptionsView Switches = CachedBootSwitches();
  Out->UefiClassEnabled = Uefi.ClassEnabled();
  Out->LegacyClassEnabled = Legacy.ClassEnabled();
  Out->UefiCount = Uefi.Count();
  Out->LegacyCount = Legacy.Count();
  Out->NetworkBoot = Switches.NetworkBoot();
  Out->RemovableMediaBoot = Switches.RemovableMediaBoot();
  Out->UsbBoot = Switches.UsbBoot();
  // This answer comes from the library's own function and not from the Switches view, so a caller
  // can hold it against the NetworkBoot switch read above.
  Out->NetworkBootEnabled = IsNetworkBootEnabled();
}
// The vendor state outlives the single calls, so this has to run after the last call that uses it
// and before the machine's leak check, as the end of the legacy fuzzer's boot does.
FUZZ_CALL VOID FuzzReleaseVendorState() { ReleaseVendorBootPolicyState(); }

// ---- The recovery variables and the search ----------------------------------------------

FUZZ_CALL EFI_HANDLE FuzzReadRecoveryHandle(const CHAR16 *Name) { return ReadRecoveryHandle(Name); }
FUZZ_CALL BOOLEAN FuzzWriteRecoveryHandle(const CHAR16 *Name, EFI_HANDLE Handle) {
  return WriteRecoveryHandle(Name, Handle);
}
FUZZ_CALL BOOLEAN FuzzColdResetRecorded() { return ColdResetRecorded(); }
FUZZ_CALL BOOLEAN FuzzUseUpColdResetRecord() { return UseUpColdResetRecord(); }
FUZZ_CALL VOID FuzzColdResetForLockedDrives() { ColdResetForLockedDrives(); }
// The BOOLEAN is all that comes back here and from the MBR search below; nothing about the target
// itself reaches the caller through these entries.
FUZZ_CALL BOOLEAN FuzzFindGptRecoveryTarget() { return FindGptRecoveryTarget(); }
FUZZ_CALL BOOLEAN FuzzFindMbrRecoveryTarget() { return FindMbrRecoveryTarget(); }

// ---- Legacy options and the BBS table ----------------------------------------------------

FUZZ_CALL EFI_STATUS FuzzReadBbsTable(BBS_TABLE **Entries, UINT16 *Count) {
  // Unlike the option order, the view's pointer is copied and nothing is released: for a table
  // with entries, the legacy fuzzer requires it to be the very array the BIOS holds. The caller
  // must not free it, and a change made through it changes the BIOS's table.
  BbsTableView Table;
  EFI_STATUS Status = ReadBbsTable(&Table);
  *Entries = Table.Entries;
  *Count = Table.Count;
  return Status;
}
// The result lies in the BBS table as well as in the status. For an option whose optional data
// begins with index 2, success has to leave entry 2 at priority 0, the other placed entries at 1,
// 2 and so on, and the rest at 0xFFFC or above.
FUZZ_CALL EFI_STATUS FuzzPrepareBbsPriorities(const BootOptionEntry *Entry) { return PrepareBbsPriorities(Entry); }
// Size counts bytes, not characters. With 7 bytes there is room for three CHAR16, one of them the
// terminator; with 0 or 1 there is no room even for that, so the fuzzer checks termination only
// from 2 bytes up.
FUZZ_CALL VOID FuzzBbsDescription(const BBS_TABLE *Entry, UINTN Size, CHAR16 *Buffer) {
  GetBbsDescription(Entry, Size, Buffer);
}
// Index must be the position of Entry in the table, because it is stored in the first two bytes of
// the optional data and is how the option later finds its device. After success the caller frees
// the description, file path and optional data one by one; the Option struct stays its own.
FUZZ_CALL EFI_STATUS FuzzBuildLegacyBootOption(BootOptionEntry *Option, const BBS_TABLE *Entry, UINT16 Index) {
  return BuildLegacyBootOption(Option, Entry, Index);
}
FUZZ_CALL EFI_STATUS FuzzFindSataDiskPath(UINT32 Bus, UINT32 Device, UINT32 Function, UINT32 Port, UINT32 Multiplier,
                                          EFI_DEVICE_PATH_PROTOCOL **Path) {
  return FindSataDiskPath(Bus, Device, Function, Port, Multiplier, Path);
}
FUZZ_CALL EFI_STATUS FuzzFindNvmeNamespacePath(UINT32 Bus, UINT32 Device, UINT32 Function, UINT32 Namespace,
                                               EFI_DEVICE_PATH_PROTOCOL **Path) {
  return FindNvmeNamespacePath(Bus, Device, Function, Namespace, Path);
}
FUZZ_CALL EFI_STATUS FuzzFindPciDevicePath(UINT32 Bus, UINT32 Device, UINT32 Function,
                                           EFI_DEVICE_PATH_PROTOCOL **Path) {
  return FindPciDevicePath(Bus, Device, Function, Path);
}
// No status comes back, so what the boot did has to be read from the machine, by its writes and by
// whether it ended in a reset.
FUZZ_CALL VOID FuzzBootLegacyOption(BootOptionEntry *Entry) { BootLegacyOption(Entry); }

// ---- Short forms and the boot file ---------------------------------------------------------

FUZZ_CALL const EFI_DEVICE_PATH_PROTOCOL *FuzzFindUsbShortFormNode(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  return FindUsbShortFormNode(Path);
}
FUZZ_CALL BOOLEAN FuzzIsFvRelativePath(const EFI_DEVICE_PATH_PROTOCOL *Path) { return IsFvRelativePath(Path); }
FUZZ_CALL EFI_DEVICE_PATH_PROTOCOL *FuzzResolveFvRelativePath(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  return ResolveFvRelativePath(Path);
}
// Path goes by address, so after the call the caller must read *Path again and not rely on a copy
// of the pointer taken before.
FUZZ_CALL VOID *FuzzLoadBootFile(EFI_DEVICE_PATH_PROTOCOL **Path, UINTN *Size) { return LoadBootFile(Path, Size); }
FUZZ_CALL EFI_DEVICE_PATH_PROTOCOL *FuzzExpandOptionHardDrivePath(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  return ExpandOptionHardDrivePath(Path);
}
