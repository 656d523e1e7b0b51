// A hard-drive or automatically created option against the devices found:
// its partition gone, or its device found under another path.
#include "enumeration/OptionRefresh.h"
#include "enumeration/OptionVariables.h"

#include "BaseMemoryLib.h"
#include "options/BootVariables.h"
#include "DevicePathLib.h"
#include "DxeServicesLib.h"
#include "legacy/LegacyRefreshPasses.h"
#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "policy/OptionByNumber.h"
#include "boot_file/BootFileLocation.h"
#include "remote_boot/DevicePresence.h"
#include "VendorVariables.h"

namespace {

BOOLEAN StartsWithHardDrive(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  return DevicePathStartsWithNode(Path, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP);
}

// The last node before the end of Path, or NULL for an empty path.
const EFI_DEVICE_PATH_PROTOCOL *LastNode(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  const EFI_DEVICE_PATH_PROTOCOL *Last = NULL;
  for (const EFI_DEVICE_PATH_PROTOCOL *Node = Path; Node != NULL && !IsDevicePathEnd(Node);
       Node = NextDevicePathNode(Node)) {
    Last = Node;
  }
  return Last;
}

BOOLEAN IsNetworkBootNode(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  return Node != NULL && DevicePathType(Node) == MESSAGING_DEVICE_PATH &&
         (DevicePathSubType(Node) == MSG_IPv4_DP || DevicePathSubType(Node) == MSG_IPv6_DP ||
          DevicePathSubType(Node) == MSG_URI_DP);
}

// One network adapter offers several boot devices, each a load-file child
// on the adapter's path: PXE over IPv4 and IPv6, and HTTP boot, whose path
// is the PXE device's with a URI node behind it. That is not one device
// found under a shorter path: taken for one, the HTTP option would take the
// PXE device over, the PXE option would be deleted, and no later refresh
// would make it again.
BOOLEAN DifferentNetworkBoots(const EFI_DEVICE_PATH_PROTOCOL *A, const EFI_DEVICE_PATH_PROTOCOL *B) {
  const EFI_DEVICE_PATH_PROTOCOL *LastA = LastNode(A);
  const EFI_DEVICE_PATH_PROTOCOL *LastB = LastNode(B);
  if (!IsNetworkBootNode(LastA) && !IsNetworkBootNode(LastB)) {
    return FALSE;
  }
  return LastA == NULL || LastB == NULL || DevicePathType(LastA) != DevicePathType(LastB) ||
         DevicePathSubType(LastA) != DevicePathSubType(LastB);
}

BOOLEAN SameBytes(const EFI_DEVICE_PATH_PROTOCOL *A, const EFI_DEVICE_PATH_PROTOCOL *B) {
  UINTN Size = GetDevicePathSize(A);
  return Size != 0 && Size == GetDevicePathSize(B) && CompareMem(A, B, Size) == 0;
}

// The full path of a short-form hard-drive path whose file can be read, or
// NULL. Looking leaves the order of the partition cache alone, so that a
// refresh over unchanged disks writes nothing.
EFI_DEVICE_PATH_PROTOCOL *ReachFile(const EFI_DEVICE_PATH_PROTOCOL *ShortForm) {
  EFI_DEVICE_PATH_PROTOCOL *Full = DuplicateDevicePath(ShortForm);
  ExpandHardDriveShortFormKeepingCacheOrder(&Full);
  if (Full == NULL) {
    return NULL;
  }
  UINTN Size = 0;
  UINT32 Authentication = 0;
  VOID *File = GetFileBufferByFilePath(TRUE, Full, &Size, &Authentication);
  if (File == NULL) {
    FreePool(Full);
    return NULL;
  }
  FreePool(File);
  return Full;
}

// The saved copy "Boot%08x" (Number), parsed; its parts released with it.
struct SavedCopy {
  BootOptionEntry Entry{};
  EFI_STATUS Status;
  explicit SavedCopy(UINT16 Number) {
    CHAR16 Name[LOAD_OPTION_BACKUP_NAME_LENGTH];
    FormatLoadOptionBackupName(Name, Number);
    Status = ReadLoadOptionVariable(Name, &Entry, &gOqVariableGuid);
  }
  ~SavedCopy() { FreeBootOptionEntry(&Entry); }
  SavedCopy(const SavedCopy &) = delete;
  SavedCopy &operator=(const SavedCopy &) = delete;
};

// The option's partition or file cannot be reached. Its saved copy
// goes back when it is flagged or describes a device found (which then
// leaves New); without such a copy the option and the copy are deleted.
// TRUE in every case: the option is handled, whatever could be done.
// *Undecided when a copy that could not be read may stand for a device of
// New.
BOOLEAN RestoreOrDelete(BootOptionEntry *Old, UINTN Index, BootOptionEntry *New, UINTN *NewCount,
                        BOOLEAN *Undecided) {
  UINT16 Number = (UINT16)Old[Index].OptionNumber;
  EFI_STATUS Exists = LoadOptionBackupExists(Number);
  if (EFI_ERROR(Exists) && Exists != EFI_NOT_FOUND) {
    *Undecided = TRUE;
    return TRUE;  // a copy that cannot be read may still be the one to put back
  }
  BOOLEAN Usable = FALSE;
  if (!EFI_ERROR(Exists)) {
    SavedCopy Backup(Number);
    // A copy that is no valid load option counts as none: it must not
    // replace the option. One that could not be read is not known to be bad.
    if (EFI_ERROR(Backup.Status) && Backup.Status != EFI_INVALID_PARAMETER) {
      *Undecided = TRUE;
      return TRUE;
    }
    Usable = !EFI_ERROR(Backup.Status) && ((Backup.Entry.VendorFlags & VENDOR_FLAG_BIT0) != 0 ||
                                           TakeMatchingEntry(&Backup.Entry, New, NewCount));
  }
  if (!Usable) {
    RemoveFromOptionOrder(BootOrderName, Number);
    DeleteBootOption(Number);
    if (!EFI_ERROR(Exists)) {
      DeleteLoadOptionBackup(Number);
    }
    return TRUE;
  }
  if (EFI_ERROR(RestoreLoadOptionBackup(Number))) {
    return TRUE;  // the copy stays for a later refresh
  }
  BootOptionEntry Restored;
  if (!EFI_ERROR(LoadBootOptionByNumber(Number, &Restored))) {
    FreeBootOptionEntry(&Old[Index]);
    Old[Index] = Restored;
  }
  return TRUE;
}

// Old[Index]'s device taken over by the option Old[Taken] that stood for
// the entry of New found under Old[Index]'s path, Taken flagged by another
// component: Taken's number keeps its place and gets Old[Index]'s option
// (with Taken's flags); Taken's own option is saved under its number.
// Nothing is deleted before the copy and the new option are stored.
VOID MergeIntoFlagged(const BootOptionEntry &Option, const BootOptionEntry &Taken, BootOptionEntry *Stored) {
  UINT16 Number = (UINT16)Option.OptionNumber;
  UINT16 TakenNumber = (UINT16)Taken.OptionNumber;
  if (EFI_ERROR(BackupLoadOption(TakenNumber, TakenNumber))) {
    return;
  }
  Stored->VendorFlags = Taken.VendorFlags | VENDOR_FLAG_TOOK_OVER_DEVICE;
  Stored->OptionNumber = TakenNumber;
  if (EFI_ERROR(WriteLoadOptionVariable(Stored))) {
    return;
  }
  RemoveFromOptionOrder(BootOrderName, Number);
  DeleteBootOption(Number);
}

// The same with an automatically created Taken: Old[Index] keeps its number
// and takes the device over; Taken is saved under Old[Index]'s number (so
// that it comes back should Old[Index]'s partition go) and deleted.
VOID MergeOverAutomatic(const BootOptionEntry &Option, const BootOptionEntry &Taken, BootOptionEntry *Stored) {
  UINT16 Number = (UINT16)Option.OptionNumber;
  UINT16 TakenNumber = (UINT16)Taken.OptionNumber;
  if (EFI_ERROR(BackupLoadOption(TakenNumber, Number))) {
    return;
  }
  Stored->VendorFlags |= VENDOR_FLAG_TOOK_OVER_DEVICE;
  if (EFI_ERROR(WriteLoadOptionVariable(Stored))) {
    return;
  }
  RemoveFromOptionOrder(BootOrderName, TakenNumber);
  DeleteBootOption(TakenNumber);
}

}  // namespace

BOOLEAN ReconcileStaleOption(BootOptionEntry *Old, UINTN OldCount, UINTN Index, BootOptionEntry *New,
                             UINTN *NewCount) {
  BOOLEAN Undecided = FALSE;
  return ReconcileStaleOption(Old, OldCount, Index, New, NewCount, &Undecided);
}

BOOLEAN ReconcileStaleOption(BootOptionEntry *Old, UINTN OldCount, UINTN Index, BootOptionEntry *New,
                             UINTN *NewCount, BOOLEAN *Undecided) {
  if (Undecided == NULL) {
    return FALSE;
  }
  if (Old == NULL || OldCount == 0 || Index >= OldCount || NewCount == NULL || (New == NULL && *NewCount != 0) ||
      Old[Index].FilePath == NULL || Old[Index].OptionNumber >= OPTION_NUMBER_UNASSIGNED) {
    return FALSE;
  }
  UINT16 Number = (UINT16)Old[Index].OptionNumber;
  EFI_STATUS Status = BootOptionExists(Number);
  if (Status == EFI_NOT_FOUND) {
    return FALSE;
  }
  if (EFI_ERROR(Status)) {
    *Undecided = TRUE;
    return TRUE;  // not known to be gone: left as it is
  }

  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Path(DuplicateDevicePath(Old[Index].FilePath));
  if (!Path) {
    *Undecided = TRUE;
    return TRUE;
  }
  // A hard-drive option whose file was read is there, whether or not a
  // device found stands for its disk: no entry of New ever equals its short
  // form, so "not handled" would take it out of BootOrder. That happens to
  // the second operating system on a disk whose entry the first one's option
  // took over.
  BOOLEAN FileReached = FALSE;
  if (StartsWithHardDrive(Path.get())) {
    // The expansion and the read give no cause: a pool that ran out for a
    // moment or a disk slow to answer looks like a partition that is gone.
    // Deleting the option cannot be undone, so the file is tried a second
    // time before the option counts as unreachable.
    EFI_DEVICE_PATH_PROTOCOL *Full = ReachFile(Path.get());
    if (Full == NULL) {
      Full = ReachFile(Path.get());
    }
    if (Full == NULL) {
      return RestoreOrDelete(Old, Index, New, NewCount, Undecided);
    }
    Path.reset(Full);
    FileReached = TRUE;
  }

  // A device found at the option's own path has not moved. A device under a
  // shorter path is then another boot device of the same hardware (one
  // adapter's PXE device untagged and on a VLAN), and taken for this one it
  // would lose its option for good.
  for (UINTN Candidate = 0; Candidate < *NewCount; Candidate++) {
    if (SameBytes(New[Candidate].FilePath, Path.get())) {
      return FileReached;
    }
  }
  // The device found under another path that holds this option's nodes, if
  // a device is present at the option's path at all.
  UINTN Found = MAX_UINTN;
  for (UINTN Candidate = 0; Candidate < *NewCount; Candidate++) {
    if (!NodesContained(New[Candidate].FilePath, Path.get()) ||
        DifferentNetworkBoots(New[Candidate].FilePath, Path.get())) {
      continue;
    }
    BootOptionEntry Probe = Old[Index];
    Probe.FilePath = Path.get();
    Status = OptionDevicePresence(&Probe);
    if (Status == EFI_NOT_FOUND) {
      return FileReached;
    }
    if (EFI_ERROR(Status)) {
      *Undecided = TRUE;
      return TRUE;  // could not look: left as it is
    }
    Found = Candidate;
    break;
  }
  if (Found == MAX_UINTN) {
    return FileReached;
  }

  UINTN Taken = FindBootOptionEntry(&New[Found], Old, OldCount, FALSE);
  LoadedOption Stored(Number);
  if (Taken == MAX_UINTN || Taken == Index || Old[Taken].OptionNumber == Old[Index].OptionNumber ||
      Old[Taken].OptionNumber >= OPTION_NUMBER_UNASSIGNED) {
    // Nothing stands for the device yet; once this option has taken it over,
    // the device needs no option of its own.
    if (Stored.Loaded && (Stored.Entry.VendorFlags & VENDOR_FLAG_TOOK_OVER_DEVICE) != 0) {
      RemoveEntryAt(New, *NewCount, Found);
      (*NewCount)--;
    } else if (!Stored.Loaded) {
      *Undecided = TRUE;  // it may have taken the device over
    }
    return TRUE;
  }
  if (Stored.Loaded) {
    if ((Old[Taken].VendorFlags & VENDOR_FLAG_BIT0) != 0) {
      MergeIntoFlagged(Old[Index], Old[Taken], &Stored.Entry);
    } else {
      MergeOverAutomatic(Old[Index], Old[Taken], &Stored.Entry);
    }
  }
  RemoveEntryAt(New, *NewCount, Found);
  (*NewCount)--;
  return TRUE;
}
