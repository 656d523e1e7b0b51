// The readers and writers of the boot variables over a store the input
// fills (FuzzMachine.h: any contents, sizes and attributes, read and write
// failures): the option orders and BootNext, a free option number, adding
// to and taking from an order, the option list, the vendor records' views,
// the recovery handles and the cold-reset record.
//
// Invariants, each against what the store held before the call:
//   - an order reads as its whole UINT16 entries; BootNext as its first two
//     bytes, only when it has them;
//   - a free number is the lowest one that neither the order nor (for
//     BootOrder) BootNext holds, and a store that cannot be read gives none;
//   - an append adds the number behind the order's whole entries, never
//     twice; a removal takes out its first occurrence and nothing else;
//   - the option list holds only numbers of BootNext and BootOrder, BootNext
//     first, each entry whole (its texts and path in pool blocks of their
//     own), and BootOrder loses only numbers the list left out;
//   - the vendor views answer what the records' bytes say (a byte outside the
//     record reads as its default);
//   - a recovery handle reads as the eight stored bytes or as none; a handle
//     written reads back; the cold-reset record reads as its one byte;
//   - nothing is written but the orders, the vendor UEFI order, the recovery
//     handles and the cold-reset record, and no pool is left behind.
//
// Records (after the shared ones of FuzzMachine.h):
//   0x10 call            kind (BootVariableCall), then its arguments: an order selector (0 BootOrder,
//                        1 DriverOrder), a number u16, a handle value u64, a flag
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "FuzzInput.h"
#include "FuzzMachine.h"
#include "FuzzRequire.h"
#include "LibraryFuzz.h"
#include "LibraryRecords.h"
#include "ModuleWrites.h"
#include "VendorVariables.h"

namespace {

using fuzz::Fields;
using fuzz::Record;
using namespace fuzz::variables;

constexpr size_t kMaxCalls = 24;

// A variable as a reader sees it: the data, when GetVariable gives it.
struct Stored {
  EFI_STATUS Status = EFI_NOT_FOUND;
  std::vector<uint8_t> Data;
  UINT32 Attributes = 0;
};

Stored Read(sim::Firmware &Fw, const char16_t *Name, const EFI_GUID &Guid) {
  Stored Out;
  UINTN Size = 0;
  Out.Status = Fw.Variables().Get(Name, &Guid, &Out.Attributes, &Size, nullptr);
  if (Out.Status == EFI_BUFFER_TOO_SMALL) {
    Out.Data.resize(Size);
    Out.Status = Fw.Variables().Get(Name, &Guid, &Out.Attributes, &Size, Out.Data.data());
  }
  return Out;
}

// A variable as the store holds it, whatever reads would answer (what a
// write left behind).
Stored Held(sim::Firmware &Fw, const char16_t *Name, const EFI_GUID &Guid) {
  Stored Out;
  if (auto V = Fw.Variables().Read(Name, Guid)) {
    Out.Status = EFI_SUCCESS;
    Out.Data = V->Data;
    Out.Attributes = V->Attributes;
  }
  return Out;
}

std::vector<uint16_t> Numbers(const std::vector<uint8_t> &Data) {
  std::vector<uint16_t> Out;
  for (size_t I = 0; I + 1 < Data.size(); I += 2) {
    Out.push_back(uint16_t(Data[I] | (Data[I + 1] << 8)));
  }
  return Out;
}

template <class T> T Byte(const std::vector<uint8_t> &Data, size_t At, T Default) {
  return At < Data.size() ? T(Data[At]) : Default;
}

// What the vendor views answer for these bytes.
FuzzVendorAnswers Reference(const std::vector<uint8_t> &Uefi, const std::vector<uint8_t> &Legacy,
                            const std::vector<uint8_t> &Switches) {
  auto Count = [](const std::vector<uint8_t> &R) -> UINTN {
    if (R.size() < 2) {
      return 0;
    }
    UINTN Stored = std::min<UINTN>(R[0] | (R[1] << 8), VENDOR_BOOT_ORDER_ENTRIES);
    UINTN Room = R.size() > offsetof(VendorBootOrder, OptionNumbers)
                     ? (R.size() - offsetof(VendorBootOrder, OptionNumbers)) / 2
                     : 0;
    return std::min(Stored, Room);
  };
  FuzzVendorAnswers A{};
  A.UefiClassEnabled = Byte<uint8_t>(Uefi, offsetof(VendorBootOrder, ClassEnabled), 0) != 0;
  A.LegacyClassEnabled = Byte<uint8_t>(Legacy, offsetof(VendorBootOrder, ClassEnabled), 0) != 0;
  A.UefiCount = Count(Uefi);
  A.LegacyCount = Count(Legacy);
  A.NetworkBoot = Byte<uint8_t>(Switches, 0, 0) == VENDOR_NETWORK_BOOT_ENABLED;
  A.RemovableMediaBoot = Byte<uint8_t>(Switches, 4, 0) != 0;
  A.UsbBoot = Byte<uint8_t>(Switches, 5, 0) != 0;
  return A;
}

bool Same(const FuzzVendorAnswers &A, const FuzzVendorAnswers &B) {
  return A.UefiClassEnabled == B.UefiClassEnabled && A.LegacyClassEnabled == B.LegacyClassEnabled &&
         A.UefiCount == B.UefiCount && A.LegacyCount == B.LegacyCount && A.NetworkBoot == B.NetworkBoot &&
         A.RemovableMediaBoot == B.RemovableMediaBoot && A.UsbBoot == B.UsbBoot;
}

void CheckEntry(sim::Firmware &Fw, const BootOptionEntry &E) {
  auto Owned = [&](const void *P) { return P != nullptr && Fw.Pool().Find(P) != nullptr; };
  FUZZ_REQUIRE(E.OptionNumber <= 0xFFFF && E.OptionType == OptionTypeBoot, "an entry has a Boot#### number");
  FUZZ_REQUIRE(Owned(E.Description) && Owned(E.FilePath), "an entry's description and path are its own blocks");
  const sim::PoolBlock *Text = Fw.Pool().Find(E.Description);
  size_t Chars = Text->Size / 2, N = 0;
  while (N < Chars && E.Description[N] != 0) {
    N++;
  }
  FUZZ_REQUIRE(N < Chars, "an entry's description is terminated in its block");
  FUZZ_REQUIRE((E.OptionalData == nullptr) == (E.OptionalDataSize == 0),
               "optional data has a size exactly when it is there");
  if (E.OptionalData != nullptr) {
    const sim::PoolBlock *Data = Fw.Pool().Find(E.OptionalData);
    FUZZ_REQUIRE(Data != nullptr && Data->Size >= E.OptionalDataSize, "optional data is a block of its size");
  }
}

void RunCall(sim::Firmware &Fw, Fields &F) {
  uint8_t Kind = F.U8() % kCalls;
  bool Driver = F.Flag();
  uint16_t Number = F.U16();
  uint64_t Value = F.U64();
  bool Flag = F.Flag();
  const char16_t *OrderName = Driver ? u"DriverOrder" : u"BootOrder";
  const char16_t *HandleName = Flag ? MBR_OS_RECOVERY_HANDLE_VARIABLE_NAME : GPT_OS_RECOVERY_HANDLE_VARIABLE_NAME;
  Stored Order = Read(Fw, OrderName, gEfiGlobalVariableGuid);
  Stored OrderHeld = Held(Fw, OrderName, gEfiGlobalVariableGuid);
  Stored Next = Read(Fw, u"BootNext", gEfiGlobalVariableGuid);
  if (std::getenv("FUZZ_TRACE") != nullptr) {
    std::fprintf(stderr, "call %u on %s, number %u, order of %zu bytes (status 0x%llx)\n", Kind,
                 Driver ? "DriverOrder" : "BootOrder", Number, Order.Data.size(), (unsigned long long)Order.Status);
  }
  switch (Kind) {
    case kReadOrder: {
      UINT16 *Entries = nullptr;
      UINTN Count = 0;
      EFI_STATUS Status = fuzz::Library().ReadOptionOrder(OrderName, &Entries, &Count);
      FUZZ_REQUIRE(Status == Order.Status || (EFI_ERROR(Status) && EFI_ERROR(Order.Status)),
                   "the order reads as stored");
      if (!EFI_ERROR(Status)) {
        std::vector<uint16_t> Got(Entries, Entries + Count);
        FUZZ_REQUIRE(Got == Numbers(Order.Data), "an order reads as its whole entries");
      }
      if (Entries != nullptr) {
        Fw.BootServices()->FreePool(Entries);
      }
      break;
    }
    case kReadBootNext: {
      UINT16 Got = 0;
      EFI_STATUS Status = EFI_SUCCESS;
      BOOLEAN Has = fuzz::Library().ReadBootNext(&Got, &Status);
      bool Expected = !EFI_ERROR(Next.Status) && Next.Data.size() >= 2;
      FUZZ_REQUIRE(Has == Expected, "BootNext is there when it holds two bytes");
      if (Has) {
        FUZZ_REQUIRE(Got == Numbers(Next.Data)[0], "BootNext is its first two bytes");
      }
      break;
    }
    case kFreeNumber: {
      UINT16 Got = 0;
      EFI_STATUS Status = fuzz::Library().FindFreeOptionNumber(OrderName, &Got);
      bool Unreadable = (EFI_ERROR(Order.Status) && Order.Status != EFI_NOT_FOUND) ||
                        (!Driver && EFI_ERROR(Next.Status) && Next.Status != EFI_NOT_FOUND);
      if (Unreadable) {
        FUZZ_REQUIRE(EFI_ERROR(Status), "no number is free in a store that cannot be read");
        break;
      }
      std::vector<uint16_t> Taken = Numbers(Order.Data);
      if (!Driver && Next.Data.size() >= 2) {
        Taken.push_back(Numbers(Next.Data)[0]);
      }
      if (!EFI_ERROR(Status)) {
        FUZZ_REQUIRE(std::count(Taken.begin(), Taken.end(), Got) == 0, "a free number is not taken");
        for (uint16_t Lower = 0; Lower < Got; Lower++) {
          FUZZ_REQUIRE(std::count(Taken.begin(), Taken.end(), Lower) != 0, "a free number is the lowest");
        }
      }
      break;
    }
    case kAppend: {
      EFI_STATUS Status = fuzz::Library().AppendToOptionOrder(OrderName, Number);
      Stored After = Held(Fw, OrderName, gEfiGlobalVariableGuid);
      std::vector<uint16_t> Before = Numbers(Order.Data);
      if (!EFI_ERROR(Status)) {
        FUZZ_REQUIRE(std::count(Before.begin(), Before.end(), Number) == 0, "a number is never appended twice");
        Before.push_back(Number);
        FUZZ_REQUIRE(Numbers(After.Data) == Before && After.Data.size() == Before.size() * 2,
                     "an append adds the number behind the whole entries");
      }
      break;
    }
    case kRemove: {
      EFI_STATUS Status = fuzz::Library().RemoveFromOptionOrder(OrderName, Number);
      Stored After = Held(Fw, OrderName, gEfiGlobalVariableGuid);
      if (std::getenv("FUZZ_TRACE") != nullptr) {
        std::fprintf(stderr, "removal: status 0x%llx, %zu bytes left\n", (unsigned long long)Status, After.Data.size());
      }
      std::vector<uint16_t> Before = Numbers(Order.Data);
      auto It = std::find(Before.begin(), Before.end(), Number);
      if (!EFI_ERROR(Status)) {
        FUZZ_REQUIRE(It != Before.end(), "only a listed number is removed");
        Before.erase(It);
        FUZZ_REQUIRE(Numbers(After.Data) == Before, "a removal takes out the first occurrence only");
      } else if (It == Before.end() || EFI_ERROR(Order.Status)) {
        FUZZ_REQUIRE(After.Data == OrderHeld.Data, "a failed removal leaves the order");
      }
      break;
    }
    case kOptionList: {
      std::vector<uint16_t> OrderBefore = Numbers(Read(Fw, u"BootOrder", gEfiGlobalVariableGuid).Data);
      std::vector<uint16_t> HeldBefore = Numbers(Held(Fw, u"BootOrder", gEfiGlobalVariableGuid).Data);
      std::optional<uint16_t> NextNumber;
      if (!EFI_ERROR(Next.Status) && Next.Data.size() >= 2) {
        NextNumber = Numbers(Next.Data)[0];
      }
      UINTN Count = 0;
      BootOptionEntry *Entries = fuzz::Library().GetBootOptionEntries(&Count);
      FUZZ_REQUIRE((Entries == nullptr) == (Count == 0), "an empty list is no list");
      std::vector<uint16_t> Got;
      for (UINTN I = 0; I < Count; I++) {
        CheckEntry(Fw, Entries[I]);
        uint16_t N = uint16_t(Entries[I].OptionNumber);
        Got.push_back(N);
        FUZZ_REQUIRE(std::count(OrderBefore.begin(), OrderBefore.end(), N) != 0 || NextNumber == N,
                     "the list holds only numbers of BootNext and BootOrder");
        FUZZ_REQUIRE(!Entries[I].IsBootNext || NextNumber == N, "only BootNext's entry is marked as BootNext");
        if (I > 0 && NextNumber && Got[0] != *NextNumber) {
          FUZZ_REQUIRE(N != *NextNumber || std::count(OrderBefore.begin(), OrderBefore.end(), N) != 0,
                       "BootNext's entry comes first");
        }
      }
      // BootOrder loses only numbers the list left out.
      std::vector<uint16_t> OrderAfter = Numbers(Held(Fw, u"BootOrder", gEfiGlobalVariableGuid).Data);
      for (uint16_t N : HeldBefore) {
        if (std::count(OrderAfter.begin(), OrderAfter.end(), N) < std::count(HeldBefore.begin(), HeldBefore.end(), N)) {
          FUZZ_REQUIRE(std::count(Got.begin(), Got.end(), N) == 0, "BootOrder loses only numbers the list left out");
        }
      }
      for (uint16_t N : OrderAfter) {
        FUZZ_REQUIRE(std::count(HeldBefore.begin(), HeldBefore.end(), N) != 0, "the list adds no number to BootOrder");
      }
      if (Entries != nullptr) {
        FUZZ_REQUIRE(fuzz::Library().FreeBootOptionEntries(Entries, Count) == EFI_SUCCESS, "the list is given back");
      }
      break;
    }
    case kVendorViews: {
      Stored Uefi = Read(Fw, OQ_UEFI_BOOT_ORDER_VARIABLE_NAME, gOqVariableGuid);
      Stored Legacy = Read(Fw, OQ_LEGACY_BOOT_ORDER_VARIABLE_NAME, gOqVariableGuid);
      Stored Switches = Read(Fw, OQ_BOOT_OPTIONS_VARIABLE_NAME, gOqVariableGuid);
      BOOLEAN Loaded = fuzz::Library().LoadVendorBootVariables(TRUE);
      // A record of no bytes is none: the read hands out no copy of it.
      auto Holds = [](const Stored &V) { return !EFI_ERROR(V.Status) && !V.Data.empty(); };
      bool All = Holds(Uefi) && Holds(Legacy) && Holds(Switches);
      FUZZ_REQUIRE(Loaded == All, "the vendor records load when all three read with bytes");
      FuzzVendorAnswers Got{};
      fuzz::Library().VendorSwitches(&Got);
      FuzzVendorAnswers Expected = Loaded ? Reference(Uefi.Data, Legacy.Data, Switches.Data) : Reference({}, {}, {});
      FUZZ_REQUIRE(Same(Got, Expected), "the vendor views answer what the records' bytes say");
      FUZZ_REQUIRE(Got.NetworkBootEnabled == (!EFI_ERROR(Switches.Status) && Byte<uint8_t>(Switches.Data, 0, 0) == 1),
                   "network boot is enabled when OQ_BootOptions begins with 1");
      fuzz::Library().ReleaseVendorState();
      break;
    }
    case kReadRecoveryHandle: {
      Stored H = Read(Fw, HandleName, gOqVariableGuid);
      EFI_HANDLE Got = fuzz::Library().ReadRecoveryHandle(HandleName);
      uint64_t Expected = 0;
      // One stored with other attributes is another boot's handle.
      if (!EFI_ERROR(H.Status) && H.Data.size() == 8 && H.Attributes == OS_RECOVERY_HANDLE_ATTRIBUTES) {
        std::memcpy(&Expected, H.Data.data(), 8);
      }
      FUZZ_REQUIRE(uint64_t(uintptr_t(Got)) == Expected, "a recovery handle is its eight boot-time bytes, else none");
      break;
    }
    case kWriteRecoveryHandle: {
      BOOLEAN Written = fuzz::Library().WriteRecoveryHandle(HandleName, reinterpret_cast<EFI_HANDLE>(uintptr_t(Value)));
      if (Written) {
        Stored H = Held(Fw, HandleName, gOqVariableGuid);
        uint64_t Got = 0;
        FUZZ_REQUIRE(H.Data.size() == 8 && H.Attributes == OS_RECOVERY_HANDLE_ATTRIBUTES, "a handle is stored as one");
        std::memcpy(&Got, H.Data.data(), 8);
        FUZZ_REQUIRE(Got == Value, "a handle written reads back");
      }
      break;
    }
    case kColdResetRecorded: {
      Stored R = Read(Fw, F11_COLD_RESET_VARIABLE_NAME, gOqVariableGuid);
      BOOLEAN Got = fuzz::Library().ColdResetRecorded();
      FUZZ_REQUIRE(Got == (!EFI_ERROR(R.Status) && R.Data.size() <= 1), "the record is its one byte");
      break;
    }
    case kUseUpColdResetRecord: {
      if (fuzz::Library().UseUpColdResetRecord()) {
        FUZZ_REQUIRE(Held(Fw, F11_COLD_RESET_VARIABLE_NAME, gOqVariableGuid).Status == EFI_NOT_FOUND,
                     "a record used up is gone");
      }
      break;
    }
  }
}

bool MayWrite(const fuzz::ModuleWrite &W) {
  return (W.Name == u"BootOrder" || W.Name == u"DriverOrder") ||
         (fuzz::SameGuid(W.Guid, gOqVariableGuid) &&
          (W.Name == OQ_UEFI_BOOT_ORDER_VARIABLE_NAME || W.Name == GPT_OS_RECOVERY_HANDLE_VARIABLE_NAME ||
           W.Name == MBR_OS_RECOVERY_HANDLE_VARIABLE_NAME || W.Name == F11_COLD_RESET_VARIABLE_NAME));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::vector<Record> Records = fuzz::ReadRecords(Data, Size);
  sim::Firmware Fw;
  {
    fuzz::MachineFacts Facts;
    std::vector<Record> Calls = Facts.TakeAll(Records, kTagCall, kMaxCalls);
    Facts.ApplyToStore(Fw);
    fuzz::ModuleWrites Writes(Fw);
    fuzz::Library().Fresh();
    auto Outcome = Fw.RunBoot([&] {
      fuzz::Library().Bind(Fw.ImageHandle(), Fw.SystemTable());
      for (const Record &R : Calls) {
        Fields F(R.Bytes);
        RunCall(Fw, F);
      }
      fuzz::Library().ReleaseVendorState();
    });
    FUZZ_REQUIRE(Outcome.Returned(), "the boot variables' calls neither hang nor reset");
    for (const auto &W : Writes.All()) {
      FUZZ_REQUIRE(MayWrite(W), "only the orders, the vendor UEFI order and the recovery variables are written");
    }
  }
  Fw.CheckLeaks();
  return 0;
}
