// A description the platform gives a device through DeviceDescriptionProtocol.
#include "enumeration/DeviceDescriptions.h"

#include "Protocol/DeviceDescriptionProtocol.h"
#include "UefiBootServicesTableLib.h"
#include "descriptions/ControllerName.h"
#include "enumeration/DescriptionCopy.h"

EFI_STATUS DescribeFromPlatform(EFI_HANDLE Handle, CHAR16 **Description) {
  *Description = NULL;
  // The interface pointer is the text itself, in another component's memory.
  CHAR16 *Text = NULL;
  UINTN Length;
  if (EFI_ERROR(gBS->HandleProtocol(Handle, &gDeviceDescriptionProtocolGuid, (VOID **)&Text)) ||
      !BoundedTextLength(Text, DRIVER_TEXT_MAX_LENGTH, &Length)) {
    return EFI_NOT_FOUND;
  }
  return CopyDescription(Text, Description);
}
