// A tiny image for the simulator's own tests. It keeps a module global, so
// two loaded copies show whether each has its own globals, and it acts on
// the first byte of its load options:
//   'c'  return the counter after incrementing it (as a warning status)
//   'x'  Exit() with EFI_ABORTED and the exit data "bye"
//   'r'  ResetSystem(EfiResetWarm) from inside a notification function
#include "ImageEntry.h"
#include "Protocol/LoadedImage.h"
#include "UefiBootServicesTableLib.h"

static UINTN gCounter;

static VOID EFIAPI ResetNotify(EFI_EVENT Event, VOID *Context) {
  gRT->ResetSystem(EfiResetWarm, EFI_SUCCESS, 0, NULL);
}

static EFI_STATUS EFIAPI CounterEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_LOADED_IMAGE_PROTOCOL *Image = NULL;
  EFI_STATUS Status = gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&Image);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT8 Command = Image->LoadOptionsSize > 0 ? *(UINT8 *)Image->LoadOptions : 'c';
  if (Command == 'x') {
    CHAR16 *Data = NULL;
    if (gBS->AllocatePool(EfiBootServicesData, 8, (VOID **)&Data) != EFI_SUCCESS) {
      return EFI_OUT_OF_RESOURCES;
    }
    Data[0] = u'b';
    Data[1] = u'y';
    Data[2] = u'e';
    Data[3] = 0;
    gBS->Exit(ImageHandle, EFI_ABORTED, 8, Data);
    return EFI_SUCCESS;  // not reached
  }
  if (Command == 'r') {
    EFI_EVENT Event = NULL;
    gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, ResetNotify, NULL, &Event);
    gBS->SignalEvent(Event);
    return EFI_SUCCESS;  // not reached
  }
  gCounter++;
  return (EFI_STATUS)gCounter;
}

OQ_IMAGE_ENTRY(NULL, CounterEntry)
