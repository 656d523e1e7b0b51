// A description the platform gives a device through DeviceDescriptionProtocol.
#include "enumeration/DeviceDescriptions.h"

#include "Protocol/DeviceDescriptionProtocol.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"
#include "descriptions/ControllerName.h"
#include "enumeration/DescriptionCopy.h"

EFI_STATUS DescribeFromPlatform(EFI_HANDLE Handle, CHAR16 **Description) {
  *Description = NULL;
  // The interface pointer is the text itself, in another component's memory.
  CHAR16 *Text = HandleInterface<CHAR16>(Handle, &gDeviceDescriptionProtocolGuid);
  UINTN Length;
  if (!BoundedTextLength(Text, DRIVER_TEXT_MAX_LENGTH, &Length)) {
    return EFI_NOT_FOUND;
  }
  return CopyDescription(Text, Description);
}
