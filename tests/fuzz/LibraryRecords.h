// The records of the library-level fuzzers' inputs (after the shared ones
// of FuzzMachine.h), one namespace per fuzzer, for the fuzzers and the seed
// maker. Each fuzzer's file tells its records' fields.
#pragma once

#include <cstdint>

namespace fuzz::language {
enum : uint8_t {
  kTagBestLanguage = 0x10,
  kTagPackageList = 0x11,
  kTagRawList = 0x12,
  kTagLookup = 0x13,
  kTagAddPackages = 0x14,
};
}  // namespace fuzz::language

namespace fuzz::hobs {
enum : uint8_t { kTagRawHob = 0x10, kTagRawGuidHob = 0x11, kTagWalk = 0x12, kTagFigures = 0x13 };
}  // namespace fuzz::hobs

namespace fuzz::variables {
enum : uint8_t { kTagCall = 0x10 };
enum BootVariableCall : uint8_t {
  kReadOrder,
  kReadBootNext,
  kFreeNumber,
  kAppend,
  kRemove,
  kOptionList,
  kVendorViews,
  kReadRecoveryHandle,
  kWriteRecoveryHandle,
  kColdResetRecorded,
  kUseUpColdResetRecord,
  kCalls,
};
}  // namespace fuzz::variables

namespace fuzz::recovery {
enum : uint8_t { kTagDisk = 0x10, kTagPartition = 0x11, kTagSecurity = 0x12, kTagCall = 0x13 };
}  // namespace fuzz::recovery

namespace fuzz::legacy {
enum : uint8_t { kTagBbsTable = 0x10, kTagLowMemory = 0x11, kTagDisk = 0x12, kTagCall = 0x13 };
enum LegacyCall : uint8_t {
  kReadTable,
  kPriorities,
  kDescription,
  kBuildOption,
  kSataPath,
  kNvmePath,
  kPciPath,
  kBoot,
  kLegacyCalls,
};
}  // namespace fuzz::legacy

namespace fuzz::shortforms {
enum : uint8_t {
  kTagNode = 0x10,
  kTagTextNode = 0x11,
  kTagUsbDevice = 0x12,
  kTagVolume = 0x13,
  kTagSystemDisk = 0x14,
  kTagCall = 0x15,
};
}  // namespace fuzz::shortforms
