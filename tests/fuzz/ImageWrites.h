// The variables an image may write, each in the form it may write it, and
// the resets its start may end in.
//
// Both images boot through the library, and a boot may write: BootCurrent
// around it (2 bytes, boot-time and runtime access, deleted after the image
// returns), the deletion of BootNext, a Boot#### for an entry without a
// number under one neither BootOrder nor BootNext holds, numbers taken out of
// BootOrder (an option that is missing or malformed) with the vendor UEFI
// order kept in step, MemoryTypeInformation, the recovery variables
// ("F11ColdReset", "F11RequestVar", the two recovery handles),
// FilterBootOrderSupport before a disk boot, and the HDDP cache. Tarvik also
// keeps ConIn's backup while the engine locks the keyboard (ConIn,
// ConInBackup, ConInModify), switches Secure Boot around a USB-redirection
// boot (SecureBootEnable, RestoreBootSettings) and saves replaced options
// ("Boot%08x"); its option refresh rewrites, restores and deletes Boot####
// (each written one well-formed), keeps the vendor legacy order in step
// (OQ_LegacyBootOrder) and adds to BootOrder only the options it
// writes, once each. A variable whose reads fail is neither rewritten nor
// deleted, but for those written whatever they held (BootCurrent, the
// recovery requests and the search's handles, FilterBootOrderSupport,
// MemoryTypeInformation).
// Anything else is a finding.
#pragma once

#include <optional>
#include <vector>

#include "Firmware.h"
#include "ModuleWrites.h"

namespace fuzz {

// What the checks need to know about the store before the image starts.
struct StoreBefore {
  explicit StoreBefore(sim::Firmware &Fw);
  std::optional<std::vector<uint8_t>> BootOrder;
  std::optional<std::vector<uint8_t>> BootNext;
  std::optional<UINT32> SecureBootEnableAttributes;
  // Whether every read of the variable fails otherwise than with
  // EFI_NOT_FOUND (the input's read failures last the whole start).
  bool Unreadable(const ModuleWrite &W) const;

 private:
  const sim::VariableStore *Store_;
};

enum class Writer { Penlow, Tarvik };

// Aborts (a finding) on a write the image may not make.
void CheckWrites(Writer Image, const StoreBefore &Before, const std::vector<ModuleWrite> &Writes);

// Whether a reset that ended the boot is one the boot may make: the cold
// reset before a recovery boot (right after "F11ColdReset" was written), or
// the one after a changed memory-type table when the platform asks for it.
bool BootMayReset(const std::vector<ModuleWrite> &Writes, bool ResetOnMemoryTypeChange);

// Prints the writes, for a look at what an input does (FUZZ_TRACE=1).
void TraceWrites(const std::vector<ModuleWrite> &Writes);

// Whether a cold reset is the one that follows Tarvik's Secure Boot switch
// around a USB-redirection boot, right after the writes the next boot
// relies on took: Secure Boot off after the restore mark, or Secure Boot on
// again (the mark's deletion may fail).
bool SecureBootSwitchMayReset(const std::vector<ModuleWrite> &Writes);

// The HDDP cache as written: deleted, or a multi-instance path of exactly
// its size with at most HDDP_MAX_INSTANCES instances, the first (the
// partition just matched) holding a hard-drive node, written with
// attributes 3 (a move to the front) or 7 (a partition added).
bool IsWellFormedHddpWrite(const ModuleWrite &W);

// A load option with a terminated description and a file path list that
// walks to its end node inside the data.
bool IsWellFormedLoadOption(const std::vector<uint8_t> &Data);

}  // namespace fuzz
