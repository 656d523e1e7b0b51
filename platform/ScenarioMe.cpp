/*
 * Parses the scenario lines for Tarvik, the simulated management engine and the boot steps around
 * them, and supplies their defaults and the names used in files and in the trace.
 * ParseMeScenarioLine finds the keyword in kLineKinds and calls that entry's function, which reads
 * its words from Rest and writes into the Scenario. A switch or value given twice keeps the last
 * one, while installations, descriptions and console paths are appended to fixed arrays.
 * MeScenarioDefaults has to run before the first line is parsed, because each line changes only
 * its own fields.
 */
#include "ScenarioMe.h"

#include "BaseMemoryLib.h"
#include "MeHobs.h"
#include "Protocol/MeMessageProtocol.h"
#include "Protocol/MePolicyProtocol.h"

using namespace oq::scenario;

namespace {

// An engine in normal operation that may offer its hotkeys and watchdog.
constexpr UINT8 kDefaultPlatformFlags =
    ME_PLATFORM_FLAG_HOTKEYS_ALLOWED | ME_PLATFORM_FLAG_WATCHDOG_ENABLED | ME_PLATFORM_FLAG_WATCHDOG_SUPPORTED;
constexpr UINT16 kDefaultOsWatchdogTimeout = 600;    // seconds
constexpr UINT16 kDefaultBiosWatchdogTimeout = 300;  // seconds
constexpr UINT8 kDefaultAvailability = 0;
constexpr UINT32 kDefaultPromptSeconds = 3;

// The record of a boot request: ASF's Return Boot Options response with the
// ASF IANA enterprise number 4542, version 0x10.
constexpr UINT8 kAsfVersion = 0x10;
constexpr UINT32 kAsfIanaNumber = 4542;

// In the order of AmtQuery: ParseMeState uses the index found here as the index into
// Engine.Answers, and AmtQueryName goes the other way. The assertion checks the number of names,
// not their order.
constinit const CHAR8 *mQueryNames[] = {
    "UsbrBootRequested", "SecureBootEnforced", "MenuRequested",         "PauseRequested",
    "HotkeysSuppressed", "StateQuery9",        "KeyboardLockRequested", "SolRequested",
};
static_assert(sizeof(mQueryNames) / sizeof(mQueryNames[0]) == (UINTN)AmtQuery::Count);

// In the order of PlatformPoint, because ParseInstall casts the index of the matching name to that
// type.
constinit const CHAR8 *mPointNames[] = {
    "start", "after-tarvik", "after-consoles", "after-prompt", "before-menu", "after-menu",
};
static_assert(sizeof(mPointNames) / sizeof(mPointNames[0]) == (UINTN)PlatformPoint::Count);

// In the order of PointProtocol, for the same cast in ParseInstall.
constinit const CHAR8 *mPointProtocolNames[] = {"MebxReady", "WatchdogStopTrigger", "ConsoleSetupTrigger"};
static_assert(sizeof(mPointProtocolNames) / sizeof(mPointProtocolNames[0]) == (UINTN)PointProtocol::Count);

// The index of Word in Names, or -1.
INTN Lookup(Span Word, const CHAR8 *const *Names, UINTN Count) {
  for (UINTN Index = 0; Index < Count; Index++) {
    if (Equals(Word, Names[Index])) {
      return (INTN)Index;
    }
  }
  // The signed result leaves room for -1; callers must test for it before they cast the index to
  // an enum or use it as a subscript.
  return -1;
}

// The switch of one of the engine's protocols, by its scenario name.
BOOLEAN *MeProtocolSwitch(Span Name, ScenarioMe *Me) {
  // The first three switches are part of the settings of the engine driver, the last three lie
  // beside them in ScenarioMe. The pointer leads into *Me, so ParseMeProtocol can set either kind
  // through ParseSwitch.
  if (Equals(Name, "AmtState")) {
    return &Me->Engine.AmtState;
  }
  if (Equals(Name, "AsfBootOptions")) {
    return &Me->Engine.AsfBootOptions;
  }
  if (Equals(Name, "MeMessage")) {
    return &Me->Engine.MeMessage;
  }
  if (Equals(Name, "MePolicy")) {
    return &Me->Policy;
  }
  if (Equals(Name, "MeUnlockPolicy")) {
    return &Me->UnlockPolicy;
  }
  if (Equals(Name, "UsbPortFilter")) {
    return &Me->UsbPortFilter;
  }
  return NULL;
}

// A line of one on|off word.
EFI_STATUS ParseSwitch(Span Rest, BOOLEAN *Out) {
  // Parsed into a local first, so that a line with words left over does not change *Out.
  BOOLEAN Value;
  if (!ParseOnOff(NextWord(&Rest), &Value) || !AtEnd(Rest)) {
    return EFI_INVALID_PARAMETER;
  }
  *Out = Value;
  return EFI_SUCCESS;
}

// A line of one number of Bits bits.
template <class T> EFI_STATUS ParseNumberLine(Span Rest, T *Out) {
  UINT64 Value;
  // The width comes from the type of the target field, so the cast below loses nothing: for the
  // UINT8 behind screen-text-mode it is 8 bits, and 256 does not fit.
  if (!ParseNumberOfWidth(NextWord(&Rest), 8 * sizeof(T), &Value) || !AtEnd(Rest)) {
    return EFI_INVALID_PARAMETER;
  }
  *Out = (T)Value;
  return EFI_SUCCESS;
}

EFI_STATUS ParseMeProtocol(Span Rest, ScenarioMe *Me) {
  // NextWord moves Rest past the name, which leaves just the on|off word for ParseSwitch.
  BOOLEAN *Switch = MeProtocolSwitch(NextWord(&Rest), Me);
  return Switch != NULL ? ParseSwitch(Rest, Switch) : EFI_INVALID_PARAMETER;
}

EFI_STATUS ParseMeState(Span Rest, ScenarioMe *Me) {
  INTN Query = Lookup(NextWord(&Rest), mQueryNames, (UINTN)AmtQuery::Count);
  BOOLEAN Answer;
  if (Query < 0 || !ParseBoolean(NextWord(&Rest), &Answer) || !AtEnd(Rest)) {
    return EFI_INVALID_PARAMETER;
  }
  Me->Engine.Answers[Query] = Answer;
  return EFI_SUCCESS;
}

// Builds the whole record in a local and copies it at the end, so a bad line leaves the earlier
// record alone and a good one replaces all of it. The form "none" stores a record of zeros.
EFI_STATUS ParseBootOptions(Span Rest, ScenarioMe *Me) {
  AsfBootOptions Record = {};
  Span Form = NextWord(&Rest);
  Span Tag, Value;
  if (Equals(Form, "none")) {
    // No request: any SubCommand but Return Boot Options.
  } else if (Equals(Form, "request")) {
    UINT64 Special, Parameter, Mask;
    // The || operators evaluate from left to right, which is what reads the words in the order
    // special command, parameter, mask.
    if (!ParseNumberOfWidth(NextWord(&Rest), 8, &Special) || !ParseNumberOfWidth(NextWord(&Rest), 8, &Parameter) ||
        !ParseNumberOfWidth(NextWord(&Rest), 16, &Mask)) {
      return EFI_INVALID_PARAMETER;
    }
    // Fields not set here keep the zeros of the initializer.
    Record.SubCommand = ASF_RETURN_BOOT_OPTIONS;
    Record.Version = kAsfVersion;
    Record.IanaId = kAsfIanaNumber;
    Record.SpecialCommand = (UINT8)Special;
    Record.SpecialCommandParam2 = (UINT8)Parameter;
    Record.BootOptionsMask = (UINT16)Mask;
  } else if (SplitTag(Form, &Tag, &Value) && Equals(Tag, "hex")) {
    UINTN Count = 0;
    // The bytes must fill the record exactly; a shorter list would leave zeros at its end. Their
    // content is not checked, so a scenario can also present a record with an unusual version or
    // IANA number.
    if (!ParseHexBytes(Value, (UINT8 *)&Record, sizeof(Record), &Count) || Count != sizeof(Record)) {
      return EFI_INVALID_PARAMETER;
    }
  } else {
    return EFI_INVALID_PARAMETER;
  }
  // One test for the three forms: words after "none", the mask or the hex data make the line
  // invalid.
  if (!AtEnd(Rest)) {
    return EFI_INVALID_PARAMETER;
  }
  CopyMem(Me->Engine.BootOptions, &Record, sizeof(Record));
  return EFI_SUCCESS;
}

EFI_STATUS ParseMeUnlock(Span Rest, ScenarioMe *Me) {
  Span Answer = NextWord(&Rest);
  if (!(Equals(Answer, "allow") || Equals(Answer, "deny")) || !AtEnd(Rest)) {
    return EFI_INVALID_PARAMETER;
  }
  Me->UnlockPermitted = Equals(Answer, "allow");
  return EFI_SUCCESS;
}

// Each kind has a flag that says whether the HOB exists, and its values. A line with values sets
// both, while "absent" clears only the flag.
EFI_STATUS ParseMeHob(Span Rest, ScenarioMe *Me) {
  Span Kind = NextWord(&Rest);
  // Looks ahead on a copy, so that Rest still stands at the first value when the word is not
  // "absent".
  Span After = Rest;
  BOOLEAN Absent = Equals(NextWord(&After), "absent") && AtEnd(After);
  UINT64 A, B, C;
  if (Equals(Kind, "platform")) {
    if (Absent) {
      Me->PlatformHob = FALSE;
      return EFI_SUCCESS;
    }
    if (!ParseNumberOfWidth(NextWord(&Rest), 8, &A) || !ParseNumberOfWidth(NextWord(&Rest), 16, &B) ||
        !ParseNumberOfWidth(NextWord(&Rest), 16, &C) || !AtEnd(Rest)) {
      return EFI_INVALID_PARAMETER;
    }
    Me->PlatformHob = TRUE;
    Me->PlatformFlags = (UINT8)A;
    Me->OsWatchdogTimeout = (UINT16)B;
    Me->BiosWatchdogTimeout = (UINT16)C;
    return EFI_SUCCESS;
  }
  if (Equals(Kind, "info")) {
    if (Absent) {
      Me->InfoHob = FALSE;
      return EFI_SUCCESS;
    }
    // The availability occupies only bits 8-11 of the information word, so the limit is the mask
    // of that field and not the range of the UINT8 that holds it.
    if (!ParseNumber(NextWord(&Rest), &A) || A > ME_INFO_AVAILABILITY_MASK || !AtEnd(Rest)) {
      return EFI_INVALID_PARAMETER;
    }
    Me->InfoHob = TRUE;
    Me->Availability = (UINT8)A;
    return EFI_SUCCESS;
  }
  if (Equals(Kind, "status")) {
    if (Absent) {
      Me->StatusHob = FALSE;
      return EFI_SUCCESS;
    }
    if (!ParseNumberOfWidth(NextWord(&Rest), 32, &A) || !AtEnd(Rest)) {
      return EFI_INVALID_PARAMETER;
    }
    // The defaults leave this HOB out, unlike the other two, so a scenario has it only through
    // this line.
    Me->StatusHob = TRUE;
    Me->FirmwareStatus = (UINT32)A;
    return EFI_SUCCESS;
  }
  return EFI_INVALID_PARAMETER;
}

EFI_STATUS ParseMePciFunction(Span Rest, ScenarioMe *Me) {
  UINT64 DeviceId, FirmwareStatus;
  if (!ParseNumberOfWidth(NextWord(&Rest), 16, &DeviceId) || !ParseNumberOfWidth(NextWord(&Rest), 32, &FirmwareStatus) ||
      !AtEnd(Rest)) {
    return EFI_INVALID_PARAMETER;
  }
  // Off by default and switched on by the line itself; there is no form that takes the function
  // away again.
  Me->PciFunction = TRUE;
  Me->PciDeviceId = (UINT16)DeviceId;
  Me->PciFirmwareStatus = (UINT32)FirmwareStatus;
  return EFI_SUCCESS;
}

// In the order of ConsoleVariable, because ParseConsoleAppend casts the index to it.
constinit const CHAR8 *mConsoleNames[] = {"ConIn", "ConOut", "ErrOut"};
static_assert(sizeof(mConsoleNames) / sizeof(mConsoleNames[0]) == (UINTN)ConsoleVariable::Count);

EFI_STATUS ParseConsoleAppend(Span Rest, Scenario *Out) {
  INTN Variable = Lookup(NextWord(&Rest), mConsoleNames, (UINTN)ConsoleVariable::Count);
  Span Tag, Value;
  if (Variable < 0 || !SplitTag(NextWord(&Rest), &Tag, &Value) || !Equals(Tag, "hex") || !AtEnd(Rest)) {
    return EFI_INVALID_PARAMETER;
  }
  // Tested after the words, so a malformed line is reported as such even when the array is full,
  // and before the slot is addressed, which would otherwise lie past the end.
  if (Out->ConsoleAppendCount >= SCENARIO_MAX_CONSOLE_APPENDS) {
    return EFI_OUT_OF_RESOURCES;
  }
  ScenarioConsoleAppend &Append = Out->ConsoleAppends[Out->ConsoleAppendCount];
  UINTN Count = 0;
  // Decodes straight into the free slot. If that fails the count stays as it was, and the slot is
  // not part of the scenario.
  if (!ParseHexBytes(Value, Append.Path, sizeof(Append.Path), &Count)) {
    return EFI_INVALID_PARAMETER;
  }
  Append.Variable = (ConsoleVariable)Variable;
  Append.Size = (UINT32)Count;
  Out->ConsoleAppendCount++;
  return EFI_SUCCESS;
}

EFI_STATUS ParseInstall(Span Rest, Scenario *Out) {
  INTN Protocol = Lookup(NextWord(&Rest), mPointProtocolNames, (UINTN)PointProtocol::Count);
  INTN Point = Lookup(NextWord(&Rest), mPointNames, (UINTN)PlatformPoint::Count);
  if (Protocol < 0 || Point < 0 || !AtEnd(Rest)) {
    return EFI_INVALID_PARAMETER;
  }
  if (Out->InstallationCount >= SCENARIO_MAX_INSTALLATIONS) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Appended in file order, which is also the order in which PassPlatformPoint installs the
  // entries of one point. The same pair given twice is kept twice and installed twice.
  Out->Installations[Out->InstallationCount++] = ScenarioInstallation{(PointProtocol)Protocol, (PlatformPoint)Point};
  return EFI_SUCCESS;
}

// The rest of the line as a description into the next of Capacity slots.
EFI_STATUS ParseDescription(Span Rest, CHAR16 (*Slots)[SCENARIO_MAX_DESCRIPTION], UINTN Capacity, UINTN *Count) {
  // Takes the whole rest of the line, since descriptions contain blanks. An empty one is refused;
  // in boot-after-menu it would match the beginning of every boot option.
  Span Text = TrimRight(SkipBlanks(Rest));
  if (Text.N == 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (*Count >= Capacity) {
    return EFI_OUT_OF_RESOURCES;
  }
  CHAR16 *Description = Slots[*Count];
  UINTN Length = 0;
  if (!Utf8ToUcs2(Text, Description, SCENARIO_MAX_DESCRIPTION, &Length)) {
    return EFI_INVALID_PARAMETER;
  }
  // Terminated and counted only after the conversion has succeeded; until then the next
  // description would use the same slot.
  Description[Length] = 0;
  (*Count)++;
  return EFI_SUCCESS;
}

EFI_STATUS ParsePromptSeconds(Span Rest, Scenario *Out) {
  // ParseNumberLine checks only the 32-bit width and writes at once. The local keeps a value such
  // as 61, which fits but exceeds the limit, out of the scenario.
  UINT32 Seconds = 0;
  if (EFI_ERROR(ParseNumberLine(Rest, &Seconds)) || Seconds > SCENARIO_MAX_PROMPT_SECONDS) {
    return EFI_INVALID_PARAMETER;
  }
  Out->PromptSeconds = Seconds;
  return EFI_SUCCESS;
}

EFI_STATUS ParseScreenTextMode(Span Rest, Scenario *Out) {
  EFI_STATUS Status = ParseNumberLine(Rest, &Out->ScreenTextMode);
  if (!EFI_ERROR(Status)) {
    // Mode 0 is a valid request, so the number alone could not tell it from a scenario without
    // this line.
    Out->ScreenTextModeSet = TRUE;
  }
  return Status;
}

// Ties a keyword to its parser. The members are plain function pointers, to which the lambdas
// below convert because they capture nothing.
struct LineKind {
  const CHAR8 *Keyword;
  EFI_STATUS (*Parse)(Span Rest, Scenario *Out);
};

// The lambdas fit parsers with other parameters to the common signature by choosing the field to
// write. Keywords are compared as whole words, so "me" does not hide "me-mode" and the order of
// the entries is free. A new kind of line needs just an entry here.
constexpr LineKind kLineKinds[] = {
  {"tarvik", [](Span Rest, Scenario *Out) { return ParseSwitch(Rest, &Out->Tarvik); }},
  {"me", [](Span Rest, Scenario *Out) { return ParseSwitch(Rest, &Out->Me.Present); }},
  {"me-protocol", [](Span Rest, Scenario *Out) { return ParseMeProtocol(Rest, &Out->Me); }},
  {"me-state", [](Span Rest, Scenario *Out) { return ParseMeState(Rest, &Out->Me); }},
  {"me-boot-options", [](Span Rest, Scenario *Out) { return ParseBootOptions(Rest, &Out->Me); }},
  {"me-mode", [](Span Rest, Scenario *Out) { return ParseNumberLine(Rest, &Out->Me.Engine.Mode); }},
  {"me-status", [](Span Rest, Scenario *Out) { return ParseNumberLine(Rest, &Out->Me.Engine.Status); }},
  {"me-policy-flags", [](Span Rest, Scenario *Out) { return ParseNumberLine(Rest, &Out->Me.PolicyFlags); }},
  {"me-unlock", [](Span Rest, Scenario *Out) { return ParseMeUnlock(Rest, &Out->Me); }},
  {"me-hob", [](Span Rest, Scenario *Out) { return ParseMeHob(Rest, &Out->Me); }},
  {"me-pci-function", [](Span Rest, Scenario *Out) { return ParseMePciFunction(Rest, &Out->Me); }},
  {"install", ParseInstall},
  {"protected-description",
   [](Span Rest, Scenario *Out) {
     return ParseDescription(Rest, Out->ProtectedDescriptions, SCENARIO_MAX_PROTECTED_DESCRIPTIONS,
                             &Out->ProtectedDescriptionCount);
   }},
  {"boot-after-menu",
   [](Span Rest, Scenario *Out) {
     return ParseDescription(Rest, Out->BootsAfterMenu, SCENARIO_MAX_BOOTS_AFTER_MENU, &Out->BootAfterMenuCount);
   }},
  {"prompt-seconds", ParsePromptSeconds},
  {"screen-text-mode", ParseScreenTextMode},
  {"connect-all", [](Span Rest, Scenario *Out) { return ParseSwitch(Rest, &Out->ConnectAll); }},
  {"trace-devices", [](Span Rest, Scenario *Out) { return ParseSwitch(Rest, &Out->TraceDevices); }},
  {"vendor-boot-order", [](Span Rest, Scenario *Out) { return ParseSwitch(Rest, &Out->VendorBootOrder); }},
  {"trace-runtime", [](Span Rest, Scenario *Out) { return ParseSwitch(Rest, &Out->TraceRuntime); }},
  {"trace-consoles", [](Span Rest, Scenario *Out) { return ParseSwitch(Rest, &Out->TraceConsoles); }},
  {"console-append", ParseConsoleAppend},
};

}  // namespace

// Count and anything above it give "?", so a caller that traces an unexpected value does not read
// past the table. The three functions below do the same.
const CHAR8 *PlatformPointName(PlatformPoint Point) {
  return Point < PlatformPoint::Count ? mPointNames[(UINTN)Point] : "?";
}

const CHAR8 *PointProtocolName(PointProtocol Protocol) {
  return Protocol < PointProtocol::Count ? mPointProtocolNames[(UINTN)Protocol] : "?";
}

const CHAR8 *ConsoleVariableName(ConsoleVariable Variable) {
  return Variable < ConsoleVariable::Count ? mConsoleNames[(UINTN)Variable] : "?";
}

const CHAR8 *AmtQueryName(AmtQuery Query) { return Query < AmtQuery::Count ? mQueryNames[(UINTN)Query] : "?"; }

// Describes an engine that is complete but switched off: Present stays FALSE, so a scenario needs
// only "me on" to get a working one without a request. The counts of installations, descriptions
// and boots after the menu are not set here; ScenarioDefaults has cleared them before the call.
VOID MeScenarioDefaults(Scenario *Out) {
  Out->Tarvik = FALSE;
  Out->ConnectAll = FALSE;
  Out->TraceDevices = FALSE;
  Out->VendorBootOrder = FALSE;
  Out->TraceRuntime = FALSE;
  Out->TraceConsoles = FALSE;
  Out->ConsoleAppendCount = 0;
  Out->PromptSeconds = kDefaultPromptSeconds;
  Out->ScreenTextModeSet = FALSE;
  Out->ScreenTextMode = 0;
  ScenarioMe &Me = Out->Me;
  // Must precede the assignments below. Its zeros are the defaults of whatever they do not name:
  // every query answers FALSE, the boot options hold no request, and the status HOB and the PCI
  // function are absent.
  ZeroMem(&Me, sizeof(Me));
  Me.Engine.Size = sizeof(MeEngineSettings);
  Me.Engine.AmtState = TRUE;
  Me.Engine.AsfBootOptions = TRUE;
  Me.Engine.MeMessage = TRUE;
  Me.Engine.Mode = ME_MODE_NORMAL;
  Me.Policy = TRUE;
  Me.PolicyFlags = ME_POLICY_FLAG_WATCHDOG;
  Me.UnlockPolicy = TRUE;
  Me.UnlockPermitted = TRUE;
  Me.UsbPortFilter = TRUE;
  Me.PlatformHob = TRUE;
  Me.PlatformFlags = kDefaultPlatformFlags;
  Me.OsWatchdogTimeout = kDefaultOsWatchdogTimeout;
  Me.BiosWatchdogTimeout = kDefaultBiosWatchdogTimeout;
  Me.InfoHob = TRUE;
  Me.Availability = kDefaultAvailability;
}

// EFI_NOT_FOUND is kept for an unknown keyword. The parsers in the table report a bad line as
// EFI_INVALID_PARAMETER or EFI_OUT_OF_RESOURCES, so ParseLine can tell the cases apart.
EFI_STATUS ParseMeScenarioLine(Span Keyword, Span Rest, Scenario *Out) {
  for (const LineKind &Kind : kLineKinds) {
    if (Equals(Keyword, Kind.Keyword)) {
      return Kind.Parse(Rest, Out);
    }
  }
  return EFI_NOT_FOUND;
}
