#include "SelectionDispatch.h"

#include "Extensions.h"
#include "ImageGuids.h"
#include "LanguageMenu.h"
#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "Protocol/BootMenuSignal.h"
#include "Protocol/SimpleTextOut.h"
#include "Resolution.h"
#include "SelectionCodes.h"
#include "StartupMenuState.h"
#include "UefiBootServicesTableLib.h"
#include "UefiLib.h"
#include "VendorVariables.h"
#include "image/FvApplication.h"
#include "recovery/Recovery.h"

namespace {

constexpr UINT8 SYSTEM_INFORMATION_OPTIONS[] = { SETUP_LOAD_OPTION_SYSTEM_INFORMATION };
constexpr UINT8 BIOS_SETUP_OPTIONS[] = { SETUP_LOAD_OPTION_BIOS_SETUP };
constexpr UINT8 NETWORK_BOOT_OPTIONS[] = { BOOT_MENU_LOAD_OPTION_NETWORK_BOOT };
constexpr UINT8 FIRMWARE_UPDATE_OPTIONS[FIRMWARE_UPDATE_LOAD_OPTIONS_SIZE] = {
  FIRMWARE_UPDATE_LOAD_OPTION_LENGTH_BYTE
};

// Results of started applications are not used: whatever they did, the menu
// is shown again.
VOID Launch(EFI_GUID *FileGuid, const VOID *LoadOptions, UINT32 LoadOptionsSize) {
  EFI_HANDLE Image = NULL;
  LaunchFvApplication(FileGuid, LoadOptions, LoadOptionsSize, &Image);
}

VOID ClearScreen() {
  if (gST->ConOut != NULL) {
    gST->ConOut->ClearScreen(gST->ConOut);
  }
}

BOOLEAN CheckAccess() {
  AccessCheckProtocol *Access = gStartupMenu.AccessCheck;
  return Access != NULL && Access->CheckAccess != NULL && !EFI_ERROR(Access->CheckAccess());
}

// A platform without a boot access check refuses the boot.
BOOLEAN CheckBootAccess() {
  AccessCheckProtocol *Access = gStartupMenu.AccessCheck;
  return Access != NULL && Access->CheckBootAccess != NULL && !EFI_ERROR(Access->CheckBootAccess());
}

// The byte at Offset of OQ_SecurityOptions is set. The variable belongs to
// the setup component and may change between selections, so it is read anew
// each time; a variable that cannot be read or is too short asks for nothing.
BOOLEAN SecurityOptionSet(UINTN Offset) {
  PoolPtr<UINT8> Data;
  UINTN Size = 0;
  if (EFI_ERROR(GetVariable2(OQ_SECURITY_OPTIONS_VARIABLE_NAME, &gOqVariableGuid, Data.voidOut(), &Size)) ||
      !Data) {
    return FALSE;
  }
  return Offset < Size && Data[Offset] != 0;
}

BOOLEAN BootAccessAllowed(UINTN SecurityOptionOffset) {
  return !SecurityOptionSet(SecurityOptionOffset) || CheckBootAccess();
}

BOOLEAN RecoveryTargetRecorded() {
  return ReadRecoveryHandle(GPT_OS_RECOVERY_HANDLE_VARIABLE_NAME) != NULL ||
         ReadRecoveryHandle(MBR_OS_RECOVERY_HANDLE_VARIABLE_NAME) != NULL;
}

VOID Leave(BOOLEAN *ExitMenu) {
  *ExitMenu = TRUE;
  SetHighestResolution();
}

VOID RunDiagnostics() {
  SetHighestResolution();
  ClearScreen();
  // A launcher may hand Penlow a diagnostics code (0xF201 to 0xF203) that only
  // the diagnostics application understands: Penlow's own load options go
  // through while that pre-selected code is carried out, never later.
  const VOID *Options = NULL;
  UINT32 OptionsSize = 0;
  if (gStartupMenu.PreselectedCode != NULL && gStartupMenu.LoadedImage != NULL) {
    Options = gStartupMenu.LoadedImage->LoadOptions;
    OptionsSize = gStartupMenu.LoadedImage->LoadOptionsSize;
  }
  Launch(&gDiagnosticsApplicationFileGuid, Options, OptionsSize);
  SetMenuResolution();
  ClearScreen();
}

VOID RunExtension(UINT16 Code, BOOLEAN *ExitMenu) {
  StartupMenuExtension *Record = FindStartupMenuExtension(Code);
  // The record comes from another driver; one without a callback is treated
  // like a missing record rather than called.
  if (Record == NULL || Record->ExtensionCallback == NULL) {
    return;
  }
  Record->ExtensionCallback();
  *ExitMenu = Record->ExitMenu != 0;
  if (Code == SELECTION_CODE_EXTENSION_F4 && *ExitMenu) {
    SetHighestResolution();
  }
}

}  // namespace

EFI_STATUS DispatchSelection(UINT16 Code, BOOLEAN *ExitMenu, BOOLEAN *RebuildMenu) {
  switch (Code) {
  case SELECTION_CODE_SYSTEM_INFORMATION:
    Launch(&gSetupApplicationFileGuid, SYSTEM_INFORMATION_OPTIONS, sizeof(SYSTEM_INFORMATION_OPTIONS));
    break;

  case SELECTION_CODE_SYSTEM_DIAGNOSTICS:
  case SELECTION_CODE_DIAGNOSTICS_1:
  case SELECTION_CODE_DIAGNOSTICS_2:
  case SELECTION_CODE_DIAGNOSTICS_3:
    RunDiagnostics();
    break;

  case SELECTION_CODE_OPTION_ROM_MANAGEMENT:
    if (CheckAccess()) {
      SetHighestResolution();
      ClearScreen();
      Launch(&gOptionRomManagerApplicationFileGuid, NULL, 0);
    }
    break;

  case SELECTION_CODE_EXTENSION_F4:
  case SELECTION_CODE_EXTENSION_F5:
  case SELECTION_CODE_EXTENSION_F6:
  case SELECTION_CODE_EXTENSION_F7:
  case SELECTION_CODE_EXTENSION_F8:
    RunExtension(Code, ExitMenu);
    break;

  case SELECTION_CODE_BOOT_MENU:
    SignalBootMenu();
    if (BootAccessAllowed(SECURITY_OPTIONS_BOOT_MENU_CHECK_OFFSET)) {
      Launch(&gBootMenuApplicationFileGuid, NULL, 0);
    }
    break;

  case SELECTION_CODE_BIOS_SETUP:
    if (CheckAccess()) {
      SetMenuResolution();
      Launch(&gSetupApplicationFileGuid, BIOS_SETUP_OPTIONS, sizeof(BIOS_SETUP_OPTIONS));
    }
    break;

  case SELECTION_CODE_SYSTEM_RESTORE:
    // A refused or impossible recovery boot leaves the menu, unlike the other
    // refusals: the user asked for the machine to boot.
    if (RecoveryTargetRecorded() && BootAccessAllowed(SECURITY_OPTIONS_SYSTEM_RESTORE_CHECK_OFFSET)) {
      SetHighestResolution();
      BootSystemRecovery();
    }
    Leave(ExitMenu);
    break;

  case SELECTION_CODE_NETWORK_BOOT:
    if (!IsNetworkBootAvailable()) {
      Leave(ExitMenu);
    } else if (BootAccessAllowed(SECURITY_OPTIONS_NETWORK_BOOT_CHECK_OFFSET)) {
      Launch(&gBootMenuApplicationFileGuid, NETWORK_BOOT_OPTIONS, sizeof(NETWORK_BOOT_OPTIONS));
    }
    break;

  case SELECTION_CODE_UPDATE_BIOS:
    if (CheckAccess()) {
      Launch(&gFirmwareUpdateApplicationFileGuid, FIRMWARE_UPDATE_OPTIONS, sizeof(FIRMWARE_UPDATE_OPTIONS));
    }
    break;

  case SELECTION_CODE_LANGUAGE:
    if (CheckAccess()) {
      *RebuildMenu = ShowLanguageMenu();
    }
    break;

  default:  // Continue Boot and every code without an action
    Leave(ExitMenu);
    break;
  }
  return EFI_SUCCESS;
}

VOID SignalBootMenu() {
  EFI_HANDLE Handle = NULL;
  if (!EFI_ERROR(gBS->InstallProtocolInterface(&Handle, &gBootMenuSignalGuid, EFI_NATIVE_INTERFACE, NULL))) {
    gBS->UninstallProtocolInterface(Handle, &gBootMenuSignalGuid, NULL);
  }
}
