// The serial console's terminal type for the Startup Menu's run. OVMF
// connects its serial terminal as PC-ANSI, which prints every character
// beyond ASCII as '?'. The platform connects the terminal driver on the
// serial device again with the VT-UTF8 type for its run, and back with the
// type it found before it returns to the firmware.
//
// The firmware's console splitters take only the terminals that the console
// variables name: a driver of the firmware compares each text device's path
// with ConOut, ConIn and ErrOut and marks the ones they list, and the
// splitters take the marked ones. So the terminal's path in the variables
// changes with it (and back). That alone, for the next boot, does not do it
// on OVMF: its boot manager adds its PC-ANSI terminal to the variables again
// at every boot and connects that one.
#include "BaseMemoryLib.h"
#include "BootManager.h"
#include "DevicePathLib.h"
#include "PoolPtr.h"
#include "Protocol/SerialIo.h"
#include "Protocol/SimpleTextOut.h"
#include "Terminals.h"
#include "Trace.h"
#include "UefiBootServicesTableLib.h"
#include "UefiLib.h"
#include "UefiRuntimeServicesTableLib.h"

namespace {

constexpr const CHAR16 *CONSOLE_VARIABLES[] = {u"ConOut", u"ConIn", u"ErrOut"};

BOOLEAN SameInstance(const EFI_DEVICE_PATH_PROTOCOL *Instance, UINTN Size, const EFI_DEVICE_PATH_PROTOCOL *Path) {
  return Size == GetDevicePathSize(Path) && CompareMem(Instance, Path, Size) == 0;
}

BOOLEAN HasInstance(EFI_DEVICE_PATH_PROTOCOL *Paths, const EFI_DEVICE_PATH_PROTOCOL *Path) {
  for (EFI_DEVICE_PATH_PROTOCOL *Next = Paths; Next != NULL;) {
    UINTN Size = 0;
    PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Instance(GetNextDevicePathInstance(&Next, &Size));
    if (Instance && SameInstance(Instance.get(), Size, Path)) {
      return TRUE;
    }
  }
  return FALSE;
}

// Paths (a multi-instance path) with the instance From replaced by To, or
// dropped when To is there already. NULL when From is not there or memory
// runs out.
EFI_DEVICE_PATH_PROTOCOL *ReplaceInstance(EFI_DEVICE_PATH_PROTOCOL *Paths, const EFI_DEVICE_PATH_PROTOCOL *From,
                                          const EFI_DEVICE_PATH_PROTOCOL *To) {
  BOOLEAN HaveTo = HasInstance(Paths, To);
  BOOLEAN Replaced = FALSE;
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Result;
  for (EFI_DEVICE_PATH_PROTOCOL *Next = Paths; Next != NULL;) {
    UINTN Size = 0;
    PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Instance(GetNextDevicePathInstance(&Next, &Size));
    if (!Instance) {
      return NULL;
    }
    const EFI_DEVICE_PATH_PROTOCOL *Keep = Instance.get();
    if (SameInstance(Instance.get(), Size, From)) {
      Replaced = TRUE;
      Keep = HaveTo ? NULL : To;
      HaveTo = TRUE;
    }
    if (Keep != NULL) {
      Result.reset(AppendDevicePathInstance(Result.get(), Keep));
      if (!Result) {
        return NULL;
      }
    }
  }
  return Replaced ? Result.release() : NULL;
}

// Names To instead of From in the console variables that name From; FALSE
// when a variable could not be written. A variable is anyone's to write: one
// that is no valid path is left alone.
BOOLEAN RenameConsole(const EFI_DEVICE_PATH_PROTOCOL *From, const EFI_DEVICE_PATH_PROTOCOL *To) {
  BOOLEAN Written = TRUE;
  for (const CHAR16 *Name : CONSOLE_VARIABLES) {
    PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Value;
    UINTN Size = 0;
    if (EFI_ERROR(GetEfiGlobalVariable2(Name, Value.voidOut(), &Size)) || !IsDevicePathValid(Value.get(), Size)) {
      continue;
    }
    PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Renamed(ReplaceInstance(Value.get(), From, To));
    if (Renamed && EFI_ERROR(gRT->SetVariable(const_cast<CHAR16 *>(Name), &gEfiGlobalVariableGuid,
                                              EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                                EFI_VARIABLE_RUNTIME_ACCESS,
                                              GetDevicePathSize(Renamed.get()), Renamed.get()))) {
      Written = FALSE;
    }
  }
  return Written;
}

// Has the terminal driver make the terminal Path on Serial (Path's last node
// names the type) and connects it, so that the console drivers take it.
EFI_STATUS ConnectTerminal(EFI_HANDLE Serial, const EFI_DEVICE_PATH_PROTOCOL *Path) {
  const VENDOR_DEVICE_PATH *TypeNode = TerminalTypeNode(Path);
  EFI_STATUS Status =
    gBS->ConnectController(Serial, NULL, const_cast<EFI_DEVICE_PATH_PROTOCOL *>(&TypeNode->Header), FALSE);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_DEVICE_PATH_PROTOCOL *Rest = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path);
  EFI_HANDLE Terminal = NULL;
  if (EFI_ERROR(gBS->LocateDevicePath(&gEfiSimpleTextOutProtocolGuid, &Rest, &Terminal)) || !IsDevicePathEnd(Rest)) {
    return EFI_NOT_FOUND;
  }
  return gBS->ConnectController(Terminal, NULL, NULL, TRUE);
}

// The serial device the terminal Path sits on (its type node right after
// the serial device's path), or NULL.
EFI_HANDLE SerialUnder(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  const VENDOR_DEVICE_PATH *Type = TerminalTypeNode(Path);
  if (Type == NULL) {
    return NULL;
  }
  EFI_DEVICE_PATH_PROTOCOL *Rest = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path);
  EFI_HANDLE Serial = NULL;
  if (EFI_ERROR(gBS->LocateDevicePath(&gEfiSerialIoProtocolGuid, &Rest, &Serial)) || Rest != &Type->Header) {
    return NULL;
  }
  return Serial;
}

EFI_STATUS SwitchTerminal(EFI_HANDLE Terminal, const EFI_GUID *To) {
  // A copy: the terminal's handle and path go away with the disconnect.
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> OldPath(DuplicateDevicePath(DevicePathFromHandle(Terminal)));
  if (TerminalTypeNode(OldPath.get()) == NULL) {
    return EFI_NOT_FOUND;
  }
  EFI_HANDLE Serial = SerialUnder(OldPath.get());
  if (Serial == NULL) {
    return EFI_UNSUPPORTED;  // not a terminal right on a serial device
  }
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> NewPath(AppendGuidNode(Serial, MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, To));
  if (!NewPath) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Without its name in the variables the new terminal would be no console.
  if (!RenameConsole(OldPath.get(), NewPath.get())) {
    RenameConsole(NewPath.get(), OldPath.get());
    return EFI_WRITE_PROTECTED;
  }
  EFI_STATUS Status = gBS->DisconnectController(Serial, NULL, NULL);
  if (!EFI_ERROR(Status)) {
    Status = ConnectTerminal(Serial, NewPath.get());
  }
  if (EFI_ERROR(Status)) {
    // Without a terminal there is no console on the serial port at all:
    // back to the type it had.
    RenameConsole(NewPath.get(), OldPath.get());
    gBS->DisconnectController(Serial, NULL, NULL);
    ConnectTerminal(Serial, OldPath.get());
  }
  return Status;
}

// The path of the terminal now on Serial, for the trace; NULL without one.
const EFI_DEVICE_PATH_PROTOCOL *TerminalPathOn(EFI_HANDLE Serial) {
  EFI_HANDLE Terminals[MAX_TERMINALS];
  UINTN Count = FindTerminals(Terminals, MAX_TERMINALS);
  for (UINTN Index = 0; Index < Count; Index++) {
    EFI_DEVICE_PATH_PROTOCOL *Path = DevicePathFromHandle(Terminals[Index]);
    if (SerialUnder(Path) == Serial) {
      return Path;
    }
  }
  return NULL;
}

// Connects the terminal on each serial device again as the type TypeFor
// names for that device (NULL: as it is), one trace line each. Found, when
// given, receives the device and type of every terminal before the switch.
VOID SwitchTerminals(const EFI_GUID *(*TypeFor)(EFI_HANDLE Serial, const VOID *Context), const VOID *Context,
                     TerminalTypes *Found) {
  EFI_HANDLE Terminals[MAX_TERMINALS];
  UINTN Count = FindTerminals(Terminals, MAX_TERMINALS);
  for (UINTN Index = 0; Index < Count; Index++) {
    EFI_DEVICE_PATH_PROTOCOL *Path = DevicePathFromHandle(Terminals[Index]);
    EFI_HANDLE Serial = SerialUnder(Path);
    EFI_GUID From;
    CopyMem(&From, &TerminalTypeNode(Path)->Guid, sizeof(From));
    if (Found != NULL && Serial != NULL) {
      Found->Serial[Found->Count] = Serial;
      Found->Type[Found->Count] = From;
      Found->Count++;
    }
    const EFI_GUID *To = TypeFor(Serial, Context);
    TraceLine Line("terminal");
    PoolPtr<CHAR16> Text(ConvertDevicePathToText(Path, FALSE, FALSE));
    Line.Text("path", Text.get());
    if (To == NULL || CompareGuid(&From, To)) {
      Line.Ascii("status", "kept");
    } else {
      EFI_STATUS Status = SwitchTerminal(Terminals[Index], To);
      PoolPtr<CHAR16> NowText(Serial != NULL ? ConvertDevicePathToText(TerminalPathOn(Serial), FALSE, FALSE) : NULL);
      Line.Text("now", NowText.get());
      Line.Status("status", Status);
    }
    Line.Emit();
  }
}

const EFI_GUID *TheType(EFI_HANDLE Serial, const VOID *Type) { return static_cast<const EFI_GUID *>(Type); }

const EFI_GUID *RecordedType(EFI_HANDLE Serial, const VOID *Context) {
  const auto *Recorded = static_cast<const TerminalTypes *>(Context);
  for (UINTN Index = 0; Serial != NULL && Index < Recorded->Count; Index++) {
    if (Recorded->Serial[Index] == Serial) {
      return &Recorded->Type[Index];
    }
  }
  return NULL;
}

}  // namespace

VOID SetTerminalType(const EFI_GUID *Type, TerminalTypes *Previous) {
  Previous->Count = 0;
  SwitchTerminals(TheType, Type, Previous);
}

VOID RestoreTerminalTypes(const TerminalTypes *Previous) { SwitchTerminals(RecordedType, Previous, NULL); }
