// A single owner of one pool block: frees it with FreePool when it goes out
// of scope, so failure paths need no cleanup code. release() hands the block
// on (to an out-parameter on success, to a record that keeps it). Use it for
// locals, never for blocks that must outlive the function.
//
//   PoolPtr<CHAR16> Name((CHAR16 *)AllocateZeroPool(Size));
//   if (!Name) return EFI_OUT_OF_RESOURCES;
//   ...
//   *Out = Name.release();
#pragma once

#include "Cxx.h"
#include "MemoryAllocationLib.h"

template <class T> class PoolPtr {
public:
  constexpr PoolPtr() = default;
  constexpr explicit PoolPtr(T *Buffer) : P_(Buffer) {}
  PoolPtr(const PoolPtr &) = delete;
  PoolPtr &operator=(const PoolPtr &) = delete;
  PoolPtr(PoolPtr &&Other) noexcept : P_(Other.release()) {}
  PoolPtr &operator=(PoolPtr &&Other) noexcept {
    if (this != &Other) {
      reset(Other.release());
    }
    return *this;
  }
  ~PoolPtr() { reset(); }

  T *get() const { return P_; }
  explicit operator bool() const { return P_ != NULL; }
  T *operator->() const { return P_; }
  template <class U = T> U &operator*() const { return *P_; }
  template <class U = T> U &operator[](UINTN Index) const { return P_[Index]; }

  // Gives up ownership without freeing.
  [[nodiscard]] T *release() {
    T *Buffer = P_;
    P_ = NULL;
    return Buffer;
  }

  // Frees the current block and takes Buffer.
  VOID reset(T *Buffer = NULL) {
    T *Old = P_;
    P_ = Buffer;
    if (Old != NULL && Old != Buffer) {
      FreePool((VOID *)Old);
    }
  }

  // For functions that return a block through an out-parameter
  // (LocateHandleBuffer, GetVariable2 ...): frees the current block and lends
  // the slot; voidOut() is the same slot for VOID ** parameters.
  T **out() {
    reset();
    return &P_;
  }
  VOID **voidOut() { return reinterpret_cast<VOID **>(out()); }

private:
  T *P_ = NULL;
};
