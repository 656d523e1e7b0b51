// The console hooks: the USB keyboard port in ConIn, the management
// engine's keyboard lock and Serial-over-LAN terminal in the console
// variables at every console set-up, and the text mode of the SOL console.
#include "BdsHooks.h"

#include "ConsoleModeEventGroup.h"
#include "MeBootCaller.h"
#include "PlatformDevicePaths.h"
#include "PlatformVariables.h"
#include "ProtocolWatch.h"
#include "Protocol/ConsoleSetupTrigger.h"
#include "Protocol/SimpleTextOut.h"
#include "consoles/ConInBackup.h"
#include "consoles/ConsoleVariables.h"

namespace {

// The text mode of a terminal behind the engine's serial port.
constexpr UINTN kSolColumns = 80;
constexpr UINTN kSolRows = 24;

// While the keyboard is locked, ConIn names no device at all.
VOID EmptyConIn(EFI_DEVICE_PATH_PROTOCOL **Path, UINTN *Size) {
  *Path = NULL;
  *Size = 0;
}

// The SOL terminal goes into, or out of, every console variable.
VOID UpdateSolConsoles(EFI_DEVICE_PATH_PROTOCOL *Terminal, BOOLEAN Enabled) {
  for (UINTN Index = ConsoleConIn; Index <= ConsoleErrOut; Index++) {
    if (Enabled) {
      UpdateConsoleVariable(Index, Terminal, NULL);
    } else {
      UpdateConsoleVariable(Index, NULL, Terminal);
    }
  }
}

// At every installation of ConsoleSetupTrigger.
VOID EFIAPI UpdateMeConsoles(EFI_EVENT Event, VOID *Context) {
  MeBootProtocol *MeBoot = LocateInitializedMeBoot();
  if (MeBoot == NULL) {
    return;
  }
  // The lock is a cycle kept in ConInBackup and ConInModify: set while the
  // engine asks for it, undone at the first set-up that finds the request
  // gone, in this boot or a later one. Once set, the backup leaves ConIn
  // alone, yet by the next set-up PrepareMeConsoles has put the USB keyboard
  // port back into it (and a boot manager may have filled it with its
  // consoles): it is emptied again at every set-up while the lock holds.
  CON_IN_MODIFY Lock = AskMeBoot(MeBoot, &MeBootProtocol::KeyboardLockRequested) ? EmptyConIn : NULL;
  BackupAndModifyConIn(&gKeyboardLockVariableGuid, Lock);
  if (Lock != NULL) {
    ReapplyConInModification(&gKeyboardLockVariableGuid, Lock);
  }

  EFI_DEVICE_PATH_PROTOCOL *Terminal = NULL;
  if (MeBoot->GetData == NULL || !MeBoot->GetData(ME_BOOT_DATA_SOL_TERMINAL_PATH, &Terminal) || Terminal == NULL) {
    return;
  }
  BOOLEAN Enabled = AskMeBoot(MeBoot, &MeBootProtocol::SolEnabled);
  if (Enabled && MeBoot->Control != NULL) {
    MeBoot->Control(ME_BOOT_CONTROL_ANNOUNCE_SOL);
  }
  UpdateSolConsoles(Terminal, Enabled);
}

VOID EFIAPI NotifyNothing(EFI_EVENT Event, VOID *Context) {}

// Every member of the group runs before this returns: the group is
// signalled at TPL_NOTIFY, above the caller's level.
VOID SignalConsoleModeGroup() {
  EFI_EVENT Event = NULL;
  if (!EFI_ERROR(gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, NotifyNothing, NULL, &gConsoleModeEventGroupGuid,
                                    &Event))) {
    gBS->SignalEvent(Event);
    gBS->CloseEvent(Event);
  }
}

// 80x24 if there is one, else the last mode of 80 columns; FALSE without
// any.
BOOLEAN ChooseSolMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out, INT32 MaxMode, UINTN *Chosen) {
  BOOLEAN Found = FALSE;
  for (INT32 Mode = 0; Mode < MaxMode; Mode++) {
    UINTN Columns = 0;
    UINTN Rows = 0;
    if (EFI_ERROR(Out->QueryMode(Out, UINTN(Mode), &Columns, &Rows)) || Columns != kSolColumns) {
      continue;
    }
    *Chosen = UINTN(Mode);
    Found = TRUE;
    if (Rows == kSolRows) {
      break;
    }
  }
  return Found;
}

}  // namespace

EFI_STATUS EFIAPI PrepareMeConsoles() {
  UpdateConsoleVariable(ConsoleConIn, AsDevicePath(gUsbKeyboardPortPath), NULL);
  // The consoles are updated when the platform sets them up, not now.
  return WatchProtocolInstallations(&gConsoleSetupTriggerGuid, UpdateMeConsoles);
}

VOID EFIAPI SelectSolTextMode() {
  SignalConsoleModeGroup();
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = gST->ConOut;
  if (Out == NULL) {
    return;
  }
  MeBootProtocol *MeBoot = LocateInitializedMeBoot();
  if (MeBoot == NULL || Out->Mode == NULL || Out->QueryMode == NULL || Out->SetMode == NULL) {
    return;
  }
  INT32 MaxMode = Out->Mode->MaxMode;
  if (!AskMeBoot(MeBoot, &MeBootProtocol::SolEnabled)) {
    return;
  }
  UINTN Chosen = 0;
  if (!ChooseSolMode(Out, MaxMode, &Chosen) || Out->Mode->Mode == INT32(Chosen)) {
    return;
  }
  Out->SetMode(Out, Chosen);
}
