// The builders' forms without a status, and the copy they all end with.
#include "enumeration/DeviceDescriptions.h"

#include "BaseLib.h"
#include "MemoryAllocationLib.h"
#include "enumeration/DescriptionCopy.h"

namespace {

// The shape shared by the five status forms, so that one wrapper serves them all.
typedef EFI_STATUS (*DESCRIBE)(EFI_HANDLE Handle, CHAR16 **Text);

// An exhausted pool and a device without a text both come out as NULL, so a caller that must tell
// them apart needs the status form.
CHAR16 *TextOrNull(DESCRIBE Describe, EFI_HANDLE Handle) {
  CHAR16 *Text = NULL;
  return EFI_ERROR(Describe(Handle, &Text)) ? NULL : Text;
}

}  // namespace

// StrSize counts the NUL, so the copy is terminated: 3 characters take 8 bytes. Text must not be
// NULL.
EFI_STATUS CopyDescription(const CHAR16 *Text, CHAR16 **Description) {
  *Description = static_cast<CHAR16 *>(AllocateCopyPool(StrSize(Text), Text));
  return *Description != NULL ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

CHAR16 *GetUsbDescription(EFI_HANDLE Handle) { return TextOrNull(DescribeUsbDevice, Handle); }
CHAR16 *GetDiskInfoDescription(EFI_HANDLE Handle) { return TextOrNull(DescribeDiskInfo, Handle); }
CHAR16 *GetPlatformDescription(EFI_HANDLE Handle) { return TextOrNull(DescribeFromPlatform, Handle); }
CHAR16 *GetTypeDescription(EFI_HANDLE Handle) { return TextOrNull(DescribeByType, Handle); }
CHAR16 *GetNetworkControllerName(EFI_HANDLE Handle) { return TextOrNull(FindNetworkControllerName, Handle); }
