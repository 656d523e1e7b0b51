// The UEFI variable store (UEFI 2.10, section 8.2). It is plain host code
// with no link to the rest of the simulator, so the fuzzer drives it
// directly. The runtime services call Get/GetNextName/Set/QueryInfo; tests
// preset and read variables through Preset/Read/Remove, which are not logged.
//
// Variables are kept in the order they were created (GetNextVariableName
// walks that order) and indexed by name and GUID, so that a lookup costs the
// same with 16 variables as with thousands: the benchmarks of the boot
// manager's readers then measure the library, not the store.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Recorder.h"
#include "Uefi.h"

namespace sim {

struct Variable {
  std::u16string Name;
  EFI_GUID Guid{};
  UINT32 Attributes = 0;
  std::vector<uint8_t> Data;
};

bool SameGuid(const EFI_GUID &A, const EFI_GUID &B);

class VariableStore {
 public:
  // The services' semantics.
  EFI_STATUS Get(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes, UINTN *DataSize, VOID *Data) const;
  EFI_STATUS GetNextName(UINTN *NameSize, CHAR16 *Name, EFI_GUID *Guid) const;
  // Reported through OnWrite with its outcome, and subject to write failures.
  EFI_STATUS Set(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize, const VOID *Data);
  EFI_STATUS QueryInfo(UINT32 Attributes, UINT64 *MaximumStorage, UINT64 *RemainingStorage,
                       UINT64 *MaximumVariableSize) const;

  // Test helpers: no logging, no rules beyond replacing.
  void Preset(const std::u16string &Name, const EFI_GUID &Guid, UINT32 Attributes, std::vector<uint8_t> Data);
  std::optional<Variable> Read(const std::u16string &Name, const EFI_GUID &Guid) const;
  bool Remove(const std::u16string &Name, const EFI_GUID &Guid);
  const std::vector<Variable> &All() const { return Variables_; }

  // A simulated reset: volatile variables are gone, non-volatile ones stay.
  void Reset();

  // Write failures. A failing write passes the parameter checks first (a
  // device error happens when the flash is written) and changes nothing.
  void FailWritesTo(const std::u16string &Name, EFI_STATUS Status = EFI_DEVICE_ERROR);
  // Fails the write whose WriteCount() would become Ordinal (1-based over
  // the store's life), e.g. FailNthWrite(WriteCount() + 1) fails the next.
  void FailNthWrite(uint64_t Ordinal, EFI_STATUS Status = EFI_DEVICE_ERROR);
  void ClearWriteFailures();
  uint64_t WriteCount() const { return WriteCount_; }

  // Read failures: every GetVariable of Name (any GUID) that passes the
  // parameter checks fails with Status, whether the variable exists or not,
  // as a flash read error would.
  void FailReadsOf(const std::u16string &Name, EFI_STATUS Status = EFI_DEVICE_ERROR);
  void ClearReadFailures();

  // Capacity of the non-volatile and the volatile store, and the largest
  // variable (name and data). Each variable costs its name, its data and a
  // fixed header, as in a flash store.
  void SetCapacity(uint64_t NonVolatileBytes, uint64_t VolatileBytes, uint64_t MaximumVariableBytes);
  static constexpr uint64_t kHeaderBytes = 32;

  // Every SetVariable call. Set() fills it; the firmware also mirrors each
  // write into the recorder.
  std::function<void(const VariableWrite &)> OnWrite;

 private:
  EFI_STATUS SetChecked(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize,
                        const VOID *Data);
  int IndexOf(std::u16string_view Name, const EFI_GUID &Guid) const;
  uint64_t Used(bool NonVolatile) const { return NonVolatile ? NvUsed_ : VolatileUsed_; }
  // The only places that change Variables_: they keep the index and the
  // byte counts in step.
  void Insert(Variable V);
  void Overwrite(size_t I, Variable V);
  void EraseAt(size_t I);
  void Reindex();

  struct Key {
    std::u16string_view Name;  // a view into the key's own string or the caller's
    EFI_GUID Guid;
  };
  struct OwnedKey {
    std::u16string Name;
    EFI_GUID Guid;
  };
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(const Key &K) const;
    size_t operator()(const OwnedKey &K) const { return (*this)(Key{K.Name, K.Guid}); }
  };
  struct KeyEqual {
    using is_transparent = void;
    static Key View(const Key &K) { return K; }
    static Key View(const OwnedKey &K) { return {K.Name, K.Guid}; }
    template <class A, class B> bool operator()(const A &L, const B &R) const {
      Key X = View(L), Y = View(R);
      return X.Name == Y.Name && SameGuid(X.Guid, Y.Guid);
    }
  };

  std::vector<Variable> Variables_;
  std::unordered_map<OwnedKey, size_t, KeyHash, KeyEqual> Index_;
  uint64_t NvUsed_ = 0;
  uint64_t VolatileUsed_ = 0;
  std::vector<std::pair<std::u16string, EFI_STATUS>> FailNames_;
  std::vector<std::pair<uint64_t, EFI_STATUS>> FailOrdinals_;
  std::vector<std::pair<std::u16string, EFI_STATUS>> FailReads_;
  uint64_t WriteCount_ = 0;
  uint64_t NvCapacity_ = 128 * 1024;
  uint64_t VolatileCapacity_ = 64 * 1024;
  uint64_t MaxVariable_ = 32 * 1024;
};

}  // namespace sim
