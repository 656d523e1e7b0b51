#include "BootManager.h"
#include "PoolPtr.h"
#include "Protocol/SimpleTextOut.h"
#include "PrintLib.h"
#include "Trace.h"
#include "UefiBootServicesTableLib.h"
#include "UefiRuntimeServicesTableLib.h"

EFI_STATUS LoadScenario(EFI_HANDLE BootDevice, Scenario *Out) {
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
  EFI_STATUS Status = ParseScenario(Text.get(), Size, Out, &ErrorLine);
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
