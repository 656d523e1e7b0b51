/*
 * Finds a disk's text along a chain: the handle gives a device path if its disk information is
 * NVMe, the path gives the PCI controller, the controller's open entries give the driver, and the
 * driver gives a name that is split into model and serial. A pool shortage in the entry walk or
 * the final allocation is passed up as its own status. The functions returning a bare pointer wrap
 * the status forms and turn every error into NULL.
 */
#include "descriptions/NvmeDescription.h"

#include "BaseLib.h"
#include "BaseMemoryLib.h"
#include "DevicePathLib.h"
#include "MemoryAllocationLib.h"
#include "Protocol/DiskInfo.h"
#include "Protocol/PciIo.h"
#include "ProtocolLookup.h"
#include "TextSink.h"
#include "UefiBootServicesTableLib.h"
#include "descriptions/ControllerName.h"
#include "descriptions/NvmeName.h"

namespace {

// Context of the walk: Controller goes in, and Driver stays NULL until an entry matches.
struct ManagingDriverSearch {
  EFI_HANDLE Controller;
  EFI_HANDLE Driver;
};

BOOLEAN OpenedByDriver(const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *Entry, VOID *Context) {
  auto *Search = static_cast<ManagingDriverSearch *>(Context);
  // Attributes is a bit mask, so an entry opened BY_DRIVER and EXCLUSIVE matches too.
  if ((Entry->Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) == 0 || Entry->ControllerHandle != Search->Controller) {
    return FALSE;
  }
  Search->Driver = Entry->AgentHandle;
  return TRUE;
}

// The driver that manages Controller: the agent of the first entry, over
// the controller's protocols in order, that opened it BY_DRIVER.
EFI_STATUS FindManagingDriver(EFI_HANDLE Controller, EFI_HANDLE *Driver) {
  ManagingDriverSearch Search = {Controller, NULL};
  EFI_STATUS Status = WalkOpenInformation(Controller, OpenedByDriver, &Search);
  *Driver = Search.Driver;
  return Status;
}

EFI_STATUS NvmeControllerName(EFI_HANDLE Handle, CHAR16 **Name) {
  *Name = NULL;
  EFI_DEVICE_PATH_PROTOCOL *Path;
  // Every failure becomes EFI_NOT_FOUND here, so a handle without disk information looks the same
  // as a disk of another kind.
  if (EFI_ERROR(GetNvmeDiskPath(Handle, &Path))) {
    return EFI_NOT_FOUND;
  }
  EFI_HANDLE Controller = DeviceOnPath(&gEfiPciIoProtocolGuid, Path);
  if (Controller == NULL) {
    return EFI_NOT_FOUND;
  }
  EFI_HANDLE Driver;
  EFI_STATUS Status = FindManagingDriver(Controller, &Driver);
  // Keeps EFI_OUT_OF_RESOURCES from the walk apart from a controller that no driver manages.
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *Name = GetDriverControllerName(Driver, Controller, Handle, FALSE);
  return *Name != NULL ? EFI_SUCCESS : EFI_NOT_FOUND;
}

}  // namespace

EFI_STATUS GetNvmeDiskPath(EFI_HANDLE Handle, EFI_DEVICE_PATH_PROTOCOL **Path) {
  if (Handle == NULL || Path == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // A component may install the protocol without an interface: EFI_NOT_FOUND.
  EFI_DISK_INFO_PROTOCOL *DiskInfo;
  EFI_STATUS Status = HandleInterfaceWithStatus(Handle, &gEfiDiskInfoProtocolGuid, (VOID **)&DiskInfo);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Other kinds of disk publish the same protocol, so its presence is not enough; the interface
  // GUID tells them apart.
  if (!CompareGuid(&DiskInfo->Interface, &gEfiDiskInfoNvmeInterfaceGuid)) {
    return EFI_NOT_FOUND;
  }
  *Path = DevicePathFromHandle(Handle);
  return *Path != NULL ? EFI_SUCCESS : EFI_NOT_FOUND;
}

CHAR16 *GetNvmeControllerName(EFI_HANDLE Handle) {
  CHAR16 *Name;
  return EFI_ERROR(NvmeControllerName(Handle, &Name)) ? NULL : Name;
}

EFI_STATUS DescribeNvmeDisk(EFI_HANDLE Handle, CHAR16 **Description) {
  if (Description == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Description = NULL;
  // A NULL handle counts as a disk without a text here, while GetNvmeDiskPath calls it an invalid
  // parameter.
  if (Handle == NULL) {
    return EFI_NOT_FOUND;
  }
  CHAR16 *Name;
  EFI_STATUS Status = NvmeControllerName(Handle, &Name);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINTN Length;
  CHAR16 Model[NVME_MODEL_LENGTH + 1];
  CHAR16 Serial[NVME_SERIAL_LENGTH + 1];
  // The name comes back without its length, so it is measured again; the split needs the length to
  // stay within the driver's string.
  if (!BoundedTextLength(Name, DRIVER_TEXT_MAX_LENGTH, &Length) ||
      !SplitNvmeControllerName(Name, Length, Model, Serial)) {
    return EFI_NOT_FOUND;
  }
  // The 1 is for the dash, and the NUL fits in the 6 extra bytes: a model of 10 and a serial of 8
  // characters take 19 * 2 + 6 = 44 bytes.
  UINTN Size = (StrLen(Model) + 1 + StrLen(Serial)) * sizeof(CHAR16) + 6;
  auto *Text = static_cast<CHAR16 *>(AllocateZeroPool(Size));
  if (Text == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  TextSink Joined(Text, Size);
  Joined.PutString(Model);
  Joined.Put(u'-');
  Joined.PutString(Serial);
  *Description = Text;
  return EFI_SUCCESS;
}

CHAR16 *GetNvmeDescription(EFI_HANDLE Handle) {
  CHAR16 *Description;
  return EFI_ERROR(DescribeNvmeDisk(Handle, &Description)) ? NULL : Description;
}
