// The passes of the legacy option refresh, over the candidate options built
// from the BBS table (one per bootable entry, in table order). Internal to the
// boot manager library.
//
// The stored state the passes keep consistent: every number BootOrder lists
// has its Boot####, and a number that leaves BootOrder leaves
// OQ_LegacyBootOrder too (DeleteLegacyOption), so that no later option under
// the same number inherits the vendor order's entry.
//
// A pass that fails to store what it decided (a renumbered option that
// cannot be written, an order that cannot be read) ends the refresh with that
// status: the next pass would take the option still stored under its old
// index for stale and delete it, or add its device a second time. The next
// refresh starts again from the table and the stored options.
#pragma once

#include "options/LoadOptions.h"

// Options of add-in devices (BbsIndex 21-28) that moved to another index take
// the candidate's index; vendor-flagged options (bit 0, not bit 1) that no
// candidate equals are deleted when inactive and restored from their
// "Boot%08x" backup when active. The error of a renumbered option that could
// not be written.
EFI_STATUS ReconcileLegacyOptions(const BootOptionEntry *Candidates, UINTN Count);

// Deletes the legacy options whose BBS entry is gone, ignored or now another
// device, and rewrites BootOrder. The legacy BIOS's status when it is missing
// or its table cannot be read, the BootOrder read error or the disk pass's
// error (nothing is deleted then), otherwise the status of writing BootOrder.
EFI_STATUS DeleteStaleLegacyOptions(const BootOptionEntry *Candidates, UINTN Count);

// Disk options (BbsIndex 1-8) follow their disk to another index; one that no
// candidate equals is deleted. The error of a renumbered option that could
// not be written (the pass stops there).
EFI_STATUS RefreshDiskOptionIndexes(const BootOptionEntry *Candidates, UINTN Count);

// A Boot#### loaded by number (LoadBootOptionByNumber) whose parts are
// released when it goes out of scope.
struct LoadedOption {
  BootOptionEntry Entry{};
  EFI_STATUS Status;
  BOOLEAN Loaded;

  explicit LoadedOption(UINT16 Number);
  ~LoadedOption();
  LoadedOption(const LoadedOption &) = delete;
  LoadedOption &operator=(const LoadedOption &) = delete;
};
