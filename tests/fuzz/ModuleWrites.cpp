/*
 * Swaps the runtime services' SetVariable for a static hook that records each call and forwards it
 * to the saved original. The hook has no context argument, so it finds its recorder through
 * mCurrent. Recorders may nest, and must then be destroyed in reverse order.
 */
#include "ModuleWrites.h"

#include <cstring>

namespace fuzz {

namespace {
ModuleWrites *mCurrent = nullptr;
}

bool SameGuid(const EFI_GUID &A, const EFI_GUID &B) { return std::memcmp(&A, &B, sizeof(A)) == 0; }

ModuleWrites::ModuleWrites(sim::Firmware &Fw) : Fw_(Fw), Original_(Fw.RuntimeServices()->SetVariable) {
  Previous_ = mCurrent;
  mCurrent = this;
  Fw.RuntimeServices()->SetVariable = SetVariable;
}

ModuleWrites::~ModuleWrites() {
  Fw_.RuntimeServices()->SetVariable = Original_;
  mCurrent = Previous_;
}

EFI_STATUS EFIAPI ModuleWrites::SetVariable(CHAR16 *Name, EFI_GUID *Guid, UINT32 Attributes, UINTN Size, VOID *Data) {
  ModuleWrites &Self = *mCurrent;
  ModuleWrite W;
  if (Name != nullptr) {
    W.Name = Name;
  }
  if (Guid != nullptr) {
    W.Guid = *Guid;
  }
  W.Attributes = Attributes;
  if (Data != nullptr && Size != 0) {
    W.Data.assign(static_cast<const uint8_t *>(Data), static_cast<const uint8_t *>(Data) + Size);
  }
  // The original may end the boot (a write that resets, say, does not);
  // the record is kept first.
  size_t Index = Self.Writes_.size();
  Self.Writes_.push_back(std::move(W));
  EFI_STATUS Status = Self.Original_(Name, Guid, Attributes, Size, Data);
  // The index stays valid even if a nested write grows the vector during the call.
  Self.Writes_[Index].Status = Status;
  return Status;
}

}  // namespace fuzz
