// Boot#### and Driver#### variables: writing, reading, adding and deleting
// options, their saved copies, and the list of options that BootNext and
// BootOrder name.
#include "BaseLib.h"
#include "BaseMemoryLib.h"
#include "DevicePathLib.h"
#include "MemoryAllocationLib.h"
#include "SafeMath.h"
#include "UefiLib.h"
#include "options/BootVariables.h"
#include "options/LoadOptionParse.h"
#include "options/LoadOptions.h"
#include "options/VariableReporting.h"
#include "VendorVariables.h"

namespace {

const CHAR16 *OrderNameFor(UINT32 OptionType) {
  return OptionType == OptionTypeDriver ? DriverOrderName : BootOrderName;
}

// What WriteLoadOptionVariable needs of an entry apart from its number.
// FilePathListLength is 16 bits wide: a longer path would be stored with a
// truncated length and read back as a different, corrupt option.
EFI_STATUS CheckStorable(const BootOptionEntry *Entry, UINTN *FilePathSize) {
  if (Entry == NULL || Entry->FilePath == NULL || Entry->OptionType > OptionTypeDriver ||
      (Entry->OptionalData == NULL && Entry->OptionalDataSize != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Size = GetDevicePathSize(Entry->FilePath);
  if (Size == 0 || Size > MAX_UINT16) {
    return EFI_INVALID_PARAMETER;
  }
  if (FilePathSize != NULL) {
    *FilePathSize = Size;
  }
  return EFI_SUCCESS;
}

// Digits upper-case hexadecimal digits of Value at Out, as UnicodeSPrint's
// "%0Nx" writes them, then the NUL.
VOID WriteHexName(CHAR16 *Out, UINTN Value, UINTN Digits) {
  for (UINTN Digit = 0; Digit < Digits; Digit++) {
    UINTN Nibble = (Value >> (4 * (Digits - 1 - Digit))) & 0xF;
    Out[Digit] = (CHAR16)(Nibble < 10 ? u'0' + Nibble : u'A' + Nibble - 10);
  }
  Out[Digits] = 0;
}

}  // namespace

EFI_STATUS FormatLoadOptionName(CHAR16 Name[LOAD_OPTION_NAME_LENGTH], UINT32 OptionType, UINTN OptionNumber) {
  if (Name == NULL || OptionNumber >= OPTION_NUMBER_UNASSIGNED) {
    return EFI_INVALID_PARAMETER;
  }
  // "Boot%04x" or "Driver%04x" with UnicodeSPrint's upper-case digits,
  // written out: a name is formatted for every option read, and in Penlow it
  // is all the formatting there is, so the image need not carry the
  // formatter for it.
  const CHAR16 *Prefix = OptionType == OptionTypeDriver ? u"Driver" : u"Boot";
  UINTN Length = StrLen(Prefix);
  CopyMem(Name, Prefix, Length * sizeof(CHAR16));
  WriteHexName(Name + Length, OptionNumber, 4);
  return EFI_SUCCESS;
}

EFI_STATUS FormatLoadOptionBackupName(CHAR16 Name[LOAD_OPTION_BACKUP_NAME_LENGTH], UINTN OptionNumber) {
  if (Name == NULL || OptionNumber >= OPTION_NUMBER_UNASSIGNED) {
    return EFI_INVALID_PARAMETER;
  }
  // LOAD_OPTION_BACKUP_NAME_FORMAT ("Boot%08x"), written out as the names
  // above are.
  CopyMem(Name, u"Boot", 4 * sizeof(CHAR16));
  WriteHexName(Name + 4, OptionNumber, 8);
  return EFI_SUCCESS;
}

EFI_STATUS RestoreLoadOptionBackup(UINT16 Number) {
  CHAR16 BackupName[LOAD_OPTION_BACKUP_NAME_LENGTH];
  CHAR16 Name[LOAD_OPTION_NAME_LENGTH];
  FormatLoadOptionBackupName(BackupName, Number);
  FormatLoadOptionName(Name, OptionTypeBoot, Number);
  PoolPtr<VOID> Backup;
  UINTN Size = 0;
  EFI_STATUS Status = GetVariable2(BackupName, &gOqVariableGuid, Backup.out(), &Size);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (!ValidateLoadOptionVariable(Backup.get(), Size)) {
    return EFI_VOLUME_CORRUPTED;
  }
  Status = SetBootVariable(Name, &gEfiGlobalVariableGuid, Size, Backup.get());
  if (EFI_ERROR(Status)) {
    return Status;  // the copy stays for a later try
  }
  DeleteVariableReportingErrors(BackupName, &gOqVariableGuid);
  return EFI_SUCCESS;
}

EFI_STATUS WriteLoadOptionVariable(BootOptionEntry *Entry) {
  UINTN FilePathSize;
  EFI_STATUS Status = CheckStorable(Entry, &FilePathSize);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  CHAR16 Name[LOAD_OPTION_NAME_LENGTH];
  // The name of a number of 0x10000 or more would not fit the 16-bit space
  // (and its truncated form would overwrite another option).
  Status = FormatLoadOptionName(Name, Entry->OptionType, Entry->OptionNumber);
  if (EFI_ERROR(Status)) {
    return Status;
  }

  const CHAR16 *Description = Entry->Description != NULL ? Entry->Description : u"";
  UINTN DescriptionSize = StrSize(Description);
  UINTN Size;
  if (!SafeAdd(sizeof(EFI_LOAD_OPTION), DescriptionSize, &Size) || !SafeAdd(Size, FilePathSize, &Size) ||
      !SafeAdd(Size, Entry->OptionalDataSize, &Size) || !SafeAdd(Size, sizeof(LoadOptionTrailer), &Size)) {
    return EFI_INVALID_PARAMETER;
  }
  PoolPtr<UINT8> Buffer((UINT8 *)AllocatePool(Size));
  if (!Buffer) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_LOAD_OPTION Header = {Entry->Attributes, (UINT16)FilePathSize};
  UINT8 *Cursor = Buffer.get();
  CopyMem(Cursor, &Header, sizeof(Header));
  Cursor += sizeof(Header);
  CopyMem(Cursor, Description, DescriptionSize);
  Cursor += DescriptionSize;
  CopyMem(Cursor, Entry->FilePath, FilePathSize);
  Cursor += FilePathSize;
  if (Entry->OptionalDataSize != 0) {
    CopyMem(Cursor, Entry->OptionalData, Entry->OptionalDataSize);
    Cursor += Entry->OptionalDataSize;
  }
  Entry->Signature = LOAD_OPTION_SIGNATURE;
  CopyMem(Cursor, &Entry->VendorFlags, sizeof(LoadOptionTrailer));
  return SetBootVariable(Name, &gEfiGlobalVariableGuid, Size, Buffer.get());
}

EFI_STATUS AddLoadOption(BootOptionEntry *Entry) {
  if (Entry == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // Refuse what the option write would refuse before the order changes: an
  // entry of no known type would otherwise be listed in BootOrder with no
  // roll-back to take it out again.
  EFI_STATUS Status = CheckStorable(Entry, NULL);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  const CHAR16 *OrderName = OrderNameFor(Entry->OptionType);
  if (Entry->OptionNumber == OPTION_NUMBER_UNASSIGNED) {
    UINT16 Number;
    Status = FindFreeOptionNumber(OrderName, &Number);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    Entry->OptionNumber = Number;
  }
  if (Entry->OptionNumber >= OPTION_NUMBER_UNASSIGNED) {
    return EFI_INVALID_PARAMETER;
  }
  // The order is updated before the variable so that a listed number never
  // lacks a try at its variable; a failed write takes it out again.
  Status = AppendToOptionOrder(OrderName, (UINT16)Entry->OptionNumber);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = WriteLoadOptionVariable(Entry);
  if (EFI_ERROR(Status)) {
    DeleteLoadOption(Entry->OptionNumber, Entry->OptionType);
  }
  return Status;
}

EFI_STATUS DeleteBootOption(UINT16 Number) {
  CHAR16 Name[LOAD_OPTION_NAME_LENGTH];
  FormatLoadOptionName(Name, OptionTypeBoot, Number);
  return DeleteVariableReportingErrors(Name, &gEfiGlobalVariableGuid);
}

EFI_STATUS DeleteLoadOption(UINTN Number, UINT32 OptionType) {
  if (Number >= OPTION_NUMBER_UNASSIGNED) {
    return EFI_INVALID_PARAMETER;
  }
  return RemoveFromOptionOrder(OrderNameFor(OptionType), (UINT16)Number);
}

EFI_STATUS ReadLoadOptionVariable(const CHAR16 *VariableName, BootOptionEntry *Entry, const EFI_GUID *Guid) {
  if (VariableName == NULL || Guid == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  PoolPtr<UINT8> Data;
  UINTN Size = 0;
  EFI_STATUS Status = GetVariable2(VariableName, Guid, Data.voidOut(), &Size);
  // Only EFI_NOT_FOUND says the option is gone. Any other failure (the
  // pool, a device error) says nothing about it and is passed on, so that
  // callers never drop or replace an option that merely could not be read;
  // a refused read is kept apart from the malformed-data answer.
  if (Status == EFI_INVALID_PARAMETER) {
    return EFI_DEVICE_ERROR;
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  LOAD_OPTION_LAYOUT Layout;
  if (!ParseLoadOptionVariable(Data.get(), Size, &Layout)) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN OptionNumber;
  UINT32 OptionType;
  ParseLoadOptionName(VariableName, MAX_UINTN, &OptionNumber, &OptionType);
  if (Entry == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT8 *Bytes = Data.get();
  // Most stored paths are already in the library's form and are duplicated
  // in place; the others (a longer end node, a file name without its NUL)
  // go through a copy in that form.
  PoolPtr<UINT8> PathCopy;
  const VOID *FilePath = Bytes + Layout.FilePathOffset;
  if (!Layout.FilePathAsStored) {
    PathCopy.reset((UINT8 *)AllocatePool(Layout.FilePathCopySize));
    if (!PathCopy) {
      return EFI_OUT_OF_RESOURCES;
    }
    if (!CopyLoadOptionFilePath(Bytes, Size, &Layout, PathCopy.get(), Layout.FilePathCopySize)) {
      return EFI_INVALID_PARAMETER;
    }
    FilePath = PathCopy.get();
  }
  return InitializeBootOptionEntry(
      Entry, OptionNumber, OptionType, Layout.Attributes, (const CHAR16 *)(Bytes + sizeof(EFI_LOAD_OPTION)),
      (const EFI_DEVICE_PATH_PROTOCOL *)FilePath,
      Layout.OptionalDataSize != 0 ? Bytes + Layout.OptionalDataOffset : NULL, Layout.OptionalDataSize,
      Layout.HasTrailer ? Bytes + Layout.TrailerOffset : NULL);
}

namespace {

// A read error other than "missing" or "malformed": the variable may hold an
// option all the same.
BOOLEAN ReadFailed(EFI_STATUS Status) {
  return EFI_ERROR(Status) && Status != EFI_NOT_FOUND && Status != EFI_INVALID_PARAMETER;
}

// Complete: a variable that cannot be read ends the listing with its error,
// for a caller that decides on the whole list.
EFI_STATUS ListEntries(BootOptionEntry **Entries, UINTN *Count, BOOLEAN Complete) {
  if (Entries == NULL || Count == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Entries = NULL;
  *Count = 0;
  EFI_STATUS NextStatus;
  UINT16 BootNext = 0;
  BOOLEAN HasBootNext = ReadBootNext(&BootNext, &NextStatus);
  OptionOrder Order;
  EFI_STATUS OrderStatus = ReadOptionOrder(BootOrderName, &Order);
  // Without the pool the list cannot be told; an incomplete list would make
  // callers create options that already exist.
  if (NextStatus == EFI_OUT_OF_RESOURCES || OrderStatus == EFI_OUT_OF_RESOURCES) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (Complete && (ReadFailed(NextStatus) || ReadFailed(OrderStatus))) {
    return ReadFailed(NextStatus) ? NextStatus : OrderStatus;
  }
  UINTN Slots = Order.Count + (HasBootNext ? 1 : 0);
  if (Slots == 0) {
    return EFI_SUCCESS;
  }
  PoolPtr<BootOptionEntry> Array((BootOptionEntry *)AllocateZeroPool(Slots * sizeof(BootOptionEntry)));
  if (!Array) {
    return EFI_OUT_OF_RESOURCES;
  }

  UINTN Produced = 0;
  for (UINTN Slot = 0; Slot < Slots; Slot++) {
    UINT16 Number = HasBootNext ? (Slot == 0 ? BootNext : Order.Entries[Slot - 1]) : Order.Entries[Slot];
    CHAR16 Name[LOAD_OPTION_NAME_LENGTH];
    FormatLoadOptionName(Name, OptionTypeBoot, Number);
    BootOptionEntry *Record = &Array[Produced];
    EFI_STATUS Status = ReadLoadOptionVariable(Name, Record, &gEfiGlobalVariableGuid);
    if (Status == EFI_OUT_OF_RESOURCES) {
      // An allocation failure says nothing about the option: drop what was
      // built and leave BootOrder as it is.
      FreeBootOptionEntries(Array.release(), Produced);
      return EFI_OUT_OF_RESOURCES;
    }
    if (Status == EFI_NOT_FOUND || Status == EFI_INVALID_PARAMETER) {
      // Missing or malformed: the option can never boot, so BootOrder (and
      // the vendor order) stop listing it. The variable itself stays.
      RemoveFromOptionOrder(BootOrderName, Number);
      continue;
    }
    if (EFI_ERROR(Status)) {
      // It could not be read just now: not booted this time, but it keeps
      // its place and its enable switch for when it reads again.
      if (Complete) {
        FreeBootOptionEntries(Array.release(), Produced);
        return Status;
      }
      continue;
    }
    Record->IsBootNext = HasBootNext && Record->OptionNumber == BootNext;
    Produced++;
  }

  if (Produced == 0) {
    return EFI_SUCCESS;
  }
  if (Produced < Slots) {
    // A failed shrink keeps the larger block, which is just as valid.
    VOID *Smaller = ReallocatePool(Slots * sizeof(BootOptionEntry), Produced * sizeof(BootOptionEntry), Array.get());
    if (Smaller != NULL) {
      (void)Array.release();
      Array.reset((BootOptionEntry *)Smaller);
    }
  }
  *Count = Produced;
  *Entries = Array.release();
  return EFI_SUCCESS;
}

}  // namespace

BootOptionEntry *GetBootOptionEntries(UINTN *Count) {
  if (Count == NULL) {
    return NULL;
  }
  BootOptionEntry *Entries = NULL;
  ListEntries(&Entries, Count, FALSE);
  return Entries;
}

EFI_STATUS ListBootOptionEntries(BootOptionEntry **Entries, UINTN *Count) {
  return ListEntries(Entries, Count, TRUE);
}
