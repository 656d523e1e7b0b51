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

#include "legacy/BbsTable.h"
#include "options/BootVariables.h"
#include "options/LoadOptions.h"

// Options of add-in devices (BbsIndex 21-28) that moved to another index take
// the candidate's index; vendor-flagged options (bit 0, not bit 1) that no
// candidate equals are deleted when inactive and restored from their
// "Boot%08x" backup when active. Nothing happens when BootOrder cannot be
// read. The error of a renumbered option that could not be written.
EFI_STATUS ReconcileLegacyOptions(const BootOptionEntry *Candidates, UINTN Count);

// Deletes the legacy options whose entry in Table (the refresh's BBS table)
// is gone, ignored or now another device, and rewrites BootOrder. The
// BootOrder read error or the disk pass's error (nothing is deleted then),
// otherwise the status of writing BootOrder.
EFI_STATUS DeleteStaleLegacyOptions(const BbsTableView &Table, const BootOptionEntry *Candidates, UINTN Count);

// The options Order lists whose BbsIndex lies in the add-in range (21-28),
// or with Disks in the disk range (1-8), follow their device to another
// index: one that a candidate equals but for the index takes the candidate's
// index. With Disks, vendor-flagged options (bit 0) are left alone and one
// that no candidate equals at any index is deleted. Stops at the error of a
// renumbered option that could not be written, or EFI_OUT_OF_RESOURCES.
EFI_STATUS FollowMovedLegacyOptions(const OptionOrder &Order, const BootOptionEntry *Candidates, UINTN Count,
                                    BOOLEAN Disks);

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
