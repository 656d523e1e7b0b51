/*
 * Loads the library image once and keeps a table of typed pointers to its entries, which the
 * fuzzers then call through Library(). LoadLibraryImage must run before the first such call,
 * because until then the table holds no resolved entry. The table is one per process and is shared
 * by all inputs, while each input binds the library to its own machine.
 */
#include "LibraryFuzz.h"

namespace fuzz {

namespace {
LibraryEntries mLibrary;
}

void LoadLibraryImage(const char *Path) {
  // The image is allocated and never deleted, since the table points into its code and keeps its
  // address for the life of the process.
  FuzzImage &Image = *new FuzzImage(Path);
  // The initialisers go by position, so their order must match the fields of LibraryEntries.
  // Entries with the same signature, such as the GPT and MBR searches, could be swapped without a
  // compile error and would then call each other's function. The image pointer comes last, after
  // the entries.
  mLibrary = {
      FUZZ_CALL_IN(Image, FuzzBind),
      FUZZ_CALL_IN(Image, FuzzBestLanguage),
      FUZZ_CALL_IN(Image, FuzzSupportedLanguages),
      FUZZ_CALL_IN(Image, FuzzHiiGetString),
      FUZZ_CALL_IN(Image, FuzzStringWithFallback),
      FUZZ_CALL_IN(Image, FuzzPackageString),
      FUZZ_CALL_IN(Image, FuzzAddPackages),
      FUZZ_CALL_IN(Image, FuzzHiiHandles),
      FUZZ_CALL_IN(Image, FuzzRemovePackages),
      FUZZ_CALL_IN(Image, FuzzNextHob),
      FUZZ_CALL_IN(Image, FuzzNextGuidHob),
      FUZZ_CALL_IN(Image, FuzzFirstGuidHob),
      FUZZ_CALL_IN(Image, FuzzHobList),
      FUZZ_CALL_IN(Image, FuzzUpdateMemoryTypeInformation),
      FUZZ_CALL_IN(Image, FuzzNextMemoryTypePages),
      FUZZ_CALL_IN(Image, FuzzReadOptionOrder),
      FUZZ_CALL_IN(Image, FuzzReadBootNext),
      FUZZ_CALL_IN(Image, FuzzFindFreeOptionNumber),
      FUZZ_CALL_IN(Image, FuzzAppendToOptionOrder),
      FUZZ_CALL_IN(Image, FuzzRemoveFromOptionOrder),
      FUZZ_CALL_IN(Image, FuzzGetBootOptionEntries),
      FUZZ_CALL_IN(Image, FuzzFreeBootOptionEntries),
      FUZZ_CALL_IN(Image, FuzzLoadVendorBootVariables),
      FUZZ_CALL_IN(Image, FuzzVendorSwitches),
      FUZZ_CALL_IN(Image, FuzzReleaseVendorState),
      FUZZ_CALL_IN(Image, FuzzReadRecoveryHandle),
      FUZZ_CALL_IN(Image, FuzzWriteRecoveryHandle),
      FUZZ_CALL_IN(Image, FuzzColdResetRecorded),
      FUZZ_CALL_IN(Image, FuzzUseUpColdResetRecord),
      FUZZ_CALL_IN(Image, FuzzColdResetForLockedDrives),
      FUZZ_CALL_IN(Image, FuzzFindGptRecoveryTarget),
      FUZZ_CALL_IN(Image, FuzzFindMbrRecoveryTarget),
      FUZZ_CALL_IN(Image, FuzzReadBbsTable),
      FUZZ_CALL_IN(Image, FuzzPrepareBbsPriorities),
      FUZZ_CALL_IN(Image, FuzzBbsDescription),
      FUZZ_CALL_IN(Image, FuzzBuildLegacyBootOption),
      FUZZ_CALL_IN(Image, FuzzFindSataDiskPath),
      FUZZ_CALL_IN(Image, FuzzFindNvmeNamespacePath),
      FUZZ_CALL_IN(Image, FuzzFindPciDevicePath),
      FUZZ_CALL_IN(Image, FuzzBootLegacyOption),
      FUZZ_CALL_IN(Image, FuzzFindUsbShortFormNode),
      FUZZ_CALL_IN(Image, FuzzIsFvRelativePath),
      FUZZ_CALL_IN(Image, FuzzResolveFvRelativePath),
      FUZZ_CALL_IN(Image, FuzzLoadBootFile),
      FUZZ_CALL_IN(Image, FuzzExpandOptionHardDrivePath),
      &Image,
  };
}

// Returns the table itself, not a copy, so a reference taken early also sees the entries once they
// are loaded.
LibraryEntries &Library() { return mLibrary; }

}  // namespace fuzz
