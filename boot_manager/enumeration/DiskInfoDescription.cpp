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

}  // namespace

EFI_STATUS DescribeDiskInfo(EFI_HANDLE Handle, CHAR16 **Description) {
  *Description = NULL;
  auto *DiskInfo = HandleInterface<EFI_DISK_INFO_PROTOCOL>(Handle, &gEfiDiskInfoProtocolGuid);
  if (DiskInfo == NULL) {
    return EFI_NOT_FOUND;
  }
  BOOLEAN Ata = CompareGuid(&DiskInfo->Interface, &gEfiDiskInfoAhciInterfaceGuid) ||
                CompareGuid(&DiskInfo->Interface, &gEfiDiskInfoIdeInterfaceGuid);
  if (!Ata && !CompareGuid(&DiskInfo->Interface, &gEfiDiskInfoScsiInterfaceGuid)) {
    return EFI_NOT_FOUND;
  }
  // The identify data of an ATA disk, the inquiry data of a SCSI disk, asked
  // into a zeroed buffer; what the driver says it wrote counts, never more
  // than the buffer.
  UINT8 Data[kIdentifySize] = {};
  UINT32 Capacity = Ata ? kIdentifySize : kInquirySize;
  UINT32 Returned = Capacity;
  if (EFI_ERROR((Ata ? DiskInfo->Identify : DiskInfo->Inquiry)(DiskInfo, Data, &Returned))) {
    return EFI_NOT_FOUND;
  }
  if (Returned > Capacity) {
    Returned = Capacity;
  }
  static_assert(ATA_MODEL_NUMBER_LENGTH >= SCSI_INQUIRY_TEXT_LENGTH);
  CHAR16 Text[ATA_MODEL_NUMBER_LENGTH + 1];
  if (!(Ata ? AtaModelNumberText(Data, Returned, Text) : ScsiInquiryText(Data, Returned, Text))) {
    return EFI_NOT_FOUND;
  }
  return CopyDescription(Text, Description);
}
