// The HOB walks and the memory-type update over a HOB list the input lays
// out. Each HOB is a header with the type and length the input gives and
// that many bytes (a length below the header's is stored as it is and
// occupies one header): lengths stay multiples of 8 and the list ends with
// its end HOB, as PI lays a list out, but any HOB may be shorter than the
// structure of its type. The list is held in a block of exactly its size.
//
// Invariants: a walk for a type returns exactly the HOBs of that type on
// the chain, in order, up to the end HOB or the first HOB too short to step
// over; a GUID walk returns the GUID HOBs with that name that hold a whole
// GUID header; the memory-type update writes MemoryTypeInformation exactly
// when the figures change or the variable is new, with the HOB's data
// updated by the rules of the figures (checked against a plain
// recomputation), and resets only after a change it wrote when the platform
// asks for that; nothing is left in the pool.
//
// Records (after the shared ones of FuzzMachine.h, whose variables, PCD
// settings and memory-type table this fuzzer takes; its HOB records do not
// apply):
//   0x10 HOB             type u16, length u16 (rounded down to a multiple of 8), payload
//   0x11 GUID HOB        GUID selector (FuzzMachine.h), length u16, data
//   0x12 walk            type u16 (or, with 0x8000 set, a GUID selector)
//   0x13 figures         previous u32, current u32, boot mode u32
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "FuzzInput.h"
#include "FuzzMachine.h"
#include "FuzzRequire.h"
#include "Hob.h"
#include "LibraryFuzz.h"
#include "LibraryRecords.h"
#include "Misc.h"
#include "ModuleWrites.h"
#include "Pcd.h"
#include "PlatformVariables.h"

namespace {

using fuzz::Fields;
using fuzz::Record;
using namespace fuzz::hobs;

constexpr size_t kMaxHobs = 64;
constexpr size_t kMaxCalls = 16;

void PutHeader(std::vector<uint8_t> &List, uint16_t Type, uint16_t Length) {
  uint8_t H[8] = {uint8_t(Type), uint8_t(Type >> 8), uint8_t(Length), uint8_t(Length >> 8), 0, 0, 0, 0};
  List.insert(List.end(), H, H + 8);
}

// One HOB: its header and Length - 8 bytes of Body (zero-padded), or one
// header for a length below it.
void PutHob(std::vector<uint8_t> &List, uint16_t Type, uint16_t Length, std::vector<uint8_t> Body) {
  Length &= ~uint16_t(7);
  PutHeader(List, Type, Length);
  if (Length > 8) {
    Body.resize(Length - 8);
    List.insert(List.end(), Body.begin(), Body.end());
  }
}

uint16_t Le16(const uint8_t *P) { return uint16_t(P[0] | (P[1] << 8)); }
uint32_t Le32(const uint8_t *P) { return uint32_t(P[0] | (P[1] << 8) | (P[2] << 16) | (uint32_t(P[3]) << 24)); }

// The chain as a plain walk finds it: offsets of the HOBs before the end
// HOB or the first too-short one.
std::vector<size_t> Chain(const uint8_t *List, size_t Size) {
  std::vector<size_t> Out;
  for (size_t At = 0; At + 8 <= Size;) {
    uint16_t Type = Le16(List + At), Length = Le16(List + At + 2);
    if (Type == EFI_HOB_TYPE_END_OF_HOB_LIST || Length < 8) {
      break;
    }
    Out.push_back(At);
    At += Length;
  }
  return Out;
}

// The reference of the figures' rules.
uint32_t ReferencePages(uint32_t Previous, uint32_t Current, uint32_t BootMode) {
  uint32_t Grown = Current + Current / 4;
  uint32_t Next;
  if (Current > Previous) {
    Next = Grown;
  } else if (Current + Current / 2 >= Previous) {
    Next = Previous;
  } else {
    Next = BootMode == BOOT_WITH_DEFAULT_SETTINGS ? Grown : Previous;
  }
  return Next > 0 && Next < 4 ? 4 : Next;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::vector<Record> Records = fuzz::ReadRecords(Data, Size);
  fuzz::MachineFacts Facts;
  std::vector<Record> Calls;
  uint32_t BootMode = BOOT_WITH_FULL_CONFIGURATION;
  // The hand-off HOB first, then the input's.
  std::vector<uint8_t> List;
  std::vector<uint8_t> Handoff(48, 0);
  size_t Hobs = 0;
  for (const Record &R : Records) {
    Fields F(R.Bytes);
    if (R.Tag == fuzz::kTagBootMode) {
      BootMode = F.U32();
    } else if (R.Tag == fuzz::kTagHob || R.Tag == fuzz::kTagGuidHob) {
      // The shared HOB records have no length of their own: this fuzzer's do.
    } else if (Facts.Take(R)) {
    } else if ((R.Tag == kTagRawHob || R.Tag == kTagRawGuidHob) && Hobs < kMaxHobs) {
      Hobs++;
    } else if ((R.Tag == kTagWalk || R.Tag == kTagFigures) && Calls.size() < kMaxCalls) {
      Calls.push_back(R);
    }
  }
  std::memcpy(Handoff.data() + 4, &BootMode, 4);
  PutHob(List, EFI_HOB_TYPE_HANDOFF, 56, Handoff);
  for (const Record &R : Records) {
    Fields F(R.Bytes);
    if (R.Tag == kTagRawHob) {
      uint16_t Type = F.U16();
      uint16_t Length = F.U16();
      PutHob(List, Type == EFI_HOB_TYPE_END_OF_HOB_LIST ? 0 : Type, Length, F.Rest());
    } else if (R.Tag == kTagRawGuidHob) {
      const EFI_GUID &Guid = fuzz::ChooseHobGuid(F.U8());
      uint16_t Length = F.U16();
      std::vector<uint8_t> Body(reinterpret_cast<const uint8_t *>(&Guid),
                                reinterpret_cast<const uint8_t *>(&Guid) + 16);
      std::vector<uint8_t> Rest = F.Rest();
      Body.insert(Body.end(), Rest.begin(), Rest.end());
      PutHob(List, EFI_HOB_TYPE_GUID_EXTENSION, Length, Body);
    }
    if (List.size() > 0x40000) {
      break;
    }
  }
  PutHeader(List, EFI_HOB_TYPE_END_OF_HOB_LIST, 8);

  sim::Firmware Fw;
  {
    Facts.ApplyToStore(Fw);
    sim::PcdDatabase Pcd(Fw);
    Facts.ApplyToPcd(Pcd);
    sim::HobList Published(Fw, List);
    Facts.PublishMemoryTypeTable(Fw);
    fuzz::ModuleWrites Writes(Fw);
    fuzz::Library().Fresh();
    const auto *Start = static_cast<const uint8_t *>(Published.Start());
    // The list as the library walks it, and what the update found there.
    std::vector<uint8_t> Before(Start, Start + List.size());
    std::vector<size_t> Offsets = Chain(Start, List.size());
    // Whether the variable exists as the update asks (a read of no bytes).
    UINTN ProbeSize = 0;
    bool Existed = Fw.Variables().Get(MEMORY_TYPE_INFORMATION_VARIABLE_NAME, &gMemoryTypeInformationGuid, nullptr,
                                      &ProbeSize, nullptr) == EFI_BUFFER_TOO_SMALL;
    auto Outcome = Fw.RunBoot([&] {
      fuzz::Library().Bind(Fw.ImageHandle(), Fw.SystemTable());
      FUZZ_REQUIRE(fuzz::Library().HobList() == Start, "the library finds the published list");
      for (const Record &R : Calls) {
        Fields F(R.Bytes);
        if (R.Tag == kTagFigures) {
          uint32_t Previous = F.U32(), Current = F.U32(), Mode = F.U32();
          FUZZ_REQUIRE(
              fuzz::Library().NextMemoryTypePages(Previous, Current, Mode) == ReferencePages(Previous, Current, Mode),
              "the figures follow their rules");
          continue;
        }
        uint16_t Selector = F.U16();
        bool ByGuid = (Selector & 0x8000) != 0;
        const EFI_GUID &Guid = fuzz::ChooseHobGuid(uint8_t(Selector));
        uint16_t Type = ByGuid ? EFI_HOB_TYPE_GUID_EXTENSION : Selector;
        std::vector<size_t> Expected;
        for (size_t At : Offsets) {
          if (Le16(Start + At) == Type &&
              (!ByGuid || (Le16(Start + At + 2) >= 24 && std::memcmp(Start + At + 8, &Guid, 16) == 0))) {
            Expected.push_back(At);
          }
        }
        std::vector<size_t> Found;
        for (const VOID *Hob = ByGuid ? fuzz::Library().NextGuidHob(&Guid, Start)
                                      : fuzz::Library().NextHob(Type, Start);
             Hob != nullptr && Found.size() <= Offsets.size();) {
          const auto *At = static_cast<const uint8_t *>(Hob);
          FUZZ_REQUIRE(At >= Start && At + 8 <= Start + List.size(), "a HOB found lies in the list");
          Found.push_back(size_t(At - Start));
          const VOID *Next = At + Le16(At + 2);
          Hob = ByGuid ? fuzz::Library().NextGuidHob(&Guid, Next) : fuzz::Library().NextHob(Type, Next);
        }
        FUZZ_REQUIRE(Found == Expected, "a walk finds exactly the HOBs of its type on the chain");
      }
      fuzz::Library().UpdateMemoryTypeInformation();
    });

    // The update: Previous is the first memory-type GUID HOB on the chain
    // that holds a whole header, Current the configuration table.
    std::optional<size_t> Hob;
    for (size_t At : Offsets) {
      if (Le16(Start + At) == EFI_HOB_TYPE_GUID_EXTENSION && Le16(Start + At + 2) >= 24 &&
          std::memcmp(Start + At + 8, &gMemoryTypeInformationGuid, 16) == 0) {
        Hob = At;
        break;
      }
    }
    auto *Table =
        static_cast<const EFI_MEMORY_TYPE_INFORMATION *>(Fw.FindConfigurationTable(gMemoryTypeInformationGuid));
    // The hand-off HOB is always the first, whole.
    bool Recovery = BootMode == BOOT_IN_RECOVERY_MODE;
    uint32_t Mode = BootMode;
    std::vector<uint8_t> Expected;
    bool Changed = false;
    if (!Recovery && Table != nullptr && Hob) {
      size_t DataSize = Le16(Before.data() + *Hob + 2) - 24;
      Expected.assign(Before.begin() + *Hob + 24, Before.begin() + *Hob + 24 + DataSize);
      for (size_t I = 0; I + 8 <= DataSize && Le32(&Expected[I]) != 15; I += 8) {
        const EFI_MEMORY_TYPE_INFORMATION *Use = nullptr;
        for (size_t J = 0; J < 256 && Table[J].Type != 15; J++) {
          if (Table[J].Type == Le32(&Expected[I])) {
            Use = &Table[J];
            break;
          }
        }
        if (Use != nullptr) {
          uint32_t Next = ReferencePages(Le32(&Expected[I + 4]), Use->NumberOfPages, Mode);
          if (Next != Le32(&Expected[I + 4])) {
            std::memcpy(&Expected[I + 4], &Next, 4);
            Changed = true;
          }
        }
      }
    }
    bool ShouldWrite =
        !Recovery && Table != nullptr && Hob && (Changed || Mode == BOOT_WITH_DEFAULT_SETTINGS || !Existed);
    std::vector<fuzz::ModuleWrite> Made = Writes.All();
    if (!ShouldWrite) {
      FUZZ_REQUIRE(Made.empty() && !Outcome.WasReset(), "no change, no write and no reset");
    } else {
      FUZZ_REQUIRE(
          Made.size() == 1 && Made[0].Data == Expected && Made[0].Attributes == MEMORY_TYPE_INFORMATION_ATTRIBUTES,
          "the HOB's data is written with the figures updated");
      if (Outcome.WasReset()) {
        FUZZ_REQUIRE(Existed && Mode != BOOT_WITH_DEFAULT_SETTINGS && !EFI_ERROR(Made[0].Status) &&
                         Facts.MayResetOnMemoryTypeChange(),
                     "a reset follows only a change the platform wants a reset for");
      }
    }
    FUZZ_REQUIRE(Outcome.End != sim::BootEnd::Hung, "the walks end");
  }
  Fw.CheckLeaks();
  return 0;
}
