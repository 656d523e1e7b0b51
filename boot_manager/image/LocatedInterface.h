// Interfaces the library locates on first use and keeps for the image's
// life. Internal to the boot manager library.
#pragma once

#include "UefiBootServicesTableLib.h"

// *Slot, located now if it is still NULL. A protocol that is not installed
// yet is looked for again at the next use, so one installed later in the
// boot is still found.
template <class T> T *LocateOnce(EFI_GUID *Protocol, T **Slot) {
  if (*Slot == NULL) {
    VOID *Interface = NULL;
    if (!EFI_ERROR(gBS->LocateProtocol(Protocol, NULL, &Interface))) {
      *Slot = static_cast<T *>(Interface);
    }
  }
  return *Slot;
}
