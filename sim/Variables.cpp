/*
 * Keeps the variables in a vector, whose order is the enumeration order, with a hash index from
 * name and GUID to position and two running byte totals, one for non-volatile and one for volatile
 * variables. Insert, Overwrite and EraseAt keep all three in step, so changes to the vector go
 * through them or end in Reindex. Service writes pass from Set to SetChecked, which validates,
 * picks an action, applies injected failures and only then changes anything. Preset, Read and
 * Remove give tests direct access without those checks.
 */
#include "Variables.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {
constexpr UINT32 kKnownAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                    EFI_VARIABLE_RUNTIME_ACCESS | EFI_VARIABLE_HARDWARE_ERROR_RECORD |
                                    EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS |
                                    EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS | EFI_VARIABLE_APPEND_WRITE;
constexpr UINT32 kAuthenticated =
    EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS;
constexpr UINT32 kAccess = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// Accepts the prefix plus exactly four hex digits of either case under the hardware error GUID:
// HwErrRec00A1 passes, HwErrRec1 does not.
bool IsHardwareErrorRecordName(const std::u16string &Name, const EFI_GUID &Guid) {
  const std::u16string Prefix = u"HwErrRec";
  if (!SameGuid(Guid, gEfiHardwareErrorVariableGuid) || Name.size() != Prefix.size() + 4 ||
      Name.compare(0, Prefix.size(), Prefix) != 0) {
    return false;
  }
  return std::all_of(Name.begin() + Prefix.size(), Name.end(), [](char16_t C) {
    return (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'F') || (C >= u'a' && C <= u'f');
  });
}

// Bytes charged against capacity. The name counts with its terminator, so a 4-character name with
// 3 data bytes costs kHeaderBytes + 10 + 3.
uint64_t Cost(const Variable &V) {
  return VariableStore::kHeaderBytes + (V.Name.size() + 1) * sizeof(CHAR16) + V.Data.size();
}
}  // namespace

bool SameGuid(const EFI_GUID &A, const EFI_GUID &B) { return std::memcmp(&A, &B, sizeof(EFI_GUID)) == 0; }

// Hashes the GUID as two 64-bit words, copied out because an EFI_GUID need not be aligned for
// uint64_t.
size_t VariableStore::KeyHash::operator()(const Key &K) const {
  uint64_t Words[2];
  std::memcpy(Words, &K.Guid, sizeof(Words));
  return std::hash<std::u16string_view>{}(K.Name) ^ std::hash<uint64_t>{}(Words[0] * 31 + Words[1]);
}

// Returns -1 if absent. A position is good only until the next erase or Reindex.
int VariableStore::IndexOf(std::u16string_view Name, const EFI_GUID &Guid) const {
  auto It = Index_.find(Key{Name, Guid});
  return It == Index_.end() ? -1 : static_cast<int>(It->second);
}

// The name and GUID must not be present yet: emplace would keep the old index entry while the
// vector gained a duplicate. The size before push_back is the new element's position.
void VariableStore::Insert(Variable V) {
  ((V.Attributes & EFI_VARIABLE_NON_VOLATILE) != 0 ? NvUsed_ : VolatileUsed_) += Cost(V);
  Index_.emplace(OwnedKey{V.Name, V.Guid}, Variables_.size());
  Variables_.push_back(std::move(V));
}

// The old cost is taken off under the old attributes before they are replaced, so a Preset that
// changes the non-volatile bit moves the charge from one total to the other.
void VariableStore::Overwrite(size_t I, Variable V) {
  Variable &Old = Variables_[I];
  ((Old.Attributes & EFI_VARIABLE_NON_VOLATILE) != 0 ? NvUsed_ : VolatileUsed_) -= Cost(Old);
  ((V.Attributes & EFI_VARIABLE_NON_VOLATILE) != 0 ? NvUsed_ : VolatileUsed_) += Cost(V);
  Old = std::move(V);  // the same name and GUID: the index stays as it is
}

// Old refers into the vector, so its cost and index entry must be dealt with before the element is
// erased. Erasing position 1 of 4 then renumbers the former 2 and 3 as 1 and 2.
void VariableStore::EraseAt(size_t I) {
  const Variable &Old = Variables_[I];
  ((Old.Attributes & EFI_VARIABLE_NON_VOLATILE) != 0 ? NvUsed_ : VolatileUsed_) -= Cost(Old);
  Index_.erase(Index_.find(Key{Old.Name, Old.Guid}));
  Variables_.erase(Variables_.begin() + static_cast<std::ptrdiff_t>(I));
  // The later variables moved down one place.
  for (size_t Later = I; Later < Variables_.size(); Later++) {
    Index_.find(Key{Variables_[Later].Name, Variables_[Later].Guid})->second = Later;
  }
}

// Rebuilds the index and both totals from the vector, keeping its order. The totals must start at
// 0 because Insert adds each cost again.
void VariableStore::Reindex() {
  std::vector<Variable> All = std::move(Variables_);
  Variables_.clear();
  Index_.clear();
  NvUsed_ = VolatileUsed_ = 0;
  for (auto &V : All) {
    Insert(std::move(V));
  }
}

EFI_STATUS VariableStore::Get(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes, UINTN *DataSize,
                              VOID *Data) const {
  if (Name == nullptr || Guid == nullptr || DataSize == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Injected read failures match by name under any GUID and come before the lookup, so they apply
  // even to a variable that does not exist.
  for (const auto &[FailName, Status] : FailReads_) {
    if (FailName == Name) {
      return Status;
    }
  }
  int I = Name[0] == 0 ? -1 : IndexOf(std::u16string_view(Name), *Guid);
  if (I < 0) {
    return EFI_NOT_FOUND;
  }
  const auto &V = Variables_[I];
  // Tested before Data is checked for NULL, so a caller can ask for the size with *DataSize 0 and
  // no buffer: 5 stored bytes give EFI_BUFFER_TOO_SMALL and *DataSize 5.
  if (*DataSize < V.Data.size()) {
    *DataSize = V.Data.size();
    if (Attributes != nullptr) {
      *Attributes = V.Attributes;
    }
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Data == nullptr && !V.Data.empty()) {
    return EFI_INVALID_PARAMETER;
  }
  if (!V.Data.empty()) {
    std::memcpy(Data, V.Data.data(), V.Data.size());
  }
  *DataSize = V.Data.size();
  if (Attributes != nullptr) {
    *Attributes = V.Attributes;
  }
  return EFI_SUCCESS;
}

EFI_STATUS VariableStore::GetNextName(UINTN *NameSize, CHAR16 *Name, EFI_GUID *Guid) const {
  if (NameSize == nullptr || Name == nullptr || Guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The name passed in must be terminated within the buffer the caller gave.
  size_t Length = 0;
  // Rounds down, so 5 bytes hold 2 characters; a size of 0 or 1 leaves no room for a terminator
  // and is refused below.
  size_t MaxChars = *NameSize / sizeof(CHAR16);
  while (Length < MaxChars && Name[Length] != 0) {
    Length++;
  }
  if (Length == MaxChars) {
    return EFI_INVALID_PARAMETER;
  }
  size_t Next = 0;
  // An empty name starts the enumeration at position 0. Any other name must still exist, so
  // deleting the variable just returned makes the next call fail with EFI_INVALID_PARAMETER.
  if (Length != 0) {
    int I = IndexOf(std::u16string_view(Name, Length), *Guid);
    if (I < 0) {
      return EFI_INVALID_PARAMETER;
    }
    Next = static_cast<size_t>(I) + 1;
  }
  if (Next >= Variables_.size()) {
    return EFI_NOT_FOUND;
  }
  const auto &V = Variables_[Next];
  UINTN Needed = (V.Name.size() + 1) * sizeof(CHAR16);
  // Name and Guid stay untouched here, so the caller can repeat the call with a larger buffer and
  // the same starting point.
  if (*NameSize < Needed) {
    *NameSize = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(Name, V.Name.c_str(), Needed);
  *Guid = V.Guid;
  *NameSize = Needed;
  return EFI_SUCCESS;
}

EFI_STATUS VariableStore::Set(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize,
                              const VOID *Data) {
  // Counted before any check, so refused calls use up ordinals too, and SetChecked compares this
  // call's own number with FailOrdinals_.
  WriteCount_++;
  EFI_STATUS Status = SetChecked(Name, Guid, Attributes, DataSize, Data);
  if (OnWrite) {
    VariableWrite W;
    if (Name != nullptr) {
      W.Name = Name;
    }
    if (Guid != nullptr) {
      W.Guid = *Guid;
    }
    W.Attributes = Attributes;
    if (Data != nullptr && DataSize != 0) {
      // The log keeps what was passed; a huge bogus size is cut to what the
      // store would have accepted so the log itself cannot overrun.
      size_t Copy = DataSize <= MaxVariable_ ? DataSize : 0;
      W.Data.assign(static_cast<const uint8_t *>(Data), static_cast<const uint8_t *>(Data) + Copy);
    }
    W.Status = Status;
    OnWrite(W);
  }
  return Status;
}

// Nothing in the store changes before the final switch, so every error return leaves it as it was.
EFI_STATUS VariableStore::SetChecked(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize,
                                     const VOID *Data) {
  if (Name == nullptr || Name[0] == 0 || Guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (DataSize != 0 && Data == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if ((Attributes & ~kKnownAttributes) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  if ((Attributes & kAuthenticated) != 0) {
    // The simulated store keeps no authenticated variables.
    return EFI_UNSUPPORTED;
  }
  if ((Attributes & EFI_VARIABLE_RUNTIME_ACCESS) != 0 && (Attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) == 0) {
    return EFI_INVALID_PARAMETER;
  }
  // The append bit describes the call, not the variable: it is neither stored nor compared with
  // the existing attributes.
  const UINT32 Base = Attributes & ~EFI_VARIABLE_APPEND_WRITE;
  const bool Append = (Attributes & EFI_VARIABLE_APPEND_WRITE) != 0;
  if ((Base & EFI_VARIABLE_HARDWARE_ERROR_RECORD) != 0 &&
      (Base & (EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)) !=
          (EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)) {
    return EFI_INVALID_PARAMETER;
  }
  std::u16string Key(Name);
  if ((Base & EFI_VARIABLE_HARDWARE_ERROR_RECORD) != 0 && !IsHardwareErrorRecordName(Key, *Guid)) {
    return EFI_INVALID_PARAMETER;
  }
  int I = IndexOf(Key, *Guid);
  Variable *Existing = I < 0 ? nullptr : &Variables_[I];

  // Without boot-service or runtime access a write is a deletion, whatever
  // else it sets.
  const bool NoAccess = (Base & kAccess) == 0;
  // An existing variable keeps its attributes: a write or a deletion with
  // other attributes is refused, a deletion by no access attributes as well
  // unless they are 0, which deletes whatever the variable holds. Firmware
  // keeps this rule (OVMF answers EFI_INVALID_PARAMETER), so a deletion made
  // with the attributes the caller would write fails on a variable that
  // another program stored with others.
  if (Existing != nullptr && Base != 0 && Base != Existing->Attributes) {
    return EFI_INVALID_PARAMETER;
  }
  if (NoAccess && Append && DataSize != 0) {
    return EFI_INVALID_PARAMETER;
  }

  enum { Delete, Write, Nothing } Action;
  if (Append && DataSize == 0) {
    Action = Nothing;  // appending nothing changes nothing, and deletes nothing
  } else if (DataSize == 0 || NoAccess) {
    // Also reached with data but no access attributes: on a missing name that is a failed
    // deletion, not a write.
    if (Existing == nullptr) {
      return EFI_NOT_FOUND;
    }
    Action = Delete;
  } else {
    Action = Write;
  }

  Variable New;
  if (Action == Write) {
    // Testing DataSize alone first keeps the sum on the next line from wrapping for a size near
    // the 64-bit maximum.
    if (DataSize > MaxVariable_ ||
        kHeaderBytes + (Key.size() + 1) * sizeof(CHAR16) + DataSize > MaxVariable_) {
      return EFI_INVALID_PARAMETER;
    }
    New.Name = Key;
    New.Guid = *Guid;
    New.Attributes = Base;
    // Appending to a missing variable is a plain write; otherwise the old bytes come first.
    if (Append && Existing != nullptr) {
      New.Data = Existing->Data;
    }
    auto *Bytes = static_cast<const uint8_t *>(Data);
    New.Data.insert(New.Data.end(), Bytes, Bytes + DataSize);
    // Only an append can fail here, since the check above already bounded a plain write of the
    // same name and size.
    if (Cost(New) > MaxVariable_) {
      return EFI_OUT_OF_RESOURCES;
    }
    const bool Nv = (Base & EFI_VARIABLE_NON_VOLATILE) != 0;
    // The replaced variable's bytes are given back first: 900 used, 200 old and 250 new make 950,
    // which fits in 1000. Existing has the same attributes as Base at this point, so its cost is
    // part of this total and the subtraction cannot go below zero.
    uint64_t After = Used(Nv) - (Existing != nullptr ? Cost(*Existing) : 0) + Cost(New);
    if (After > (Nv ? NvCapacity_ : VolatileCapacity_)) {
      return EFI_OUT_OF_RESOURCES;
    }
  }

  // Injected failures come after validation, so an invalid call still gets its own error. A name
  // match wins over an ordinal match.
  for (const auto &[FailName, Status] : FailNames_) {
    if (FailName == Key) {
      return Status;
    }
  }
  for (const auto &[Ordinal, Status] : FailOrdinals_) {
    if (Ordinal == WriteCount_) {
      return Status;
    }
  }

  switch (Action) {
    case Nothing:
      break;
    case Delete:
      EraseAt(static_cast<size_t>(I));
      break;
    case Write:
      if (Existing != nullptr) {
        Overwrite(static_cast<size_t>(I), std::move(New));
      } else {
        Insert(std::move(New));
      }
      break;
  }
  return EFI_SUCCESS;
}

EFI_STATUS VariableStore::QueryInfo(UINT32 Attributes, UINT64 *MaximumStorage, UINT64 *RemainingStorage,
                                    UINT64 *MaximumVariableSize) const {
  if (MaximumStorage == nullptr || RemainingStorage == nullptr || MaximumVariableSize == nullptr ||
      Attributes == 0 || (Attributes & ~kKnownAttributes) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  if ((Attributes & EFI_VARIABLE_RUNTIME_ACCESS) != 0 && (Attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) == 0) {
    return EFI_INVALID_PARAMETER;
  }
  if ((Attributes & kAuthenticated) != 0) {
    return EFI_UNSUPPORTED;
  }
  const bool Nv = (Attributes & EFI_VARIABLE_NON_VOLATILE) != 0;
  const uint64_t Capacity = Nv ? NvCapacity_ : VolatileCapacity_;
  // Can exceed the capacity, because Preset checks no limit and SetCapacity may lower one; 900
  // used of 800 then reports 0 remaining instead of wrapping.
  const uint64_t Used = this->Used(Nv);
  *MaximumStorage = Capacity;
  *RemainingStorage = Used < Capacity ? Capacity - Used : 0;
  *MaximumVariableSize = MaxVariable_ - kHeaderBytes;
  return EFI_SUCCESS;
}

// Skips validation, capacity, injected failures, the write count and OnWrite, and may replace a
// variable's attributes, which Set refuses.
void VariableStore::Preset(const std::u16string &Name, const EFI_GUID &Guid, UINT32 Attributes,
                           std::vector<uint8_t> Data) {
  int I = IndexOf(Name, Guid);
  Variable V{Name, Guid, Attributes, std::move(Data)};
  if (I < 0) {
    Insert(std::move(V));
  } else {
    Overwrite(static_cast<size_t>(I), std::move(V));
  }
}

// Returns a copy and ignores FailReads_, so a test can see the stored value while reads are made
// to fail.
std::optional<Variable> VariableStore::Read(const std::u16string &Name, const EFI_GUID &Guid) const {
  int I = IndexOf(Name, Guid);
  if (I < 0) {
    return std::nullopt;
  }
  return Variables_[I];
}

bool VariableStore::Remove(const std::u16string &Name, const EFI_GUID &Guid) {
  int I = IndexOf(Name, Guid);
  if (I < 0) {
    return false;
  }
  EraseAt(static_cast<size_t>(I));
  return true;
}

// Drops the volatile variables straight from the vector, which leaves index and totals stale until
// Reindex. The write count and injected failures carry over.
void VariableStore::Reset() {
  std::erase_if(Variables_, [](const Variable &V) { return (V.Attributes & EFI_VARIABLE_NON_VOLATILE) == 0; });
  Reindex();
}

void VariableStore::FailWritesTo(const std::u16string &Name, EFI_STATUS Status) {
  FailNames_.emplace_back(Name, Status);
}

// The ordinal is compared with the running WriteCount_, not counted from this call: with the count
// at 4, ordinal 5 fails the next Set.
void VariableStore::FailNthWrite(uint64_t Ordinal, EFI_STATUS Status) { FailOrdinals_.emplace_back(Ordinal, Status); }

void VariableStore::ClearWriteFailures() {
  FailNames_.clear();
  FailOrdinals_.clear();
}

void VariableStore::FailReadsOf(const std::u16string &Name, EFI_STATUS Status) { FailReads_.emplace_back(Name, Status); }

void VariableStore::ClearReadFailures() { FailReads_.clear(); }

// Removes nothing; lower limits only affect later writes.
void VariableStore::SetCapacity(uint64_t NonVolatileBytes, uint64_t VolatileBytes, uint64_t MaximumVariableBytes) {
  NvCapacity_ = NonVolatileBytes;
  VolatileCapacity_ = VolatileBytes;
  MaxVariable_ = MaximumVariableBytes;
}

}  // namespace sim
