// Fuzzes the variable store with sequences of SetVariable, GetVariable,
// GetNextVariableName, QueryVariableInfo and resets built from the input.
// Invariants: nothing crashes, every read agrees with what the store holds
// (sizes included), the free space it reports matches what it holds, and a
// name walk visits every variable exactly once.
#include <cstring>
#include <set>

#include "Variables.h"

namespace {

// Turns the fuzzer's bytes into operations on a small variable store and checks each result
// against the store's own contents. An operation takes an opcode, a name and a GUID, then whatever
// bytes it needs itself. Few names and two GUIDs make operations hit the same variables again. A
// broken rule traps at once, so the fuzzer keeps the input that led there.
const char16_t *const kNames[] = {u"Boot0000", u"BootOrder", u"A", u"OQ_BootOptions", u"X", u"LongerVariableName"};
EFI_GUID kGuids[] = {{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, {0xfb3b9ece, 0x4aba, 0x4933, {0, 1, 2, 3, 4, 5, 6, 7}}};

struct Input {
  const uint8_t *Data;
  size_t Size;
  size_t Offset = 0;
  // Past the end it returns 0, so an operation cut off by the end of the input still completes
  // with zeros.
  uint8_t Byte() { return Offset < Size ? Data[Offset++] : 0; }
  bool Done() const { return Offset >= Size; }
};

void Check(bool Condition) {
  if (!Condition) {
    __builtin_trap();
  }
}

void CheckWalk(const sim::VariableStore &Store) {
  std::set<std::pair<std::u16string, uint32_t>> Seen;
  CHAR16 Name[64] = {0};
  EFI_GUID Guid{};
  // A store of n variables needs n+1 calls, the last one for EFI_NOT_FOUND. The bound also ends a
  // walk that would never finish.
  for (size_t Steps = 0; Steps <= Store.All().size(); Steps++) {
    UINTN Size = sizeof(Name);
    EFI_STATUS Status = Store.GetNextName(&Size, Name, &Guid);
    if (Status == EFI_NOT_FOUND) {
      break;
    }
    Check(Status == EFI_SUCCESS);
    Check(Size == (std::u16string(Name).size() + 1) * sizeof(CHAR16));
    Check(Store.Read(Name, Guid).has_value());
    // A name coming back a second time fails the insert. Data1 alone tells the two GUIDs apart.
    Check(Seen.insert({Name, Guid.Data1}).second);
  }
  Check(Seen.size() == Store.All().size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  sim::VariableStore Store;
  Store.SetCapacity(2048, 1024, 512);
  Input In{Data, Size};
  while (!In.Done()) {
    const uint8_t Op = In.Byte() % 5;
    const char16_t *Name = kNames[In.Byte() % 6];
    EFI_GUID *Guid = &kGuids[In.Byte() % 2];
    switch (Op) {
      case 0: {
        UINT32 Attributes = In.Byte();
        // The byte's top bit is moved to 0x1000 and the rest kept: 0x87 becomes 0x1007.
        Attributes = (Attributes & 0x7F) | ((Attributes & 0x80) ? 0x1000 : 0);
        std::vector<uint8_t> Bytes(In.Byte() % 80);
        for (auto &B : Bytes) {
          B = In.Byte();
        }
        auto Before = Store.Read(Name, *Guid);
        EFI_STATUS Status = Store.Set(Name, Guid, Attributes, Bytes.size(), Bytes.empty() ? nullptr : Bytes.data());
        auto After = Store.Read(Name, *Guid);
        if (Status != EFI_SUCCESS) {
          // A refused write changes nothing.
          Check(Before.has_value() == After.has_value());
          Check(!Before || Before->Data == After->Data);
        } else if (!Bytes.empty() &&
                   (Attributes & (EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)) != 0) {
          Check(After.has_value());
          // An append write keeps the old data in front, so only the tail has to match: 2 bytes
          // appended to 3 are compared from offset 3.
          Check(After->Data.size() >= Bytes.size());
          Check(std::memcmp(After->Data.data() + After->Data.size() - Bytes.size(), Bytes.data(), Bytes.size()) == 0);
        }
        break;
      }
      case 1: {
        UINTN Want = In.Byte();
        std::vector<uint8_t> Buffer(Want);
        UINT32 Attributes = 0;
        UINTN Got = Want;
        EFI_STATUS Status = Store.Get(Name, Guid, &Attributes, &Got, Buffer.empty() ? nullptr : Buffer.data());
        auto Stored = Store.Read(Name, *Guid);
        if (!Stored) {
          Check(Status == EFI_NOT_FOUND);
        } else if (Stored->Data.size() > Want) {
          // The size needed has to be reported, so that the caller can retry with a larger buffer.
          Check(Status == EFI_BUFFER_TOO_SMALL && Got == Stored->Data.size());
        } else if (Status == EFI_SUCCESS) {
          Check(Got == Stored->Data.size() && Attributes == Stored->Attributes);
          Check(Got == 0 || std::memcmp(Buffer.data(), Stored->Data.data(), Got) == 0);
        }
        break;
      }
      case 2:
        CheckWalk(Store);
        break;
      case 3: {
        UINT64 Max = 0, Remaining = 0, MaxVar = 0;
        const UINT32 Attributes = In.Byte() & 0x7;
        if (Store.QueryInfo(Attributes, &Max, &Remaining, &MaxVar) == EFI_SUCCESS) {
          Check(Remaining <= Max);
          // The store keeps its byte counts as it goes: they must agree with
          // what it holds.
          UINT64 Used = 0;
          for (const auto &V : Store.All()) {
            // Volatile and non-volatile variables are counted apart, so only those of the kind
            // asked about are added up.
            if ((V.Attributes & EFI_VARIABLE_NON_VOLATILE) == (Attributes & EFI_VARIABLE_NON_VOLATILE)) {
              // The name counts with its terminator: "A" with 3 bytes of data uses the header plus
              // 4 plus 3.
              Used += sim::VariableStore::kHeaderBytes + (V.Name.size() + 1) * sizeof(CHAR16) + V.Data.size();
            }
          }
          // Stops at 0, as the unsigned subtraction would wrap if Used exceeded Max.
          Check(Remaining == (Used < Max ? Max - Used : 0));
        }
        break;
      }
      case 4:
        Store.Reset();
        for (const auto &V : Store.All()) {
          // Only non-volatile variables may survive a reset.
          Check((V.Attributes & EFI_VARIABLE_NON_VOLATILE) != 0);
        }
        break;
    }
  }
  // Walks the final state even if the input never chose the walk.
  CheckWalk(Store);
  return 0;
}
