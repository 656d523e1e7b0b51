#include "Scenario.h"

#include "BaseMemoryLib.h"
#include "PlatformSettings.h"
#include "VendorVariables.h"

namespace {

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

constinit const CHAR8 *gProtocolNames[] = {
  "MenuDisplay", "AccessCheck", "ReentryNotify", "StringProvider",
  "LanguageSelect", "MessageDialog", "DisplayOwnership", "Pcd",
};
static_assert(sizeof(gProtocolNames) / sizeof(gProtocolNames[0]) == (UINTN)PlatformProtocol::Count);

// A piece of one line; never reaches past the line.
struct Span {
  const UINT8 *P = NULL;
  UINTN N = 0;
};

BOOLEAN IsBlank(UINT8 C) { return C == ' ' || C == '\t'; }

BOOLEAN Equals(Span S, const CHAR8 *Word) {
  UINTN Index = 0;
  for (; Index < S.N; Index++) {
    if (Word[Index] == '\0' || (UINT8)Word[Index] != S.P[Index]) {
      return FALSE;
    }
  }
  return Word[Index] == '\0';
}

Span TrimRight(Span S) {
  while (S.N > 0 && IsBlank(S.P[S.N - 1])) {
    S.N--;
  }
  return S;
}

Span SkipBlanks(Span S) {
  while (S.N > 0 && IsBlank(S.P[0])) {
    S.P++;
    S.N--;
  }
  return S;
}

// The next word of *Rest; *Rest moves behind it.
Span NextWord(Span *Rest) {
  *Rest = SkipBlanks(*Rest);
  Span Word{Rest->P, 0};
  while (Word.N < Rest->N && !IsBlank(Rest->P[Word.N])) {
    Word.N++;
  }
  Rest->P += Word.N;
  Rest->N -= Word.N;
  return Word;
}

// Splits "prefix:value" at the first ':'.
BOOLEAN SplitTag(Span S, Span *Tag, Span *Value) {
  for (UINTN Index = 0; Index < S.N; Index++) {
    if (S.P[Index] == ':') {
      *Tag = Span{S.P, Index};
      *Value = Span{S.P + Index + 1, S.N - Index - 1};
      return TRUE;
    }
  }
  return FALSE;
}

INTN HexDigit(UINT8 C) {
  if (C >= '0' && C <= '9') {
    return C - '0';
  }
  if (C >= 'a' && C <= 'f') {
    return C - 'a' + 10;
  }
  if (C >= 'A' && C <= 'F') {
    return C - 'A' + 10;
  }
  return -1;
}

// Decimal, or hexadecimal after "0x"; no sign, no overflow.
BOOLEAN ParseNumber(Span S, UINT64 *Out) {
  UINT64 Base = 10;
  if (S.N > 2 && S.P[0] == '0' && (S.P[1] == 'x' || S.P[1] == 'X')) {
    Base = 16;
    S.P += 2;
    S.N -= 2;
  }
  if (S.N == 0) {
    return FALSE;
  }
  UINT64 Value = 0;
  for (UINTN Index = 0; Index < S.N; Index++) {
    INTN Digit = HexDigit(S.P[Index]);
    if (Digit < 0 || (UINT64)Digit >= Base || __builtin_mul_overflow(Value, Base, &Value) ||
        __builtin_add_overflow(Value, (UINT64)Digit, &Value)) {
      return FALSE;
    }
  }
  *Out = Value;
  return TRUE;
}

// Exactly Digits hexadecimal digits at S.P[Offset].
BOOLEAN HexField(Span S, UINTN Offset, UINTN Digits, UINT64 *Out) {
  if (Offset + Digits > S.N) {
    return FALSE;
  }
  UINT64 Value = 0;
  for (UINTN Index = 0; Index < Digits; Index++) {
    INTN Digit = HexDigit(S.P[Offset + Index]);
    if (Digit < 0) {
      return FALSE;
    }
    Value = Value << 4 | (UINT64)Digit;
  }
  *Out = Value;
  return TRUE;
}

// 8-4-4-4-12 hexadecimal digits.
BOOLEAN ParseGuid(Span S, EFI_GUID *Out) {
  if (S.N != 36 || S.P[8] != '-' || S.P[13] != '-' || S.P[18] != '-' || S.P[23] != '-') {
    return FALSE;
  }
  UINT64 A, B, C, D;
  if (!HexField(S, 0, 8, &A) || !HexField(S, 9, 4, &B) || !HexField(S, 14, 4, &C) || !HexField(S, 19, 4, &D)) {
    return FALSE;
  }
  EFI_GUID Guid;
  Guid.Data1 = (UINT32)A;
  Guid.Data2 = (UINT16)B;
  Guid.Data3 = (UINT16)C;
  Guid.Data4[0] = (UINT8)(D >> 8);
  Guid.Data4[1] = (UINT8)D;
  for (UINTN Index = 0; Index < 6; Index++) {
    UINT64 Byte;
    if (!HexField(S, 24 + 2 * Index, 2, &Byte)) {
      return FALSE;
    }
    Guid.Data4[2 + Index] = (UINT8)Byte;
  }
  *Out = Guid;
  return TRUE;
}

// UTF-8 to UCS-2: no overlong forms, no surrogates, nothing above U+FFFF,
// no NUL. *Count characters are written; Max leaves room for a NUL.
BOOLEAN Utf8ToUcs2(Span S, CHAR16 *Out, UINTN Max, UINTN *Count) {
  UINTN Written = 0;
  for (UINTN Index = 0; Index < S.N;) {
    UINT8 Lead = S.P[Index];
    UINT32 C;
    UINTN Extra;
    if (Lead < 0x80) {
      C = Lead;
      Extra = 0;
    } else if ((Lead & 0xE0) == 0xC0) {
      C = Lead & 0x1F;
      Extra = 1;
    } else if ((Lead & 0xF0) == 0xE0) {
      C = Lead & 0x0F;
      Extra = 2;
    } else {
      return FALSE;
    }
    if (Extra > S.N - Index - 1) {
      return FALSE;
    }
    for (UINTN More = 1; More <= Extra; More++) {
      UINT8 Next = S.P[Index + More];
      if ((Next & 0xC0) != 0x80) {
        return FALSE;
      }
      C = C << 6 | (Next & 0x3F);
    }
    if (C == 0 || (Extra == 1 && C < 0x80) || (Extra == 2 && C < 0x800) || (C >= 0xD800 && C <= 0xDFFF)) {
      return FALSE;
    }
    if (Written + 1 >= Max) {
      return FALSE;
    }
    Out[Written++] = (CHAR16)C;
    Index += 1 + Extra;
  }
  *Count = Written;
  return TRUE;
}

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

BOOLEAN ParseData(Span Data, ScenarioVariable *Var) {
  Span Tag, Value;
  if (!SplitTag(Data, &Tag, &Value)) {
    return FALSE;
  }
  if (Equals(Tag, "hex")) {
    if (Value.N == 0 || Value.N % 2 != 0 || Value.N / 2 > SCENARIO_MAX_VARIABLE_DATA) {
      return FALSE;
    }
    for (UINTN Index = 0; Index < Value.N / 2; Index++) {
      UINT64 Byte;
      if (!HexField(Value, 2 * Index, 2, &Byte)) {
        return FALSE;
      }
      Var->Data[Index] = (UINT8)Byte;
    }
    Var->DataSize = (UINT32)(Value.N / 2);
    return TRUE;
  }
  if (Equals(Tag, "ascii")) {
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
  UINTN Width = Equals(Tag, "u8") ? 1 : Equals(Tag, "u16") ? 2 : Equals(Tag, "u32") ? 4 : Equals(Tag, "u64") ? 8 : 0;
  UINT64 Number;
  if (Width == 0 || !ParseNumber(TrimRight(Value), &Number) || (Width < 8 && Number >> (8 * Width) != 0)) {
    return FALSE;
  }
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
  ScenarioVariable *Var = &Out->Variables[Out->VariableCount];
  ZeroMem(Var, sizeof(*Var));
  Span Vendor = NextWord(&Rest);
  Span Attributes = NextWord(&Rest);
  Span Name = NextWord(&Rest);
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
    Out->PowerOffAfterMenu = TRUE;
  } else if (Equals(What, "continue")) {
    Out->PowerOffAfterMenu = FALSE;
  } else {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

EFI_STATUS ParseLine(Span Line, Scenario *Out) {
  Span Rest = TrimRight(SkipBlanks(Line));
  if (Rest.N == 0 || Rest.P[0] == '#') {
    return EFI_SUCCESS;
  }
  Span Keyword = NextWord(&Rest);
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
  return EFI_INVALID_PARAMETER;
}

}  // namespace

const PlatformSetting *PlatformSettings(UINTN *Count) {
  *Count = sizeof(gSettings) / sizeof(gSettings[0]);
  return gSettings;
}

VOID ScenarioDefaults(Scenario *Out) {
  ZeroMem(Out, sizeof(*Out));
  Out->CheckAccess = AccessAnswer::Allow;
  Out->CheckBootAccess = AccessAnswer::Allow;
  for (BOOLEAN &Install : Out->Install) {
    Install = TRUE;
  }
}

EFI_STATUS ParseScenario(const VOID *Text, UINTN Size, Scenario *Out, UINTN *ErrorLine) {
  ScenarioDefaults(Out);
  *ErrorLine = 0;
  const UINT8 *Bytes = static_cast<const UINT8 *>(Text);
  if (Bytes == NULL) {
    Size = 0;
  }
  // A UTF-8 byte-order mark is allowed at the start.
  UINTN Pos = Size >= 3 && Bytes[0] == 0xEF && Bytes[1] == 0xBB && Bytes[2] == 0xBF ? 3 : 0;
  for (UINTN LineNumber = 1; Pos < Size; LineNumber++) {
    UINTN End = Pos;
    while (End < Size && Bytes[End] != '\n') {
      End++;
    }
    Span Line{Bytes + Pos, End - Pos};
    if (Line.N > 0 && Line.P[Line.N - 1] == '\r') {
      Line.N--;
    }
    EFI_STATUS Status = Line.N > SCENARIO_MAX_LINE ? EFI_INVALID_PARAMETER : ParseLine(Line, Out);
    if (EFI_ERROR(Status)) {
      *ErrorLine = LineNumber;
      return Status;
    }
    Pos = End + 1;
  }
  return EFI_SUCCESS;
}
