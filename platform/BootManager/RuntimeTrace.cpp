// The variable writes and resets of everyone running beside the platform --
// Penlow, Tarvik, the boot manager library in both -- in the trace: the
// platform puts its own SetVariable and ResetSystem in the runtime services
// table, which every image reaches through the same system table, and each
// traces the call and passes it on to the firmware's. The tests read from
// the write log what a step wrote (and what it did not write again), and
// which reset a boot ended with.
//
// The table must not point into the platform once the firmware unloads it:
// the firmware's functions go back before the platform returns.
#include "BootManager.h"
#include "PrintLib.h"
#include "Timestamps.h"
#include "Trace.h"
#include "UefiBootServicesTableLib.h"
#include "UefiRuntimeServicesTableLib.h"

namespace {

// Enough of an option's bytes to compare its description and path.
constexpr UINTN kTracedDataBytes = 256;

constinit EFI_SET_VARIABLE mFirmwareSetVariable = NULL;
constinit EFI_RESET_SYSTEM mFirmwareResetSystem = NULL;

VOID UpdateTableCrc() {
  gRT->Hdr.CRC32 = 0;
  UINT32 Crc = 0;
  if (!EFI_ERROR(gBS->CalculateCrc32(gRT, gRT->Hdr.HeaderSize, &Crc))) {
    gRT->Hdr.CRC32 = Crc;
  }
}

EFI_STATUS EFIAPI TracedSetVariable(CHAR16 *Name, EFI_GUID *Guid, UINT32 Attributes, UINTN Size, VOID *Data) {
  EFI_STATUS Status = mFirmwareSetVariable(Name, Guid, Attributes, Size, Data);
  TraceLine Line("set-variable");
  Line.Text("name", Name);
  CHAR16 Vendor[40] = u"";
  if (Guid != NULL) {
    UnicodeSPrint(Vendor, sizeof(Vendor), u"%g", Guid);
  }
  Line.Text("guid", Vendor);
  Line.Hex("attributes", Attributes);
  Line.Number("size", Size);
  Line.Bytes("data", Data, Data != NULL ? (Size < kTracedDataBytes ? Size : kTracedDataBytes) : 0);
  Line.Status("status", Status);
  Line.Emit();
  return Status;
}

VOID EFIAPI TracedResetSystem(EFI_RESET_TYPE Type, EFI_STATUS ResetStatus, UINTN DataSize, VOID *ResetData) {
  static constexpr const CHAR8 *kTypes[] = {"cold", "warm", "shutdown", "platform-specific"};
  TraceLine Line("reset");
  Line.Ascii("type", (UINTN)Type < sizeof(kTypes) / sizeof(kTypes[0]) ? kTypes[Type] : "?");
  Line.Status("status", ResetStatus);
  Line.Number("at-us", TimestampNowUs());
  Line.Emit();
  mFirmwareResetSystem(Type, ResetStatus, DataSize, ResetData);
}

}  // namespace

RuntimeTrace::RuntimeTrace(BOOLEAN On) {
  if (!On || mFirmwareSetVariable != NULL) {
    return;
  }
  EFI_TPL Old = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  mFirmwareSetVariable = gRT->SetVariable;
  mFirmwareResetSystem = gRT->ResetSystem;
  gRT->SetVariable = TracedSetVariable;
  gRT->ResetSystem = TracedResetSystem;
  UpdateTableCrc();
  gBS->RestoreTPL(Old);
  Installed_ = TRUE;
}

VOID RuntimeTrace::Restore() {
  if (!Installed_) {
    return;
  }
  Installed_ = FALSE;
  EFI_TPL Old = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gRT->SetVariable = mFirmwareSetVariable;
  gRT->ResetSystem = mFirmwareResetSystem;
  UpdateTableCrc();
  gBS->RestoreTPL(Old);
  mFirmwareSetVariable = NULL;
  mFirmwareResetSystem = NULL;
}
