// The platform settings the images read through the PCD protocols. OVMF's
// PCD database does not hold the vendor's tokens (its GetBool answers FALSE
// for a token it does not know), so the platform puts its own tables in
// front: the firmware's interfaces on the PCD handle are replaced, with
// ReinstallProtocolInterface, by copies whose value slots answer the
// platform's tokens and forward every other token to the firmware's table.
// LocateProtocol then finds the platform's answers whoever asks.
#include "PlatformProtocols.h"
#include "BaseMemoryLib.h"
#include "Protocol/Pcd.h"
#include "Protocol/PiPcd.h"
#include "Trace.h"
#include "UefiBootServicesTableLib.h"

namespace {

constexpr UINTN MAX_SETTINGS = 16;

constinit const PlatformSetting *gSettings = NULL;
constinit UINTN gSettingCount = 0;
constinit UINT64 gValues[MAX_SETTINGS] = {};

constinit EFI_PCD_PROTOCOL *gFirmwarePiPcd = NULL;
constinit PCD_PROTOCOL *gFirmwarePcd = NULL;
constinit EFI_PCD_PROTOCOL gPiPcd = {};
constinit PCD_PROTOCOL gPcd = {};

// The index of a platform token; Space NULL is EDK II's default token space.
INTN Find(const EFI_GUID *Space, UINTN Token) {
  for (UINTN Index = 0; Index < gSettingCount; Index++) {
    const PlatformSetting &S = gSettings[Index];
    BOOLEAN SameSpace = Space == NULL ? S.TokenSpace == NULL : S.TokenSpace != NULL && CompareGuid(Space, S.TokenSpace);
    if (SameSpace && S.Token == Token) {
      return (INTN)Index;
    }
  }
  return -1;
}

template <class T, class Forward> T Get(const EFI_GUID *Space, UINTN Token, Forward Fwd) {
  INTN Index = Find(Space, Token);
  return Index >= 0 ? (T)gValues[Index] : Fwd();
}

template <class T, class Forward> EFI_STATUS Set(const EFI_GUID *Space, UINTN Token, T Value, Forward Fwd) {
  INTN Index = Find(Space, Token);
  if (Index < 0) {
    return Fwd();
  }
  gValues[Index] = (UINT64)Value;
  TraceLine Line("pcd-set");
  Line.Ascii("setting", gSettings[Index].Name);
  Line.Number("value", (UINT64)Value);
  Line.Emit();
  return EFI_SUCCESS;
}

// ---- EFI_PCD_PROTOCOL (token space and number) -------------------------------

#define OQ_PI_GET(Name, Type)                                                          \
  Type EFIAPI Pi##Name(const EFI_GUID *Guid, UINTN Token) {                            \
    return Get<Type>(Guid, Token, [&] { return gFirmwarePiPcd->Name(Guid, Token); }); \
  }
#define OQ_PI_SET(Name, Type)                                                                 \
  EFI_STATUS EFIAPI Pi##Name(const EFI_GUID *Guid, UINTN Token, Type Value) {                 \
    return Set<Type>(Guid, Token, Value, [&] { return gFirmwarePiPcd->Name(Guid, Token, Value); }); \
  }

OQ_PI_GET(Get8, UINT8)
OQ_PI_GET(Get16, UINT16)
OQ_PI_GET(Get32, UINT32)
OQ_PI_GET(Get64, UINT64)
OQ_PI_GET(GetBool, BOOLEAN)
OQ_PI_SET(Set8, UINT8)
OQ_PI_SET(Set16, UINT16)
OQ_PI_SET(Set32, UINT32)
OQ_PI_SET(Set64, UINT64)
OQ_PI_SET(SetBool, BOOLEAN)

UINTN EFIAPI PiGetSize(const EFI_GUID *Guid, UINTN Token) {
  return Find(Guid, Token) >= 0 ? sizeof(BOOLEAN) : gFirmwarePiPcd->GetSize(Guid, Token);
}

// ---- PCD_PROTOCOL (default token space by number, any space by ...Ex) --------

#define OQ_GET(Name, Type)                                                       \
  Type EFIAPI Name(UINTN Token) {                                                \
    return Get<Type>(NULL, Token, [&] { return gFirmwarePcd->Name(Token); });    \
  }                                                                              \
  Type EFIAPI Name##Ex(const EFI_GUID *Guid, UINTN Token) {                      \
    return Get<Type>(Guid, Token, [&] { return gFirmwarePcd->Name##Ex(Guid, Token); }); \
  }
#define OQ_SET(Name, Type)                                                                     \
  EFI_STATUS EFIAPI Name(UINTN Token, Type Value) {                                            \
    return Set<Type>(NULL, Token, Value, [&] { return gFirmwarePcd->Name(Token, Value); });    \
  }                                                                                            \
  EFI_STATUS EFIAPI Name##Ex(const EFI_GUID *Guid, UINTN Token, Type Value) {                  \
    return Set<Type>(Guid, Token, Value, [&] { return gFirmwarePcd->Name##Ex(Guid, Token, Value); }); \
  }

OQ_GET(Get8, UINT8)
OQ_GET(Get16, UINT16)
OQ_GET(Get32, UINT32)
OQ_GET(Get64, UINT64)
OQ_GET(GetBool, BOOLEAN)
OQ_SET(Set8, UINT8)
OQ_SET(Set16, UINT16)
OQ_SET(Set32, UINT32)
OQ_SET(Set64, UINT64)
OQ_SET(SetBool, BOOLEAN)

UINTN EFIAPI GetSize(UINTN Token) {
  return Find(NULL, Token) >= 0 ? sizeof(BOOLEAN) : gFirmwarePcd->GetSize(Token);
}
UINTN EFIAPI GetSizeEx(const EFI_GUID *Guid, UINTN Token) {
  return Find(Guid, Token) >= 0 ? sizeof(BOOLEAN) : gFirmwarePcd->GetSizeEx(Guid, Token);
}

// Replaces the interface of Guid on the firmware's PCD handle by Ours, a copy
// of the firmware's table with the value slots pointed here.
template <class P> EFI_STATUS Replace(EFI_GUID *Guid, P **Firmware, P *Ours, VOID (*Patch)(P *)) {
  EFI_HANDLE Handle = NULL;
  VOID *Interface = NULL;
  EFI_STATUS Status = FindFirmwareInterface(Guid, &Handle, &Interface);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *Firmware = static_cast<P *>(Interface);
  CopyMem(Ours, Interface, sizeof(P));
  Patch(Ours);
  return ReplaceFirmwareInterface(Handle, Guid, Interface, Ours);
}

VOID PatchPi(EFI_PCD_PROTOCOL *P) {
  P->Get8 = PiGet8;
  P->Get16 = PiGet16;
  P->Get32 = PiGet32;
  P->Get64 = PiGet64;
  P->GetBool = PiGetBool;
  P->GetSize = PiGetSize;
  P->Set8 = PiSet8;
  P->Set16 = PiSet16;
  P->Set32 = PiSet32;
  P->Set64 = PiSet64;
  P->SetBool = PiSetBool;
}

VOID PatchEdk(PCD_PROTOCOL *P) {
  P->Get8 = Get8;
  P->Get16 = Get16;
  P->Get32 = Get32;
  P->Get64 = Get64;
  P->GetBool = GetBool;
  P->GetSize = GetSize;
  P->Get8Ex = Get8Ex;
  P->Get16Ex = Get16Ex;
  P->Get32Ex = Get32Ex;
  P->Get64Ex = Get64Ex;
  P->GetBoolEx = GetBoolEx;
  P->GetSizeEx = GetSizeEx;
  P->Set8 = Set8;
  P->Set16 = Set16;
  P->Set32 = Set32;
  P->Set64 = Set64;
  P->SetBool = SetBool;
  P->Set8Ex = Set8Ex;
  P->Set16Ex = Set16Ex;
  P->Set32Ex = Set32Ex;
  P->Set64Ex = Set64Ex;
  P->SetBoolEx = SetBoolEx;
}

}  // namespace

EFI_STATUS InstallPlatformPcd(const Scenario *Settings) {
  gSettings = PlatformSettings(&gSettingCount);
  if (gSettingCount > MAX_SETTINGS) {
    gSettingCount = MAX_SETTINGS;
  }
  for (UINTN Index = 0; Index < Settings->PcdCount; Index++) {
    INTN Slot = (INTN)(Settings->Pcds[Index].Setting - gSettings);
    if (Slot >= 0 && (UINTN)Slot < gSettingCount) {
      gValues[Slot] = Settings->Pcds[Index].Value;
    }
  }
  EFI_STATUS PiStatus = Replace(&gEfiPcdProtocolGuid, &gFirmwarePiPcd, &gPiPcd, PatchPi);
  EFI_STATUS EdkStatus = Replace(&gPcdProtocolGuid, &gFirmwarePcd, &gPcd, PatchEdk);
  TraceLine Line("pcd");
  Line.Status("pi", PiStatus);
  Line.Status("edk", EdkStatus);
  for (UINTN Index = 0; Index < gSettingCount; Index++) {
    Line.Number(gSettings[Index].Name, gValues[Index]);
  }
  Line.Emit();
  return EFI_ERROR(PiStatus) ? PiStatus : EdkStatus;
}
