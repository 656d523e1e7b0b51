#include "BootManager.h"
#include "PoolPtr.h"
#include "Protocol/SimpleTextOut.h"
#include "PrintLib.h"
#include "Trace.h"
#include "UefiBootServicesTableLib.h"
#include "UefiRuntimeServicesTableLib.h"

namespace {

// The platform's own variables (a GUID of this project).
constinit EFI_GUID gPlatformVariableGuid = {
    0x4c1d7e93, 0x2a6b, 0x4f08, {0x9d, 0x35, 0xe2, 0x71, 0x0c, 0x5a, 0xb8, 0x46}};

// This boot's number on the machine's variable store: one more than the
// count the platform keeps, which it writes back at once; the count stops
// at the highest boot a section can name. 0 when the count cannot be read
// or written: a scenario section would then apply to the wrong boot.
UINT32 CountBoot() {
  CHAR16 Name[] = u"PlatformBoots";
  UINT32 Count = 0;
  UINTN Size = sizeof(Count);
  EFI_STATUS Status = gRT->GetVariable(Name, &gPlatformVariableGuid, NULL, &Size, &Count);
  TraceLine Line("boot");
  if (Status == EFI_NOT_FOUND) {
    Count = 0;
  } else if (EFI_ERROR(Status) || Size != sizeof(Count)) {
    Line.Status("read", EFI_ERROR(Status) ? Status : EFI_BAD_BUFFER_SIZE);
    Line.Emit();
    return 0;
  }
  if (Count < SCENARIO_MAX_BOOT) {
    Count++;
  }
  Status = gRT->SetVariable(Name, &gPlatformVariableGuid, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS,
                            sizeof(Count), &Count);
  Line.Number("number", Count);
  Line.Status("write", Status);
  Line.Emit();
  return EFI_ERROR(Status) ? 0 : Count;
}

}  // namespace

EFI_STATUS LoadScenario(EFI_HANDLE BootDevice, Scenario *Out) {
  UINT32 Boot = CountBoot();
  if (Boot == 0) {
    return EFI_DEVICE_ERROR;
  }
  UINTN Size = 0;
  PoolPtr<UINT8> Text((UINT8 *)ReadBootFile(BootDevice, u"\\OQ\\SCENARIO.TXT", &Size));
  if (!Text) {
    ScenarioDefaults(Out);
    TraceLine Line("scenario");
    Line.Ascii("file", "absent");
    Line.Emit();
    return EFI_SUCCESS;
  }
  UINTN ErrorLine = 0;
  EFI_STATUS Status = ParseScenario(Text.get(), Size, Boot, Out, &ErrorLine);
  TraceLine Line("scenario");
  Line.Number("bytes", Size);
  Line.Status("status", Status);
  Line.Number("line", ErrorLine);
  Line.Emit();
  if (EFI_ERROR(Status)) {
    CHAR16 Message[96];
    UnicodeSPrint(Message, sizeof(Message), u"OQ platform: \\OQ\\SCENARIO.TXT line %u: %r\r\n", (UINT32)ErrorLine,
                  Status);
    gST->ConOut->OutputString(gST->ConOut, Message);
  }
  return Status;
}

VOID PresetVariables(const Scenario *Settings) {
  for (UINTN Index = 0; Index < Settings->VariableCount; Index++) {
    const ScenarioVariable &Var = Settings->Variables[Index];
    EFI_STATUS Status = gRT->SetVariable(const_cast<CHAR16 *>(Var.Name), const_cast<EFI_GUID *>(&Var.Guid),
                                         Var.Attributes, Var.DataSize, const_cast<UINT8 *>(Var.Data));
    TraceLine Line("variable");
    Line.Text("name", Var.Name);
    Line.Bytes("data", Var.Data, Var.DataSize);
    Line.Status("status", Status);
    Line.Emit();
  }
}
