// EFI_DISK_INFO_PROTOCOL (PI 1.8, volume 5). Interface names
// the bus the disk sits on and so the format of the Inquiry and Identify
// data (SCSI INQUIRY, ATA IDENTIFY, NVMe Identify Controller).
#pragma once

#include "../Uefi.h"

// Exposes a disk's raw identification data together with the bus that defines its format. A caller
// first compares Interface with the bus GUIDs below, then requests the data and parses it by that
// bus's rules. The accompanying GUID objects give those comparisons something to point at.
#define EFI_DISK_INFO_PROTOCOL_GUID \
  { 0xd432a67f, 0x14dc, 0x484b, { 0xb3, 0xbb, 0x3f, 0x02, 0x91, 0x84, 0x93, 0x27 } }

#define EFI_DISK_INFO_IDE_INTERFACE_GUID \
  { 0x5e948fe3, 0x26d3, 0x42b5, { 0xaf, 0x17, 0x61, 0x02, 0x87, 0x18, 0x8d, 0xec } }
#define EFI_DISK_INFO_SCSI_INTERFACE_GUID \
  { 0x08f74baa, 0xea36, 0x41d9, { 0x95, 0x21, 0x21, 0xa7, 0x0f, 0x87, 0x80, 0xbc } }
#define EFI_DISK_INFO_USB_INTERFACE_GUID \
  { 0xcb871572, 0xc11a, 0x47b5, { 0xb4, 0x92, 0x67, 0x5e, 0xaf, 0xa7, 0x77, 0x27 } }
#define EFI_DISK_INFO_AHCI_INTERFACE_GUID \
  { 0x9e498932, 0x4abc, 0x45af, { 0xa3, 0x4d, 0x02, 0x47, 0x78, 0x7b, 0xe7, 0xc6 } }
#define EFI_DISK_INFO_NVME_INTERFACE_GUID \
  { 0x3ab14680, 0x5d3f, 0x4a4d, { 0xbc, 0xdc, 0xcc, 0x38, 0x00, 0x18, 0xc7, 0xf7 } }
#define EFI_DISK_INFO_UFS_INTERFACE_GUID \
  { 0x4b3029cc, 0x6b98, 0x47fb, { 0xbc, 0x96, 0x76, 0xdc, 0xb8, 0x04, 0x41, 0xf0 } }
#define EFI_DISK_INFO_SD_MMC_INTERFACE_GUID \
  { 0x8deec992, 0xd39c, 0x4a5c, { 0xab, 0x6b, 0x98, 0x6e, 0x14, 0x24, 0x2b, 0x9d } }

struct EFI_DISK_INFO_PROTOCOL;

// The *DataSize arguments are in bytes: in, the buffer size; out, the size
// of the data (EFI_BUFFER_TOO_SMALL when it does not fit).
typedef EFI_STATUS(EFIAPI *EFI_DISK_INFO_INQUIRY)(EFI_DISK_INFO_PROTOCOL *This, VOID *InquiryData,
                                                  UINT32 *InquiryDataSize);
typedef EFI_STATUS(EFIAPI *EFI_DISK_INFO_IDENTIFY)(EFI_DISK_INFO_PROTOCOL *This, VOID *IdentifyData,
                                                   UINT32 *IdentifyDataSize);
// SenseDataNumber returns how many sense data structures were written, while SenseDataSize counts
// bytes.
typedef EFI_STATUS(EFIAPI *EFI_DISK_INFO_SENSE_DATA)(EFI_DISK_INFO_PROTOCOL *This, VOID *SenseData,
                                                     UINT32 *SenseDataSize, UINT8 *SenseDataNumber);
// Reports where the disk is attached. For IDE the outputs are channel and device, for example 1
// and 0 for the secondary channel's master; a bus without such a position returns EFI_UNSUPPORTED.
typedef EFI_STATUS(EFIAPI *EFI_DISK_INFO_WHICH_IDE)(EFI_DISK_INFO_PROTOCOL *This, UINT32 *IdeChannel,
                                                    UINT32 *IdeDevice);

struct EFI_DISK_INFO_PROTOCOL {
  // Stored by value, so it takes 16 bytes and the first function pointer sits at offset 16.
  // Compare its contents, not its address, with a bus GUID.
  EFI_GUID Interface;
  EFI_DISK_INFO_INQUIRY Inquiry;
  EFI_DISK_INFO_IDENTIFY Identify;
  EFI_DISK_INFO_SENSE_DATA SenseData;
  EFI_DISK_INFO_WHICH_IDE WhichIde;
};
static_assert(offsetof(EFI_DISK_INFO_PROTOCOL, Inquiry) == 16);
static_assert(offsetof(EFI_DISK_INFO_PROTOCOL, Identify) == 24);
static_assert(offsetof(EFI_DISK_INFO_PROTOCOL, SenseData) == 32);
static_assert(offsetof(EFI_DISK_INFO_PROTOCOL, WhichIde) == 40);
static_assert(sizeof(EFI_DISK_INFO_PROTOCOL) == 48);

// As inline variables, these have one definition shared by the translation units that include the
// header. They are not const, so their addresses can be passed to parameters of type EFI_GUID *
// without a cast.
inline EFI_GUID gEfiDiskInfoProtocolGuid = EFI_DISK_INFO_PROTOCOL_GUID;
inline EFI_GUID gEfiDiskInfoIdeInterfaceGuid = EFI_DISK_INFO_IDE_INTERFACE_GUID;
inline EFI_GUID gEfiDiskInfoScsiInterfaceGuid = EFI_DISK_INFO_SCSI_INTERFACE_GUID;
inline EFI_GUID gEfiDiskInfoUsbInterfaceGuid = EFI_DISK_INFO_USB_INTERFACE_GUID;
inline EFI_GUID gEfiDiskInfoAhciInterfaceGuid = EFI_DISK_INFO_AHCI_INTERFACE_GUID;
inline EFI_GUID gEfiDiskInfoNvmeInterfaceGuid = EFI_DISK_INFO_NVME_INTERFACE_GUID;
inline EFI_GUID gEfiDiskInfoUfsInterfaceGuid = EFI_DISK_INFO_UFS_INTERFACE_GUID;
inline EFI_GUID gEfiDiskInfoSdMmcInterfaceGuid = EFI_DISK_INFO_SD_MMC_INTERFACE_GUID;
