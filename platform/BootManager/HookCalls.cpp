// Calling the hook table the way a boot manager does: each hook at its
// point of the boot, only when its slot is filled, with what it answered in
// the trace. Tarvik fills the slots during its start-up.
#include "PlatformProtocols.h"
#include "PrintLib.h"
#include "Protocol/MeBootProtocol.h"
#include "Protocol/SimpleTextIn.h"
#include "Protocol/SimpleTextOut.h"
#include "TarvikBoot.h"
#include "Timestamps.h"
#include "Trace.h"
#include "UefiBootServicesTableLib.h"

namespace {

// Keys typed ahead are few; a console that never runs dry stops here.
constexpr UINTN kMaxDrainedKeys = 32;

// Traces a hook that was not called because its slot is empty; TRUE when
// the slot is filled.
template <class F> BOOLEAN Filled(const BdsHookTable *Table, F BdsHookTable::*Slot, const CHAR8 *Name) {
  if (Table != NULL && Table->*Slot != NULL) {
    return TRUE;
  }
  TraceLine Line("hook");
  Line.Ascii("name", Name);
  Line.Ascii("slot", "empty");
  Line.Emit();
  return FALSE;
}

// Before a hook that may not come back (it waits for a key, boots, or
// powers the machine off), with the time of the call.
VOID TraceCall(const CHAR8 *Name) {
  TraceLine Line("hook-call");
  Line.Ascii("name", Name);
  Line.Number("at-us", TimestampNowUs());
  Line.Emit();
}

VOID TraceStatus(const CHAR8 *Name, EFI_STATUS Status) {
  TraceLine Line("hook");
  Line.Ascii("name", Name);
  Line.Status("status", Status);
  Line.Emit();
}

VOID TraceAnswer(const CHAR8 *Name, BOOLEAN Answer) {
  TraceLine Line("hook");
  Line.Ascii("name", Name);
  Line.Number("answer", Answer ? 1 : 0);
  Line.Emit();
}

}  // namespace

VOID CallConsoleHooks(const BdsHookTable *Table) {
  // While the drivers are connected: option ROMs for the devices found,
  // stored ones first. Storage and other devices both allowed, as a board
  // that boots every kind of device does.
  if (Filled(Table, &BdsHookTable::InstallStoredOptionRoms, "InstallStoredOptionRoms")) {
    TraceStatus("InstallStoredOptionRoms", Table->InstallStoredOptionRoms(TRUE));
  }
  if (Filled(Table, &BdsHookTable::DispatchAddInOptionRoms, "DispatchAddInOptionRoms")) {
    TraceStatus("DispatchAddInOptionRoms", Table->DispatchAddInOptionRoms(TRUE, TRUE));
  }
  if (Filled(Table, &BdsHookTable::NothingHook, "NothingHook")) {
    Table->NothingHook();
    TraceLine Line("hook");
    Line.Ascii("name", "NothingHook");
    Line.Ascii("called", "yes");
    Line.Emit();
  }
  if (Filled(Table, &BdsHookTable::PrepareMeConsoles, "PrepareMeConsoles")) {
    TraceStatus("PrepareMeConsoles", Table->PrepareMeConsoles());
  }
}

// The text modes the console offers, as columns x rows.
VOID TraceTextModes(TraceLine &Line) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = gST->ConOut;
  if (Out == NULL || Out->Mode == NULL) {
    return;
  }
  for (INT32 Mode = 0; Mode < Out->Mode->MaxMode; Mode++) {
    UINTN Columns = 0, Rows = 0;
    CHAR16 Text[24] = u"-";
    if (!EFI_ERROR(Out->QueryMode(Out, (UINTN)Mode, &Columns, &Rows))) {
      UnicodeSPrint(Text, sizeof(Text), u"%ux%u", (UINT32)Columns, (UINT32)Rows);
    }
    Line.Text("text-mode", Text);
  }
}

VOID CallScreenHooks(const Scenario *Settings, const BdsHookTable *Table) {
  if (Settings->ScreenTextModeSet && gST->ConOut != NULL) {
    TraceLine Line("screen-text-mode");
    Line.Number("mode", Settings->ScreenTextMode);
    Line.Status("status", gST->ConOut->SetMode(gST->ConOut, Settings->ScreenTextMode));
    Line.Emit();
  }
  // The boot screen starts empty: the firmware-state warnings are written
  // at the console's cursor.
  if (gST->ConOut != NULL) {
    gST->ConOut->ClearScreen(gST->ConOut);
  }
  if (Filled(Table, &BdsHookTable::RegisterMeHotkeys, "RegisterMeHotkeys")) {
    EFI_EVENT Event = Table->RegisterMeHotkeys();
    TraceAnswer("RegisterMeHotkeys", Event != NULL);
  }
  if (Filled(Table, &BdsHookTable::ReportMeFirmwareState, "ReportMeFirmwareState")) {
    TraceCall("ReportMeFirmwareState");
    TraceStatus("ReportMeFirmwareState", Table->ReportMeFirmwareState());
  }
  if (Filled(Table, &BdsHookTable::SelectSolTextMode, "SelectSolTextMode")) {
    Table->SelectSolTextMode();
    TraceLine Line("hook");
    Line.Ascii("name", "SelectSolTextMode");
    Line.Number("mode", gST->ConOut != NULL && gST->ConOut->Mode != NULL ? (UINT64)gST->ConOut->Mode->Mode : 0);
    TraceTextModes(Line);
    Line.Emit();
  }
}

BOOLEAN MeBootRequestPresent(const BdsHookTable *Table) {
  if (!Filled(Table, &BdsHookTable::MeBootRequestAbsent, "MeBootRequestAbsent")) {
    return FALSE;
  }
  BOOLEAN Absent = Table->MeBootRequestAbsent();
  TraceAnswer("MeBootRequestAbsent", Absent);
  return !Absent;
}

BOOLEAN CallMeBootRequestHooks(const BdsHookTable *Table) {
  if (Filled(Table, &BdsHookTable::QueryMenuRequest, "QueryMenuRequest")) {
    TraceAnswer("QueryMenuRequest", Table->QueryMenuRequest());
  }
  if (!Filled(Table, &BdsHookTable::RunMeBootRequests, "RunMeBootRequests")) {
    return FALSE;
  }
  // Returns when no boot took over: after a key (a pause request), after
  // the Startup Menu it started (a menu request), after a remote boot that
  // came back, or with nothing to do. The menu request alone does not tell
  // whether the menu was shown: with a pause as well, only the key is waited
  // for.
  TraceCall("RunMeBootRequests");
  UINTN MenusBefore = MenusShown();
  UINT64 Started = TimestampNowUs();
  EFI_STATUS Status = Table->RunMeBootRequests();
  UINT64 Took = TimestampNowUs() - Started;
  BOOLEAN MenuShown = MenusShown() != MenusBefore;
  TraceLine Line("hook");
  Line.Ascii("name", "RunMeBootRequests");
  Line.Status("status", Status);
  Line.Number("menu-shown", MenuShown ? 1 : 0);
  Line.Number("us", Took);
  Line.Emit();
  // The key that ended a pause is left unread; it is not meant for the
  // menu that may follow.
  UINTN Drained = 0;
  EFI_INPUT_KEY Key;
  while (Drained < kMaxDrainedKeys && !EFI_ERROR(gST->ConIn->ReadKeyStroke(gST->ConIn, &Key))) {
    Drained++;
  }
  TraceLine Drain("keys-drained");
  Drain.Number("count", Drained);
  Drain.Emit();
  return MenuShown;
}

VOID MeBootControl(UINTN Type) {
  MeBootProtocol *MeBoot = NULL;
  EFI_STATUS Status = gBS->LocateProtocol(&gMeBootProtocolGuid, NULL, (VOID **)&MeBoot);
  TraceLine Line("me-control");
  Line.Number("type", Type);
  if (EFI_ERROR(Status) || MeBoot == NULL || MeBoot->Control == NULL) {
    Line.Status("status", EFI_ERROR(Status) ? Status : EFI_NOT_FOUND);
  } else {
    Line.Number("answer", MeBoot->Control(Type) ? 1 : 0);
  }
  Line.Emit();
}
