// The variable writes the code under test makes itself: SetVariable calls
// through the system table's runtime services, which the machine's
// stand-ins (a language component writing PlatformLang, say) do not use.
// The log wraps the machine's SetVariable for as long as it lives.
#pragma once

#include <string>
#include <vector>

#include "Firmware.h"

namespace fuzz {

// As the recorder keeps a write (its stamp is not filled here).
using ModuleWrite = sim::VariableWrite;

class ModuleWrites {
 public:
  explicit ModuleWrites(sim::Firmware &Fw);
  ~ModuleWrites();
  ModuleWrites(const ModuleWrites &) = delete;
  ModuleWrites &operator=(const ModuleWrites &) = delete;

  const std::vector<ModuleWrite> &All() const { return Writes_; }

 private:
  static EFI_STATUS EFIAPI SetVariable(CHAR16 *Name, EFI_GUID *Guid, UINT32 Attributes, UINTN Size, VOID *Data);
  sim::Firmware &Fw_;
  EFI_SET_VARIABLE Original_;
  ModuleWrites *Previous_;
  std::vector<ModuleWrite> Writes_;
};

bool SameGuid(const EFI_GUID &A, const EFI_GUID &B);

}  // namespace fuzz
