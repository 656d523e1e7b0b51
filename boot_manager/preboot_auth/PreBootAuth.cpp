// The boot-order filter of the pre-boot authentication product: before a
// disk-based option boots, the product's application runs through the
// product's launcher, with the product's authentication data, while the
// platform knows the feature is active. Its answer may start the recovery
// boot, the Startup Menu's Boot Menu, or an error dialog; otherwise the boot
// goes on.
//
// The authentication data is a secret of the product: it is handed only to
// the launcher, never copied, logged or shown, and wiped before its buffer
// is released on every path.
#include "preboot_auth/PreBootAuth.h"

#include "BaseMemoryLib.h"
#include "MemoryAllocationLib.h"
#include "PcdLib.h"
#include "PlatformSettings.h"
#include "PlatformVariables.h"
#include "PoolPtr.h"
#include "Protocol/PreBootAuthDataProtocol.h"
#include "Protocol/PreBootAuthLauncherProtocol.h"
#include "Protocol/SimpleFileSystem.h"
#include "ProtocolLookup.h"
#include "SelectionCodes.h"
#include "UefiBootServicesTableLib.h"
#include "UefiLib.h"
#include "UefiRuntimeServicesTableLib.h"
#include "boot/DialogBracket.h"
#include "boot_file/VolumeFile.h"
#include "image/FvApplication.h"
#include "options/LoadOptions.h"
#include "recovery/Recovery.h"

namespace {

// The data buffer handed out by the product's data service. It is wiped and
// released when Release() is called or the owner goes out of scope, whichever
// comes first.
class AuthData {
 public:
  AuthData() = default;
  AuthData(const AuthData &) = delete;
  AuthData &operator=(const AuthData &) = delete;
  ~AuthData() { Release(); }

  // Asks the data service for the buffer. A service that fails hands out
  // nothing: whatever it left in the out-parameters is not ours to release.
  VOID Fetch() {
    auto *Service = LocateInterface<PreBootAuthDataProtocol>(&gPreBootAuthDataProtocolGuid);
    if (Service == NULL) {
      return;
    }
    VOID *Buffer = NULL;
    UINTN Size = 0;
    if (Service->GetAuthData == NULL || EFI_ERROR(Service->GetAuthData(&Buffer, &Size)) || Buffer == NULL) {
      return;
    }
    Data_ = Buffer;
    Size_ = Size;
  }

  VOID *Data() const { return Data_; }
  // The launcher takes a 32-bit size; it is never told of more bytes than
  // the buffer holds.
  UINT32 LaunchSize() const { return Size_ > MAX_UINT32 ? MAX_UINT32 : (UINT32)Size_; }

  VOID Release() {
    if (Data_ != NULL) {
      ZeroMem(Data_, Size_);  // volatile stores: not optimised away before the release
      FreePool(Data_);
      Data_ = NULL;
      Size_ = 0;
    }
  }

 private:
  VOID *Data_ = NULL;
  UINTN Size_ = 0;
};

// The product is set up when it has left its filter variable with data. A
// read that fails otherwise than with EFI_NOT_FOUND (a device error, the
// pool) says nothing about the product and counts as set: the disk must not
// boot without an authentication the product may have asked for, and the
// application still has to be found.
BOOLEAN FilterBootOrderSet() {
  PoolPtr<VOID> Filter;
  UINTN Size = 0;
  EFI_STATUS Status = GetVariable2(FILTER_BOOT_ORDER_VARIABLE_NAME, &gPreBootAuthVariableGuid, Filter.voidOut(), &Size);
  if (EFI_ERROR(Status)) {
    return Status != EFI_NOT_FOUND;
  }
  return Filter && Size != 0;
}

PreBootAuthLauncherProtocol *Launcher() {
  auto *Found = LocateInterface<PreBootAuthLauncherProtocol>(&gPreBootAuthLauncherProtocolGuid);
  return Found != NULL && Found->LaunchApplication != NULL ? Found : NULL;
}

// The application runs at TPL_APPLICATION whatever level the boot routine
// was entered at, so that it can wait for keys; the caller's level is
// restored afterwards.
EFI_STATUS LaunchAtApplicationTpl(PreBootAuthLauncherProtocol *Service, const AuthData &Data) {
  EFI_TPL Caller = EfiGetCurrentTpl();
  if (Caller > TPL_APPLICATION) {
    gBS->RestoreTPL(TPL_APPLICATION);
  }
  // The launcher takes the path as CHAR16 *; it gets a copy it may keep.
  CHAR16 Path[ARRAY_SIZE(PRE_BOOT_AUTH_APPLICATION_PATH)];
  CopyMem(Path, PRE_BOOT_AUTH_APPLICATION_PATH, sizeof(Path));
  EFI_STATUS Result = Service->LaunchApplication(Path, Data.Data(), Data.LaunchSize(), Service);
  if (Caller > TPL_APPLICATION) {
    gBS->RaiseTPL(Caller);
  }
  return Result;
}

VOID ActOnResult(EFI_STATUS Result) {
  switch (Result) {
    case PRE_BOOT_AUTH_RESULT_RECOVERY: {
      // Inside a recovery boot this is the loader's own boot: it goes on as a
      // plain boot of the loader. After the cold reset the search itself
      // boots the target; the request is then carried out.
      BOOLEAN Booted = FALSE;
      if (!InRecoveryBoot() && PrepareSystemRecovery(&Booted) && !Booted) {
        BootSystemRecovery();
      }
      break;
    }
    case PRE_BOOT_AUTH_RESULT_BOOT_MENU: {
      // The Startup Menu opens its Boot Menu; when it returns, the
      // interrupted boot goes on.
      UINT16 Code = SELECTION_CODE_BOOT_MENU;
      EFI_HANDLE Image = NULL;
      LaunchStartupMenu(&Code, &Image);
      break;
    }
    case PRE_BOOT_AUTH_RESULT_ERROR:
      ShowPreBootAuthError(Result);
      break;
    case EFI_NOT_FOUND:
      if (LibPcdGetBool(PCD_SETTING_320_TOKEN)) {
        ShowPreBootAuthError(Result);
      }
      break;
    default:
      break;
  }
}

}  // namespace

BOOLEAN FindPreBootAuthApplication() {
  static constexpr const CHAR16 *Application[] = {PRE_BOOT_AUTH_APPLICATION_PATH};
  return FindHandle(&gEfiSimpleFileSystemProtocolGuid, [](EFI_HANDLE Volume) {
           return VolumeHoldsFile(Volume, Application, ARRAY_SIZE(Application));
         }) != NULL;
}

VOID RunPreBootAuthentication() {
  // Told before every disk boot, whether the product is set up or not.
  UINT8 Support = 1;
  gRT->SetVariable(const_cast<CHAR16 *>(FILTER_BOOT_ORDER_SUPPORT_VARIABLE_NAME), &gPreBootAuthVariableGuid,
                   FILTER_BOOT_ORDER_SUPPORT_ATTRIBUTES, sizeof(Support), &Support);

  if (!FilterBootOrderSet() || !FindPreBootAuthApplication()) {
    return;
  }
  PreBootAuthLauncherProtocol *Service = Launcher();
  AuthData Data;
  if (Service != NULL) {
    Data.Fetch();
  }

  BOOLEAN Previous = LibPcdGetExBool(&gPcdPreBootAuthTokenSpaceGuid, PCD_PRE_BOOT_AUTH_ACTIVE_FEATURE_TOKEN);
  LibPcdSetExBoolS(&gPcdPreBootAuthTokenSpaceGuid, PCD_PRE_BOOT_AUTH_ACTIVE_FEATURE_TOKEN, TRUE);

  BeginDialog();
  EFI_STATUS Result = EFI_SUCCESS;
  if (Service != NULL) {
    Result = LaunchAtApplicationTpl(Service, Data);
  }
  // Only the application needs the data: it is gone before anything else
  // runs, including a recovery boot or a Startup Menu that may never return.
  Data.Release();
  EndDialog();

  if (Service != NULL) {
    ActOnResult(Result);
  }
  LibPcdSetExBoolS(&gPcdPreBootAuthTokenSpaceGuid, PCD_PRE_BOOT_AUTH_ACTIVE_FEATURE_TOKEN, Previous);
}
