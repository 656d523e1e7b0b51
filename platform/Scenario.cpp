/*
 * Turns the bytes of a scenario file into a filled Scenario. ParseScenario sets the defaults, cuts
 * the text into lines and gives each to ParseLine, which keeps the current boot section and passes
 * a line that applies to this boot to the parser its first word selects; keywords unknown here go
 * on to ParseMeScenarioLine. The first error ends the parse and leaves *Out partly filled.
 * Repeated access, protocol and after-menu lines overwrite the earlier answer, while variable and
 * pcd lines each add an entry.
 */
#include "Scenario.h"

#include "BaseMemoryLib.h"
#include "PlatformSettings.h"
#include "ScenarioMe.h"
#include "ScenarioText.h"
#include "VendorVariables.h"

using namespace oq::scenario;

namespace {

// ParsePcd stores pointers to these entries in the scenario and PlatformSettings hands out the
// table itself, so the entries must stay in place as long as a parsed Scenario is used.
constinit PlatformSetting gSettings[] = {
  {"StartupMenuNoSetup", &gPcdStartupMenuTokenSpaceGuid, PCD_STARTUP_MENU_NO_SETUP_TOKEN},
  {"PreBootAuthActiveFeature", &gPcdPreBootAuthTokenSpaceGuid, PCD_PRE_BOOT_AUTH_ACTIVE_FEATURE_TOKEN},
  {"ResetOnMemoryTypeChange", &gPcdMemoryTypeTokenSpaceGuid, PCD_RESET_ON_MEMORY_TYPE_CHANGE_TOKEN},
  {"MemoryTypeUpdate", NULL, PCD_MEMORY_TYPE_UPDATE_TOKEN},
  {"EncryptedDiskStateSwitch", NULL, PCD_ENCRYPTED_DISK_STATE_SWITCH_TOKEN},
  {"EncryptedDiskUsbConnected", NULL, PCD_ENCRYPTED_DISK_USB_CONNECTED_TOKEN},
  {"Setting320", NULL, PCD_SETTING_320_TOKEN},
  {"MeKeyboardLock", NULL, PCD_ME_KEYBOARD_LOCK_TOKEN},
  {"MeUsbrPortAdmitted", NULL, PCD_ME_USBR_PORT_ADMITTED_TOKEN},
};

// In the order of PlatformProtocol: ParseProtocol uses the index of the matching name as the index
// into Install. The assertion below catches a missing name but not two swapped ones.
constinit const CHAR8 *gProtocolNames[] = {
  "MenuDisplay", "AccessCheck", "ReentryNotify", "StringProvider",
  "LanguageSelect", "MessageDialog", "DisplayOwnership", "Pcd",
};
static_assert(sizeof(gProtocolNames) / sizeof(gProtocolNames[0]) == (UINTN)PlatformProtocol::Count);

EFI_STATUS ParseAccess(Span Rest, Scenario *Out) {
  Span Which = NextWord(&Rest);
  Span Answer = NextWord(&Rest);
  if (SkipBlanks(Rest).N != 0) {
    return EFI_INVALID_PARAMETER;
  }
  AccessAnswer Value;
  if (Equals(Answer, "allow")) {
    Value = AccessAnswer::Allow;
  } else if (Equals(Answer, "deny")) {
    Value = AccessAnswer::Deny;
  } else if (Equals(Answer, "absent")) {
    Value = AccessAnswer::Absent;
  } else {
    return EFI_INVALID_PARAMETER;
  }
  // "CheckAccess absent" matches neither this branch nor the next and ends as an invalid line.
  if (Equals(Which, "CheckAccess") && Value != AccessAnswer::Absent) {
    // The first slot of the protocol is never NULL.
    Out->CheckAccess = Value;
  } else if (Equals(Which, "CheckBootAccess")) {
    Out->CheckBootAccess = Value;
  } else {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

EFI_STATUS ParseProtocol(Span Rest, Scenario *Out) {
  Span Name = NextWord(&Rest);
  Span State = NextWord(&Rest);
  // State is known to be one of the two words from here on, so the comparison with "on" below is
  // enough to tell them apart.
  if (SkipBlanks(Rest).N != 0 || !(Equals(State, "on") || Equals(State, "off"))) {
    return EFI_INVALID_PARAMETER;
  }
  for (UINTN Index = 0; Index < (UINTN)PlatformProtocol::Count; Index++) {
    if (Equals(Name, gProtocolNames[Index])) {
      Out->Install[Index] = Equals(State, "on");
      return EFI_SUCCESS;
    }
  }
  return EFI_INVALID_PARAMETER;
}

// Takes one name per round, up to the next '+'. For "NV+BS" the first round finds Length 2 and
// moves S on by 3, the second finds Length equal to S.N and stops. Empty input sets no flag and so
// fails the boot-service test at the end.
BOOLEAN ParseAttributes(Span S, UINT32 *Out) {
  UINT32 Attributes = 0;
  while (S.N > 0) {
    UINTN Length = 0;
    while (Length < S.N && S.P[Length] != '+') {
      Length++;
    }
    Span Part{S.P, Length};
    if (Equals(Part, "NV")) {
      Attributes |= EFI_VARIABLE_NON_VOLATILE;
    } else if (Equals(Part, "BS")) {
      Attributes |= EFI_VARIABLE_BOOTSERVICE_ACCESS;
    } else if (Equals(Part, "RT")) {
      Attributes |= EFI_VARIABLE_RUNTIME_ACCESS;
    } else {
      return FALSE;
    }
    if (Length == S.N) {
      break;
    }
    S.P += Length + 1;
    S.N -= Length + 1;
    if (S.N == 0) {
      return FALSE;  // a trailing '+'
    }
  }
  // The firmware refuses runtime access without boot-service access.
  if ((Attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) == 0) {
    return FALSE;
  }
  *Out = Attributes;
  return TRUE;
}

// Encodes the data by its tag and sets DataSize to the bytes used, the NUL of the text forms
// included. A failure can leave Data partly written; ParseVariable then does not count the slot.
BOOLEAN ParseData(Span Data, ScenarioVariable *Var) {
  Span Tag, Value;
  if (!SplitTag(Data, &Tag, &Value)) {
    return FALSE;
  }
  if (Equals(Tag, "hex")) {
    UINTN Count = 0;
    if (!ParseHexBytes(Value, Var->Data, SCENARIO_MAX_VARIABLE_DATA, &Count)) {
      return FALSE;
    }
    Var->DataSize = (UINT32)Count;
    return TRUE;
  }
  if (Equals(Tag, "ascii")) {
    // The NUL needs a byte too, so the longest text is 511 characters.
    if (Value.N + 1 > SCENARIO_MAX_VARIABLE_DATA) {
      return FALSE;
    }
    for (UINTN Index = 0; Index < Value.N; Index++) {
      if (Value.P[Index] < 0x20 || Value.P[Index] > 0x7E) {
        return FALSE;
      }
      Var->Data[Index] = Value.P[Index];
    }
    Var->Data[Value.N] = 0;
    Var->DataSize = (UINT32)(Value.N + 1);
    return TRUE;
  }
  if (Equals(Tag, "utf16")) {
    CHAR16 Text[SCENARIO_MAX_VARIABLE_DATA / sizeof(CHAR16)];
    UINTN Count;
    if (!Utf8ToUcs2(Value, Text, sizeof(Text) / sizeof(Text[0]), &Count)) {
      return FALSE;
    }
    Text[Count] = 0;
    CopyMem(Var->Data, Text, (Count + 1) * sizeof(CHAR16));
    Var->DataSize = (UINT32)((Count + 1) * sizeof(CHAR16));
    return TRUE;
  }
  // Width 0 marks an unknown tag, which the next test rejects.
  UINTN Width = Equals(Tag, "u8") ? 1 : Equals(Tag, "u16") ? 2 : Equals(Tag, "u32") ? 4 : Equals(Tag, "u64") ? 8 : 0;
  UINT64 Number;
  // A number too large for its tag is refused rather than cut: u8:256 leaves 1 after the shift by
  // 8. Width 8 skips the test because shifting a 64-bit value by 64 is undefined.
  if (Width == 0 || !ParseNumber(TrimRight(Value), &Number) || (Width < 8 && Number >> (8 * Width) != 0)) {
    return FALSE;
  }
  // Lowest byte first: u16:513 (0x0201) is stored as 01 02.
  for (UINTN Index = 0; Index < Width; Index++) {
    Var->Data[Index] = (UINT8)(Number >> (8 * Index));
  }
  Var->DataSize = (UINT32)Width;
  return TRUE;
}

EFI_STATUS ParseVariable(Span Rest, Scenario *Out) {
  if (Out->VariableCount >= SCENARIO_MAX_VARIABLES) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The next free slot is filled in place and becomes part of the scenario only when VariableCount
  // is raised at the end.
  ScenarioVariable *Var = &Out->Variables[Out->VariableCount];
  ZeroMem(Var, sizeof(*Var));
  Span Vendor = NextWord(&Rest);
  Span Attributes = NextWord(&Rest);
  Span Name = NextWord(&Rest);
  // The data is the rest of the line, not one word, so that a text may contain blanks.
  Span Data = SkipBlanks(Rest);
  if (Equals(Vendor, "global")) {
    Var->Guid = gEfiGlobalVariableGuid;
  } else if (Equals(Vendor, "oq")) {
    Var->Guid = gOqVariableGuid;
  } else if (!ParseGuid(Vendor, &Var->Guid)) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN NameLength;
  if (!ParseAttributes(Attributes, &Var->Attributes) || Name.N == 0 ||
      !Utf8ToUcs2(Name, Var->Name, SCENARIO_MAX_VARIABLE_NAME, &NameLength) || !ParseData(Data, Var)) {
    return EFI_INVALID_PARAMETER;
  }
  Var->Name[NameLength] = 0;
  Out->VariableCount++;
  return EFI_SUCCESS;
}

EFI_STATUS ParsePcd(Span Rest, Scenario *Out) {
  if (Out->PcdCount >= SCENARIO_MAX_PCDS) {
    return EFI_OUT_OF_RESOURCES;
  }
  Span Name = NextWord(&Rest);
  Span Value = NextWord(&Rest);
  if (SkipBlanks(Rest).N != 0) {
    return EFI_INVALID_PARAMETER;
  }
  const PlatformSetting *Setting = NULL;
  for (const PlatformSetting &Candidate : gSettings) {
    if (Equals(Name, Candidate.Name)) {
      Setting = &Candidate;
    }
  }
  UINT64 Number;
  if (Equals(Value, "TRUE")) {
    Number = 1;
  } else if (Equals(Value, "FALSE")) {
    Number = 0;
  } else if (!ParseNumber(Value, &Number)) {
    return EFI_INVALID_PARAMETER;
  }
  // The value is parsed before this test, but nothing is stored until both the name and the value
  // are known to be good.
  if (Setting == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  Out->Pcds[Out->PcdCount++] = ScenarioPcd{Setting, Number};
  return EFI_SUCCESS;
}

EFI_STATUS ParseAfterMenu(Span Rest, Scenario *Out) {
  Span What = NextWord(&Rest);
  if (SkipBlanks(Rest).N != 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (Equals(What, "poweroff")) {
    Out->AfterMenu = AfterMenuAction::PowerOff;
  } else if (Equals(What, "continue")) {
    Out->AfterMenu = AfterMenuAction::Continue;
  } else if (Equals(What, "reset")) {
    Out->AfterMenu = AfterMenuAction::Reset;
  } else {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

// Which boots the lines of a section apply to: First to Last.
struct BootSection {
  UINT32 First;
  UINT32 Last;
};

// The state at the start of a file and after "boot all".
constexpr BootSection kEveryBoot = {1, SCENARIO_MAX_BOOT};

// "boot <n>", "boot <n>-" or "boot all".
EFI_STATUS ParseBootSection(Span Rest, BootSection *Section) {
  Span Which = NextWord(&Rest);
  if (!AtEnd(Rest)) {
    return EFI_INVALID_PARAMETER;
  }
  if (Equals(Which, "all")) {
    *Section = kEveryBoot;
    return EFI_SUCCESS;
  }
  // A trailing '-' leaves the section open: "3" gives 3 to 3, "3-" gives 3 to SCENARIO_MAX_BOOT.
  // The '-' is cut off before the number is parsed.
  BOOLEAN Onwards = Which.N > 0 && Which.P[Which.N - 1] == '-';
  if (Onwards) {
    Which.N--;
  }
  UINT64 First;
  if (!ParseNumber(Which, &First) || First == 0 || First > SCENARIO_MAX_BOOT) {
    return EFI_INVALID_PARAMETER;
  }
  *Section = BootSection{(UINT32)First, Onwards ? SCENARIO_MAX_BOOT : (UINT32)First};
  return EFI_SUCCESS;
}

// Section is state carried from line to line: a boot line changes it, and the other lines are
// measured against it.
EFI_STATUS ParseLine(Span Line, UINT32 Boot, BootSection *Section, Scenario *Out) {
  Span Rest = TrimRight(SkipBlanks(Line));
  // Only a '#' that begins the line makes a comment; further on it belongs to the line's words or
  // text.
  if (Rest.N == 0 || Rest.P[0] == '#') {
    return EFI_SUCCESS;
  }
  Span Keyword = NextWord(&Rest);
  // Handled before the range test below; otherwise a section for another boot would skip the very
  // line that ends it.
  if (Equals(Keyword, "boot")) {
    return ParseBootSection(Rest, Section);
  }
  // Skipped lines are not parsed, so a mistake in a section for boot 2 does not show while boot 1
  // is read.
  if (Boot < Section->First || Boot > Section->Last) {
    return EFI_SUCCESS;
  }
  if (Equals(Keyword, "access")) {
    return ParseAccess(Rest, Out);
  }
  if (Equals(Keyword, "protocol")) {
    return ParseProtocol(Rest, Out);
  }
  if (Equals(Keyword, "variable")) {
    return ParseVariable(Rest, Out);
  }
  if (Equals(Keyword, "pcd")) {
    return ParsePcd(Rest, Out);
  }
  if (Equals(Keyword, "after-menu")) {
    return ParseAfterMenu(Rest, Out);
  }
  EFI_STATUS Status = ParseMeScenarioLine(Keyword, Rest, Out);
  // EFI_NOT_FOUND means that no parser knows the keyword; for the caller that is a malformed line
  // like any other.
  return Status == EFI_NOT_FOUND ? EFI_INVALID_PARAMETER : Status;
}

}  // namespace

const PlatformSetting *PlatformSettings(UINTN *Count) {
  *Count = sizeof(gSettings) / sizeof(gSettings[0]);
  return gSettings;
}

// The clearing also sets the counts to zero and AfterMenu to Continue, its first value. It must
// come first, since MeScenarioDefaults relies on some of those zeros.
VOID ScenarioDefaults(Scenario *Out) {
  ZeroMem(Out, sizeof(*Out));
  Out->CheckAccess = AccessAnswer::Allow;
  Out->CheckBootAccess = AccessAnswer::Allow;
  for (BOOLEAN &Install : Out->Install) {
    Install = TRUE;
  }
  MeScenarioDefaults(Out);
}

EFI_STATUS ParseScenario(const VOID *Text, UINTN Size, UINT32 Boot, Scenario *Out, UINTN *ErrorLine) {
  ScenarioDefaults(Out);
  BootSection Section = kEveryBoot;
  *ErrorLine = 0;
  const UINT8 *Bytes = static_cast<const UINT8 *>(Text);
  // Without a text the loop does not run, and the result is the plain defaults.
  if (Bytes == NULL) {
    Size = 0;
  }
  // A UTF-8 byte-order mark is allowed at the start.
  UINTN Pos = Size >= 3 && Bytes[0] == 0xEF && Bytes[1] == 0xBB && Bytes[2] == 0xBF ? 3 : 0;
  // Blank, comment and skipped lines are counted too, so the number matches the one an editor
  // shows.
  for (UINTN LineNumber = 1; Pos < Size; LineNumber++) {
    UINTN End = Pos;
    while (End < Size && Bytes[End] != '\n') {
      End++;
    }
    Span Line{Bytes + Pos, End - Pos};
    // Lines may end in CR LF; the CR is dropped before the length is tested and does not count
    // towards it.
    if (Line.N > 0 && Line.P[Line.N - 1] == '\r') {
      Line.N--;
    }
    EFI_STATUS Status = Line.N > SCENARIO_MAX_LINE ? EFI_INVALID_PARAMETER : ParseLine(Line, Boot, &Section, Out);
    if (EFI_ERROR(Status)) {
      *ErrorLine = LineNumber;
      return Status;
    }
    // Steps over the newline. After a last line without one, Pos becomes Size + 1, which ends the
    // loop as well.
    Pos = End + 1;
  }
  return EFI_SUCCESS;
}
