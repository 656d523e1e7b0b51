// The boot option refresh: the stored options brought in line with the
// devices found (BootEnumeration.h). Options for new devices are created and
// appended to BootOrder; automatically created options whose device has gone
// leave BootOrder; hard-drive options whose partition has gone are replaced
// by their saved copy or deleted; an option whose device is now found under
// another path takes that device over; descriptions of options that other
// firmware components flagged are renewed. Tarvik's; it runs only while
// BootRefreshMarkerProtocol is installed.
//
// Saved copies are "Boot%08x" variables under OQ_VARIABLE_GUID holding a
// whole Boot#### (FormatLoadOptionBackupName): made when an option is
// replaced or merged, deleted when put back, and deleted together with an
// unreachable option that has no usable copy.
//
// Decisions that take an option out of BootOrder or delete it are made only
// on a complete view: a device list or option list the pool could not
// build, a variable that could not be read (other than not existing), or a
// device check that could not look, leaves the option as it is, and no new
// device gets an option in that refresh (the undecided one may stand for it).
#pragma once

#include "options/LoadOptions.h"

// The marker's lookup status when it is not installed. The error that kept
// the devices or the options from being listed (EFI_OUT_OF_RESOURCES, or a
// failed read of OQ_BootOptions): nothing is changed then. Otherwise the status of the legacy option refresh when one is
// registered (LegacyRefreshHook), else EFI_SUCCESS.
EFI_STATUS RefreshBootOptions();

// Options listed in BootOrder that other components flagged (VendorFlags bit
// 0 without bit 1, not legacy) and that no entry of New describes (same
// type, description and path over the stored path's size): an active one is
// put back from its saved copy, an inactive one leaves BootOrder. An option
// that took a device over (bit 2) is left alone.
VOID ReconcileAutoOptions(const BootOptionEntry *New, UINTN NewCount);

// Old[Index] (a hard-drive option, or an automatically created one) against
// the devices found. A hard-drive option whose file cannot be reached is put
// back from its saved copy when that copy is flagged or describes a device
// of New (which then leaves New), and deleted with its copy otherwise. An
// option whose device is present but found under a path that contains its
// own is merged with that entry of New (the entry leaves New). FALSE when
// the option was not handled: no argument, no Boot####, or no such device
// (a hard-drive option whose file was read counts as handled: it is there).
BOOLEAN ReconcileStaleOption(BootOptionEntry *Old, UINTN OldCount, UINTN Index, BootOptionEntry *New,
                             UINTN *NewCount);

// The same, setting *Undecided (never clearing it) when the option was left
// as it is because a read, a device check or the pool failed before its
// fate was known. New may then still hold the device the option stands for
// (one it took over, or one its saved copy describes): the refresh adds no
// option for a device found then, or the device would get a second one.
BOOLEAN ReconcileStaleOption(BootOptionEntry *Old, UINTN OldCount, UINTN Index, BootOptionEntry *New,
                             UINTN *NewCount, BOOLEAN *Undecided);

// Saves the bytes of Boot#### (Source) as the copy "Boot%08x" (Target). The
// read's status when there is no Boot#### to save, else the write's.
EFI_STATUS BackupLoadOption(UINT16 Source, UINT16 Target);

// Releases the first entry of New with Entry's description and path (over
// the New entry's path size), moves the later ones down and lowers
// *NewCount: TRUE. FALSE when there is none.
BOOLEAN TakeMatchingEntry(const BootOptionEntry *Entry, BootOptionEntry *New, UINTN *NewCount);

// Releases Array[Index] and moves the later entries of the Count down; the
// caller lowers its count.
VOID RemoveEntryAt(BootOptionEntry *Array, UINTN Count, UINTN Index);
