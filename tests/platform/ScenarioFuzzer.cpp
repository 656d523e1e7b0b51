// The scenario parser on arbitrary bytes: it must never read outside the
// input, a failure names one of the input's lines, and whatever it accepts
// stays inside the capacities with every variable name NUL-terminated and
// every data size within its buffer, every setting one of the platform's,
// every installation at a known point, every description NUL-terminated, for
// a boot number the first byte chooses. What it accepts is also written back
// as a scenario file (every setting on a line of its own, data as hex:) and
// parsed again: the values must come back as they were, so nothing the
// parser took from the input was changed on the way.
#include <stddef.h>
#include <stdint.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/Scenario.h"

namespace {

// Parses the input into a Scenario, checks the result against its limits, writes it out as text,
// parses that text and compares the two scenarios; a broken rule ends in abort, which the fuzzer
// reports as a crash. A refused input is checked only for its error line. The limits must be
// checked before Write runs, because Write uses the counts, enum values and setting pointers as
// they stand to index arrays and look up names. Write, WriteMe, Same and SameMe have to cover the
// same fields: a value that is compared but not written fails the round trip as soon as it differs
// from what the parser leaves by default.
const char *const kProtocolNames[] = {"MenuDisplay",    "AccessCheck",   "ReentryNotify",    "StringProvider",
                                      "LanguageSelect", "MessageDialog", "DisplayOwnership", "Pcd"};
// Write indexes the names by protocol number, so a protocol added to the enum without a name stops
// the build here. Only the count is checked; the names must also stand in the order of the enum.
static_assert(sizeof(kProtocolNames) / sizeof(kProtocolNames[0]) == (size_t)PlatformProtocol::Count);

// Indexed by the value of AfterMenu, so the order must be that of the enum. The entry point
// refuses values above Reset before Write gets here.
const char *const kAfterMenu[] = {"continue", "poweroff", "reset"};

// Any value other than Allow and Deny is written as "absent".
const char *AnswerText(AccessAnswer A) {
  return A == AccessAnswer::Allow ? "allow" : A == AccessAnswer::Deny ? "deny" : "absent";
}

const char *OnOff(BOOLEAN B) { return B ? "on" : "off"; }

// Encodes one 16-bit unit by itself, which never needs more than three bytes. U+00AE takes the
// middle branch: 0xC0 | 2 and 0x80 | 0x2E give C2 AE. Surrogates aren't paired; each half becomes
// three bytes of its own.
void Utf8(std::string &Out, CHAR16 C) {
  if (C < 0x80) {
    Out += char(C);
  } else if (C < 0x800) {
    Out += char(0xC0 | (C >> 6));
    Out += char(0x80 | (C & 0x3F));
  } else {
    Out += char(0xE0 | (C >> 12));
    Out += char(0x80 | ((C >> 6) & 0x3F));
    Out += char(0x80 | (C & 0x3F));
  }
}

// Stops at the NUL or after Max units, whichever comes first. The text goes out without quotes or
// escapes, so the parser must be able to read it back just as it stands.
void Text(std::string &Out, const CHAR16 *S, size_t Max) {
  for (size_t C = 0; C < Max && S[C] != 0; C++) {
    Utf8(Out, S[C]);
  }
}

// Each byte takes two digits with a leading zero, 0x0A as "0a", so byte boundaries stay clear
// without separators. Digits has room for the two and the NUL.
void Hex(std::string &Out, const UINT8 *Bytes, size_t Size) {
  char Digits[4];
  Out += "hex:";
  for (size_t B = 0; B < Size; B++) {
    std::snprintf(Digits, sizeof(Digits), "%02x", Bytes[B]);
    Out += Digits;
  }
}

// Output beyond 159 characters is cut without notice, and the cut would take the newline with it
// and join two lines. Data and texts of variable length therefore go through Hex and Text. The
// values travel as C varargs, so their types must fit the format.
void Line(std::string &Out, const char *Format, auto... Values) {
  char Buffer[160];
  std::snprintf(Buffer, sizeof(Buffer), Format, Values...);
  Out += Buffer;
}

// Writes the engine's values even when Me.Present is off, because SameMe compares them in either
// case.
void WriteMe(std::string &Out, const ScenarioMe &Me) {
  Line(Out, "me %s\n", OnOff(Me.Present));
  for (auto [Name, Switch] : {std::pair{"AmtState", Me.Engine.AmtState}, std::pair{"AsfBootOptions", Me.Engine.AsfBootOptions},
                              std::pair{"MeMessage", Me.Engine.MeMessage}, std::pair{"MePolicy", Me.Policy},
                              std::pair{"MeUnlockPolicy", Me.UnlockPolicy}, std::pair{"UsbPortFilter", Me.UsbPortFilter}}) {
    Line(Out, "me-protocol %s %s\n", Name, OnOff(Switch));
  }
  for (size_t Q = 0; Q < (size_t)AmtQuery::Count; Q++) {
    Line(Out, "me-state %s %s\n", AmtQueryName((AmtQuery)Q), Me.Engine.Answers[Q] ? "TRUE" : "FALSE");
  }
  Out += "me-boot-options ";
  // Writes the whole array, zeros included, so the line has the same length for every scenario.
  Hex(Out, Me.Engine.BootOptions, sizeof(Me.Engine.BootOptions));
  Out += "\n";
  Line(Out, "me-mode %u\nme-status %u\nme-policy-flags %u\n", Me.Engine.Mode, Me.Engine.Status, Me.PolicyFlags);
  Line(Out, "me-unlock %s\n", Me.UnlockPermitted ? "allow" : "deny");
  // A HOB's values outlive an "absent" line: write them, then the absence.
  Line(Out, "me-hob platform %u %u %u\n", Me.PlatformFlags, Me.OsWatchdogTimeout, Me.BiosWatchdogTimeout);
  Line(Out, "me-hob info %u\n", Me.Availability);
  Line(Out, "me-hob status %u\n", Me.FirmwareStatus);
  // Presence gets no line of its own: the value lines above have to switch a HOB on when parsed,
  // and only an absent one needs this second line. Moved before the values, it would be undone by
  // them.
  for (auto [Name, Present] : {std::pair{"platform", Me.PlatformHob}, std::pair{"info", Me.InfoHob},
                               std::pair{"status", Me.StatusHob}}) {
    if (!Present) {
      Line(Out, "me-hob %s absent\n", Name);
    }
  }
  // SameMe compares the device ID and status even without the function. With no line to carry
  // them, they must then hold what the parser leaves there by default.
  if (Me.PciFunction) {
    Line(Out, "me-pci-function %u %u\n", Me.PciDeviceId, Me.PciFirmwareStatus);
  }
}

// The scenario as a file in the parser's own syntax.
std::string Write(const Scenario &S) {
  std::string Out;
  Line(Out, "access CheckAccess %s\n", AnswerText(S.CheckAccess));
  Line(Out, "access CheckBootAccess %s\n", AnswerText(S.CheckBootAccess));
  for (size_t I = 0; I < (size_t)PlatformProtocol::Count; I++) {
    Line(Out, "protocol %s %s\n", kProtocolNames[I], OnOff(S.Install[I]));
  }
  // Entries are written in array order, since Same compares them index by index.
  for (UINTN I = 0; I < S.VariableCount; I++) {
    const ScenarioVariable &V = S.Variables[I];
    const EFI_GUID &G = V.Guid;
    Line(Out, "variable %08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x ", G.Data1, G.Data2, G.Data3, G.Data4[0],
         G.Data4[1], G.Data4[2], G.Data4[3], G.Data4[4], G.Data4[5], G.Data4[6], G.Data4[7]);
    std::string Attributes;
    // Joins the names of the set bits with "+": NV and BS together give "NV+BS". A bit outside
    // this list isn't written, so it would show up as a difference in Same.
    for (auto [Bit, Name] : {std::pair{EFI_VARIABLE_NON_VOLATILE, "NV"}, std::pair{EFI_VARIABLE_BOOTSERVICE_ACCESS, "BS"},
                             std::pair{EFI_VARIABLE_RUNTIME_ACCESS, "RT"}}) {
      if (V.Attributes & Bit) {
        Attributes += (Attributes.empty() ? "" : "+") + std::string(Name);
      }
    }
    Out += Attributes + " ";
    Text(Out, V.Name, SCENARIO_MAX_VARIABLE_NAME);
    Out += " ";
    Hex(Out, V.Data, V.DataSize);
    Out += "\n";
  }
  for (UINTN I = 0; I < S.PcdCount; I++) {
    Line(Out, "pcd %s %llu\n", S.Pcds[I].Setting->Name, (unsigned long long)S.Pcds[I].Value);
  }
  Line(Out, "after-menu %s\n", kAfterMenu[(size_t)S.AfterMenu]);
  for (auto [Name, Switch] : {std::pair{"tarvik", S.Tarvik}, std::pair{"connect-all", S.ConnectAll},
                              std::pair{"trace-devices", S.TraceDevices}, std::pair{"vendor-boot-order", S.VendorBootOrder},
                              std::pair{"trace-runtime", S.TraceRuntime}, std::pair{"trace-consoles", S.TraceConsoles}}) {
    Line(Out, "%s %s\n", Name, OnOff(Switch));
  }
  for (UINTN I = 0; I < S.ConsoleAppendCount; I++) {
    Line(Out, "console-append %s ", ConsoleVariableName(S.ConsoleAppends[I].Variable));
    Hex(Out, S.ConsoleAppends[I].Path, S.ConsoleAppends[I].Size);
    Out += "\n";
  }
  Line(Out, "prompt-seconds %u\n", S.PromptSeconds);
  // The mode is written only when it was set, though Same compares it in either case; an unset
  // mode must therefore keep its default value.
  if (S.ScreenTextModeSet) {
    Line(Out, "screen-text-mode %u\n", S.ScreenTextMode);
  }
  for (UINTN I = 0; I < S.InstallationCount; I++) {
    Line(Out, "install %s %s\n", PointProtocolName(S.Installations[I].Protocol),
         PlatformPointName(S.Installations[I].Point));
  }
  for (UINTN I = 0; I < S.ProtectedDescriptionCount; I++) {
    Out += "protected-description ";
    Text(Out, S.ProtectedDescriptions[I], SCENARIO_MAX_DESCRIPTION);
    Out += "\n";
  }
  for (UINTN I = 0; I < S.BootAfterMenuCount; I++) {
    Out += "boot-after-menu ";
    Text(Out, S.BootsAfterMenu[I], SCENARIO_MAX_DESCRIPTION);
    Out += "\n";
  }
  WriteMe(Out, S.Me);
  return Out;
}

// Compares up to the first NUL and ignores what lies behind it in the buffers. The units are known
// to be equal when the NUL is tested, so testing A alone is enough. Texts that fill all Max units
// without a NUL count as the same if each unit matches.
bool SameText(const CHAR16 *A, const CHAR16 *B, size_t Max) {
  for (size_t C = 0; C < Max; C++) {
    if (A[C] != B[C]) {
      return false;
    }
    if (A[C] == 0) {
      return true;
    }
  }
  return true;
}

// The memcmp takes in every byte of Engine, so a member added there is compared without a change
// here, but it still needs a line in WriteMe. The fields outside Engine are listed one by one, and
// a new one must be added by hand.
bool SameMe(const ScenarioMe &A, const ScenarioMe &B) {
  return A.Present == B.Present && std::memcmp(&A.Engine, &B.Engine, sizeof(A.Engine)) == 0 && A.Policy == B.Policy &&
         A.PolicyFlags == B.PolicyFlags && A.UnlockPolicy == B.UnlockPolicy && A.UnlockPermitted == B.UnlockPermitted &&
         A.UsbPortFilter == B.UsbPortFilter && A.PlatformHob == B.PlatformHob && A.PlatformFlags == B.PlatformFlags &&
         A.OsWatchdogTimeout == B.OsWatchdogTimeout && A.BiosWatchdogTimeout == B.BiosWatchdogTimeout &&
         A.InfoHob == B.InfoHob && A.Availability == B.Availability && A.StatusHob == B.StatusHob &&
         A.FirmwareStatus == B.FirmwareStatus && A.PciFunction == B.PciFunction && A.PciDeviceId == B.PciDeviceId &&
         A.PciFirmwareStatus == B.PciFirmwareStatus;
}

// Compares the counts first, so that the loops below can use A's counts for both sides.
bool Same(const Scenario &A, const Scenario &B) {
  if (A.CheckAccess != B.CheckAccess || A.CheckBootAccess != B.CheckBootAccess || A.AfterMenu != B.AfterMenu ||
      A.VariableCount != B.VariableCount || A.PcdCount != B.PcdCount ||
      std::memcmp(A.Install, B.Install, sizeof(A.Install)) != 0 || A.Tarvik != B.Tarvik ||
      A.ConnectAll != B.ConnectAll || A.TraceDevices != B.TraceDevices || A.VendorBootOrder != B.VendorBootOrder ||
      A.TraceRuntime != B.TraceRuntime || A.TraceConsoles != B.TraceConsoles ||
      A.ConsoleAppendCount != B.ConsoleAppendCount || A.PromptSeconds != B.PromptSeconds ||
      A.ScreenTextModeSet != B.ScreenTextModeSet || A.ScreenTextMode != B.ScreenTextMode ||
      A.InstallationCount != B.InstallationCount || A.ProtectedDescriptionCount != B.ProtectedDescriptionCount ||
      A.BootAfterMenuCount != B.BootAfterMenuCount || !SameMe(A.Me, B.Me)) {
    return false;
  }
  for (UINTN I = 0; I < A.VariableCount; I++) {
    const ScenarioVariable &X = A.Variables[I], &Y = B.Variables[I];
    // DataSize is compared before the data, so the memcmp length holds for both entries. Bytes
    // beyond that size don't count.
    if (std::memcmp(&X.Guid, &Y.Guid, sizeof(EFI_GUID)) != 0 || X.Attributes != Y.Attributes ||
        X.DataSize != Y.DataSize || std::memcmp(X.Data, Y.Data, X.DataSize) != 0 ||
        !SameText(X.Name, Y.Name, SCENARIO_MAX_VARIABLE_NAME)) {
      return false;
    }
  }
  for (UINTN I = 0; I < A.PcdCount; I++) {
    // Compares addresses, not names: both parses must point to the same entry of the platform's
    // setting table.
    if (A.Pcds[I].Setting != B.Pcds[I].Setting || A.Pcds[I].Value != B.Pcds[I].Value) {
      return false;
    }
  }
  for (UINTN I = 0; I < A.ConsoleAppendCount; I++) {
    const ScenarioConsoleAppend &X = A.ConsoleAppends[I], &Y = B.ConsoleAppends[I];
    if (X.Variable != Y.Variable || X.Size != Y.Size || std::memcmp(X.Path, Y.Path, X.Size) != 0) {
      return false;
    }
  }
  for (UINTN I = 0; I < A.InstallationCount; I++) {
    if (A.Installations[I].Protocol != B.Installations[I].Protocol ||
        A.Installations[I].Point != B.Installations[I].Point) {
      return false;
    }
  }
  for (UINTN I = 0; I < A.ProtectedDescriptionCount; I++) {
    if (!SameText(A.ProtectedDescriptions[I], B.ProtectedDescriptions[I], SCENARIO_MAX_DESCRIPTION)) {
      return false;
    }
  }
  for (UINTN I = 0; I < A.BootAfterMenuCount; I++) {
    if (!SameText(A.BootsAfterMenu[I], B.BootsAfterMenu[I], SCENARIO_MAX_DESCRIPTION)) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  auto Out = std::make_unique<Scenario>();
  UINTN ErrorLine = 0;
  // Gives a boot number from 1 to SCENARIO_MAX_BOOT; a first byte of 0 gives 1, as does empty
  // input. The byte isn't removed from the input, so the parser reads it as text too.
  UINT32 Boot = Size > 0 ? 1 + Data[0] % SCENARIO_MAX_BOOT : 1;
  EFI_STATUS Status = ParseScenario(Data, Size, Boot, Out.get(), &ErrorLine);
  // A failure names a line of the input; a success none.
  UINTN Lines = 1;
  // Counts newlines plus one: empty input has one line, and "a\n" has two, so an error may also
  // name the empty line after the last newline.
  for (size_t Index = 0; Index < Size; Index++) {
    Lines += Data[Index] == '\n' ? 1 : 0;
  }
  if (EFI_ERROR(Status)) {
    if (ErrorLine == 0 || ErrorLine > Lines) {
      abort();
    }
    // The scenario of a failed parse isn't looked at, so the parser may leave it half filled.
    return 0;
  }
  if (ErrorLine != 0) {
    abort();
  }
  // Comes before the loops, which trust these counts as array bounds.
  if (Out->VariableCount > SCENARIO_MAX_VARIABLES || Out->PcdCount > SCENARIO_MAX_PCDS) {
    abort();
  }
  for (UINTN Index = 0; Index < Out->VariableCount; Index++) {
    const ScenarioVariable &Var = Out->Variables[Index];
    bool Terminated = false;
    for (CHAR16 C : Var.Name) {
      Terminated = Terminated || C == 0;
    }
    // Besides the terminator this demands a name of at least one character and at least one byte
    // of data; the parser may not accept an empty variable.
    if (!Terminated || Var.Name[0] == 0 || Var.DataSize == 0 || Var.DataSize > SCENARIO_MAX_VARIABLE_DATA) {
      abort();
    }
  }
  UINTN SettingCount = 0;
  const PlatformSetting *Settings = PlatformSettings(&SettingCount);
  for (UINTN Index = 0; Index < Out->PcdCount; Index++) {
    // Write dereferences the pointer for the setting's name, so it must lie within the platform's
    // table; the end address itself is already outside.
    if (Out->Pcds[Index].Setting < Settings || Out->Pcds[Index].Setting >= Settings + SettingCount) {
      abort();
    }
  }
  // Bounds the remaining counts before the loops and CheckTexts use them, and AfterMenu before
  // Write indexes kAfterMenu with it.
  if (Out->InstallationCount > SCENARIO_MAX_INSTALLATIONS ||
      Out->ProtectedDescriptionCount > SCENARIO_MAX_PROTECTED_DESCRIPTIONS ||
      Out->BootAfterMenuCount > SCENARIO_MAX_BOOTS_AFTER_MENU || Out->PromptSeconds > SCENARIO_MAX_PROMPT_SECONDS ||
      Out->Me.Engine.Size != sizeof(MeEngineSettings) || Out->ConsoleAppendCount > SCENARIO_MAX_CONSOLE_APPENDS ||
      Out->AfterMenu > AfterMenuAction::Reset) {
    abort();
  }
  for (UINTN Index = 0; Index < Out->InstallationCount; Index++) {
    const ScenarioInstallation &I = Out->Installations[Index];
    // Write looks up names by both values, and Count itself is not one of them.
    if (I.Protocol >= PointProtocol::Count || I.Point >= PlatformPoint::Count) {
      abort();
    }
  }
  // Takes the rows of a two-dimensional array and looks for a NUL within each row, so a text that
  // runs on into the next row is caught. An empty text is refused as well.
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

  // The written file has no sections: any boot reads all of it.
  std::string Text = Write(*Out);
  auto Again = std::make_unique<Scenario>();
  // Parses into a second object, so the first result stays for the comparison. Same runs only if
  // the parse succeeded; a failure is an error by itself, as Write produces nothing but the
  // parser's own syntax.
  if (EFI_ERROR(ParseScenario(Text.data(), Text.size(), Boot, Again.get(), &ErrorLine)) || !Same(*Out, *Again)) {
    abort();
  }
  return 0;
}
