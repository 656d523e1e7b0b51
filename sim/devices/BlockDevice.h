// Block I/O over an in-memory disk (UEFI 2.10, section 13.9), and the disk
// information beside it (PI 1.8, volume 5).
//
// ReadBlocks and WriteBlocks keep the protocol's order of checks: no medium
// (EFI_NO_MEDIA), a stale media ID (EFI_MEDIA_CHANGED), a NULL buffer, a size
// that is not whole blocks (EFI_BAD_BUFFER_SIZE), a range past the last
// block or a misaligned buffer (EFI_INVALID_PARAMETER), a read-only medium
// for writes (EFI_WRITE_PROTECTED). A size of zero succeeds. Changing or
// removing the medium gives it a new media ID and reinstalls the protocol, as
// a removable-media driver does, so code holding the old ID sees the change.
//
// A partition is a child device with the parent's path plus a media node
// (HD or CDROM); it serves a range of the parent's blocks with its own
// EFI_BLOCK_IO_MEDIA (LogicalPartition TRUE) and follows the parent's media
// changes.
#pragma once

#include <optional>
#include <vector>

#include "Device.h"
#include "DiskImage.h"
#include "Protocol/BlockIo.h"
#include "Protocol/DiskInfo.h"

namespace sim {

struct BlockAccess {
  bool Write = false;
  UINT32 MediaId = 0;
  EFI_LBA Lba = 0;
  UINTN Size = 0;
  EFI_STATUS Status = EFI_SUCCESS;
};

class BlockDevice : public Device {
 public:
  struct Options {
    bool Removable = false;
    bool Present = true;
    bool ReadOnly = false;
    bool WriteCaching = false;
    UINT32 MediaId = 1;
    UINT32 IoAlign = 0;
    UINT64 Revision = EFI_BLOCK_IO_PROTOCOL_REVISION3;
  };
  // A whole disk with its own handle and path.
  BlockDevice(Firmware &Fw, std::vector<uint8_t> Path, DiskImage Disk, const Options &O);
  BlockDevice(Firmware &Fw, std::vector<uint8_t> Path, DiskImage Disk)
      : BlockDevice(Fw, std::move(Path), std::move(Disk), Options{}) {}
  // A partition of Parent: blocks [FirstLba, FirstLba + Blocks), on a child
  // handle whose path is Parent's path followed by MediaNode (no end node).
  BlockDevice(Firmware &Fw, BlockDevice &Parent, EFI_LBA FirstLba, UINT64 Blocks, std::vector<uint8_t> MediaNode);
  ~BlockDevice() override;

  EFI_BLOCK_IO_PROTOCOL *Protocol() { return &Bio_.Interface; }
  const EFI_BLOCK_IO_MEDIA &Media() const { return Media_; }

  // ---- Test side --------------------------------------------------------------
  // The disk's bytes (the parent's for a partition), for fixtures and checks.
  DiskImage &Image();
  // A new medium: a new media ID, present, and the protocol reinstalled.
  void ChangeMedia(DiskImage Disk);
  void RemoveMedia();
  // Makes every access fail with Status from then on (EFI_SUCCESS clears), or
  // only those touching Lba.
  void FailAccesses(EFI_STATUS Status) { Failure_ = Status; }
  void FailAccessesAt(EFI_LBA Lba, EFI_STATUS Status) { FailAt_.push_back({Lba, Status}); }
  const std::vector<BlockAccess> &Accesses() const { return Accesses_; }

 private:
  void Install() override;
  void Refresh();
  void MediaChanged();
  EFI_STATUS Transfer(bool Write, UINT32 MediaId, EFI_LBA Lba, UINTN Size, VOID *Buffer);
  static EFI_STATUS EFIAPI ResetFn(EFI_BLOCK_IO_PROTOCOL *This, BOOLEAN ExtendedVerification);
  static EFI_STATUS EFIAPI ReadBlocksFn(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba, UINTN BufferSize,
                                        VOID *Buffer);
  static EFI_STATUS EFIAPI WriteBlocksFn(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba,
                                         UINTN BufferSize, VOID *Buffer);
  static EFI_STATUS EFIAPI FlushBlocksFn(EFI_BLOCK_IO_PROTOCOL *This);

  Options Options_;
  Bound<EFI_BLOCK_IO_PROTOCOL, BlockDevice> Bio_;
  EFI_BLOCK_IO_MEDIA Media_{};
  DiskImage Disk_;
  BlockDevice *Parent_ = nullptr;
  std::vector<BlockDevice *> Children_;
  EFI_LBA First_ = 0;
  UINT64 Blocks_ = 0;
  EFI_STATUS Failure_ = EFI_SUCCESS;
  std::vector<std::pair<EFI_LBA, EFI_STATUS>> FailAt_;
  std::vector<BlockAccess> Accesses_;
};

// EFI_DISK_INFO_PROTOCOL on a block device's handle: the interface GUID
// names the bus and the format of the data (AHCI and IDE: ATA IDENTIFY;
// SCSI and USB: INQUIRY; NVMe: Identify Controller).
class DiskInfo : public Device {
 public:
  struct Options {
    EFI_GUID Interface{};
    std::vector<uint8_t> Inquiry;   // empty: Inquiry answers EFI_NOT_FOUND
    std::vector<uint8_t> Identify;  // empty: Identify answers EFI_NOT_FOUND
    std::optional<std::pair<UINT32, UINT32>> Ide;  // channel and device (port and multiplier port for AHCI)
  };
  DiskInfo(Firmware &Fw, Device &Disk, Options O);

  EFI_DISK_INFO_PROTOCOL *Protocol() { return &Info_.Interface; }

 private:
  void Install() override;
  static EFI_STATUS Give(const std::vector<uint8_t> &Data, VOID *Buffer, UINT32 *Size);
  static EFI_STATUS EFIAPI InquiryFn(EFI_DISK_INFO_PROTOCOL *This, VOID *InquiryData, UINT32 *InquiryDataSize);
  static EFI_STATUS EFIAPI IdentifyFn(EFI_DISK_INFO_PROTOCOL *This, VOID *IdentifyData, UINT32 *IdentifyDataSize);
  static EFI_STATUS EFIAPI SenseDataFn(EFI_DISK_INFO_PROTOCOL *This, VOID *SenseData, UINT32 *SenseDataSize,
                                       UINT8 *SenseDataNumber);
  static EFI_STATUS EFIAPI WhichIdeFn(EFI_DISK_INFO_PROTOCOL *This, UINT32 *IdeChannel, UINT32 *IdeDevice);

  Options Options_;
  Bound<EFI_DISK_INFO_PROTOCOL, DiskInfo> Info_;
};

}  // namespace sim
