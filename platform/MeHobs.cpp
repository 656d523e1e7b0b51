// The management engine's HOBs, as a board's earlier phases leave them for
// the DXE phase. OVMF's HOB list has none, so the platform publishes a copy
// of the list with them appended under the HOB list's GUID in the
// configuration table; images started from then on (Tarvik, Penlow) take
// that copy in their library start-up. When the platform returns, the
// firmware's own list goes back in its place.
#include "MeHobs.h"
#include "BaseMemoryLib.h"
#include "HobLib.h"
#include "MePlatform.h"
#include "Trace.h"
#include "UefiBootServicesTableLib.h"

namespace {

// A list longer than this is taken as broken: the copy is not made.
constexpr UINTN kMaxHobListBytes = 4 * 1024 * 1024;

constinit VOID *mFirmwareHobList = NULL;
constinit BOOLEAN mReplaced = FALSE;

constexpr UINTN Align8(UINTN Size) { return (Size + 7) & ~(UINTN)7; }

// The bytes of the firmware's list before its end HOB; 0 when it cannot be
// walked to its end.
UINTN HobListBytes(const VOID *List) {
  const UINT8 *Start = static_cast<const UINT8 *>(List);
  const UINT8 *Hob = Start;
  while ((UINTN)(Hob - Start) < kMaxHobListBytes) {
    if (END_OF_HOB_LIST(Hob)) {
      return (UINTN)(Hob - Start);
    }
    if (GET_HOB_LENGTH(Hob) < sizeof(EFI_HOB_GENERIC_HEADER)) {
      return 0;
    }
    Hob = static_cast<const UINT8 *>(GET_NEXT_HOB(Hob));
  }
  return 0;
}

// Writes a GUID-extension HOB with Data at Out; returns the bytes written.
UINTN WriteGuidHob(UINT8 *Out, const EFI_GUID *Guid, const VOID *Data, UINTN DataSize) {
  UINTN Length = Align8(sizeof(EFI_HOB_GUID_TYPE) + DataSize);
  EFI_HOB_GUID_TYPE Header = {};
  Header.Header.HobType = EFI_HOB_TYPE_GUID_EXTENSION;
  Header.Header.HobLength = (UINT16)Length;
  Header.Name = *Guid;
  ZeroMem(Out, Length);
  CopyMem(Out, &Header, sizeof(Header));
  CopyMem(Out + sizeof(Header), Data, DataSize);
  return Length;
}

}  // namespace

EFI_STATUS InstallMeHobs(const ScenarioMe *Me) {
  VOID *Firmware = GetHobList();
  UINTN Bytes = Firmware != NULL ? HobListBytes(Firmware) : 0;
  TraceLine Line("me-hobs");
  if (Bytes == 0) {
    Line.Status("status", EFI_NOT_FOUND);
    Line.Emit();
    return EFI_NOT_FOUND;
  }
  MePlatformHobData Platform = {};
  Platform.Flags = Me->PlatformFlags;
  Platform.OsWatchdogTimeout = Me->OsWatchdogTimeout;
  Platform.BiosWatchdogTimeout = Me->BiosWatchdogTimeout;
  MeInfoHobData Info = {};
  Info.Info = (UINT32)Me->Availability << ME_INFO_AVAILABILITY_SHIFT;
  MeStatusHobData Status = {Me->FirmwareStatus};

  UINTN Added = Align8(sizeof(EFI_HOB_GUID_TYPE) + sizeof(Platform)) +
                Align8(sizeof(EFI_HOB_GUID_TYPE) + sizeof(Info)) + Align8(sizeof(EFI_HOB_GUID_TYPE) + sizeof(Status));
  UINTN Total = Bytes + Added + sizeof(EFI_HOB_GENERIC_HEADER);
  // The copy is never released: Tarvik keeps pointers into it.
  EFI_PHYSICAL_ADDRESS Pages = 0;
  EFI_STATUS Result = gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, EFI_SIZE_TO_PAGES(Total), &Pages);
  if (EFI_ERROR(Result)) {
    Line.Status("status", Result);
    Line.Emit();
    return Result;
  }
  UINT8 *Copy = reinterpret_cast<UINT8 *>((UINTN)Pages);
  CopyMem(Copy, Firmware, Bytes);
  UINT8 *Out = Copy + Bytes;
  if (Me->PlatformHob) {
    Out += WriteGuidHob(Out, &gMePlatformHobGuid, &Platform, sizeof(Platform));
  }
  if (Me->InfoHob) {
    Out += WriteGuidHob(Out, &gMeInfoHobGuid, &Info, sizeof(Info));
  }
  if (Me->StatusHob) {
    Out += WriteGuidHob(Out, &gMeStatusHobGuid, &Status, sizeof(Status));
  }
  EFI_HOB_GENERIC_HEADER End = {EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof(EFI_HOB_GENERIC_HEADER), 0};
  CopyMem(Out, &End, sizeof(End));
  // The hand-off table at the head of the list records where the list ends.
  if (GET_HOB_TYPE(Copy) == EFI_HOB_TYPE_HANDOFF && GET_HOB_LENGTH(Copy) >= sizeof(EFI_HOB_HANDOFF_INFO_TABLE)) {
    EFI_PHYSICAL_ADDRESS EndAddress = (EFI_PHYSICAL_ADDRESS)(UINTN)Out;
    CopyMem(Copy + offsetof(EFI_HOB_HANDOFF_INFO_TABLE, EfiEndOfHobList), &EndAddress, sizeof(EndAddress));
  }
  Result = gBS->InstallConfigurationTable(&gEfiHobListGuid, Copy);
  if (EFI_ERROR(Result)) {
    gBS->FreePages(Pages, EFI_SIZE_TO_PAGES(Total));
  } else {
    mFirmwareHobList = Firmware;
    mReplaced = TRUE;
  }
  Line.Number("platform", Me->PlatformHob ? 1 : 0);
  Line.Number("info", Me->InfoHob ? 1 : 0);
  Line.Number("status-hob", Me->StatusHob ? 1 : 0);
  Line.Number("firmware-bytes", Bytes);
  Line.Status("status", Result);
  Line.Emit();
  return Result;
}

VOID RestoreHobList() {
  if (mReplaced) {
    gBS->InstallConfigurationTable(&gEfiHobListGuid, mFirmwareHobList);
    mReplaced = FALSE;
  }
}
