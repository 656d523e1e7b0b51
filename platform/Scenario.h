// A scenario: the reference platform's settings for one run, read from
// \OQ\SCENARIO.TXT on the boot disk. A new case is a new scenario file, not
// new code. The format is lines of words (UTF-8, '#' starts a comment):
//
//   access CheckAccess allow|deny
//   access CheckBootAccess allow|deny|absent     absent: a NULL slot
//   protocol <Name> on|off                       which outside protocols to install:
//       MenuDisplay AccessCheck ReentryNotify StringProvider LanguageSelect
//       MessageDialog DisplayOwnership Pcd
//   variable <vendor> <attributes> <name> <data>
//       vendor: global | oq | a GUID as 8-4-4-4-12 hexadecimal
//       attributes: NV, BS and RT joined by '+' (BS+RT, NV+BS+RT)
//       data: hex:<bytes>       exactly these bytes, two digits each
//             ascii:<text>      the text and a NUL (to the end of the line)
//             utf16:<text>      the text as UCS-2 and a NUL
//             u8:<n> u16:<n> u32:<n> u64:<n>   a little-endian number
//   pcd <setting> TRUE|FALSE|<number>            a platform setting, by the
//       names of PlatformSettings.h (StartupMenuNoSetup, ...)
//   after-menu continue|poweroff                 when Penlow returns: go on
//                                                with the firmware's boot, or
//                                                power off (test runs)
//
// The parser is a pure function over the file's bytes with fixed capacities,
// so a hostile or broken file fails with the number of the offending line.
#pragma once

#include "Uefi.h"

enum class AccessAnswer : UINT8 { Allow, Deny, Absent };

enum class PlatformProtocol : UINT8 {
  MenuDisplay,
  AccessCheck,
  ReentryNotify,
  StringProvider,
  LanguageSelect,
  MessageDialog,
  DisplayOwnership,
  Pcd,
  Count
};

inline constexpr UINTN SCENARIO_MAX_LINE = 2048;  // room for the largest hex: data
inline constexpr UINTN SCENARIO_MAX_VARIABLES = 16;
inline constexpr UINTN SCENARIO_MAX_VARIABLE_NAME = 64;  // characters, NUL included
inline constexpr UINTN SCENARIO_MAX_VARIABLE_DATA = 512;
inline constexpr UINTN SCENARIO_MAX_PCDS = 16;

struct ScenarioVariable {
  CHAR16 Name[SCENARIO_MAX_VARIABLE_NAME];
  EFI_GUID Guid;
  UINT32 Attributes;
  UINT32 DataSize;
  UINT8 Data[SCENARIO_MAX_VARIABLE_DATA];
};

// A platform setting: token space (NULL for EDK II's default space) and number.
struct PlatformSetting {
  const CHAR8 *Name;
  const EFI_GUID *TokenSpace;
  UINTN Token;
};

struct ScenarioPcd {
  const PlatformSetting *Setting;
  UINT64 Value;
};

struct Scenario {
  AccessAnswer CheckAccess;
  AccessAnswer CheckBootAccess;
  BOOLEAN Install[(UINTN)PlatformProtocol::Count];
  BOOLEAN PowerOffAfterMenu;
  UINTN VariableCount;
  ScenarioVariable Variables[SCENARIO_MAX_VARIABLES];
  UINTN PcdCount;
  ScenarioPcd Pcds[SCENARIO_MAX_PCDS];
};

// The settings the platform answers, with their names in scenario files.
const PlatformSetting *PlatformSettings(UINTN *Count);

// Everything allowed, every protocol installed, continue after the menu.
VOID ScenarioDefaults(Scenario *Out);

// Parses Size bytes of Text into *Out (starting from the defaults). On
// failure returns EFI_INVALID_PARAMETER (a malformed line) or
// EFI_OUT_OF_RESOURCES (more variables or settings than the capacities), and
// *ErrorLine is the 1-based number of the line.
EFI_STATUS ParseScenario(const VOID *Text, UINTN Size, Scenario *Out, UINTN *ErrorLine);
