// The tables of the memory-type-information update for the tests: a HOB
// list with the hand-off table and the previous boot's figures, and this
// boot's figures as the configuration table.
#pragma once

#include <cstring>
#include <vector>

#include "Firmware.h"
#include "Hob.h"
#include "LoadOptionBytes.h"
#include "PlatformVariables.h"
#include "Sweep.h"

inline bool operator==(const EFI_MEMORY_TYPE_INFORMATION &A, const EFI_MEMORY_TYPE_INFORMATION &B) {
  return A.Type == B.Type && A.NumberOfPages == B.NumberOfPages;
}

namespace oqtest {

using Figures = std::vector<EFI_MEMORY_TYPE_INFORMATION>;

// A HOB list with the hand-off table and the previous boot's figures.
class HobList {
 public:
  HobList(EFI_BOOT_MODE Mode, const Figures &Previous) {
    EFI_HOB_HANDOFF_INFO_TABLE Phit{};
    Phit.Header = {EFI_HOB_TYPE_HANDOFF, sizeof(Phit), 0};
    Phit.Version = EFI_HOB_HANDOFF_TABLE_VERSION;
    Phit.BootMode = Mode;
    Add(&Phit, sizeof(Phit));
    EFI_HOB_GUID_TYPE Guid{};
    size_t DataSize = Previous.size() * sizeof(EFI_MEMORY_TYPE_INFORMATION);
    Guid.Header = {EFI_HOB_TYPE_GUID_EXTENSION, (UINT16)(sizeof(Guid) + DataSize), 0};
    Guid.Name = gMemoryTypeInformationGuid;
    Add(&Guid, sizeof(Guid));
    Add(Previous.data(), DataSize);
    EFI_HOB_GENERIC_HEADER End = {EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof(End), 0};
    Add(&End, sizeof(End));
  }
  void *Start() { return Words_.data(); }
  // The figures in the HOB now (the update writes them in place).
  Figures Previous() const {
    Figures Out((Bytes_ - sizeof(EFI_HOB_HANDOFF_INFO_TABLE) - sizeof(EFI_HOB_GUID_TYPE) - 8) /
                sizeof(EFI_MEMORY_TYPE_INFORMATION));
    memcpy(Out.data(), reinterpret_cast<const uint8_t *>(Words_.data()) + sizeof(EFI_HOB_HANDOFF_INFO_TABLE) + sizeof(EFI_HOB_GUID_TYPE),
           Out.size() * sizeof(EFI_MEMORY_TYPE_INFORMATION));
    return Out;
  }

 private:
  void Add(const void *Data, size_t Size) {
    Words_.resize((Bytes_ + Size + 7) / 8);
    memcpy(reinterpret_cast<uint8_t *>(Words_.data()) + Bytes_, Data, Size);
    Bytes_ += Size;
  }
  std::vector<uint64_t> Words_;
  size_t Bytes_ = 0;
};

inline Bytes BytesOf(const Figures &F) {
  const auto *Raw = reinterpret_cast<const uint8_t *>(F.data());
  return Bytes(Raw, Raw + F.size() * sizeof(EFI_MEMORY_TYPE_INFORMATION));
}

// Publishes the HOB list and this boot's figures (unless NULL), and rebinds
// the library so that it finds the list.
inline void PublishMemoryTypeTables(sim::Firmware &Fw, HobList &Hobs, Figures *Current) {
  Fw.InstallConfigurationTable(gEfiHobListGuid, Hobs.Start());
  if (Current != nullptr) {
    Fw.InstallConfigurationTable(gMemoryTypeInformationGuid, Current->data());
  }
  sim::BindLibrary(Fw);
}

}  // namespace oqtest
