// Interfaces the library locates on first use and keeps for the image's
// life. Internal to the boot manager library.
#pragma once

#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"

// *Slot, located now if it is still NULL. A protocol that is not installed
// yet is looked for again at the next use, so one installed later in the
// boot is still found.
template <class T> T *LocateOnce(EFI_GUID *Protocol, T **Slot) {
  if (*Slot == NULL) {
    *Slot = LocateInterface<T>(Protocol);
  }
  return *Slot;
}
