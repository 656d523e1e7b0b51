// EFI_BLOCK_IO_PROTOCOL (UEFI 2.10, section 13.9).
#pragma once

#include "../Uefi.h"

// Describes block-level access to a disk or partition: a caller finds the interface by GUID, reads
// the geometry and state through Media, then passes the current MediaId with its transfers. The
// function types take the interface as their first argument, so the structure is declared ahead of
// them and defined after them.
#define EFI_BLOCK_IO_PROTOCOL_GUID \
  { 0x964e5b21, 0x6459, 0x11d2, { 0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b } }

#define EFI_BLOCK_IO_PROTOCOL_REVISION 0x00010000
#define EFI_BLOCK_IO_PROTOCOL_REVISION2 0x00020001
// Evaluates to 0x0002001F, which is above revision 2's 0x00020001, so test for a feature with >=
// rather than equality.
#define EFI_BLOCK_IO_PROTOCOL_REVISION3 ((2 << 16) | (31))
#define EFI_BLOCK_IO_INTERFACE_REVISION EFI_BLOCK_IO_PROTOCOL_REVISION

struct EFI_BLOCK_IO_PROTOCOL;

// LowestAlignedLba and the fields after it exist from revision 2,
// OptimalTransferLengthGranularity from revision 3: read them only when
// Revision says so.
struct EFI_BLOCK_IO_MEDIA {
  // Changes when the medium is replaced. A transfer with an old value fails with EFI_MEDIA_CHANGED
  // instead of touching the new medium.
  UINT32 MediaId;
  BOOLEAN RemovableMedia;
  BOOLEAN MediaPresent;
  BOOLEAN LogicalPartition;
  BOOLEAN ReadOnly;
  BOOLEAN WriteCaching;
  UINT32 BlockSize;
  // Required alignment of the transfer buffer's address; 0 and 1 both mean no requirement.
  UINT32 IoAlign;
  // An address, not a count: with LastBlock 999 and BlockSize 512 the device holds 1000 * 512 =
  // 512000 bytes.
  EFI_LBA LastBlock;
  EFI_LBA LowestAlignedLba;
  UINT32 LogicalBlocksPerPhysicalBlock;
  UINT32 OptimalTransferLengthGranularity;
};
static_assert(offsetof(EFI_BLOCK_IO_MEDIA, RemovableMedia) == 4);
static_assert(offsetof(EFI_BLOCK_IO_MEDIA, LogicalPartition) == 6);
static_assert(offsetof(EFI_BLOCK_IO_MEDIA, BlockSize) == 12);
static_assert(offsetof(EFI_BLOCK_IO_MEDIA, LastBlock) == 24);
static_assert(offsetof(EFI_BLOCK_IO_MEDIA, LowestAlignedLba) == 32);
static_assert(offsetof(EFI_BLOCK_IO_MEDIA, OptimalTransferLengthGranularity) == 44);
static_assert(sizeof(EFI_BLOCK_IO_MEDIA) == 48);

typedef EFI_STATUS(EFIAPI *EFI_BLOCK_RESET)(EFI_BLOCK_IO_PROTOCOL *This, BOOLEAN ExtendedVerification);
// BufferSize is in bytes and must be a multiple of BlockSize, so 4096 bytes at 512 per block
// covers Lba to Lba + 7.
typedef EFI_STATUS(EFIAPI *EFI_BLOCK_READ)(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba,
                                           UINTN BufferSize, VOID *Buffer);
typedef EFI_STATUS(EFIAPI *EFI_BLOCK_WRITE)(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba,
                                            UINTN BufferSize, VOID *Buffer);
typedef EFI_STATUS(EFIAPI *EFI_BLOCK_FLUSH)(EFI_BLOCK_IO_PROTOCOL *This);

struct EFI_BLOCK_IO_PROTOCOL {
  UINT64 Revision;
  EFI_BLOCK_IO_MEDIA *Media;
  EFI_BLOCK_RESET Reset;
  EFI_BLOCK_READ ReadBlocks;
  EFI_BLOCK_WRITE WriteBlocks;
  EFI_BLOCK_FLUSH FlushBlocks;
};
// These offsets assume 8-byte pointers, so a 32-bit build stops here.
static_assert(offsetof(EFI_BLOCK_IO_PROTOCOL, Media) == 8);
static_assert(offsetof(EFI_BLOCK_IO_PROTOCOL, Reset) == 16);
static_assert(offsetof(EFI_BLOCK_IO_PROTOCOL, ReadBlocks) == 24);
static_assert(offsetof(EFI_BLOCK_IO_PROTOCOL, WriteBlocks) == 32);
static_assert(offsetof(EFI_BLOCK_IO_PROTOCOL, FlushBlocks) == 40);
static_assert(sizeof(EFI_BLOCK_IO_PROTOCOL) == 48);

inline EFI_GUID gEfiBlockIoProtocolGuid = EFI_BLOCK_IO_PROTOCOL_GUID;
