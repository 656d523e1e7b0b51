// MeBootProtocol as Tarvik's boot-manager hooks reach it: through the
// protocol database at every call, as the boot manager itself does, not by
// a direct call into the driver's own table.
#pragma once

#include "Protocol/MeBootProtocol.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"

// The installed table: LocateProtocol's status, or EFI_NOT_FOUND for an
// instance without an interface.
inline EFI_STATUS LocateMeBoot(MeBootProtocol **MeBoot) {
  return LocateInterfaceWithStatus(&gMeBootProtocolGuid, (VOID **)MeBoot);
}

// The installed table with Initialize run (the engine's state fetched), or
// NULL.
inline MeBootProtocol *LocateInitializedMeBoot() {
  MeBootProtocol *MeBoot = NULL;
  if (EFI_ERROR(LocateMeBoot(&MeBoot))) {
    return NULL;
  }
  if (MeBoot->Initialize != NULL) {
    MeBoot->Initialize(gImageHandle, gST);
  }
  return MeBoot;
}

// One of the table's queries; an empty slot answers FALSE.
inline BOOLEAN AskMeBoot(MeBootProtocol *MeBoot, ME_BOOT_QUERY MeBootProtocol::*Query) {
  return MeBoot->*Query != NULL && (MeBoot->*Query)();
}
