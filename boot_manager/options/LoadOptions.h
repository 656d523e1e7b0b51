// Load options and the boot variables (UEFI 2.10, section 3.1): Boot####,
// Driver####, BootOrder, DriverOrder and BootNext, read into BootOptionEntry
// records and written back. Every other part of the boot manager and the
// Startup Menu reaches the option store only through these operations.
//
// The stored form is EFI_LOAD_OPTION followed by an 8-byte LoadOptionTrailer
// {VendorFlags, Signature}. Options written here always carry it; options
// written by other firmware components are read with or without it.
#pragma once

#include "Uefi.h"

// OptionNumber of an entry that has no Boot#### yet. It lies outside the
// 16-bit number space on purpose: 0xFFFF is a valid option number.
#define OPTION_NUMBER_UNASSIGNED ((UINTN)0x10000)

#define LOAD_OPTION_SIGNATURE SIGNATURE_32('I', 'S', 'Q', 'O')  // 0x4F515349, bytes 49 53 51 4F
static_assert(LOAD_OPTION_SIGNATURE == 0x4F515349);

// VendorFlags bits. Bits 0 and 1 are set by other firmware components in the
// stored variables and only read by the option refresh.
#define VENDOR_FLAG_BIT0 0x00000001
#define VENDOR_FLAG_BIT1 0x00000002
#define VENDOR_FLAG_TOOK_OVER_DEVICE 0x00000004  // the refresh moved this option onto an enumerated device
#define VENDOR_FLAG_DEVICE_CLASS_MASK 0x000007F8 // DeviceClass, compared in place:
#define VENDOR_DEVICE_CLASS_REMOVABLE 8          //   removable block device
#define VENDOR_DEVICE_CLASS_FIXED 16             //   fixed block device
#define VENDOR_FLAG_BOOT_REFUSED 0x08000000      // the boot policy refuses a signed option carrying it

enum : UINT32 {
  OptionTypeBoot = 0,
  OptionTypeDriver = 1,
};

// The 6 bytes of EFI_LOAD_OPTION ahead of the description.
struct __attribute__((packed)) EFI_LOAD_OPTION {
  UINT32 Attributes;
  UINT16 FilePathListLength;
  // CHAR16 Description[]; EFI_DEVICE_PATH_PROTOCOL FilePathList[]; UINT8 OptionalData[];
};
static_assert(sizeof(EFI_LOAD_OPTION) == 6);
static_assert(offsetof(EFI_LOAD_OPTION, FilePathListLength) == 4);

// The vendor trailer behind the optional data.
struct LoadOptionTrailer {
  UINT32 VendorFlags;
  UINT32 Signature;
};
static_assert(sizeof(LoadOptionTrailer) == 8);
static_assert(offsetof(LoadOptionTrailer, Signature) == 4);

struct BootOptionEntry {
  UINTN OptionNumber;                  // 0x0000-0xFFFF, or OPTION_NUMBER_UNASSIGNED
  UINT32 OptionType;                   // OptionTypeBoot or OptionTypeDriver
  UINT32 Attributes;
  CHAR16 *Description;                 // own pool copy
  EFI_DEVICE_PATH_PROTOCOL *FilePath;  // own pool copy
  UINT8 *OptionalData;                 // own pool copy, or NULL
  UINT32 OptionalDataSize;             // 0 exactly when OptionalData is NULL
  UINT32 VendorFlags;                  // trailer, first half
  UINT32 Signature;                    // trailer, second half: LOAD_OPTION_SIGNATURE
  BOOLEAN IsBootNext;
  EFI_STATUS BootStatus;
  CHAR16 *ExitData;                    // not released by FreeBootOptionEntry
  UINTN ExitDataSize;
};
// VendorFlags and Signature are copied as one 8-byte block to and from the
// stored trailer, so they must stay adjacent and in trailer order.
static_assert(offsetof(BootOptionEntry, OptionNumber) == 0);
static_assert(offsetof(BootOptionEntry, OptionType) == 8);
static_assert(offsetof(BootOptionEntry, Attributes) == 12);
static_assert(offsetof(BootOptionEntry, Description) == 16);
static_assert(offsetof(BootOptionEntry, FilePath) == 24);
static_assert(offsetof(BootOptionEntry, OptionalData) == 32);
static_assert(offsetof(BootOptionEntry, OptionalDataSize) == 40);
static_assert(offsetof(BootOptionEntry, VendorFlags) == 44);
static_assert(offsetof(BootOptionEntry, Signature) == offsetof(BootOptionEntry, VendorFlags) + 4);
static_assert(offsetof(BootOptionEntry, IsBootNext) == 52);
static_assert(offsetof(BootOptionEntry, BootStatus) == 56);
static_assert(offsetof(BootOptionEntry, ExitData) == 64);
static_assert(offsetof(BootOptionEntry, ExitDataSize) == 72);
static_assert(sizeof(BootOptionEntry) == 80);

// "Boot%04x" / "Driver%04x"; "Driver%04x" of a 16-bit number exactly fills it.
#define LOAD_OPTION_NAME_LENGTH 11

// Formats the option variable's name ("Boot000A", "Driver0003") into Name.
// Numbers of 0x10000 and above have no name: EFI_INVALID_PARAMETER.
EFI_STATUS FormatLoadOptionName(CHAR16 Name[LOAD_OPTION_NAME_LENGTH], UINT32 OptionType, UINTN OptionNumber);

// "Boot%08x" of a 16-bit number and its terminator.
#define LOAD_OPTION_BACKUP_NAME_LENGTH 13

// Formats the name of a Boot#### option's saved copy under OQ_VARIABLE_GUID,
// the number in eight upper-case hexadecimal digits (Boot0000000A).
// EFI_INVALID_PARAMETER for numbers of 0x10000 and above.
EFI_STATUS FormatLoadOptionBackupName(CHAR16 Name[LOAD_OPTION_BACKUP_NAME_LENGTH], UINTN OptionNumber);

// Puts the saved copy of Boot#### (Number) back as Boot#### and, once that
// write took, deletes the copy. A copy that is not a valid load option is
// neither restored nor deleted (EFI_VOLUME_CORRUPTED): it would replace the
// stored option with one that cannot be read. Otherwise the read's status
// (EFI_NOT_FOUND without a copy) or the write's.
EFI_STATUS RestoreLoadOptionBackup(UINT16 Number);

// The variable in a new pool buffer, or NULL with Size 0. The caller frees it.
VOID *ReadVariableAlloc(const CHAR16 *Name, const EFI_GUID *Guid, UINTN *Size);

// Lowest option number not listed in the order variable (nor in BootNext for
// "BootOrder"); EFI_OUT_OF_RESOURCES when all 65536 are taken.
EFI_STATUS FindFreeOptionNumber(const CHAR16 *OrderName, UINT16 *Number);

// Writes Boot#### or Driver#### for the entry's OptionNumber.
EFI_STATUS WriteLoadOptionVariable(BootOptionEntry *Entry);

// Adds Number at the end of the order variable; EFI_ALREADY_STARTED if listed.
EFI_STATUS AppendToOptionOrder(const CHAR16 *OrderName, UINT16 Number);

// Numbers the entry when it has no number, lists it in the order variable and
// writes the option variable; a failed write takes the number out again.
EFI_STATUS AddLoadOption(BootOptionEntry *Entry);

// Takes Number out of the order variable and, for "BootOrder", out of
// OQ_UefiBootOrder. EFI_NOT_FOUND when it is not listed.
EFI_STATUS RemoveFromOptionOrder(const CHAR16 *OrderName, UINT16 Number);

// Takes Number out of BootOrder or DriverOrder; the option variable stays.
EFI_STATUS DeleteLoadOption(UINTN Number, UINT32 OptionType);

// Deletes the variable Boot#### (Number) itself, with attributes 0; a
// failure is reported (DeleteVariableReportingErrors). Its orders are left.
EFI_STATUS DeleteBootOption(UINT16 Number);

// TRUE when Data holds a well-formed EFI_LOAD_OPTION.
BOOLEAN ValidateLoadOptionVariable(const VOID *Data, UINTN Size);

// Reads and parses one option variable into Entry. Number and type come from
// the variable's name. EFI_NOT_FOUND when the variable does not exist,
// EFI_INVALID_PARAMETER when it is malformed, EFI_OUT_OF_RESOURCES when the
// pool runs out, and the read's error (EFI_DEVICE_ERROR for a refused read)
// when it exists but cannot be read.
EFI_STATUS ReadLoadOptionVariable(const CHAR16 *VariableName, BootOptionEntry *Entry, const EFI_GUID *Guid);

// Fills Entry with own copies of Description, FilePath and OptionalData.
// Trailer points to 8 bytes (VendorFlags, then anything) or is NULL.
EFI_STATUS InitializeBootOptionEntry(BootOptionEntry *Entry, UINTN OptionNumber, UINT32 OptionType, UINT32 Attributes,
                                     const CHAR16 *Description, const EFI_DEVICE_PATH_PROTOCOL *FilePath,
                                     const UINT8 *OptionalData, UINT32 OptionalDataSize, const VOID *Trailer);

// BootNext's option (if any) followed by BootOrder's, as one pool block.
// Listed options that are missing or malformed are taken out of BootOrder;
// one whose read fails otherwise gets no record but stays listed. NULL with
// Count 0 when there is nothing to list or the pool runs out.
BootOptionEntry *GetBootOptionEntries(UINTN *Count);

// The same for a caller that decides on the whole list (the option refresh),
// telling the two NULL answers apart: EFI_OUT_OF_RESOURCES when the pool ran
// out, the read error when BootNext, BootOrder or a listed option could not
// be read (other than missing or malformed; an option skipped there would
// look like one that does not exist), nothing being returned then and
// BootOrder left as it is; EFI_SUCCESS otherwise, with *Entries NULL when
// nothing is listed.
EFI_STATUS ListBootOptionEntries(BootOptionEntry **Entries, UINTN *Count);

EFI_STATUS FreeBootOptionEntry(BootOptionEntry *Entry);
EFI_STATUS FreeBootOptionEntries(BootOptionEntry *Array, UINTN Count);

// Index of the first element equal to Key (type, description, file path,
// optional data and, when asked, attributes), or MAX_UINTN.
UINTN FindBootOptionEntry(const BootOptionEntry *Key, const BootOptionEntry *Array, UINTN Count,
                          BOOLEAN CompareAttributes);

// Two of the comparisons FindBootOptionEntry makes, for the rules that
// combine them otherwise. SameFilePath: Element's path equals Key's over the
// byte size of Key's path (a shorter Element path is not equal).
// SameOptionalData: equal size and bytes.
BOOLEAN SameFilePath(const EFI_DEVICE_PATH_PROTOCOL *Key, const EFI_DEVICE_PATH_PROTOCOL *Element);
BOOLEAN SameOptionalData(const BootOptionEntry *A, const BootOptionEntry *B);
