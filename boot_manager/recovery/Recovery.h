// The operating system's recovery boot: finding the disk that holds the
// factory recovery image and booting it, on a GPT disk through a recovery
// loader file, on an MBR disk through the legacy boot of the disk whose
// recovery partition carries the "OQ_RECOVERY" label. A machine with a
// locked self-encrypting drive is cold-reset once before the recovery image
// starts.
//
// The search leaves its result in "Gpt_OS_Recovery_Handle" or
// "Mbr_OS_Recovery_Handle" (boot-time variables under OQ_VARIABLE_GUID), so
// the Startup Menu's System Restore boots it later in the same boot without
// searching again.
#pragma once

#include "Uefi.h"

// The recovery loaders on a GPT recovery target, relative to the root of the
// partition's file system. The Windows boot manager is started with
// RECOVERY_BCD_OPTIONS (its NUL included) as its load options. Texts are
// alignas(CHAR16) (see VendorVariables.h).
alignas(CHAR16) inline constexpr CHAR16 VENDOR_RECOVERY_LOADER_PATH[] = u"EFI\\OQ\\SystemRecovery\\bootmgfw.efi";
alignas(CHAR16) inline constexpr CHAR16 WINDOWS_BOOT_MANAGER_PATH[] = u"EFI\\Microsoft\\Boot\\bootmgfw.efi";
alignas(CHAR16) inline constexpr CHAR16 RECOVERY_BCD_OPTIONS[] = u" /RecoveryBCD";
static_assert(sizeof(RECOVERY_BCD_OPTIONS) == 28);

// Finds and records a recovery target (GPT first, else MBR). When the cold
// reset before a recovery boot has just been done ("F11ColdReset" exists),
// boots it at once. TRUE when a target was found. *BootedAtOnce (optional)
// tells whether that boot was made: a caller that goes on to boot the target
// itself must not boot it a second time, which on a machine with a locked
// drive would reset it again, and so on at every boot.
BOOLEAN PrepareSystemRecovery(BOOLEAN *BootedAtOnce = NULL);

// Boots the recovery target recorded in this boot (the GPT target first,
// else the MBR target). Returns only when no target is recorded or every
// boot attempt came back: EFI_NOT_FOUND without a target, EFI_LOAD_ERROR
// when the boots came back, or the error that stopped them.
EFI_STATUS BootSystemRecovery();

// TRUE while BootSystemRecovery boots the recovery target in this image.
// Those boots pass the boot-order filter like any disk boot; a recovery
// request answered there is the one already being carried out, so it starts
// no other recovery boot (each one would nest a level deeper, without bound).
BOOLEAN InRecoveryBoot();

// The first file system on a GPT partition that holds the Windows boot
// manager or the vendor recovery loader; records its handle.
BOOLEAN FindGptRecoveryTarget();

// The first MBR disk with an NTFS or Linux partition labelled "OQ_RECOVERY";
// records the disk's handle and the partition's start in the legacy recovery
// request. Without such a disk, the first non-GPT disk that speaks the
// storage security command protocol is recorded (the request stays cleared).
BOOLEAN FindMbrRecoveryTarget();

// The legacy recovery request in the F-segment (LegacyRecoveryRequest.h).
enum : UINT8 {
  LegacyRecoveryClear = 0,     // no request, no starting LBA
  LegacyRecoveryStoreLba = 1,  // Value is the recovery partition's starting LBA
  LegacyRecoveryArm = 2,       // armed only when a starting LBA is stored
};
// The region is unlocked around the change and locked again; returns the
// lock's status, or the failure that stopped the change (protocol missing,
// unlock refused, an operation that does not exist).
EFI_STATUS SetLegacyRecoveryRequest(UINT8 Operation, UINT32 Value);

// The EFI_HANDLE value stored in the recovery-handle variable Name
// ("Gpt_OS_Recovery_Handle" or "Mbr_OS_Recovery_Handle") under
// OQ_VARIABLE_GUID; NULL when the variable is missing, is not 8 bytes long,
// is stored with other attributes than the boot-time ones the search writes
// (a handle of another boot) or holds 0.
EFI_HANDLE ReadRecoveryHandle(const CHAR16 *Name);

// Records Handle's value in the recovery-handle variable Name (boot-time
// only, 8 bytes), replacing one stored with other attributes. TRUE when the
// write succeeded: a target that could not be recorded counts as not found,
// since the boot reads it back from there.
BOOLEAN WriteRecoveryHandle(const CHAR16 *Name, EFI_HANDLE Handle);

// When a self-encrypting drive reports locking enabled: on the first
// recovery boot records "F11ColdReset" and resets the machine cold (unless
// platform setting 320 says not to); on the one after that reset deletes the
// record and returns, so the machine resets at most once per request. A
// record found when no drive reports locking, or one of another size, is
// deleted all the same. When the record cannot be read, nothing is written
// and the machine is not reset.
VOID ColdResetForLockedDrives();

// Boots the BBS options of the legacy BIOS's entry for Disk (the block-I/O
// handle of the MBR recovery disk), in boot-option order.
VOID BootLegacyRecoveryDisk(EFI_HANDLE Disk);
