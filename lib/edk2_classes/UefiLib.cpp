/*
 * Helpers over the system table and boot services: configuration table lookup, protocol
 * notification, the current TPL, collecting protocol interfaces and appending formatted text. They
 * work through the gST and gBS globals, so the library constructor has to run first. Functions
 * that build a pool result hand it to the caller only once it is complete.
 */
#include "UefiLib.h"

#include "BaseMemoryLib.h"
#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "PoolString.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"

EFI_STATUS EfiGetSystemConfigurationTable(const EFI_GUID *TableGuid, VOID **Table) {
  if (Table == NULL || TableGuid == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Table = NULL;
  if (gST == NULL) {
    return EFI_NOT_FOUND;
  }
  for (UINTN I = 0; I < gST->NumberOfTableEntries; I++) {
    if (CompareGuid(TableGuid, &gST->ConfigurationTable[I].VendorGuid)) {
      *Table = gST->ConfigurationTable[I].VendorTable;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_EVENT EfiCreateProtocolNotifyEvent(EFI_GUID *ProtocolGuid, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                       VOID *NotifyContext, VOID **Registration) {
  if (gBS == NULL || ProtocolGuid == NULL || Registration == NULL) {
    return NULL;
  }
  EFI_EVENT Event = NULL;
  if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, NotifyTpl, NotifyFunction, NotifyContext, &Event))) {
    return NULL;
  }
  // Registering before the signal below leaves no gap in which an installation could be missed,
  // and *Registration is filled in before that signal.
  if (EFI_ERROR(gBS->RegisterProtocolNotify(ProtocolGuid, Event, Registration))) {
    // The caller gets only NULL and could not close the event itself.
    gBS->CloseEvent(Event);
    return NULL;
  }
  // The first signal lets the notify function pick up instances that were
  // installed before the registration.
  gBS->SignalEvent(Event);
  return Event;
}

EFI_TPL EfiGetCurrentTpl() {
  // RaiseTPL returns the previous level. TPL_HIGH_LEVEL is the highest level, so the raise is
  // valid whatever level the caller runs at.
  EFI_TPL Tpl = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gBS->RestoreTPL(Tpl);
  return Tpl;
}

EFI_STATUS EfiLocateProtocolBuffer(EFI_GUID *Protocol, UINTN *NoProtocols, VOID ***Buffer) {
  if (Protocol == NULL || NoProtocols == NULL || Buffer == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *NoProtocols = 0;
  *Buffer = NULL;
  if (gBS == NULL) {
    return EFI_NOT_FOUND;
  }
  UINTN Count = 0;
  PoolPtr<EFI_HANDLE> Handles;
  EFI_STATUS Status = LocateHandlesByProtocol(Protocol, &Count, Handles.out());
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Count == 0) {
    return EFI_NOT_FOUND;
  }
  PoolPtr<VOID *> Interfaces(static_cast<VOID **>(AllocateZeroPool(Count * sizeof(VOID *))));
  if (!Interfaces) {
    return EFI_OUT_OF_RESOURCES;
  }
  for (UINTN I = 0; I < Count; I++) {
    // One failing handle fails the whole call. The outputs are set only after the loop, so the
    // caller then sees a count of 0 and a NULL buffer, not a partial array.
    Status = gBS->HandleProtocol(Handles[I], Protocol, &Interfaces[I]);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  *NoProtocols = Count;
  *Buffer = Interfaces.release();
  return EFI_SUCCESS;
}

CHAR16 *CatSPrint(CHAR16 *String, const CHAR16 *FormatString, ...) {
  PoolStringBuilder Str;
  if (String != NULL) {
    Str.Append(String);
  }
  VA_LIST Marker;
  VA_START(Marker, FormatString);
  // Neither append is checked here; the result of Finish is all the caller gets to see.
  Str.VPrint(FormatString, Marker);
  VA_END(Marker);
  return Str.Finish();
}
