#include "boot/BootExecution.h"

#include "DevicePathLib.h"
#include "PcdLib.h"
#include "PlatformSettings.h"
#include "PoolPtr.h"
#include "Protocol/FirmwareVolume2.h"
#include "Protocol/LoadedImage.h"
#include "Protocol/NetworkBootPrepareProtocol.h"
#include "Protocol/ReentryNotifyProtocol.h"
#include "ProtocolLookup.h"
#include "ReportStatusCodeLib.h"
#include "UefiBootServicesTableLib.h"
#include "boot/BootMode.h"
#include "boot/BootNumbering.h"
#include "boot/BootStatusCodes.h"
#include "boot/ConsoleClear.h"
#include "boot/EncryptedDiskBootState.h"
#include "boot/MemoryTypeInformation.h"
#include "boot/SecureBootPrompt.h"
#include "boot_file/BootFileLocation.h"
#include "image/CallerId.h"
#include "legacy/LegacyBoot.h"
#include "options/BbsOption.h"
#include "options/BootVariables.h"
#include "options/NetworkOption.h"
#include "options/VariableReporting.h"
#include "policy/BootPermission.h"
#include "policy/EncryptedVolume.h"
#include "preboot_auth/PreBootAuth.h"

namespace {

constexpr const CHAR16 *kBootCurrentName = u"BootCurrent";
// BootCurrent is volatile: it names the option of this boot only.
constexpr UINT32 kBootCurrentAttributes = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
// A started image that neither returns nor calls ExitBootServices in this
// time resets the machine (UEFI 2.10, section 7.5.1).
constexpr UINTN kBootWatchdogSeconds = 300;

VOID Report(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value) {
  ReportStatusCodeWithCallerId(Type, Value, BootManagerCallerId());
}

// A built-in application: the path leads to a firmware volume.
BOOLEAN IsFirmwareVolumeOption(const BootOptionEntry *Entry) {
  return DeviceOnPath(&gEfiFirmwareVolume2ProtocolGuid, Entry->FilePath) != NULL;
}

// The boot-order filter stands in front of disk boots only.
BOOLEAN PassesBootOrderFilter(const BootOptionEntry *Entry) {
  return !IsAnyNetworkOption(Entry) && !IsUsbOption(Entry) && !IsRemovableNonUsbOption(Entry);
}

VOID EFIAPI IgnoreReadyToBoot(EFI_EVENT Event, VOID *Context) {}

// Runs the ready-to-boot notifications of the other components; the group
// exists from UEFI 2.0 on.
VOID SignalReadyToBoot() {
  if (gST->Hdr.Revision < EFI_2_00_SYSTEM_TABLE_REVISION) {
    return;
  }
  EFI_EVENT Event = NULL;
  if (EFI_ERROR(gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, IgnoreReadyToBoot, NULL,
                                   &gEfiEventReadyToBootGuid, &Event))) {
    return;
  }
  gBS->SignalEvent(Event);
  gBS->CloseEvent(Event);
}

// Reads the option's file and loads it. EFI_NOT_FOUND when no file was
// found, else LoadImage's status; *Image is the loaded image on success.
EFI_STATUS LoadOptionImage(const BootOptionEntry *Entry, EFI_HANDLE *Image) {
  *Image = NULL;
  UINTN FileSize = 0;
  // LoadBootFile replaces the path by the full one it loaded (or NULL), so it
  // gets a copy; a copy that cannot be made finds no file.
  EFI_DEVICE_PATH_PROTOCOL *Path = DuplicateDevicePath(Entry->FilePath);
  PoolPtr<VOID> File(LoadBootFile(&Path, &FileSize));
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> FullPath(Path);
  if (!File) {
    Report(BOOT_ERROR_CODE, BOOT_CODE_LOAD_ERROR);
    return EFI_NOT_FOUND;
  }
  Report(BOOT_PROGRESS_CODE, BOOT_CODE_BEFORE_LOAD_IMAGE);
  EFI_STATUS Status = gBS->LoadImage(TRUE, gImageHandle, FullPath.get(), File.get(), FileSize, Image);
  File.reset();
  FullPath.reset();
  if (EFI_ERROR(Status)) {
    // A Secure Boot rejection still loads the image (UEFI 2.10, section
    // 7.4.1): it cannot be started, so it is unloaded again.
    if (*Image != NULL) {
      gBS->UnloadImage(*Image);
      *Image = NULL;
    }
    // Firmware that defers the decision loads the image and answers
    // EFI_SECURITY_VIOLATION; firmware that denies at once, as OVMF does for
    // an image that failed authentication, answers EFI_ACCESS_DENIED without
    // a handle (UEFI 2.10, section 7.4). Either is the rejection the prompt
    // tells of; the prompt itself stays silent unless SecureBoot is 1.
    if (Status == EFI_SECURITY_VIOLATION || Status == EFI_ACCESS_DENIED) {
      ShowSecureBootViolation();
    }
    Report(BOOT_ERROR_CODE, BOOT_CODE_LOAD_ERROR);
  }
  return Status;
}

EFI_LOADED_IMAGE_PROTOCOL *LoadedImageOf(EFI_HANDLE Image) {
  return HandleInterface<EFI_LOADED_IMAGE_PROTOCOL>(Image, &gEfiLoadedImageProtocolGuid);
}

VOID StartOptionImage(BootOptionEntry *Entry, EFI_HANDLE Image, BootStateSwitch *State) {
  EFI_LOADED_IMAGE_PROTOCOL *Loaded = LoadedImageOf(Image);
  if (Loaded != NULL) {
    Loaded->LoadOptionsSize = Entry->OptionalDataSize;
    Loaded->LoadOptions = Entry->OptionalData;
    Loaded->ParentHandle = NULL;
  }
  gBS->SetWatchdogTimer(kBootWatchdogSeconds, 0, 0, NULL);
  Report(BOOT_PROGRESS_CODE, BOOT_CODE_BEFORE_START_IMAGE);
  EFI_STATUS Status = gBS->StartImage(Image, &Entry->ExitDataSize, &Entry->ExitData);
  RestoreBootState(State);
  Entry->BootStatus = Status;
  if (EFI_ERROR(Status)) {
    Report(BOOT_ERROR_CODE, BOOT_CODE_START_ERROR);
  }
  gBS->SetWatchdogTimer(0, 0, 0, NULL);

  // An application is unloaded when it returns, but a driver that stays
  // resident keeps its loaded-image record: it must not point at the
  // entry's optional data, which the caller releases.
  Loaded = LoadedImageOf(Image);
  if (Loaded != NULL && Loaded->LoadOptions == Entry->OptionalData) {
    Loaded->LoadOptions = NULL;
    Loaded->LoadOptionsSize = 0;
  }

  if (auto *Reentry = LocateInterface<ReentryNotifyProtocol>(&gReentryNotifyProtocolGuid)) {
    Reentry->Notify(Reentry, 0, 0, 0, 0, 0);
  }
  // Attributes 0 delete it whatever attributes it was stored with.
  DeleteVariableReportingErrors(kBootCurrentName, &gEfiGlobalVariableGuid);
}

}  // namespace

VOID BootLoadOption(BootOptionEntry *Entry) {
  if (Entry == NULL) {
    return;
  }
  if (Entry->FilePath == NULL) {
    Entry->BootStatus = EFI_INVALID_PARAMETER;
    return;
  }
  if (!IsBootOptionAllowed(Entry)) {
    Entry->BootStatus = EFI_UNSUPPORTED;
    return;
  }

  UINT16 Number = 0;
  EFI_STATUS Status = NumberForBoot(Entry, &Number);
  if (EFI_ERROR(Status)) {
    Entry->BootStatus = Status;
    return;
  }
  if (Entry->IsBootNext) {
    DeleteVariableReportingErrors(BootNextName, &gEfiGlobalVariableGuid);
  }
  SetVariableReportingErrors(kBootCurrentName, &gEfiGlobalVariableGuid, kBootCurrentAttributes, sizeof(Number),
                             &Number);

  if (!IsFirmwareVolumeOption(Entry)) {
    Report(BOOT_PROGRESS_CODE, BOOT_CODE_READY_TO_BOOT);
    if (PassesBootOrderFilter(Entry)) {
      // Boot -> pre-boot authentication -> recovery -> boot is a call cycle
      // on purpose, and required: the product's application may ask for the
      // OS recovery boot, which boots the recovery target through this
      // routine again (and so through this filter).
      RunPreBootAuthentication();
    }
    SignalReadyToBoot();
  }

  BOOLEAN Bbs = IsBbsOption(Entry);
  EFI_HANDLE Image = NULL;
  if (!Bbs) {
    Status = LoadOptionImage(Entry, &Image);
    if (EFI_ERROR(Status)) {
      Entry->BootStatus = Status;
      return;
    }
  }

  if ((Entry->Attributes & LOAD_OPTION_CATEGORY) == LOAD_OPTION_CATEGORY_BOOT &&
      LibPcdGetBool(PCD_MEMORY_TYPE_UPDATE_TOKEN)) {
    UpdateMemoryTypeInformation();
  }
  BootStateSwitch State = {FALSE, 0};
  BOOLEAN Encrypted = IsEncryptedVolumeDisk(Entry);
  if (Encrypted) {
    SwitchBootStateForEncryptedDisk(&State);
  }
  if (Encrypted && BootModeFlagSet() && !LibPcdGetBool(PCD_ENCRYPTED_DISK_USB_CONNECTED_TOKEN) &&
      !EFI_ERROR(ConnectUsbHostControllers())) {
    LibPcdSetBoolS(PCD_ENCRYPTED_DISK_USB_CONNECTED_TOKEN, TRUE);
  }

  if (Bbs) {
    if (LegacyBootHook == NULL) {
      Entry->BootStatus = EFI_UNSUPPORTED;
    } else {
      LegacyBootHook(Entry);
    }
    // Also when nothing could boot: the state was switched for this boot.
    RestoreBootState(&State);
    return;
  }
  StartOptionImage(Entry, Image, &State);
}

VOID BootLoadOptionClearingScreen(BootOptionEntry *Entry) {
  if (IsNetworkOption(Entry)) {
    if (auto *Prepare = LocateInterface<NetworkBootPrepareProtocol>(&gNetworkBootPrepareProtocolGuid)) {
      Prepare->PrepareNetworkBoot();
    }
    ClearConsole();
  }
  BootLoadOption(Entry);
  ClearConsole();
}
