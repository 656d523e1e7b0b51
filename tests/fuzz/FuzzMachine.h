// What the machine-level fuzzers share: the facts about the machine that
// both images read, given by records of the input (FuzzInput.h) with the
// tags below (0x01 to 0x0F; each fuzzer's own records use the tags above).
//
//   0x01 variable          selector, number u16, attributes u8, data
//   0x02 read failure      selector, number u16, failure: every read of the name fails
//   0x03 write failure     selector, number u16, failure: every write of the name fails
//   0x04 nth write failure ordinal u8, failure: the ordinal-th write from the start fails
//   0x05 HOB               type u16, payload (after the hand-off HOB, before the end HOB)
//   0x06 GUID HOB          GUID selector, data
//   0x07 boot mode         u32 (in the hand-off HOB)
//   0x08 PCD               setting selector, value
//   0x09 store capacity    non-volatile u32, volatile u32, largest variable u32
//   0x0A memory-type table pairs of u32 (type, pages): the configuration table, with its end entry
//
// Selectors of variables and failures: FuzzVariables.h.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Firmware.h"
#include "FuzzInput.h"
#include "Hobs.h"
#include "Legacy.h"
#include "Misc.h"
#include "Pcd.h"
#include "PlatformVariables.h"

namespace fuzz {

enum : uint8_t {
  kTagVariable = 0x01,
  kTagReadFailure = 0x02,
  kTagWriteFailure = 0x03,
  kTagNthWriteFailure = 0x04,
  kTagHob = 0x05,
  kTagGuidHob = 0x06,
  kTagBootMode = 0x07,
  kTagPcd = 0x08,
  kTagCapacity = 0x09,
  kTagMemoryTypeTable = 0x0A,
};

// GUIDs of GUID HOBs, by selector.
enum : uint8_t { kHobMemoryTypeInformation = 0, kHobMeInfo, kHobMePlatform, kHobMeStatus, kHobOther, kHobGuids };
const EFI_GUID &ChooseHobGuid(uint8_t Selector);

// Platform settings the images read, by selector.
enum : uint8_t {
  kPcdStartupMenuNoSetup = 0,
  kPcdMemoryTypeUpdate,
  kPcdResetOnMemoryTypeChange,
  kPcdEncryptedDiskStateSwitch,
  kPcdEncryptedDiskUsbConnected,
  kPcdSetting320,
  kPcdMeKeyboardLock,
  kPcdMeUsbrPortAdmitted,
  kPcdPreBootAuthActive,
  kPcdSettings,
};

// A legacy BIOS record's fields: the HDD count u8 (0-4), then BBS entries
// as stored, at most MaxEntries; they replace the BIOS's table.
void FillLegacyBios(sim::LegacyBios &Bios, Fields &F, size_t MaxEntries = 32);

// The shared facts of one input, applied to a machine in the order the
// store, the HOB list and the PCD database need.
class MachineFacts {
 public:
  // Takes the records with the tags above; returns false for the others.
  bool Take(const Record &R);
  // Takes the shared records of an input and returns those of CallTag, at
  // most MaxCalls of them (the calls a library-level fuzzer makes).
  std::vector<Record> TakeAll(const std::vector<Record> &Records, uint8_t CallTag, size_t MaxCalls);
  // The store's variables and failures.
  void ApplyToStore(sim::Firmware &Fw) const;
  // The PCD values (after the fuzzer's own defaults).
  void ApplyToPcd(sim::PcdDatabase &Pcd) const;
  // The HOB list; published on the machine.
  std::unique_ptr<sim::HobList> PublishHobs(sim::Firmware &Fw) const;
  // The memory-type configuration table, if the input gives one; the table
  // stays valid while the facts live.
  void PublishMemoryTypeTable(sim::Firmware &Fw);
  // Whether the input resets on a memory-type change (the reset the boot
  // may make).
  bool MayResetOnMemoryTypeChange() const;

 private:
  std::vector<Record> Store_;
  std::vector<Record> Hobs_;
  std::vector<Record> Pcds_;
  std::optional<uint32_t> BootMode_;
  std::optional<std::vector<EFI_MEMORY_TYPE_INFORMATION>> MemoryTypes_;
};

}  // namespace fuzz
