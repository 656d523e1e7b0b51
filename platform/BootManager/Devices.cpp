// What the boot manager finds on the machine and boots there: with the
// scenario's connect-all, every controller connected and the USB filter
// asked about each USB device; with trace-devices, the block devices, the
// network devices and the firmware's boot options in the trace; after the
// menu, the firmware's boot options the scenario names, each from its
// medium's removable-media file or from the network.
#include "BaseLib.h"
#include "BootOptionWalk.h"
#include "DevicePathLib.h"
#include "MePlatform.h"
#include "PoolPtr.h"
#include "PrintLib.h"
#include "Protocol/BlockIo.h"
#include "Protocol/LoadFile.h"
#include "Protocol/SolActiveProtocol.h"
#include "TarvikBoot.h"
#include "Trace.h"
#include "UefiBootServicesTableLib.h"
#include "UefiRuntimeServicesTableLib.h"
#include "boot_file/BootFileLocation.h"
#include "options/LoadOptions.h"

namespace {

// In ConsoleVariable's order.
constexpr const CHAR16 *kConsoleNames[] = {u"ConIn", u"ConOut", u"ErrOut"};
// AppendConsolePaths indexes this table by ConsoleVariable, so a new enumerator without a name
// must fail the build. The check compares counts only; two names swapped would still pass.
static_assert(sizeof(kConsoleNames) / sizeof(kConsoleNames[0]) == (UINTN)ConsoleVariable::Count);

// Writes one Event line for each handle that carries Protocol. When no handle has it the lookup
// fails and nothing is written, so the absence of the event is itself the answer. Block I/O sits
// on partitions as well as whole disks, so one disk can give several lines.
VOID TraceHandles(EFI_GUID *Protocol, const CHAR8 *Event) {
  PoolPtr<EFI_HANDLE> Handles;
  UINTN Count = 0;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, Protocol, NULL, &Count, Handles.out()))) {
    return;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    PoolPtr<CHAR16> Text(ConvertDevicePathToText(DevicePathFromHandle(Handles[Index]), FALSE, FALSE));
    TraceLine Line(Event);
    Line.Text("path", Text.get());
    Line.Emit();
  }
}

// Case-sensitive. With the prefix "UEFI", "UEFI Shell" matches and "UE" does not, since the
// comparison ends at the shorter text's terminator. An empty prefix matches any description except
// NULL.
BOOLEAN StartsWith(const CHAR16 *Text, const CHAR16 *Prefix) {
  return Text != NULL && StrnCmp(Text, Prefix, StrLen(Prefix)) == 0;
}

VOID BootOptionByDescription(const CHAR16 *Prefix) {
  BOOLEAN Found = BootFirstOption("boot-after-menu", "boot-after-menu-returned",
                                  [&](const BootOptionEntry &Entry) { return StartsWith(Entry.Description, Prefix); });
  // Leaves a line even when no option matched, so that a prefix with no counterpart on the machine
  // shows up in the trace with the prefix that was looked for.
  if (!Found) {
    TraceLine Line("boot-after-menu");
    Line.Text("prefix", Prefix);
    Line.Status("status", EFI_NOT_FOUND);
    Line.Emit();
  }
}

}  // namespace

VOID TraceBootOptions(const CHAR8 *When) {
  ForEachBootOption([&](const CHAR16 *Name, const BootOptionEntry &Entry) {
    PoolPtr<CHAR16> Path(ConvertDevicePathToText(Entry.FilePath, FALSE, FALSE));
    TraceLine Line("boot-option");
    Line.Ascii("when", When);
    Line.Text("name", Name);
    Line.Text("description", Entry.Description);
    Line.Text("path", Path.get());
    Line.Hex("attributes", Entry.Attributes);
    // Without optional data the length is forced to 0, so the size field is never applied to a
    // NULL pointer.
    Line.Bytes("optional-data", Entry.OptionalData, Entry.OptionalData != NULL ? Entry.OptionalDataSize : 0);
    Line.Hex("vendor-flags", Entry.VendorFlags);
    Line.Emit();
    // The walk serves only to list: no option is singled out, whatever it holds.
    return FALSE;
  });
}

VOID TraceConsoleVariables(const CHAR8 *When) {
  // The announcements of the Serial-over-LAN console so far.
  PoolPtr<EFI_HANDLE> Announced;
  UINTN Announcements = 0;
  // The status is not needed: with no announcement the lookup fails and the count is 0, which is
  // what the trace should say.
  gBS->LocateHandleBuffer(ByProtocol, &gSolActiveProtocolGuid, NULL, &Announcements, Announced.out());
  TraceLine Sol("sol-active");
  Sol.Ascii("when", When);
  Sol.Number("count", Announcements);
  Sol.Emit();

  for (const CHAR16 *Name : kConsoleNames) {
    UINTN Size = 0;
    PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Paths(
        (EFI_DEVICE_PATH_PROTOCOL *)ReadVariableAlloc(Name, &gEfiGlobalVariableGuid, &Size));
    TraceLine Line("console-variable");
    Line.Ascii("when", When);
    Line.Text("name", Name);
    // Checked against the size read, because the walk below follows the node lengths stored in the
    // variable and could otherwise leave the buffer.
    if (!Paths || !IsDevicePathValid(Paths.get(), Size)) {
      Line.Ascii("paths", Paths ? "invalid" : "absent");
      Line.Emit();
      continue;
    }
    // One field per instance of the multi-instance path.
    for (EFI_DEVICE_PATH_PROTOCOL *Next = Paths.get(); Next != NULL;) {
      UINTN InstanceSize = 0;
      // Returns a copy of the current instance and moves Next to the following one, or to NULL
      // after the last, which ends the loop. A NULL copy stops the walk early, keeping the fields
      // gathered so far.
      PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Instance(GetNextDevicePathInstance(&Next, &InstanceSize));
      if (!Instance) {
        break;
      }
      PoolPtr<CHAR16> Text(ConvertDevicePathToText(Instance.get(), FALSE, FALSE));
      Line.Text("path", Text.get());
    }
    Line.Emit();
  }
}

// Each entry reads its variable afresh, joins and writes back, so two entries for the same
// variable add up in the scenario's order. A rejected entry is traced and does not stop the ones
// after it.
VOID AppendConsolePaths(const Scenario *Settings) {
  for (UINTN Index = 0; Index < Settings->ConsoleAppendCount; Index++) {
    const ScenarioConsoleAppend &Append = Settings->ConsoleAppends[Index];
    const auto *Instance = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Append.Path);
    const CHAR16 *Name = kConsoleNames[(UINTN)Append.Variable];
    TraceLine Line("console-append");
    Line.Ascii("name", ConsoleVariableName(Append.Variable));
    // The path must end exactly where its bytes do. A path whose end node closes at byte 30 of a
    // 34-byte entry is valid by itself but is refused for the 4 bytes left over.
    if (!IsDevicePathValid(Instance, Append.Size) || GetDevicePathSize(Instance) != Append.Size) {
      Line.Status("status", EFI_INVALID_PARAMETER);
      Line.Emit();
      continue;
    }
    UINTN Size = 0;
    PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Paths(
        (EFI_DEVICE_PATH_PROTOCOL *)ReadVariableAlloc(Name, &gEfiGlobalVariableGuid, &Size));
    if (Paths && !IsDevicePathValid(Paths.get(), Size)) {
      Line.Ascii("paths", "invalid");  // someone else's bytes: left alone
      Line.Emit();
      continue;
    }
    // An absent variable leaves Paths NULL, and the join is then just a copy of Instance, so the
    // first entry creates the variable.
    PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Joined(AppendDevicePathInstance(Paths.get(), Instance));
    // Stands when the join returned NULL; the variable then keeps its old value.
    EFI_STATUS Status = EFI_OUT_OF_RESOURCES;
    if (Joined) {
      Status =
          gRT->SetVariable(const_cast<CHAR16 *>(Name), &gEfiGlobalVariableGuid,
                           EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                           GetDevicePathSize(Joined.get()), Joined.get());
    }
    PoolPtr<CHAR16> Text(ConvertDevicePathToText(Instance, FALSE, FALSE));
    Line.Text("path", Text.get());
    Line.Status("status", Status);
    Line.Emit();
  }
}

VOID PrepareDevices(const Scenario *Settings) {
  if (Settings->ConnectAll) {
    TraceLine Line("connected");
    // The status is only traced; the filter and the device traces below run even after a failed
    // connect.
    Line.Status("status", ConnectAll());
    Line.Emit();
    // Must follow the connect, since USB devices get handles only once their controllers have
    // drivers.
    FilterUsbDevices();
  }
  if (Settings->TraceDevices) {
    TraceHandles(&gEfiBlockIoProtocolGuid, "block-device");
    TraceHandles(&gEfiLoadFileProtocolGuid, "network-device");
    TraceBootOptions("connected");
  }
}

// Takes the prefixes in the scenario's order, one boot attempt each. The next is tried only if the
// previous boot comes back, and a prefix listed twice is looked up twice.
VOID BootOptionsAfterMenu(const Scenario *Settings) {
  for (UINTN Index = 0; Index < Settings->BootAfterMenuCount; Index++) {
    BootOptionByDescription(Settings->BootsAfterMenu[Index]);
  }
}
