// The scenario parser on arbitrary bytes: it must never read outside the
// input, a failure names one of the input's lines, and whatever it accepts
// stays inside the capacities with every variable name NUL-terminated and
// every data size within its buffer, every setting one of the platform's,
// every installation at a known point, every description NUL-terminated, for
// a boot number the first byte chooses.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <memory>

#include "platform/Scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  auto Out = std::make_unique<Scenario>();
  UINTN ErrorLine = 0;
  UINT32 Boot = Size > 0 ? 1 + Data[0] % SCENARIO_MAX_BOOT : 1;
  EFI_STATUS Status = ParseScenario(Data, Size, Boot, Out.get(), &ErrorLine);
  // A failure names a line of the input; a success none.
  UINTN Lines = 1;
  for (size_t Index = 0; Index < Size; Index++) {
    Lines += Data[Index] == '\n' ? 1 : 0;
  }
  if (EFI_ERROR(Status)) {
    if (ErrorLine == 0 || ErrorLine > Lines) {
      abort();
    }
    return 0;
  }
  if (ErrorLine != 0) {
    abort();
  }
  if (Out->VariableCount > SCENARIO_MAX_VARIABLES || Out->PcdCount > SCENARIO_MAX_PCDS) {
    abort();
  }
  for (UINTN Index = 0; Index < Out->VariableCount; Index++) {
    const ScenarioVariable &Var = Out->Variables[Index];
    bool Terminated = false;
    for (CHAR16 C : Var.Name) {
      Terminated = Terminated || C == 0;
    }
    if (!Terminated || Var.Name[0] == 0 || Var.DataSize == 0 || Var.DataSize > SCENARIO_MAX_VARIABLE_DATA) {
      abort();
    }
  }
  UINTN SettingCount = 0;
  const PlatformSetting *Settings = PlatformSettings(&SettingCount);
  for (UINTN Index = 0; Index < Out->PcdCount; Index++) {
    if (Out->Pcds[Index].Setting < Settings || Out->Pcds[Index].Setting >= Settings + SettingCount) {
      abort();
    }
  }
  if (Out->InstallationCount > SCENARIO_MAX_INSTALLATIONS ||
      Out->ProtectedDescriptionCount > SCENARIO_MAX_PROTECTED_DESCRIPTIONS ||
      Out->BootAfterMenuCount > SCENARIO_MAX_BOOTS_AFTER_MENU || Out->PromptSeconds > SCENARIO_MAX_PROMPT_SECONDS ||
      Out->Me.Engine.Size != sizeof(MeEngineSettings) || Out->ConsoleAppendCount > SCENARIO_MAX_CONSOLE_APPENDS) {
    abort();
  }
  for (UINTN Index = 0; Index < Out->InstallationCount; Index++) {
    const ScenarioInstallation &I = Out->Installations[Index];
    if (I.Protocol >= PointProtocol::Count || I.Point >= PlatformPoint::Count) {
      abort();
    }
  }
  auto CheckTexts = [](const CHAR16(*Texts)[SCENARIO_MAX_DESCRIPTION], UINTN Count) {
    for (UINTN Index = 0; Index < Count; Index++) {
      bool Terminated = false;
      for (UINTN C = 0; C < SCENARIO_MAX_DESCRIPTION; C++) {
        Terminated = Terminated || Texts[Index][C] == 0;
      }
      if (!Terminated || Texts[Index][0] == 0) {
        abort();
      }
    }
  };
  for (UINTN Index = 0; Index < Out->ConsoleAppendCount; Index++) {
    const ScenarioConsoleAppend &Append = Out->ConsoleAppends[Index];
    if (Append.Variable >= ConsoleVariable::Count || Append.Size == 0 || Append.Size > SCENARIO_MAX_CONSOLE_PATH) {
      abort();
    }
  }
  CheckTexts(Out->ProtectedDescriptions, Out->ProtectedDescriptionCount);
  CheckTexts(Out->BootsAfterMenu, Out->BootAfterMenuCount);
  return 0;
}
