/*
 * Keeps vendor variables in pool buffers at file scope and hands out views that borrow them.
 * LoadVendorBootVariables fills three slots as a unit, and the Cached functions wrap whatever
 * those slots hold. BbsIndexLegacyOrder has a separate copy that a reload leaves alone;
 * ReleaseVendorBootPolicyState drops that one too.
 */
#include "policy/VendorVariableCache.h"

#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "UefiLib.h"
#include "options/LoadOptions.h"
#include "policy/VendorBootVariables.h"

namespace {

// Each copy is the variable as stored, in a pool buffer of its own size: the
// size is not compared with the record's, the views check every field.
struct CachedVariable {
  VOID *Data;
  UINTN Size;
};

constinit CachedVariable mLegacyOrder = {NULL, 0};
constinit CachedVariable mUefiOrder = {NULL, 0};
constinit CachedVariable mBootOptions = {NULL, 0};
constinit BOOLEAN mLoaded = FALSE;
constinit CachedVariable mBbsIndexOrder = {NULL, 0};
constinit VOID *mHookTable = NULL;

// The size is cleared with the pointer, so a view built afterwards covers no bytes.
VOID Release(CachedVariable *Variable) {
  FreePoolAndClear(&Variable->Data);
  Variable->Size = 0;
}

VOID ReleaseVendorVariables() {
  Release(&mLegacyOrder);
  Release(&mUefiOrder);
  Release(&mBootOptions);
  mLoaded = FALSE;
}

// Overwrites Data without freeing it, so the slot must be empty on entry or its old buffer leaks.
BOOLEAN Read(const CHAR16 *Name, CachedVariable *Variable) {
  Variable->Data = ReadVariableAlloc(Name, &gOqVariableGuid, &Variable->Size);
  return Variable->Data != NULL;
}

}  // namespace

BOOLEAN LoadVendorBootVariables(BOOLEAN Reload) {
  if (Reload) {
    ReleaseVendorVariables();
  } else if (mLoaded) {
    return TRUE;
  }
  if (Read(OQ_LEGACY_BOOT_ORDER_VARIABLE_NAME, &mLegacyOrder) && Read(OQ_UEFI_BOOT_ORDER_VARIABLE_NAME, &mUefiOrder) &&
      Read(OQ_BOOT_OPTIONS_VARIABLE_NAME, &mBootOptions)) {
    mLoaded = TRUE;
    return TRUE;
  }
  // If the third read fails, the first two slots are already filled. Releasing them keeps the
  // slots all filled or all empty, which lets the next call read again without leaking.
  ReleaseVendorVariables();
  return FALSE;
}

VendorOrderView CachedUefiBootOrder() { return VendorOrderView(mUefiOrder.Data, mUefiOrder.Size); }
VendorOrderView CachedLegacyBootOrder() { return VendorOrderView(mLegacyOrder.Data, mLegacyOrder.Size); }
VendorOptionsView CachedBootSwitches() { return VendorOptionsView(mBootOptions.Data, mBootOptions.Size); }

BOOLEAN BbsIndexLegacyOrder(VendorOrderView *View) {
  if (mBbsIndexOrder.Data == NULL && !Read(OQ_LEGACY_BOOT_ORDER_VARIABLE_NAME, &mBbsIndexOrder)) {
    return FALSE;
  }
  *View = VendorOrderView(mBbsIndexOrder.Data, mBbsIndexOrder.Size);
  return TRUE;
}

VOID **ProtectedDescriptionTableSlot() { return &mHookTable; }

VOID ReleaseVendorBootPolicyState() {
  ReleaseVendorVariables();
  Release(&mBbsIndexOrder);
  // Forgotten but not freed: the slot holds a located interface, not a pool copy.
  mHookTable = NULL;
}

BOOLEAN IsNetworkBootEnabled(EFI_STATUS *ReadStatus) {
  UINTN Size = 0;
  PoolPtr<VOID> Data;
  EFI_STATUS Status = GetVariable2(OQ_BOOT_OPTIONS_VARIABLE_NAME, &gOqVariableGuid, Data.out(), &Size);
  if (ReadStatus != NULL) {
    *ReadStatus = Status;
  }
  return Data && VendorOptionsView(Data.get(), Size).NetworkBoot();
}
