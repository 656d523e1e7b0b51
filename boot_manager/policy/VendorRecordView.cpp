/*
 * Turns stored record bytes into counts, option numbers and switches, reading each field at its
 * offset in the record. Defaults are set before the read and stand when it fails, so callers get a
 * value and no error. A position from Find serves OptionNumber and OptionEnabled alike.
 */
#include "policy/VendorRecordView.h"

#include "Cxx.h"

UINTN VendorOrderView::Count() const {
  UINT16 Stored;
  if (!Bytes_.Read(offsetof(VendorBootOrder, Count), &Stored)) {
    return 0;
  }
  UINTN Count = oq::Min<UINTN>(Stored, VENDOR_BOOT_ORDER_ENTRIES);
  UINTN Numbers = 0;
  // The size is tested first because the unsigned subtraction would wrap to a huge value on a
  // shorter record. With a stored Count of 5 and 7 bytes from the array's start, 7 / 2 gives 3
  // entries.
  if (Bytes_.Size() > offsetof(VendorBootOrder, OptionNumbers)) {
    Numbers = (Bytes_.Size() - offsetof(VendorBootOrder, OptionNumbers)) / sizeof(UINT16);
  }
  return oq::Min(Count, Numbers);
}

UINT16 VendorOrderView::OptionNumber(UINTN Index) const {
  UINT16 Number = 0;
  if (Index < VENDOR_BOOT_ORDER_ENTRIES) {
    Bytes_.Read(offsetof(VendorBootOrder, OptionNumbers) + Index * sizeof(UINT16), &Number);
  }
  return Number;
}

UINT8 VendorOrderView::OptionEnabled(UINTN Index) const {
  UINT8 Enabled = 1;
  if (Index < VENDOR_BOOT_ORDER_ENTRIES) {
    Bytes_.Read(offsetof(VendorBootOrder, OptionEnabled) + Index, &Enabled);
  }
  return Enabled;
}

BOOLEAN VendorOrderView::ClassEnabled() const {
  UINT8 Enabled = 0;
  Bytes_.Read(offsetof(VendorBootOrder, ClassEnabled), &Enabled);
  return Enabled != 0;
}

UINTN VendorOrderView::Find(UINTN Number) const {
  if (Number > MAX_UINT16) {
    return MAX_UINTN;
  }
  UINTN Count = this->Count();
  for (UINTN Index = 0; Index < Count; Index++) {
    if (OptionNumber(Index) == Number) {
      return Index;
    }
  }
  return MAX_UINTN;
}

UINT8 VendorOptionsView::Byte(UINTN Offset) const {
  UINT8 Value = 0;
  Bytes_.Read(Offset, &Value);
  return Value;
}

// A stored 2 is off here, though it would be on for the other two switches.
BOOLEAN VendorOptionsView::NetworkBoot() const {
  return Byte(offsetof(VendorBootOptions, NetworkBoot)) == VENDOR_NETWORK_BOOT_ENABLED;
}

BOOLEAN VendorOptionsView::RemovableMediaBoot() const {
  return Byte(offsetof(VendorBootOptions, RemovableMediaBoot)) != 0;
}

BOOLEAN VendorOptionsView::UsbBoot() const { return Byte(offsetof(VendorBootOptions, UsbBoot)) != 0; }
