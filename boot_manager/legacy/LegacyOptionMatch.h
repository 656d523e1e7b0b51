// How the legacy option refresh tells a stored option and a candidate built
// from the BBS table apart. Internal to the boot manager library.
//
// The StatusFlag of the leading BBS node is the legacy BIOS's view of the
// device at the last refresh (media present, failed boot, old position); it
// changes with a disc in the drive or a failed boot without the device being
// another one. The comparisons below therefore leave it out, and the refresh
// keeps the stored value in step instead (FindLegacyOption). Comparing it
// would delete and re-create an option, under a new number and without its
// place in the orders, whenever a drive's media changed.
#pragma once

#include "options/LoadOptions.h"

enum LEGACY_COMPARE_MODE : UINTN {
  LegacyCompareExact = 0,        // the optional data (the BbsIndex) is the same too
  LegacyCompareDataDiffers = 1,  // the same device at another BbsIndex
};

// Equal descriptions, equal paths (StatusFlag aside) and equal optional data
// sizes, and then the optional data bytes equal (Exact) or different
// (DataDiffers). Any other mode: FALSE.
BOOLEAN CompareLegacyOptions(const BootOptionEntry *A, const BootOptionEntry *B, UINTN Mode);

// The paths are equal, the StatusFlag of a leading BBS node aside.
BOOLEAN LegacyPathsEqual(const EFI_DEVICE_PATH_PROTOCOL *A, const EFI_DEVICE_PATH_PROTOCOL *B);

// The hardware paths behind the BBS nodes are equal. FALSE unless both
// options are BBS options.
BOOLEAN LegacyHardwarePathsEqual(const BootOptionEntry *A, const BootOptionEntry *B);

// Option is Candidate's device at another BbsIndex (CompareLegacyOptions
// DataDiffers): it takes the candidate's optional data and is written back
// when it has a number. The status of that write.
EFI_STATUS AdoptCandidateIndex(BootOptionEntry *Option, const BootOptionEntry *Candidate);

// The StatusFlag of a BBS option's node; FALSE when it has none.
BOOLEAN GetBbsStatusFlag(const BootOptionEntry *Entry, UINT16 *StatusFlag);

// The index in Options of the stored option that stands for Candidate, or
// MAX_UINTN. On the way it renames a stored option whose BBS text changed
// (UpdateLegacyDescription) and brings the StatusFlag of the one found up to
// date; both are written back.
UINTN FindLegacyOption(BootOptionEntry *Candidate, BootOptionEntry *Options, UINTN Count);

// Option is Candidate's device under another text: the hardware paths behind
// the BBS nodes and the optional data are equal, the descriptions are not.
BOOLEAN IsRenamedLegacyOption(const BootOptionEntry *Option, const BootOptionEntry *Candidate);

// When Option is Candidate's device under another text (same hardware path
// and optional data, different description), Option takes Candidate's
// description and path and is written back: TRUE. Otherwise FALSE.
BOOLEAN UpdateLegacyDescription(BootOptionEntry *Option, const BootOptionEntry *Candidate);
