// What the boot manager finds on the machine: with the scenario's
// connect-all, every controller connected (OVMF leaves the USB controllers
// alone until a boot manager does this), the USB filter asked about each
// USB device; with trace-devices, the block devices, the network devices and
// the firmware's boot options in the trace.
#include "BaseLib.h"
#include "DevicePathLib.h"
#include "MePlatform.h"
#include "PoolPtr.h"
#include "PrintLib.h"
#include "Protocol/BlockIo.h"
#include "Protocol/LoadFile.h"
#include "TarvikBoot.h"
#include "Trace.h"
#include "UefiBootServicesTableLib.h"
#include "options/LoadOptions.h"

namespace {

// Handles connect each other's children as they go; a few rounds reach the
// devices behind bridges and hubs.
constexpr UINTN kConnectRounds = 3;

VOID ConnectAll() {
  for (UINTN Round = 0; Round < kConnectRounds; Round++) {
    PoolPtr<EFI_HANDLE> Handles;
    UINTN Count = 0;
    if (EFI_ERROR(gBS->LocateHandleBuffer(AllHandles, NULL, NULL, &Count, Handles.out()))) {
      return;
    }
    for (UINTN Index = 0; Index < Count; Index++) {
      gBS->ConnectController(Handles[Index], NULL, NULL, TRUE);
    }
  }
}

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

VOID TraceBootOptions() {
  UINTN Size = 0;
  PoolPtr<UINT16> Order((UINT16 *)ReadVariableAlloc(u"BootOrder", &gEfiGlobalVariableGuid, &Size));
  for (UINTN Index = 0; Order && Index < Size / sizeof(UINT16); Index++) {
    CHAR16 Name[LOAD_OPTION_NAME_LENGTH];
    if (EFI_ERROR(FormatLoadOptionName(Name, OptionTypeBoot, Order[Index]))) {
      continue;
    }
    BootOptionEntry Entry = {};
    EFI_STATUS Status = ReadLoadOptionVariable(Name, &Entry, &gEfiGlobalVariableGuid);
    TraceLine Line("boot-option");
    Line.Text("name", Name);
    Line.Status("status", Status);
    if (!EFI_ERROR(Status)) {
      PoolPtr<CHAR16> Path(ConvertDevicePathToText(Entry.FilePath, FALSE, FALSE));
      Line.Text("description", Entry.Description);
      Line.Text("path", Path.get());
      Line.Hex("attributes", Entry.Attributes);
      FreeBootOptionEntry(&Entry);
    }
    Line.Emit();
  }
}

}  // namespace

VOID PrepareDevices(const Scenario *Settings) {
  if (Settings->ConnectAll) {
    ConnectAll();
    TraceLine Line("connected");
    Line.Emit();
    FilterUsbDevices();
  }
  if (Settings->TraceDevices) {
    TraceHandles(&gEfiBlockIoProtocolGuid, "block-device");
    TraceHandles(&gEfiLoadFileProtocolGuid, "network-device");
    TraceBootOptions();
  }
}
