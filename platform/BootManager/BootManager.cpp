// The reference platform's boot application, \EFI\BOOT\BOOTX64.EFI: it
// stands in for the platform boot manager of a real board. It reads the
// scenario, presets variables, installs the outside protocols, records the
// recovery target with the boot manager library, has the DXE
// core publish the firmware volume with Penlow and the firmware
// applications, and starts the Startup Menu. When Penlow returns, the boot
// goes on: back to the firmware's next boot option, or, in test scenarios,
// power off.
#include "BootManager.h"

#include "ImageEntry.h"
#include "MePlatform.h"
#include "MemoryAllocationLib.h"
#include "PlatformProtocols.h"
#include "PlatformVariables.h"
#include "PoolPtr.h"
#include "PrintLib.h"
#include "Protocol/GraphicsOutput.h"
#include "Protocol/LoadedImage.h"
#include "Protocol/MeBootProtocol.h"
#include "SelectionCodes.h"
#include "TarvikBoot.h"
#include "TextConsole.h"
#include "Timestamps.h"
#include "Trace.h"
#include "UefiBootServicesTableLib.h"
#include "UefiRuntimeServicesTableLib.h"
#include "VendorVariables.h"
#include "image/CallerId.h"
#include "recovery/Recovery.h"

namespace {

// The platform's caller identifier in the boot manager library's status
// codes (a GUID of this project).
constinit EFI_GUID gPlatformCallerGuid = {0x2f6e1d3a, 0x5b7c, 0x4e19, {0xa4, 0x08, 0x71, 0xc2, 0x9e, 0x3d, 0x5f, 0x60}};

// The graphics modes of the console, for the tests that check which mode the
// menu and the applications run in.
VOID TraceGraphicsModes() {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop = ConsoleGraphics();
  if (Gop == NULL) {
    return;
  }
  TraceLine Line("graphics-modes");
  for (UINT32 Mode = 0; Mode < Gop->Mode->MaxMode; Mode++) {
    UINTN Size = 0;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *Info = NULL;
    if (!EFI_ERROR(Gop->QueryMode(Gop, Mode, &Size, &Info)) && Info != NULL) {
      CHAR16 Text[32];
      UnicodeSPrint(Text, sizeof(Text), u"%ux%u", Info->HorizontalResolution, Info->VerticalResolution);
      Line.Text("mode", Text);
      FreePool(Info);
    }
  }
  Line.Emit();
}

// A one-byte variable's value, or the status of the read.
VOID TraceByteVariable(TraceLine &Line, const CHAR8 *Key, const CHAR16 *Name, EFI_GUID *Guid) {
  UINT8 Value = 0;
  UINTN Size = sizeof(Value);
  EFI_STATUS Status = gRT->GetVariable(const_cast<CHAR16 *>(Name), Guid, NULL, &Size, &Value);
  if (EFI_ERROR(Status)) {
    Line.Status(Key, Status);
  } else {
    Line.Number(Key, Value);
  }
}

// SecureBoot (UEFI 2.10, section 3.3) as the firmware set it for this boot,
// which the Secure Boot runs check, and the switch a Secure Boot setup keeps
// ("SecureBootEnable", which Tarvik's override turns off and on).
VOID TraceSecureBoot(TraceLine &Line) {
  TraceByteVariable(Line, "secure-boot", u"SecureBoot", &gEfiGlobalVariableGuid);
  TraceByteVariable(Line, "secure-boot-enable", SECURE_BOOT_ENABLE_VARIABLE_NAME, &gSecureBootEnableVariableGuid);
}

// Whether the record of a cold reset for a recovery boot is still stored
// after the search: left behind, it would start the recovery target at every
// boot.
BOOLEAN ColdResetRecordLeft() {
  UINTN Size = 0;
  return gRT->GetVariable(const_cast<CHAR16 *>(F11_COLD_RESET_VARIABLE_NAME), &gOqVariableGuid, NULL, &Size, NULL) ==
         EFI_BUFFER_TOO_SMALL;
}

EFI_STATUS EFIAPI BootManagerEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_LOADED_IMAGE_PROTOCOL *Self = NULL;
  EFI_STATUS Status = gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&Self);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  PlatformConsole Console(Self->DeviceHandle);
  TraceLine Start("platform-start");
  UINT32 Width = 0, Height = 0, Mode = 0;
  if (ConsoleGraphicsMode(&Width, &Height, &Mode)) {
    Start.Number("width", Width);
    Start.Number("height", Height);
    Start.Number("mode", Mode);
  }
  TraceSecureBoot(Start);
  Start.Emit();
  TraceGraphicsModes();
  TimestampsCalibrate();

  // Larger than a stack frame should be.
  PoolPtr<Scenario> Settings((Scenario *)AllocateZeroPool(sizeof(Scenario)));
  if (!Settings) {
    return EFI_OUT_OF_RESOURCES;
  }
  // A broken scenario stops here: running defaults instead would make a
  // test pass on the wrong case.
  Status = LoadScenario(Self->DeviceHandle, Settings.get());
  if (EFI_ERROR(Status)) {
    return Status;
  }
  PresetVariables(Settings.get());
  AppendConsolePaths(Settings.get());
  RuntimeTrace Runtime(Settings->TraceRuntime);
  if (Settings->TraceConsoles) {
    TraceConsoleVariables("start");
  }
  WriteVendorBootOrder(Settings.get(), Self->DeviceHandle);
  InstallPlatformProtocols(Settings.get());
  EFI_HANDLE Volume = NULL;
  EFI_STATUS VolumeStatus = LoadFirmwareVolume(Self->DeviceHandle, &Volume);

  // The drivers a board dispatches before its boot manager runs: the
  // management engine's, then Tarvik, which fills the hook table.
  BdsHookTable *Hooks = NULL;
  if (!EFI_ERROR(VolumeStatus) && Settings->Tarvik) {
    InstallBdsHookTable(Settings.get(), &Hooks);
  }
  if (!EFI_ERROR(VolumeStatus) && Settings->Me.Present) {
    StartManagementEngine(Volume, Settings.get());
  }
  PassPlatformPoint(Settings.get(), PlatformPoint::Start);
  if (!EFI_ERROR(VolumeStatus) && Settings->Tarvik) {
    UINT64 Started = TimestampNowUs();
    EFI_STATUS Status = StartTarvik(Volume);
    TraceLine Timing("timing");
    Timing.Number("tarvik-start-us", TimestampNowUs() - Started);
    Timing.Emit();
    if (!EFI_ERROR(Status)) {
      TraceBdsHookTable(Hooks);
      MeBootControl(ME_BOOT_CONTROL_START_BIOS_WATCHDOG);
    }
  }
  PassPlatformPoint(Settings.get(), PlatformPoint::AfterTarvik);
  PrepareDevices(Settings.get());
  if (Hooks != NULL) {
    CallConsoleHooks(Hooks);
  }
  PassPlatformPoint(Settings.get(), PlatformPoint::AfterConsoles);
  if (Hooks != NULL) {
    CallScreenHooks(Settings.get(), Hooks);
  }

  // What a board's boot manager does before any menu can run: record the
  // operating system's recovery target, which System Restore boots.
  SetBootManagerCallerId(&gPlatformCallerGuid);
  TraceLine Recovery("recovery-target");
  Recovery.Number("found", PrepareSystemRecovery() ? 1 : 0);
  Recovery.Number("cold-reset-record", ColdResetRecordLeft() ? 1 : 0);
  Recovery.Emit();

  BOOLEAN MenuShownByEngine = FALSE;
  if (Settings->Tarvik) {
    ShowMePrompt(Settings.get(), Hooks);
    PassPlatformPoint(Settings.get(), PlatformPoint::AfterPrompt);
    MenuShownByEngine = CallMeBootRequestHooks(Hooks);
  }
  if (Settings->TraceDevices) {
    TraceBootOptions("before-menu");
  }
  if (Settings->TraceConsoles) {
    TraceConsoleVariables("before-menu");
  }
  PassPlatformPoint(Settings.get(), PlatformPoint::BeforeMenu);
  Status = VolumeStatus;
  if (!EFI_ERROR(Status) && !MenuShownByEngine) {
    Status = StartPenlow(Volume, SELECTION_CODE_SHOW_MENU);
  }
  PassPlatformPoint(Settings.get(), PlatformPoint::AfterMenu);
  BootOptionsAfterMenu(Settings.get());
  if (Settings->Tarvik && Settings->AfterMenu == AfterMenuAction::Continue) {
    // The boot goes on to the firmware's boot options: an operating system
    // from here on.
    MeBootControl(ME_BOOT_CONTROL_START_OS_WATCHDOG);
  }
  UninstallPlatformProtocols();
  UnmapMePciFunction();
  RestoreHobList();
  Console.Restore();
  if (Settings->AfterMenu == AfterMenuAction::PowerOff) {
    TraceLine Off("power-off");
    Off.Emit();
    gRT->ResetSystem(EfiResetShutdown, EFI_SUCCESS, 0, NULL);
  }
  if (Settings->AfterMenu == AfterMenuAction::Reset) {
    TraceLine Reset("cold-reset");
    Reset.Emit();
    gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, NULL);
  }
  TraceLine Done("platform-continue");
  Done.Emit();
  // The installed protocols keep copies of what they need from the settings.
  return EFI_SUCCESS;
}

}  // namespace

OQ_IMAGE_ENTRY(NULL, BootManagerEntry)
