/*
 * Serves Block I/O, and the disk information beside it, from memory. A whole disk owns its
 * DiskImage; a partition holds only a parent pointer and a block range, and reaches its bytes
 * through the parent's Image(). Reads and writes meet in Transfer, which checks the request
 * against Media_, applies the failures a test asked for, copies the bytes and logs the status it
 * returns. A media change starts at the disk and passes down to its partitions. DiskInfo is a
 * separate device that adds its protocol to an existing device's handle.
 */
#include "BlockDevice.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "PathNodes.h"

namespace sim {

BlockDevice::BlockDevice(Firmware &Fw, std::vector<uint8_t> Path, DiskImage Disk, const Options &O)
    : Device(Fw), Options_(O), Disk_(std::move(Disk)) {
  // BlockSize is tested first because Blocks() divides by it. At least one block is needed because
  // Refresh sets LastBlock to Blocks_ - 1, which would wrap at zero.
  if (Disk_.BlockSize == 0 || Disk_.Blocks() == 0) {
    throw std::invalid_argument("a block device needs at least one block");
  }
  SetPath(std::move(Path));
  Blocks_ = Disk_.Blocks();
  Media_.MediaId = O.MediaId;
  Media_.MediaPresent = O.Present;
  // Refresh reads Blocks_, and Attach publishes the interface at once, so both must follow the
  // assignments above.
  Refresh();
  Attach();
}

BlockDevice::BlockDevice(Firmware &Fw, BlockDevice &Parent, EFI_LBA FirstLba, UINT64 Blocks,
                         std::vector<uint8_t> MediaNode)
    : Device(Fw), Options_(Parent.Options_), Parent_(&Parent), First_(FirstLba), Blocks_(Blocks) {
  if (Blocks == 0 || FirstLba + Blocks > Parent.Blocks_) {
    throw std::invalid_argument("a partition must lie inside its disk");
  }
  // The end node is four bytes: type, subtype and the length 4 in little-endian order. MediaNode
  // arrives without one, so it is closed here before it is joined to the parent's path.
  MediaNode.insert(MediaNode.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
  SetPath(AppendPath(Parent.Path(), MediaNode));
  Parent.Children_.push_back(this);
  Media_.MediaId = Parent.Media_.MediaId;
  Media_.MediaPresent = Parent.Media_.MediaPresent;
  Refresh();
  Attach();
}

BlockDevice::~BlockDevice() {
  // Detaching here takes the protocol out while Bio_ and Media_ still exist; the base destructor
  // runs only after they are destroyed.
  Detach();
  if (Parent_) {
    std::erase(Parent_->Children_, this);
  }
  for (BlockDevice *C : Children_) {
    // An orphaned partition keeps its handle and media record, but Image() throws once its parent
    // is gone.
    C->Parent_ = nullptr;
  }
}

DiskImage &BlockDevice::Image() {
  if (Parent_) {
    return Parent_->Image();
  }
  // A partition's own Disk_ stays empty, while a disk is refused without at least one block, so
  // empty bytes here mean a partition that lost its parent.
  if (Disk_.Bytes.empty()) {
    throw std::logic_error("a partition whose disk is gone has no image");
  }
  return Disk_;
}

// Rebuilds the interface and the geometry from the options, the parent and Blocks_. MediaId and
// MediaPresent are left alone, because the constructors and the media changes set them.
void BlockDevice::Refresh() {
  Bio_.Self = this;
  auto &P = Bio_.Interface;
  P.Revision = Options_.Revision;
  P.Media = &Media_;
  P.Reset = ResetFn;
  P.ReadBlocks = ReadBlocksFn;
  P.WriteBlocks = WriteBlocksFn;
  P.FlushBlocks = FlushBlocksFn;
  Media_.RemovableMedia = Options_.Removable;
  Media_.LogicalPartition = Parent_ != nullptr;
  Media_.ReadOnly = Options_.ReadOnly;
  Media_.WriteCaching = Options_.WriteCaching;
  Media_.BlockSize = Parent_ ? Parent_->Media_.BlockSize : Disk_.BlockSize;
  Media_.IoAlign = Options_.IoAlign;
  // LastBlock is an index, not a count: 2048 blocks give 2047. A partition counts from its own
  // block 0.
  Media_.LastBlock = Blocks_ - 1;
  Media_.LowestAlignedLba = 0;
  Media_.LogicalBlocksPerPhysicalBlock = 1;
  Media_.OptimalTransferLengthGranularity = 0;
}

void BlockDevice::Install() { Publish({{&gEfiBlockIoProtocolGuid, &Bio_.Interface}}); }

void BlockDevice::MediaChanged() {
  // Without a live handle in a running boot there is nothing to reinstall, and only the media
  // records are updated.
  if (Handle() != nullptr && Fw().Handles().IsHandle(Handle()) && !Fw().BootHasEnded()) {
    // Old and new interface are the same pointer: the reinstall serves as the signal, and callers
    // read the new state through Media_.
    Fw().Handles().Reinstall(Handle(), &gEfiBlockIoProtocolGuid, &Bio_.Interface, &Bio_.Interface);
  }
  for (BlockDevice *C : Children_) {
    C->Media_.MediaId = Media_.MediaId;
    C->Media_.MediaPresent = Media_.MediaPresent;
    C->MediaChanged();
  }
}

void BlockDevice::ChangeMedia(DiskImage Disk) {
  if (Parent_) {
    throw std::logic_error("media change a partition's disk, not the partition");
  }
  if (Disk.BlockSize == 0 || Disk.Blocks() == 0) {
    throw std::invalid_argument("a medium needs at least one block");
  }
  Disk_ = std::move(Disk);
  Blocks_ = Disk_.Blocks();
  // Removing a medium also takes a new ID, so a disk that starts at 1 has 2 after RemoveMedia and
  // 3 after the next ChangeMedia.
  Media_.MediaId++;
  Media_.MediaPresent = TRUE;
  Refresh();
  MediaChanged();
}

void BlockDevice::RemoveMedia() {
  if (Parent_) {
    throw std::logic_error("remove the medium of a partition's disk, not the partition");
  }
  Media_.MediaId++;
  Media_.MediaPresent = FALSE;
  // Disk_ keeps its bytes, so tests can still look at the image; Transfer refuses access because
  // MediaPresent is FALSE.
  MediaChanged();
}

EFI_STATUS BlockDevice::Transfer(bool Write, UINT32 MediaId, EFI_LBA Lba, UINTN Size, VOID *Buffer) {
  BlockAccess A{Write, MediaId, Lba, Size, EFI_SUCCESS};
  auto Finish = [&](EFI_STATUS S) {
    A.Status = S;
    Accesses_.push_back(A);
    return S;
  };
  if (!Media_.MediaPresent) {
    return Finish(EFI_NO_MEDIA);
  }
  if (MediaId != Media_.MediaId) {
    return Finish(EFI_MEDIA_CHANGED);
  }
  if (Buffer == nullptr) {
    return Finish(EFI_INVALID_PARAMETER);
  }
  // A size of zero ends here, before the range, alignment, write-protection and forced-failure
  // checks, but after the NULL check on Buffer.
  if (Size == 0) {
    return Finish(EFI_SUCCESS);
  }
  UINT32 Block = Media_.BlockSize;
  if (Size % Block != 0) {
    return Finish(EFI_BAD_BUFFER_SIZE);
  }
  UINT64 Count = Size / Block;
  // Subtracting avoids a sum that could wrap, and the first test keeps the subtraction from going
  // below zero. With LastBlock 99 and Lba 98, 100 - 98 leaves room for 2 blocks, so 3 are refused.
  if (Lba > Media_.LastBlock || Count > Media_.LastBlock + 1 - Lba) {
    return Finish(EFI_INVALID_PARAMETER);
  }
  if (Media_.IoAlign > 1 && reinterpret_cast<uintptr_t>(Buffer) % Media_.IoAlign != 0) {
    return Finish(EFI_INVALID_PARAMETER);
  }
  if (Write && Media_.ReadOnly) {
    return Finish(EFI_WRITE_PROTECTED);
  }
  // Forced failures come after the parameter checks, so a bad request still gets its own error.
  // Failure_ wins over the entries in FailAt_.
  if (Failure_ != EFI_SUCCESS) {
    return Finish(Failure_);
  }
  // The LBAs are this device's own: a request for 4 blocks at 10 meets entries for 10 to 13. A
  // partition does not see its disk's entries, since it takes only the image from the parent.
  for (const auto &[At, S] : FailAt_) {
    if (At >= Lba && At < Lba + Count) {
      return Finish(S);
    }
  }
  DiskImage &D = Image();
  // First_ is 0 for a whole disk. With First_ 100 and 512-byte blocks, LBA 2 starts at byte 102 *
  // 512 = 52224.
  uint8_t *Bytes = D.Bytes.data() + (First_ + Lba) * Block;
  if (Write) {
    std::memcpy(Bytes, Buffer, Size);
  } else {
    std::memcpy(Buffer, Bytes, Size);
  }
  return Finish(EFI_SUCCESS);
}

EFI_STATUS EFIAPI BlockDevice::ResetFn(EFI_BLOCK_IO_PROTOCOL *, BOOLEAN) { return EFI_SUCCESS; }

EFI_STATUS EFIAPI BlockDevice::ReadBlocksFn(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba,
                                            UINTN BufferSize, VOID *Buffer) {
  return Firmware::Service(
      [&] { return OwnerOf<BlockDevice>(This).Transfer(false, MediaId, Lba, BufferSize, Buffer); });
}

EFI_STATUS EFIAPI BlockDevice::WriteBlocksFn(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba,
                                             UINTN BufferSize, VOID *Buffer) {
  return Firmware::Service(
      [&] { return OwnerOf<BlockDevice>(This).Transfer(true, MediaId, Lba, BufferSize, Buffer); });
}

EFI_STATUS EFIAPI BlockDevice::FlushBlocksFn(EFI_BLOCK_IO_PROTOCOL *This) {
  return Firmware::Service([&] {
    BlockDevice &Self = OwnerOf<BlockDevice>(This);
    if (!Self.Media_.MediaPresent) {
      return EFI_NO_MEDIA;
    }
    // Transfer writes straight into the image, so a flush has nothing to carry out and only
    // reports the state of the medium.
    return Self.Media_.ReadOnly ? EFI_WRITE_PROTECTED : EFI_SUCCESS;
  });
}

// ---- Disk information -----------------------------------------------------------

DiskInfo::DiskInfo(Firmware &Fw, Device &Disk, Options O) : Device(Fw), Options_(std::move(O)) {
  // The host must be set before Attach, because Publish looks at it to choose the handle.
  ShareHandleWith(Disk);
  Info_.Self = this;
  Info_.Interface.Interface = Options_.Interface;
  Info_.Interface.Inquiry = InquiryFn;
  Info_.Interface.Identify = IdentifyFn;
  Info_.Interface.SenseData = SenseDataFn;
  Info_.Interface.WhichIde = WhichIdeFn;
  Attach();
}

void DiskInfo::Install() { Publish({{&gEfiDiskInfoProtocolGuid, &Info_.Interface}}); }

EFI_STATUS DiskInfo::Give(const std::vector<uint8_t> &Data, VOID *Buffer, UINT32 *Size) {
  if (Size == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Data.empty()) {
    return EFI_NOT_FOUND;
  }
  // A NULL buffer is accepted only as a size query. For 96 bytes of data, *Size 0 gets
  // EFI_BUFFER_TOO_SMALL and the size 96, while *Size 96 promises a buffer that is not there.
  if (Buffer == nullptr && *Size >= Data.size()) {
    return EFI_INVALID_PARAMETER;
  }
  return GiveToCaller(Data, Size, Buffer);
}

EFI_STATUS EFIAPI DiskInfo::InquiryFn(EFI_DISK_INFO_PROTOCOL *This, VOID *InquiryData, UINT32 *InquiryDataSize) {
  return Firmware::Service([&] { return Give(OwnerOf<DiskInfo>(This).Options_.Inquiry, InquiryData, InquiryDataSize); });
}

EFI_STATUS EFIAPI DiskInfo::IdentifyFn(EFI_DISK_INFO_PROTOCOL *This, VOID *IdentifyData, UINT32 *IdentifyDataSize) {
  return Firmware::Service(
      [&] { return Give(OwnerOf<DiskInfo>(This).Options_.Identify, IdentifyData, IdentifyDataSize); });
}

EFI_STATUS EFIAPI DiskInfo::SenseDataFn(EFI_DISK_INFO_PROTOCOL *, VOID *, UINT32 *, UINT8 *) { return EFI_NOT_FOUND; }

EFI_STATUS EFIAPI DiskInfo::WhichIdeFn(EFI_DISK_INFO_PROTOCOL *This, UINT32 *IdeChannel, UINT32 *IdeDevice) {
  return Firmware::Service([&] {
    const auto &Ide = OwnerOf<DiskInfo>(This).Options_.Ide;
    // A device without a channel answers EFI_UNSUPPORTED even when the output pointers are NULL.
    if (!Ide) {
      return EFI_UNSUPPORTED;
    }
    if (IdeChannel == nullptr || IdeDevice == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    *IdeChannel = Ide->first;
    *IdeDevice = Ide->second;
    return EFI_SUCCESS;
  });
}

}  // namespace sim
