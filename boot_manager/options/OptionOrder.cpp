// BootOrder and DriverOrder: choosing a free number, adding and removing.
#include "BaseLib.h"
#include "BaseMemoryLib.h"
#include "MemoryAllocationLib.h"
#include "UefiBootServicesTableLib.h"
#include "VendorVariables.h"
#include "options/BootVariables.h"
#include "options/LoadOptions.h"
#include "options/VendorOrderVariable.h"

namespace {

constexpr UINTN OptionNumberCount = 0x10000;

// With N numbers taken, one of 0..N is free, so the lowest free number is
// found among the first min(N + 1, 65536) candidates: a bitmap of that many
// bits marks the taken ones in one pass over the order, and a second pass
// finds the first clear bit.
EFI_STATUS LowestFreeNumber(const OptionOrder &Order, BOOLEAN HasBootNext, UINT16 BootNext, UINT16 *Number) {
  UINTN Taken = Order.Count + (HasBootNext ? 1 : 0);
  UINTN Candidates = Taken < OptionNumberCount ? Taken + 1 : OptionNumberCount;
  PoolPtr<UINT8> Bitmap((UINT8 *)AllocateZeroPool((Candidates + 7) / 8));
  if (!Bitmap) {
    return EFI_OUT_OF_RESOURCES;
  }
  auto Mark = [&](UINT16 Value) {
    if (Value < Candidates) {
      Bitmap[Value / 8] |= (UINT8)(1u << (Value % 8));
    }
  };
  for (UINTN Index = 0; Index < Order.Count; Index++) {
    Mark(Order.Entries[Index]);
  }
  if (HasBootNext) {
    Mark(BootNext);
  }
  for (UINTN Candidate = 0; Candidate < Candidates; Candidate++) {
    if ((Bitmap[Candidate / 8] & (1u << (Candidate % 8))) == 0) {
      *Number = (UINT16)Candidate;
      return EFI_SUCCESS;
    }
  }
  return EFI_OUT_OF_RESOURCES;
}

// The order as it stands for a change: empty when there is none. Any other
// read failure is passed on, since a variable that cannot be read is not a
// missing one (writing it back would drop every number it lists, and a number
// it may list is not free).
EFI_STATUS ReadOrderToChange(const CHAR16 *OrderName, OptionOrder *Order) {
  EFI_STATUS Status = ReadOptionOrder(OrderName, Order);
  return Status == EFI_NOT_FOUND ? EFI_SUCCESS : Status;
}

}  // namespace

EFI_STATUS FindFreeOptionNumber(const CHAR16 *OrderName, UINT16 *Number) {
  if (OrderName == NULL || Number == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  OptionOrder Order;
  EFI_STATUS Status = ReadOrderToChange(OrderName, &Order);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT16 BootNext = 0;
  BOOLEAN HasBootNext = FALSE;
  if (OrderName[0] == u'B') {
    HasBootNext = ReadBootNext(&BootNext, &Status);
    if (EFI_ERROR(Status) && Status != EFI_NOT_FOUND) {
      return Status;
    }
  }
  return LowestFreeNumber(Order, HasBootNext, BootNext, Number);
}

EFI_STATUS AppendToOptionOrder(const CHAR16 *OrderName, UINT16 Number) {
  if (OrderName == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  OptionOrder Order;
  EFI_STATUS Status = ReadOrderToChange(OrderName, &Order);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Order.Find(Number) != MAX_UINTN) {
    return EFI_ALREADY_STARTED;
  }
  // Whole entries only: appending behind an odd trailing byte would shift
  // the new number and every later reader off the UINT16 grid.
  UINTN NewCount = Order.Count + 1;
  PoolPtr<UINT16> NewOrder((UINT16 *)AllocatePool(NewCount * sizeof(UINT16)));
  if (!NewOrder) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (Order.Count != 0) {
    CopyMem(NewOrder.get(), Order.Entries.get(), Order.Count * sizeof(UINT16));
  }
  NewOrder[Order.Count] = Number;
  return SetBootVariable(OrderName, &gEfiGlobalVariableGuid, NewCount * sizeof(UINT16), NewOrder.get());
}

EFI_STATUS RemoveFromOptionOrder(const CHAR16 *OrderName, UINT16 Number) {
  if (OrderName == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  OptionOrder Order;
  EFI_STATUS Status = ReadOrderToChange(OrderName, &Order);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINTN Position = Order.Find(Number);
  if (Position == MAX_UINTN) {
    return EFI_NOT_FOUND;
  }
  CopyMem(&Order.Entries[Position], &Order.Entries[Position + 1], (Order.Count - Position - 1) * sizeof(UINT16));
  Status = SetBootVariable(OrderName, &gEfiGlobalVariableGuid, (Order.Count - 1) * sizeof(UINT16), Order.Entries.get());

  // Whatever became of the order write, the vendor record follows the boot
  // order. DriverOrder numbers name Driver#### options; taking them out of
  // the record of Boot#### numbers would drop an unrelated boot option's
  // enable switch.
  if (StrCmp(OrderName, BootOrderName) == 0) {
    RemoveFromVendorOrderVariable(OQ_UEFI_BOOT_ORDER_VARIABLE_NAME, Number);
  }
  return Status;
}
