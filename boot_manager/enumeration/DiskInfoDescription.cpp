// Disks are described by what they say about themselves: the model of an ATA
// disk, the vendor and product of a SCSI disk.
#include "enumeration/DeviceDescriptions.h"

#include "BaseMemoryLib.h"
#include "Protocol/DiskInfo.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"
#include "enumeration/DescriptionCopy.h"
#include "enumeration/DiskIdentityText.h"

namespace {

constexpr UINT32 kIdentifySize = 512;
constexpr UINT32 kInquirySize = 96;

// Asks Command into a zeroed Buffer of Capacity bytes; *Returned is what the
// driver says it wrote, never more than the buffer.
template <class COMMAND>
BOOLEAN Ask(COMMAND Command, EFI_DISK_INFO_PROTOCOL *DiskInfo, UINT8 *Buffer, UINT32 Capacity, UINT32 *Returned) {
  ZeroMem(Buffer, Capacity);
  *Returned = Capacity;
  if (EFI_ERROR(Command(DiskInfo, Buffer, Returned))) {
    return FALSE;
  }
  if (*Returned > Capacity) {
    *Returned = Capacity;
  }
  return TRUE;
}

}  // namespace

EFI_STATUS DescribeDiskInfo(EFI_HANDLE Handle, CHAR16 **Description) {
  *Description = NULL;
  auto *DiskInfo = HandleInterface<EFI_DISK_INFO_PROTOCOL>(Handle, &gEfiDiskInfoProtocolGuid);
  if (DiskInfo == NULL) {
    return EFI_NOT_FOUND;
  }
  UINT32 Returned;
  if (CompareGuid(&DiskInfo->Interface, &gEfiDiskInfoAhciInterfaceGuid) ||
      CompareGuid(&DiskInfo->Interface, &gEfiDiskInfoIdeInterfaceGuid)) {
    UINT8 Identify[kIdentifySize];
    CHAR16 Text[ATA_MODEL_NUMBER_LENGTH + 1];
    if (!Ask(DiskInfo->Identify, DiskInfo, Identify, sizeof(Identify), &Returned) ||
        !AtaModelNumberText(Identify, Returned, Text)) {
      return EFI_NOT_FOUND;
    }
    return CopyDescription(Text, Description);
  }
  if (CompareGuid(&DiskInfo->Interface, &gEfiDiskInfoScsiInterfaceGuid)) {
    UINT8 Inquiry[kInquirySize];
    CHAR16 Text[SCSI_INQUIRY_TEXT_LENGTH + 1];
    if (!Ask(DiskInfo->Inquiry, DiskInfo, Inquiry, sizeof(Inquiry), &Returned) ||
        !ScsiInquiryText(Inquiry, Returned, Text)) {
      return EFI_NOT_FOUND;
    }
    return CopyDescription(Text, Description);
  }
  return EFI_NOT_FOUND;
}
