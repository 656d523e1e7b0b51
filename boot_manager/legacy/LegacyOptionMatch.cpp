/*
 * Matches stored legacy options against candidates built from the BBS table and carries what
 * changed into the stored option. Every match weighs three parts: description, device path and
 * optional data. If only the optional data differs, the device moved and AdoptCandidateIndex
 * follows it; if the text differs over the same hardware path, UpdateLegacyDescription renames it.
 * Changes are made to the caller's entry first, then written to its variable if it has a number.
 * The passes that follow moved options run before FindLegacyOption, which treats a different index
 * as no match.
 */
#include "legacy/LegacyOptionMatch.h"

#include "BaseLib.h"
#include "BaseMemoryLib.h"
#include "DevicePathLib.h"
#include "PoolPtr.h"
#include "Protocol/LegacyBios.h"
#include "options/BbsOption.h"

namespace {

// The flag follows the 4-byte node header and the 2-byte device type, so it covers bytes 6 and 7
// and kStatusFlagEnd is 8.
constexpr UINTN kStatusFlagOffset = offsetof(BBS_BBS_DEVICE_PATH, StatusFlag);
constexpr UINTN kStatusFlagEnd = kStatusFlagOffset + sizeof(UINT16);

BOOLEAN HasStatusFlag(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  return Path != NULL && DevicePathType(Path) == BBS_DEVICE_PATH && DevicePathSubType(Path) == BBS_BBS_DP &&
         DevicePathNodeLength(Path) >= kStatusFlagEnd;
}

// Does not check the node itself: call it only after GetBbsStatusFlag succeeded for Entry, or the
// write may land in another kind of node.
VOID SetBbsStatusFlag(BootOptionEntry *Entry, UINT16 StatusFlag) {
  CopyMem((UINT8 *)Entry->FilePath + kStatusFlagOffset, &StatusFlag, sizeof(StatusFlag));
}

// A missing description equals an empty one.
BOOLEAN DescriptionsEqual(const CHAR16 *A, const CHAR16 *B) {
  return StrCmp(A != NULL ? A : u"", B != NULL ? B : u"") == 0;
}

BOOLEAN OptionalDataEqual(const BootOptionEntry *A, const BootOptionEntry *B) {
  // The size test comes first, so CompareMem stays within both buffers; with size 0 the pointers
  // are not touched and may be NULL.
  return A->OptionalDataSize == B->OptionalDataSize &&
         (A->OptionalDataSize == 0 || CompareMem(A->OptionalData, B->OptionalData, A->OptionalDataSize) == 0);
}

// Byte equality of two whole paths (GetDevicePathSize is 0 for an invalid one,
// which equals nothing).
BOOLEAN PathBytesEqual(const EFI_DEVICE_PATH_PROTOCOL *A, const EFI_DEVICE_PATH_PROTOCOL *B) {
  UINTN Size = GetDevicePathSize(A);
  return Size != 0 && Size == GetDevicePathSize(B) && CompareMem(A, B, Size) == 0;
}

BOOLEAN IsNetworkBbsOption(const BootOptionEntry *Entry) {
  UINT16 DeviceType = 0;
  return GetBbsDeviceType(Entry, &DeviceType) && DeviceType == BBS_EMBED_NETWORK;
}

}  // namespace

BOOLEAN IsRenamedLegacyOption(const BootOptionEntry *Option, const BootOptionEntry *Candidate) {
  // The leading BBS node is left out because it carries the text too, and would differ after every
  // rename.
  return !DescriptionsEqual(Option->Description, Candidate->Description) &&
         LegacyHardwarePathsEqual(Option, Candidate) && OptionalDataEqual(Option, Candidate);
}

BOOLEAN GetBbsStatusFlag(const BootOptionEntry *Entry, UINT16 *StatusFlag) {
  if (Entry == NULL || !HasStatusFlag(Entry->FilePath)) {
    return FALSE;
  }
  CopyMem(StatusFlag, (const UINT8 *)Entry->FilePath + kStatusFlagOffset, sizeof(*StatusFlag));
  return TRUE;
}

BOOLEAN LegacyPathsEqual(const EFI_DEVICE_PATH_PROTOCOL *A, const EFI_DEVICE_PATH_PROTOCOL *B) {
  UINTN Size = GetDevicePathSize(A);
  if (Size == 0 || Size != GetDevicePathSize(B)) {
    return FALSE;
  }
  if (!HasStatusFlag(A) || !HasStatusFlag(B)) {
    return CompareMem(A, B, Size) == 0;
  }
  const auto *BytesA = (const UINT8 *)A;
  const auto *BytesB = (const UINT8 *)B;
  // With 40-byte paths this compares bytes 0 to 5 and 8 to 39. Both nodes reach at least byte 8,
  // so the second length cannot wrap.
  return CompareMem(BytesA, BytesB, kStatusFlagOffset) == 0 &&
         CompareMem(BytesA + kStatusFlagEnd, BytesB + kStatusFlagEnd, Size - kStatusFlagEnd) == 0;
}

BOOLEAN LegacyHardwarePathsEqual(const BootOptionEntry *A, const BootOptionEntry *B) {
  if (!IsBbsOption(A) || !IsBbsOption(B)) {
    return FALSE;
  }
  return PathBytesEqual(NextDevicePathNode(A->FilePath), NextDevicePathNode(B->FilePath));
}

BOOLEAN CompareLegacyOptions(const BootOptionEntry *A, const BootOptionEntry *B, UINTN Mode) {
  if (A == NULL || B == NULL || (Mode != LegacyCompareExact && Mode != LegacyCompareDataDiffers)) {
    return FALSE;
  }
  if (!DescriptionsEqual(A->Description, B->Description) || !LegacyPathsEqual(A->FilePath, B->FilePath) ||
      A->OptionalDataSize != B->OptionalDataSize) {
    return FALSE;
  }
  // Sizes are equal here, so unequal means different bytes. Indexes 3 and 5 give FALSE for Exact
  // and TRUE for DataDiffers.
  return OptionalDataEqual(A, B) == (Mode == LegacyCompareExact);
}

EFI_STATUS AdoptCandidateIndex(BootOptionEntry *Option, const BootOptionEntry *Candidate) {
  // The copy goes into the option's existing buffer, so the sizes must match.
  if (Option->OptionalDataSize != Candidate->OptionalDataSize || Option->OptionalDataSize == 0) {
    return EFI_INVALID_PARAMETER;
  }
  CopyMem(Option->OptionalData, Candidate->OptionalData, Candidate->OptionalDataSize);
  return Option->OptionNumber < OPTION_NUMBER_UNASSIGNED ? WriteLoadOptionVariable(Option) : EFI_SUCCESS;
}

BOOLEAN UpdateLegacyDescription(BootOptionEntry *Option, const BootOptionEntry *Candidate) {
  if (!IsRenamedLegacyOption(Option, Candidate)) {
    return FALSE;
  }
  const CHAR16 *Text = Candidate->Description != NULL ? Candidate->Description : u"";
  PoolPtr<CHAR16> Description((CHAR16 *)AllocateCopyPool(StrSize(Text), Text));
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> FilePath(DuplicateDevicePath(Candidate->FilePath));
  // Both copies exist before anything is freed, so running out of pool leaves Option whole.
  if (!Description || !FilePath) {
    return FALSE;
  }
  FreePoolAndClear(&Option->Description);
  FreePoolAndClear(&Option->FilePath);
  Option->Description = Description.release();
  Option->FilePath = FilePath.release();
  if (Option->OptionNumber < OPTION_NUMBER_UNASSIGNED) {
    WriteLoadOptionVariable(Option);
  }
  return TRUE;
}

UINTN FindLegacyOption(BootOptionEntry *Candidate, BootOptionEntry *Options, UINTN Count) {
  UINT16 CurrentFlag = 0;
  BOOLEAN CandidateHasFlag = GetBbsStatusFlag(Candidate, &CurrentFlag);
  for (UINTN Index = 0; Index < Count; Index++) {
    BootOptionEntry *Option = &Options[Index];
    if (!IsBbsOption(Option)) {
      continue;
    }
    if (IsRenamedLegacyOption(Option, Candidate)) {
      // A network device's text follows its boot agent's version and
      // settings, so the renamed option is the one; any other renamed option
      // ends the search without an answer. The answer does not depend on the
      // rename succeeding: a failed one leaves the option as it was, and the
      // next refresh tries again.
      BOOLEAN BothNetwork = IsNetworkBbsOption(Option) && IsNetworkBbsOption(Candidate);
      // BothNetwork is settled before this call, which replaces Option's path and the device type
      // in it.
      UpdateLegacyDescription(Option, Candidate);
      return BothNetwork ? Index : MAX_UINTN;
    }
    if (DescriptionsEqual(Option->Description, Candidate->Description) &&
        LegacyPathsEqual(Candidate->FilePath, Option->FilePath) && OptionalDataEqual(Option, Candidate)) {
      UINT16 StoredFlag = 0;
      // Writes the variable only when the flag really changed, not at each refresh.
      if (CandidateHasFlag && GetBbsStatusFlag(Option, &StoredFlag) && StoredFlag != CurrentFlag) {
        SetBbsStatusFlag(Option, CurrentFlag);
        if (Option->OptionNumber < OPTION_NUMBER_UNASSIGNED) {
          WriteLoadOptionVariable(Option);
        }
      }
      return Index;
    }
  }
  return MAX_UINTN;
}
