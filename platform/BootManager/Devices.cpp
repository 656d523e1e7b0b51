// What the boot manager finds on the machine and boots there: with the
// scenario's connect-all, every controller connected and the USB filter
// asked about each USB device; with trace-devices, the block devices, the
// network devices and the firmware's boot options in the trace; after the
// menu, the firmware's boot options the scenario names, each from its
// medium's removable-media file or from the network.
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
#include "boot_file/BootFileLocation.h"
#include "options/LoadOptions.h"

namespace {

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

// Calls Visit for each option of BootOrder that can be read, in order, until
// it answers TRUE; options that cannot be read are traced.
template <class F> VOID ForEachBootOption(F Visit) {
  UINTN Size = 0;
  PoolPtr<UINT16> Order((UINT16 *)ReadVariableAlloc(u"BootOrder", &gEfiGlobalVariableGuid, &Size));
  for (UINTN Index = 0; Order && Index < Size / sizeof(UINT16); Index++) {
    CHAR16 Name[LOAD_OPTION_NAME_LENGTH];
    if (EFI_ERROR(FormatLoadOptionName(Name, OptionTypeBoot, Order[Index]))) {
      continue;
    }
    BootOptionEntry Entry = {};
    EFI_STATUS Status = ReadLoadOptionVariable(Name, &Entry, &gEfiGlobalVariableGuid);
    if (EFI_ERROR(Status)) {
      TraceLine Line("boot-option");
      Line.Text("name", Name);
      Line.Status("status", Status);
      Line.Emit();
      continue;
    }
    BOOLEAN Done = Visit(Name, Entry);
    FreeBootOptionEntry(&Entry);
    if (Done) {
      return;
    }
  }
}

VOID TraceBootOptions() {
  ForEachBootOption([](const CHAR16 *Name, const BootOptionEntry &Entry) {
    PoolPtr<CHAR16> Path(ConvertDevicePathToText(Entry.FilePath, FALSE, FALSE));
    TraceLine Line("boot-option");
    Line.Text("name", Name);
    Line.Text("description", Entry.Description);
    Line.Text("path", Path.get());
    Line.Hex("attributes", Entry.Attributes);
    Line.Emit();
    return FALSE;
  });
}

BOOLEAN StartsWith(const CHAR16 *Text, const CHAR16 *Prefix) {
  return Text != NULL && StrnCmp(Text, Prefix, StrLen(Prefix)) == 0;
}

// Loads the image an option's path leads to: a network device or a file
// loads as it is (LoadFile, or the file); a medium's path names the whole
// device, whose removable-media file the boot manager library finds.
EFI_STATUS LoadOptionImage(const EFI_DEVICE_PATH_PROTOCOL *OptionPath, EFI_HANDLE *Image) {
  EFI_DEVICE_PATH_PROTOCOL *Path = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(OptionPath);
  EFI_STATUS Status = gBS->LoadImage(TRUE, gImageHandle, Path, NULL, 0, Image);
  if (!EFI_ERROR(Status)) {
    return Status;
  }
  // LoadBootFile replaces the path it is given by the full path it loaded.
  EFI_DEVICE_PATH_PROTOCOL *Expanded = DuplicateDevicePath(OptionPath);
  UINTN Size = 0;
  PoolPtr<VOID> File(Expanded != NULL ? LoadBootFile(&Expanded, &Size) : NULL);
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Full(Expanded);
  if (!File || !Full) {
    return Status;
  }
  return gBS->LoadImage(TRUE, gImageHandle, Full.get(), File.get(), Size, Image);
}

VOID BootOptionByDescription(const CHAR16 *Prefix) {
  BOOLEAN Found = FALSE;
  ForEachBootOption([&](const CHAR16 *Name, const BootOptionEntry &Entry) {
    if (!StartsWith(Entry.Description, Prefix)) {
      return FALSE;
    }
    Found = TRUE;
    TraceLine Line("boot-after-menu");
    Line.Text("name", Name);
    Line.Text("description", Entry.Description);
    Line.Emit();
    EFI_HANDLE Image = NULL;
    EFI_STATUS Status = LoadOptionImage(Entry.FilePath, &Image);
    if (!EFI_ERROR(Status)) {
      Status = gBS->StartImage(Image, NULL, NULL);
    }
    TraceLine Done("boot-after-menu-returned");
    Done.Text("name", Name);
    Done.Status("status", Status);
    Done.Emit();
    return TRUE;
  });
  if (!Found) {
    TraceLine Line("boot-after-menu");
    Line.Text("prefix", Prefix);
    Line.Status("status", EFI_NOT_FOUND);
    Line.Emit();
  }
}

}  // namespace

VOID PrepareDevices(const Scenario *Settings) {
  if (Settings->ConnectAll) {
    TraceLine Line("connected");
    Line.Status("status", ConnectAll());
    Line.Emit();
    FilterUsbDevices();
  }
  if (Settings->TraceDevices) {
    TraceHandles(&gEfiBlockIoProtocolGuid, "block-device");
    TraceHandles(&gEfiLoadFileProtocolGuid, "network-device");
    TraceBootOptions();
  }
}

VOID BootOptionsAfterMenu(const Scenario *Settings) {
  for (UINTN Index = 0; Index < Settings->BootAfterMenuCount; Index++) {
    BootOptionByDescription(Settings->BootsAfterMenu[Index]);
  }
}
