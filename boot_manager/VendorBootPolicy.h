// The vendor boot policy. The platform's setup component keeps three vendor
// variables beside the UEFI boot variables: OQ_UefiBootOrder and
// OQ_LegacyBootOrder list the UEFI and the legacy (BBS) options with a
// per-list and a per-option enable switch, and OQ_BootOptions holds the
// global switches (network, removable media, USB). This library never creates
// them; it reads them to decide whether an option may boot and uses them to
// pick the option of a management-engine remote boot.
//
// Both images carry the variable reader, the permission check and its option
// tests, IsBbsIndexEnabled, LoadBootOptionByNumber and the encrypted-volume
// test. The remote-boot operations, FindOptionBlockIoHandle, the device
// presence checks and IsProtectedDescription are Tarvik's: they are built into
// a library of their own (oq_boot_manager_tarvik) that only Tarvik links. The
// two images' variants need no build switch: Penlow never reloads the cache
// (its callers pass FALSE), and IsUsbOption answers FALSE for NULL in both.
#pragma once

#include "EncryptedVolumeScan.h"
#include "LoadOptions.h"
#include "Protocol/BlockIo.h"

// ---- The vendor variables ------------------------------------------------------

// TRUE when OQ_LegacyBootOrder, OQ_UefiBootOrder and OQ_BootOptions are all in
// the image's cache. Reload TRUE drops the cache first so that a change made
// by setup during this boot is seen; only the remote-boot operations ask for
// that. The cache is otherwise filled once and kept for the image's life.
BOOLEAN LoadVendorBootVariables(BOOLEAN Reload);

// Releases the image's cached copies of the vendor variables and forgets the
// located hook table. For an image that ends (an application's teardown, so
// that its copies do not outlive it) and for tests that move to a new machine;
// the next use reads everything afresh.
VOID ReleaseVendorBootPolicyState();

// Reads OQ_BootOptions afresh (not through the cache): TRUE when NetworkBoot
// is 1. *ReadStatus (optional) receives the read's status, so that a caller
// can tell a switch that is off from a variable that could not be read.
BOOLEAN IsNetworkBootEnabled(EFI_STATUS *ReadStatus = NULL);

// ---- The permission check -----------------------------------------------------

// The boot permission check the boot routine applies to every option.
BOOLEAN IsBootOptionAllowed(const BootOptionEntry *Entry);

// A legacy option with a BBS index of 18 to 20, or a UEFI option whose path has
// a USB or USB class node. FALSE for NULL.
BOOLEAN IsUsbOption(const BootOptionEntry *Entry);

// DeviceClass 8 (removable block device), and neither USB nor network.
BOOLEAN IsRemovableNonUsbOption(const BootOptionEntry *Entry);

// TRUE when the option's vendor order lists its number with OptionEnabled 0.
// FALSE for NULL or when the vendor variables cannot be read.
BOOLEAN IsDisabledInVendorOrder(const BootOptionEntry *Entry);

// The OptionEnabled byte of the legacy option whose BbsIndex is Index (nonzero
// means enabled); 1 when OQ_LegacyBootOrder is missing or lists no such option.
UINT8 IsBbsIndexEnabled(UINT16 Index);

// Reads Boot#### of Number into Entry (ReadLoadOptionVariable). The caller
// releases the entry's parts with FreeBootOptionEntry.
EFI_STATUS LoadBootOptionByNumber(UINT16 Number, BootOptionEntry *Entry);

// ---- Remote boot (Tarvik) -----------------------------------------------------

// Boots, in vendor order, the UEFI network options and then the legacy
// network options of the lists that are switched on. A boot that returns
// goes on with the next option.
VOID BootFirstNetworkOption();

// Boots, in vendor order, the UEFI options on fixed (not removable) block
// devices and the legacy hard-disk options of the lists that are switched on;
// USB options are skipped.
VOID BootFirstFixedDiskOption();

// The block-I/O handle of an option's device (through the HDDP expansion for a
// short-form hard-drive path), or NULL; NULL for BBS options.
EFI_HANDLE FindOptionBlockIoHandle(const BootOptionEntry *Entry);

// For a path that begins with a hard-drive node, a new full path (the caller
// frees it); otherwise NULL.
EFI_DEVICE_PATH_PROTOCOL *ExpandOptionHardDrivePath(const EFI_DEVICE_PATH_PROTOCOL *DevicePath);

// ---- Device presence, for the option refresh (Tarvik) ----------------------------

// TRUE when the option's path begins with the path of a block-I/O handle whose
// interface can be opened; *BlockIo (optional) receives it.
BOOLEAN OptionOnBlockIoDevice(const BootOptionEntry *Entry, EFI_BLOCK_IO_PROTOCOL **BlockIo);
// The same for simple-file-system handles without block I/O.
BOOLEAN OptionOnFileSystemDevice(const BootOptionEntry *Entry);
// The same for load-file handles.
BOOLEAN OptionOnLoadFileDevice(const BootOptionEntry *Entry);
// The three checks in that order, with a status: EFI_SUCCESS when one finds
// the device, EFI_NOT_FOUND when none does, and the error that kept a check
// from looking (the pool ran out listing the handles), for a caller that
// must not take "could not look" for "not there".
EFI_STATUS OptionDevicePresence(const BootOptionEntry *Entry);

// TRUE when the option's description is one of the platform boot manager's
// protected descriptions (compared exactly). FALSE for NULL and BBS options.
BOOLEAN IsProtectedDescription(const BootOptionEntry *Entry);

// ---- Encrypted volumes ----------------------------------------------------------

// TRUE when a fixed disk of the option carries a BitLocker-encrypted volume.
BOOLEAN IsEncryptedVolumeDisk(const BootOptionEntry *Entry);

// TRUE when the disk behind BlockIo has an encrypted volume at the start of
// one of its MBR partitions (or, without an empty entry, at LBA 0).
BOOLEAN DiskHasEncryptedVolume(EFI_BLOCK_IO_PROTOCOL *BlockIo);
