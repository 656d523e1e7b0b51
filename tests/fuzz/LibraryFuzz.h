// What the library-level fuzzers share: the library image (LibraryCalls.cpp),
// loaded once at the fuzzer's start, and its entries by name.
#pragma once

#include "FuzzImage.h"
#include "LibraryCalls.h"

namespace fuzz {

// The library image's entries, each the entry of LibraryCalls.h without its
// "Fuzz" prefix; Fresh puts the image's globals back (before every input).
struct LibraryEntries {
  decltype(&FuzzBind) Bind;
  decltype(&FuzzBestLanguage) BestLanguage;
  decltype(&FuzzSupportedLanguages) SupportedLanguages;
  decltype(&FuzzHiiGetString) HiiGetString;
  decltype(&FuzzStringWithFallback) StringWithFallback;
  decltype(&FuzzPackageString) PackageString;
  decltype(&FuzzAddPackages) AddPackages;
  decltype(&FuzzHiiHandles) HiiHandles;
  decltype(&FuzzRemovePackages) RemovePackages;
  decltype(&FuzzNextHob) NextHob;
  decltype(&FuzzNextGuidHob) NextGuidHob;
  decltype(&FuzzFirstGuidHob) FirstGuidHob;
  decltype(&FuzzHobList) HobList;
  decltype(&FuzzUpdateMemoryTypeInformation) UpdateMemoryTypeInformation;
  decltype(&FuzzNextMemoryTypePages) NextMemoryTypePages;
  decltype(&FuzzReadOptionOrder) ReadOptionOrder;
  decltype(&FuzzReadBootNext) ReadBootNext;
  decltype(&FuzzFindFreeOptionNumber) FindFreeOptionNumber;
  decltype(&FuzzAppendToOptionOrder) AppendToOptionOrder;
  decltype(&FuzzRemoveFromOptionOrder) RemoveFromOptionOrder;
  decltype(&FuzzGetBootOptionEntries) GetBootOptionEntries;
  decltype(&FuzzFreeBootOptionEntries) FreeBootOptionEntries;
  decltype(&FuzzLoadVendorBootVariables) LoadVendorBootVariables;
  decltype(&FuzzVendorSwitches) VendorSwitches;
  decltype(&FuzzReleaseVendorState) ReleaseVendorState;
  decltype(&FuzzReadRecoveryHandle) ReadRecoveryHandle;
  decltype(&FuzzWriteRecoveryHandle) WriteRecoveryHandle;
  decltype(&FuzzColdResetRecorded) ColdResetRecorded;
  decltype(&FuzzUseUpColdResetRecord) UseUpColdResetRecord;
  decltype(&FuzzColdResetForLockedDrives) ColdResetForLockedDrives;
  decltype(&FuzzFindGptRecoveryTarget) FindGptRecoveryTarget;
  decltype(&FuzzFindMbrRecoveryTarget) FindMbrRecoveryTarget;
  decltype(&FuzzReadBbsTable) ReadBbsTable;
  decltype(&FuzzPrepareBbsPriorities) PrepareBbsPriorities;
  decltype(&FuzzBbsDescription) BbsDescription;
  decltype(&FuzzBuildLegacyBootOption) BuildLegacyBootOption;
  decltype(&FuzzFindSataDiskPath) FindSataDiskPath;
  decltype(&FuzzFindNvmeNamespacePath) FindNvmeNamespacePath;
  decltype(&FuzzFindPciDevicePath) FindPciDevicePath;
  decltype(&FuzzBootLegacyOption) BootLegacyOption;
  decltype(&FuzzFindUsbShortFormNode) FindUsbShortFormNode;
  decltype(&FuzzIsFvRelativePath) IsFvRelativePath;
  decltype(&FuzzResolveFvRelativePath) ResolveFvRelativePath;
  decltype(&FuzzLoadBootFile) LoadBootFile;
  decltype(&FuzzExpandOptionHardDrivePath) ExpandOptionHardDrivePath;
  FuzzImage *Image = nullptr;
  void Fresh() { Image->Fresh(); }
};

// Loads the image at Path (the fuzzer's FUZZ_IMAGE_PATH) and finds its
// entries; aborts when one is missing.
void LoadLibraryImage(const char *Path);
LibraryEntries &Library();

}  // namespace fuzz
