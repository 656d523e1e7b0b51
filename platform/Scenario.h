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
//   after-menu continue|poweroff|reset           when Penlow returns: go on
//                                                with the firmware's boot,
//                                                power off or reset cold
//                                                (test runs)
//
// One scenario serves every boot of a machine's variable store; the platform
// counts its boots in a variable of its own (the first boot is 1). Sections
// give lines to some boots only:
//
//   boot <n>          the lines that follow apply to boot n only
//   boot <n>-         ... to boot n and every later one
//   boot all          ... to every boot again (as at the start of the file)
//
// A section's lines are read only in the boots they apply to.
// Tarvik, the management engine and the boot manager's steps around them:
//
//   tarvik on|off                    start Tarvik from the firmware volume
//   me on|off                        the simulated management engine: its
//       driver, policy, HOBs and the protocols below
//   me-protocol <Name> on|off        AmtState AsfBootOptions MeMessage MePolicy
//       MeUnlockPolicy UsbPortFilter
//   me-state <Query> TRUE|FALSE      an AmtStateProtocol answer, by the names
//       of AmtQuery in AmtStateProtocol.h (MenuRequested, SolRequested, ...)
//   me-boot-options none             the record holds no request
//   me-boot-options request <special command> <parameter byte 2> <mask>
//   me-boot-options hex:<13 bytes>   the whole AsfBootOptions record
//   me-mode <n>  me-status <n>       GetMeMode's and GetMeStatus's answers
//   me-policy-flags <n>              MePolicyFlags of the AMT policy block
//   me-unlock allow|deny             MeUnlockPolicyProtocol's answer
//   me-hob platform <flags> <OS watchdog timeout> <BIOS watchdog timeout>
//   me-hob info <availability>       bits 8-11 of the information word
//   me-hob status <firmware status>
//   me-hob platform|info|status absent
//   me-pci-function <device ID> <firmware status>   the ME's PCI function
//       (bus 0, device 22, function 0) in the configuration window at
//       0xF8000000, which the platform maps with a page of its own: the
//       device ID (0xFFFF: hidden) and the firmware status register at 0x40
//   install MebxReady|WatchdogStopTrigger|ConsoleSetupTrigger <point>
//       points, in the order the platform passes them: start (before
//       Tarvik), after-tarvik, after-consoles, after-prompt, before-menu,
//       after-menu; a protocol may be installed at several points
//   protected-description <text>     a description the option refresh keeps
//   prompt-seconds <n>               how long the engine's prompt is shown
//   screen-text-mode <n>             the console's text mode when the boot
//       screen's hooks are called (the platform's own is mode 0), so that a
//       test sees which mode SelectSolTextMode sets
//   connect-all on|off               connect every controller after Tarvik
//   trace-devices on|off             trace the block, network and boot options
//   boot-after-menu <text>           when Penlow returns, boot the firmware's
//       boot option whose description begins with text (a medium's
//       \EFI\BOOT\BOOTX64.EFI, a network's boot file); one line per option
//   vendor-boot-order on|off         write OQ_UefiBootOrder from BootOrder
//       before Tarvik starts, as a board's setup keeps it (UEFI boot on,
//       every option enabled but those on the platform's own boot disk) and
//       an empty OQ_LegacyBootOrder with legacy boot off
//   trace-runtime on|off             trace every variable write and reset
//       through the runtime services while the platform runs
//   trace-consoles on|off            trace ConIn, ConOut and ErrOut at the
//       platform's start and before the menu
//   console-append ConIn|ConOut|ErrOut hex:<device path>   append that
//       instance to the console variable at the platform's start (OVMF's
//       boot manager drops the paths of absent devices from them at every
//       boot, before the platform runs)
//
// The parser is a pure function over the file's bytes with fixed capacities,
// so a hostile or broken file fails with the number of the offending line.
#pragma once

#include "MeEngineSettings.h"
#include "Uefi.h"

enum class AccessAnswer : UINT8 { Allow, Deny, Absent };

enum class AfterMenuAction : UINT8 { Continue, PowerOff, Reset };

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

// The points of the platform's boot, in the order it passes them.
enum class PlatformPoint : UINT8 { Start, AfterTarvik, AfterConsoles, AfterPrompt, BeforeMenu, AfterMenu, Count };

// Protocols that other components install only to be seen: the scenario
// installs them (NULL interface, a new handle each time) at chosen points.
enum class PointProtocol : UINT8 { MebxReady, WatchdogStopTrigger, ConsoleSetupTrigger, Count };

inline constexpr UINTN SCENARIO_MAX_INSTALLATIONS = 8;
inline constexpr UINTN SCENARIO_MAX_PROTECTED_DESCRIPTIONS = 4;
inline constexpr UINTN SCENARIO_MAX_DESCRIPTION = 64;  // characters, NUL included
inline constexpr UINT32 SCENARIO_MAX_PROMPT_SECONDS = 60;
inline constexpr UINTN SCENARIO_MAX_BOOTS_AFTER_MENU = 4;
inline constexpr UINTN SCENARIO_MAX_CONSOLE_APPENDS = 4;
inline constexpr UINTN SCENARIO_MAX_CONSOLE_PATH = 128;  // bytes of one instance, its end node included

enum class ConsoleVariable : UINT8 { ConIn, ConOut, ErrOut, Count };

// A device-path instance to append to a console variable: outside data
// until the platform checks it (IsDevicePathValid over Size bytes).
struct ScenarioConsoleAppend {
  ConsoleVariable Variable;
  UINT32 Size;
  UINT8 Path[SCENARIO_MAX_CONSOLE_PATH];
};

struct ScenarioInstallation {
  PointProtocol Protocol;
  PlatformPoint Point;
};

// The management engine as the platform simulates it: the engine driver's
// answers, and what the platform itself provides around it.
struct ScenarioMe {
  BOOLEAN Present;
  MeEngineSettings Engine;
  BOOLEAN Policy;  // MePolicyProtocol
  UINT32 PolicyFlags;
  BOOLEAN UnlockPolicy;  // MeUnlockPolicyProtocol
  BOOLEAN UnlockPermitted;
  BOOLEAN UsbPortFilter;
  BOOLEAN PlatformHob;
  UINT8 PlatformFlags;
  UINT16 OsWatchdogTimeout;
  UINT16 BiosWatchdogTimeout;
  BOOLEAN InfoHob;
  UINT8 Availability;
  BOOLEAN StatusHob;
  UINT32 FirmwareStatus;
  BOOLEAN PciFunction;  // the ME function mapped into the configuration window
  UINT16 PciDeviceId;
  UINT32 PciFirmwareStatus;
};

struct Scenario {
  AccessAnswer CheckAccess;
  AccessAnswer CheckBootAccess;
  BOOLEAN Install[(UINTN)PlatformProtocol::Count];
  AfterMenuAction AfterMenu;
  UINTN VariableCount;
  ScenarioVariable Variables[SCENARIO_MAX_VARIABLES];
  UINTN PcdCount;
  ScenarioPcd Pcds[SCENARIO_MAX_PCDS];
  // Tarvik and the boot manager's steps around it.
  BOOLEAN Tarvik;
  BOOLEAN ConnectAll;
  BOOLEAN TraceDevices;
  BOOLEAN VendorBootOrder;
  BOOLEAN TraceRuntime;
  BOOLEAN TraceConsoles;
  UINTN ConsoleAppendCount;
  ScenarioConsoleAppend ConsoleAppends[SCENARIO_MAX_CONSOLE_APPENDS];
  UINT32 PromptSeconds;
  BOOLEAN ScreenTextModeSet;
  UINT8 ScreenTextMode;
  UINTN InstallationCount;
  ScenarioInstallation Installations[SCENARIO_MAX_INSTALLATIONS];
  UINTN ProtectedDescriptionCount;
  CHAR16 ProtectedDescriptions[SCENARIO_MAX_PROTECTED_DESCRIPTIONS][SCENARIO_MAX_DESCRIPTION];
  UINTN BootAfterMenuCount;
  CHAR16 BootsAfterMenu[SCENARIO_MAX_BOOTS_AFTER_MENU][SCENARIO_MAX_DESCRIPTION];
  ScenarioMe Me;
};

// The settings the platform answers, with their names in scenario files.
const PlatformSetting *PlatformSettings(UINTN *Count);

// The names of points, point protocols and engine queries in scenario files
// (and in the trace).
const CHAR8 *PlatformPointName(PlatformPoint Point);
const CHAR8 *PointProtocolName(PointProtocol Protocol);
const CHAR8 *AmtQueryName(AmtQuery Query);
const CHAR8 *ConsoleVariableName(ConsoleVariable Variable);

// Everything allowed, every protocol installed, continue after the menu;
// neither Tarvik nor the management engine, whose settings are those of an
// engine with no request (MeScenarioDefaults in ScenarioMe.cpp).
VOID ScenarioDefaults(Scenario *Out);

inline constexpr UINT32 SCENARIO_MAX_BOOT = 99;  // the highest boot a section names

// Parses Size bytes of Text into *Out (starting from the defaults), with the
// lines that apply to boot Boot (1 for the first). On failure returns
// EFI_INVALID_PARAMETER (a malformed line) or EFI_OUT_OF_RESOURCES (more
// variables or settings than the capacities), and *ErrorLine is the 1-based
// number of the line.
EFI_STATUS ParseScenario(const VOID *Text, UINTN Size, UINT32 Boot, Scenario *Out, UINTN *ErrorLine);
