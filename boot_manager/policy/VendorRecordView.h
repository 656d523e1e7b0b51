// Bounded readers of the stored vendor records (OQ_UefiBootOrder,
// OQ_LegacyBootOrder, OQ_BootOptions). The setup component writes them and
// their size is not guaranteed, so each read is checked against the bytes
// that were stored: a field past the end is absent. An absent switch that
// has to be on to allow something reads as off; an absent enable byte does
// not disable its option (as for an option the record does not list). A
// Count above the record's 25 slots is read as 25.
#pragma once

#include "ByteReader.h"
#include "VendorVariables.h"

class VendorOrderView {
public:
  constexpr VendorOrderView() = default;
  VendorOrderView(const VOID *Data, UINTN Size) : Bytes_(Data, Size) {}

  // Entries in use whose option number is stored.
  UINTN Count() const;
  // Index below Count().
  UINT16 OptionNumber(UINTN Index) const;
  // The OptionEnabled byte of an entry; 1 when it is not stored.
  UINT8 OptionEnabled(UINTN Index) const;
  BOOLEAN ClassEnabled() const;
  // The first index below Count() listing Number, or MAX_UINTN. Numbers of
  // 0x10000 and above (an unassigned option) are never listed.
  UINTN Find(UINTN Number) const;

private:
  ByteReader Bytes_;
};

class VendorOptionsView {
public:
  constexpr VendorOptionsView() = default;
  VendorOptionsView(const VOID *Data, UINTN Size) : Bytes_(Data, Size) {}

  BOOLEAN NetworkBoot() const;         // NetworkBoot equal to 1
  BOOLEAN RemovableMediaBoot() const;  // nonzero
  BOOLEAN UsbBoot() const;             // nonzero

private:
  UINT8 Byte(UINTN Offset) const;
  ByteReader Bytes_;
};
