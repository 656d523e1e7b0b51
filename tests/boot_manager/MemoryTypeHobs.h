// The tables of the memory-type-information update for the tests: the
// previous boot's figures in a GUID HOB of the HOB list (with the boot mode in
// its hand-off table), and this boot's figures as the configuration table.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "Firmware.h"
#include "HobLib.h"
#include "Hobs.h"
#include "LoadOptionBytes.h"
#include "Misc.h"
#include "PlatformVariables.h"
#include "Sweep.h"

inline bool operator==(const EFI_MEMORY_TYPE_INFORMATION &A, const EFI_MEMORY_TYPE_INFORMATION &B) {
  return A.Type == B.Type && A.NumberOfPages == B.NumberOfPages;
}

namespace oqtest {

using Figures = std::vector<EFI_MEMORY_TYPE_INFORMATION>;

inline Bytes BytesOf(const Figures &F) {
  const auto *Raw = reinterpret_cast<const uint8_t *>(F.data());
  return Bytes(Raw, Raw + F.size() * sizeof(EFI_MEMORY_TYPE_INFORMATION));
}

// Publishes both tables (this boot's unless Current is NULL) and rebinds the
// library so that it finds the HOB list. Current must outlive the tables.
struct MemoryTypeTables {
  std::unique_ptr<sim::HobList> Hobs;

  MemoryTypeTables(sim::Firmware &Fw, EFI_BOOT_MODE Mode, const Figures &Previous, Figures *Current) {
    Hobs = std::make_unique<sim::HobList>(
        Fw, sim::HobListBuilder(Mode).Guid(gMemoryTypeInformationGuid, BytesOf(Previous)).Build());
    Fw.InstallConfigurationTable(gMemoryTypeInformationGuid, Current != nullptr ? Current->data() : nullptr);
    sim::BindLibrary(Fw);
  }
  // The previous figures as the HOB holds them now (the update writes them in
  // place).
  static Figures Previous() {
    const VOID *Hob = GetFirstGuidHob(&gMemoryTypeInformationGuid);
    Figures Out(Hob != nullptr ? GET_GUID_HOB_DATA_SIZE(Hob) / sizeof(EFI_MEMORY_TYPE_INFORMATION) : 0);
    if (!Out.empty()) {
      memcpy(Out.data(), GET_GUID_HOB_DATA(Hob), Out.size() * sizeof(EFI_MEMORY_TYPE_INFORMATION));
    }
    return Out;
  }
};

}  // namespace oqtest
