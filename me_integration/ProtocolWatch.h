// Tarvik's watches on protocol installations: a notify function that runs
// at TPL_CALLBACK at every later installation of a protocol, and not now.
#pragma once

#include "UefiBootServicesTableLib.h"

// Registration (optional) receives the key that LocateHandle(ByRegisterNotify)
// takes, Event (optional) the event, for a caller that signals it itself.
// When the registration fails the event is closed again and the failure
// returned.
inline EFI_STATUS WatchProtocolInstallations(EFI_GUID *Protocol, EFI_EVENT_NOTIFY Notify, VOID **Registration = NULL,
                                             EFI_EVENT *Event = NULL) {
  EFI_EVENT Created = NULL;
  EFI_STATUS Status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Notify, NULL, &Created);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  VOID *Key = NULL;
  Status = gBS->RegisterProtocolNotify(Protocol, Created, Registration != NULL ? Registration : &Key);
  if (EFI_ERROR(Status)) {
    gBS->CloseEvent(Created);
    return Status;
  }
  if (Event != NULL) {
    *Event = Created;
  }
  return EFI_SUCCESS;
}
