// The reference platform's boot application: the steps a platform boot
// manager takes before and after the Startup Menu, one file each.
#pragma once

#include "HiiPackages.h"
#include "Scenario.h"
#include "Terminals.h"
#include "Uefi.h"

// The type each serial terminal had, by its serial device (whose handle
// stays when the terminal on it is connected again).
struct TerminalTypes {
  EFI_HANDLE Serial[MAX_TERMINALS];
  EFI_GUID Type[MAX_TERMINALS];
  UINTN Count;
};

// The console as the platform's screens need it, for the platform's run:
// the serial terminals as VT-UTF8, so that the texts beyond ASCII reach the
// user's terminal; the 80x25 text mode; the platform's glyphs registered.
// Restore, which the destructor calls too, puts back each terminal's type and
// the text and graphics modes it found and removes the glyphs, so that the
// firmware goes on with the console it had.
class PlatformConsole {
public:
  explicit PlatformConsole(EFI_HANDLE BootDevice);
  ~PlatformConsole() { Restore(); }
  PlatformConsole(const PlatformConsole &) = delete;
  PlatformConsole &operator=(const PlatformConsole &) = delete;
  VOID Restore();

private:
  TerminalTypes Terminals_;
  INT32 TextMode_;
  UINT32 GraphicsMode_;
  BOOLEAN HadGraphics_;
  EFI_HII_HANDLE Font_;
  BOOLEAN Restored_ = FALSE;
};

// With On, every variable write and reset through the runtime services
// traced (RuntimeTrace.cpp) until Restore, which the destructor calls too.
class RuntimeTrace {
public:
  explicit RuntimeTrace(BOOLEAN On);
  ~RuntimeTrace() { Restore(); }
  RuntimeTrace(const RuntimeTrace &) = delete;
  RuntimeTrace &operator=(const RuntimeTrace &) = delete;
  VOID Restore();

private:
  BOOLEAN Installed_ = FALSE;
};

// Counts this boot of the machine's variable store and reads the lines of
// \OQ\SCENARIO.TXT on the boot disk for it into *Out; the defaults when the
// file is absent. EFI_INVALID_PARAMETER or EFI_OUT_OF_RESOURCES for a broken
// file, reported on the console with its line; EFI_DEVICE_ERROR when the
// boot cannot be counted.
EFI_STATUS LoadScenario(EFI_HANDLE BootDevice, Scenario *Out);
// Writes the scenario's variables.
VOID PresetVariables(const Scenario *Settings);
// Installs the outside protocols the scenario asks for.
VOID InstallPlatformProtocols(const Scenario *Settings);
// Reads the firmware volume \OQ\IMAGES.FV from the boot disk into pages and
// has the DXE core publish it; *Volume is its handle.
EFI_STATUS LoadFirmwareVolume(EFI_HANDLE BootDevice, EFI_HANDLE *Volume);
// Starts Penlow from Volume with the selection code Code as its load options;
// returns what StartImage returned.
EFI_STATUS StartPenlow(EFI_HANDLE Volume, UINT16 Code);

// Connects every serial terminal that is not of Type (the GUID of a
// terminal-type node) again as one of Type. *Previous receives the type
// each terminal had, for the way back.
VOID SetTerminalType(const EFI_GUID *Type, TerminalTypes *Previous);
// Connects each terminal again with the type *Previous holds for its
// serial device; a board's consoles may differ in type.
VOID RestoreTerminalTypes(const TerminalTypes *Previous);
// Registers the glyphs of \OQ\FONT.HPK on the boot disk with the HII
// database; NULL when the file is absent or broken.
EFI_HII_HANDLE LoadPlatformFont(EFI_HANDLE BootDevice);

// Handle's device path followed by one node of Type and SubType that holds
// just a GUID (a firmware-file node, a vendor node), in pool; NULL when
// memory runs out.
EFI_DEVICE_PATH_PROTOCOL *AppendGuidNode(EFI_HANDLE Handle, UINT8 Type, UINT8 SubType, const EFI_GUID *Guid);

// A whole file of the boot disk in pool, or NULL.
VOID *ReadBootFile(EFI_HANDLE BootDevice, const CHAR16 *Path, UINTN *Size);
