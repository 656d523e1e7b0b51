// Hand-off blocks (PI 1.8, volume 3): the list that the PEI
// phase leaves for DXE, found in the configuration table under
// HOB_LIST_GUID. Each HOB starts with a generic header; the list ends with an
// EFI_HOB_TYPE_END_OF_HOB_LIST header. HOBs are 8-byte aligned and their
// lengths multiples of 8.
#pragma once

#include "UefiSpec.h"

// Lays out the records that early firmware leaves in memory and gives small helpers for walking
// them. A walk starts at the list address from the configuration table, tests for the end marker,
// checks the length, reads the type, and then steps forward by the record's own length. The type
// tells which structure overlays the record, and the pointer union gives a typed view of the same
// address. Records with GUID-named data have two further helpers for the start and size of their
// payload. The helpers check neither type nor bounds for the caller.
#define HOB_LIST_GUID \
  { 0x7739f24c, 0x93d7, 0x11d4, { 0x9a, 0x3a, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d } }
#define EFI_HOB_LIST_GUID HOB_LIST_GUID

inline EFI_GUID gEfiHobListGuid = HOB_LIST_GUID;

// ---- HOB types --------------------------------------------------------------

#define EFI_HOB_TYPE_HANDOFF 0x0001
// One type covers plain, stack, BSP store and module allocations; the Name GUID in the allocation
// header tells them apart.
#define EFI_HOB_TYPE_MEMORY_ALLOCATION 0x0002
#define EFI_HOB_TYPE_RESOURCE_DESCRIPTOR 0x0003
#define EFI_HOB_TYPE_GUID_EXTENSION 0x0004
#define EFI_HOB_TYPE_FV 0x0005
#define EFI_HOB_TYPE_CPU 0x0006
#define EFI_HOB_TYPE_MEMORY_POOL 0x0007
// The numbering has gaps, with no 0x0008 here. A walker that meets a type it does not know can
// still step over it by HobLength.
#define EFI_HOB_TYPE_FV2 0x0009
#define EFI_HOB_TYPE_LOAD_PEIM_UNUSED 0x000A
#define EFI_HOB_TYPE_UEFI_CAPSULE 0x000B
#define EFI_HOB_TYPE_FV3 0x000C
// Marks a record whose contents are to be ignored. Its length still counts, since the walk needs
// it to reach the next record.
#define EFI_HOB_TYPE_UNUSED 0xFFFE
#define EFI_HOB_TYPE_END_OF_HOB_LIST 0xFFFF

// Belongs in the Version field of the handoff table, not in the generic header.
#define EFI_HOB_HANDOFF_TABLE_VERSION 0x0009

// ---- Boot modes -------------------------------------------------------------

typedef UINT32 EFI_BOOT_MODE;

// The modes are distinct values with gaps, not flags: 0x03 is its own mode, not 0x01 combined with
// 0x02. Compare for equality.
#define BOOT_WITH_FULL_CONFIGURATION 0x00
#define BOOT_WITH_MINIMAL_CONFIGURATION 0x01
#define BOOT_ASSUMING_NO_CONFIGURATION_CHANGES 0x02
#define BOOT_WITH_FULL_CONFIGURATION_PLUS_DIAGNOSTICS 0x03
#define BOOT_WITH_DEFAULT_SETTINGS 0x04
#define BOOT_ON_S4_RESUME 0x05
#define BOOT_ON_S5_RESUME 0x06
#define BOOT_WITH_MFG_MODE_SETTINGS 0x07
#define BOOT_ON_S2_RESUME 0x10
#define BOOT_ON_S3_RESUME 0x11
#define BOOT_ON_FLASH_UPDATE 0x12
#define BOOT_IN_RECOVERY_MODE 0x20

// ---- Resource descriptors ---------------------------------------------------

typedef UINT32 EFI_RESOURCE_TYPE;
typedef UINT32 EFI_RESOURCE_ATTRIBUTE_TYPE;

// These numbers differ from the GCD memory types: system memory is 0 here and 2 there, so a
// conversion needs a mapping rather than a cast.
#define EFI_RESOURCE_SYSTEM_MEMORY 0x00000000
#define EFI_RESOURCE_MEMORY_MAPPED_IO 0x00000001
#define EFI_RESOURCE_IO 0x00000002
#define EFI_RESOURCE_FIRMWARE_DEVICE 0x00000003
#define EFI_RESOURCE_MEMORY_MAPPED_IO_PORT 0x00000004
#define EFI_RESOURCE_MEMORY_RESERVED 0x00000005
#define EFI_RESOURCE_IO_RESERVED 0x00000006
#define EFI_RESOURCE_MEMORY_UNACCEPTED 0x00000007
// Exclusive upper bound of the named resource types, not a type itself.
#define EFI_RESOURCE_MAX_MEMORY_TYPE 0x00000008

// Attributes are single bits to be combined and masked. Memory that is present, initialized and
// tested has 0x1 + 0x2 + 0x4 = 0x7 in its low bits.
#define EFI_RESOURCE_ATTRIBUTE_PRESENT 0x00000001
#define EFI_RESOURCE_ATTRIBUTE_INITIALIZED 0x00000002
#define EFI_RESOURCE_ATTRIBUTE_TESTED 0x00000004
#define EFI_RESOURCE_ATTRIBUTE_SINGLE_BIT_ECC 0x00000008
#define EFI_RESOURCE_ATTRIBUTE_MULTIPLE_BIT_ECC 0x00000010
#define EFI_RESOURCE_ATTRIBUTE_ECC_RESERVED_1 0x00000020
#define EFI_RESOURCE_ATTRIBUTE_ECC_RESERVED_2 0x00000040
#define EFI_RESOURCE_ATTRIBUTE_READ_PROTECTED 0x00000080
#define EFI_RESOURCE_ATTRIBUTE_WRITE_PROTECTED 0x00000100
#define EFI_RESOURCE_ATTRIBUTE_EXECUTION_PROTECTED 0x00000200
#define EFI_RESOURCE_ATTRIBUTE_UNCACHEABLE 0x00000400
#define EFI_RESOURCE_ATTRIBUTE_WRITE_COMBINEABLE 0x00000800
#define EFI_RESOURCE_ATTRIBUTE_WRITE_THROUGH_CACHEABLE 0x00001000
#define EFI_RESOURCE_ATTRIBUTE_WRITE_BACK_CACHEABLE 0x00002000
#define EFI_RESOURCE_ATTRIBUTE_16_BIT_IO 0x00004000
#define EFI_RESOURCE_ATTRIBUTE_32_BIT_IO 0x00008000
#define EFI_RESOURCE_ATTRIBUTE_64_BIT_IO 0x00010000
#define EFI_RESOURCE_ATTRIBUTE_UNCACHED_EXPORTED 0x00020000
#define EFI_RESOURCE_ATTRIBUTE_READ_ONLY_PROTECTED 0x00040000
// The named bits are not contiguous from here on, so test single bits instead of comparing the
// whole attribute word.
#define EFI_RESOURCE_ATTRIBUTE_PERSISTENT 0x00800000
#define EFI_RESOURCE_ATTRIBUTE_MORE_RELIABLE 0x02000000

// ---- HOB structures ---------------------------------------------------------

struct EFI_HOB_GENERIC_HEADER {
  UINT16 HobType;
  // Counts the whole record, this header included. With 16 bits and lengths in multiples of 8, a
  // record can be at most 65528 bytes long.
  UINT16 HobLength;
  UINT32 Reserved;
};
static_assert(sizeof(EFI_HOB_GENERIC_HEADER) == 8);

// The first record of the list, giving the boot mode and the memory range PEI worked in.
struct EFI_HOB_HANDOFF_INFO_TABLE {
  EFI_HOB_GENERIC_HEADER Header;
  UINT32 Version;
  EFI_BOOT_MODE BootMode;
  // Addresses are 64-bit integers rather than pointers, which keeps the layout the same when a
  // 32-bit PEI phase hands over to a 64-bit DXE.
  EFI_PHYSICAL_ADDRESS EfiMemoryTop;
  EFI_PHYSICAL_ADDRESS EfiMemoryBottom;
  EFI_PHYSICAL_ADDRESS EfiFreeMemoryTop;
  EFI_PHYSICAL_ADDRESS EfiFreeMemoryBottom;
  EFI_PHYSICAL_ADDRESS EfiEndOfHobList;
};
static_assert(offsetof(EFI_HOB_HANDOFF_INFO_TABLE, BootMode) == 12);
static_assert(offsetof(EFI_HOB_HANDOFF_INFO_TABLE, EfiMemoryTop) == 16);
static_assert(offsetof(EFI_HOB_HANDOFF_INFO_TABLE, EfiEndOfHobList) == 48);
static_assert(sizeof(EFI_HOB_HANDOFF_INFO_TABLE) == 56);

// MemoryType holds an EFI_MEMORY_TYPE value; it is a UINT32 here because
// OEM and OS ranges (0x70000000 and up) are outside the enumeration.
struct EFI_HOB_MEMORY_ALLOCATION_HEADER {
  EFI_GUID Name;
  EFI_PHYSICAL_ADDRESS MemoryBaseAddress;
  UINT64 MemoryLength;
  UINT32 MemoryType;
  // Explicit padding from 36 to 40, keeping the record a multiple of 8 bytes.
  UINT8 Reserved[4];
};
static_assert(offsetof(EFI_HOB_MEMORY_ALLOCATION_HEADER, MemoryBaseAddress) == 16);
static_assert(offsetof(EFI_HOB_MEMORY_ALLOCATION_HEADER, MemoryType) == 32);
static_assert(sizeof(EFI_HOB_MEMORY_ALLOCATION_HEADER) == 40);

struct EFI_HOB_MEMORY_ALLOCATION {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_HOB_MEMORY_ALLOCATION_HEADER AllocDescriptor;
};
static_assert(sizeof(EFI_HOB_MEMORY_ALLOCATION) == 48);

// Same layout as the plain allocation record; only the GUID in AllocDescriptor.Name identifies it
// as the stack.
struct EFI_HOB_MEMORY_ALLOCATION_STACK {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_HOB_MEMORY_ALLOCATION_HEADER AllocDescriptor;
};

// Also the plain layout, told apart by its Name GUID.
struct EFI_HOB_MEMORY_ALLOCATION_BSP_STORE {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_HOB_MEMORY_ALLOCATION_HEADER AllocDescriptor;
};

// Extends the 48-byte allocation record with 24 more bytes. Identify it by its Name GUID before
// reading ModuleName or EntryPoint, because in a plain allocation record those offsets already
// belong to the next HOB.
struct EFI_HOB_MEMORY_ALLOCATION_MODULE {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_HOB_MEMORY_ALLOCATION_HEADER MemoryAllocationHeader;
  EFI_GUID ModuleName;
  EFI_PHYSICAL_ADDRESS EntryPoint;
};
static_assert(offsetof(EFI_HOB_MEMORY_ALLOCATION_MODULE, ModuleName) == 48);
static_assert(sizeof(EFI_HOB_MEMORY_ALLOCATION_MODULE) == 72);

// Reports one physical range, starting at PhysicalStart and ResourceLength bytes long, with its
// kind and attributes.
struct EFI_HOB_RESOURCE_DESCRIPTOR {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_GUID Owner;
  EFI_RESOURCE_TYPE ResourceType;
  EFI_RESOURCE_ATTRIBUTE_TYPE ResourceAttribute;
  EFI_PHYSICAL_ADDRESS PhysicalStart;
  UINT64 ResourceLength;
};
static_assert(offsetof(EFI_HOB_RESOURCE_DESCRIPTOR, ResourceType) == 24);
static_assert(offsetof(EFI_HOB_RESOURCE_DESCRIPTOR, PhysicalStart) == 32);
static_assert(sizeof(EFI_HOB_RESOURCE_DESCRIPTOR) == 48);

// The GUID-extension HOB: the data owned by Name follows this 24-byte header
// and runs to HobLength.
struct EFI_HOB_GUID_TYPE {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_GUID Name;
};
static_assert(offsetof(EFI_HOB_GUID_TYPE, Name) == 8);
static_assert(sizeof(EFI_HOB_GUID_TYPE) == 24);

struct EFI_HOB_FIRMWARE_VOLUME {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_PHYSICAL_ADDRESS BaseAddress;
  UINT64 Length;
};
static_assert(sizeof(EFI_HOB_FIRMWARE_VOLUME) == 24);

// Adds the names of the volume and of the file it came from. The first 24 bytes match the shorter
// volume record.
struct EFI_HOB_FIRMWARE_VOLUME2 {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_PHYSICAL_ADDRESS BaseAddress;
  UINT64 Length;
  EFI_GUID FvName;
  EFI_GUID FileName;
};
static_assert(offsetof(EFI_HOB_FIRMWARE_VOLUME2, FvName) == 24);
static_assert(sizeof(EFI_HOB_FIRMWARE_VOLUME2) == 56);

// Not an extension of the previous form: the status and flag come before the names and move FvName
// from 24 to 32, so each type needs its own structure.
struct EFI_HOB_FIRMWARE_VOLUME3 {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_PHYSICAL_ADDRESS BaseAddress;
  UINT64 Length;
  UINT32 AuthenticationStatus;
  // One byte at 28, then 3 bytes of padding before the GUID. The two names are meaningful only
  // when this is TRUE.
  BOOLEAN ExtractedFv;
  EFI_GUID FvName;
  EFI_GUID FileName;
};
static_assert(offsetof(EFI_HOB_FIRMWARE_VOLUME3, AuthenticationStatus) == 24);
static_assert(offsetof(EFI_HOB_FIRMWARE_VOLUME3, ExtractedFv) == 28);
static_assert(offsetof(EFI_HOB_FIRMWARE_VOLUME3, FvName) == 32);
static_assert(sizeof(EFI_HOB_FIRMWARE_VOLUME3) == 64);

struct EFI_HOB_CPU {
  EFI_HOB_GENERIC_HEADER Header;
  // Address widths in bits, not sizes in bytes: 36 means 64 GiB of memory space, and 16 in the
  // next field means 64 KiB of I/O space.
  UINT8 SizeOfMemorySpace;
  UINT8 SizeOfIoSpace;
  UINT8 Reserved[6];
};
static_assert(sizeof(EFI_HOB_CPU) == 16);

// Just the header; the pool data follows it directly and HobLength covers both.
struct EFI_HOB_MEMORY_POOL {
  EFI_HOB_GENERIC_HEADER Header;
};
static_assert(sizeof(EFI_HOB_MEMORY_POOL) == 8);

struct EFI_HOB_UEFI_CAPSULE {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_PHYSICAL_ADDRESS BaseAddress;
  UINT64 Length;
};
static_assert(sizeof(EFI_HOB_UEFI_CAPSULE) == 24);

// Typed views of one address. Check Header->HobType before using any other view, and use Raw for
// byte arithmetic, since adding to a typed pointer would advance by whole structures.
union EFI_PEI_HOB_POINTERS {
  EFI_HOB_GENERIC_HEADER *Header;
  EFI_HOB_HANDOFF_INFO_TABLE *HandoffInformationTable;
  EFI_HOB_MEMORY_ALLOCATION *MemoryAllocation;
  EFI_HOB_MEMORY_ALLOCATION_BSP_STORE *MemoryAllocationBspStore;
  EFI_HOB_MEMORY_ALLOCATION_STACK *MemoryAllocationStack;
  EFI_HOB_MEMORY_ALLOCATION_MODULE *MemoryAllocationModule;
  EFI_HOB_RESOURCE_DESCRIPTOR *ResourceDescriptor;
  EFI_HOB_GUID_TYPE *Guid;
  EFI_HOB_FIRMWARE_VOLUME *FirmwareVolume;
  EFI_HOB_FIRMWARE_VOLUME2 *FirmwareVolume2;
  EFI_HOB_FIRMWARE_VOLUME3 *FirmwareVolume3;
  EFI_HOB_CPU *Cpu;
  EFI_HOB_MEMORY_POOL *Pool;
  EFI_HOB_UEFI_CAPSULE *Capsule;
  UINT8 *Raw;
};

// ---- Accessors --------------------------------------------------------------

// Header accessors for a HOB at Hob. A walker must stop at a HobLength
// smaller than the generic header: GET_NEXT_HOB of such a HOB would not
// advance (or would step back into the header).

inline UINT16 GET_HOB_TYPE(const VOID *Hob) { return static_cast<const EFI_HOB_GENERIC_HEADER *>(Hob)->HobType; }

inline UINT16 GET_HOB_LENGTH(const VOID *Hob) {
  return static_cast<const EFI_HOB_GENERIC_HEADER *>(Hob)->HobLength;
}

// Adds the length in bytes: a 48-byte record at 0x1000 leads to 0x1030. Called on the end marker,
// it would point past the list.
inline const VOID *GET_NEXT_HOB(const VOID *Hob) { return static_cast<const UINT8 *>(Hob) + GET_HOB_LENGTH(Hob); }

// Test this before each step; it reads only the type, so the header itself must be readable.
inline BOOLEAN END_OF_HOB_LIST(const VOID *Hob) { return GET_HOB_TYPE(Hob) == EFI_HOB_TYPE_END_OF_HOB_LIST; }

// The data of a GUID-extension HOB and its size; a HOB shorter than its
// header has no data.
inline const VOID *GET_GUID_HOB_DATA(const VOID *GuidHob) {
  return static_cast<const UINT8 *>(GuidHob) + sizeof(EFI_HOB_GUID_TYPE);
}

// Check this size before using the data pointer, which is computed even for a record too short to
// hold data.
inline UINTN GET_GUID_HOB_DATA_SIZE(const VOID *GuidHob) {
  UINT16 Length = GET_HOB_LENGTH(GuidHob);
  // The comparison keeps the unsigned subtraction from wrapping: length 40 gives 16, 24 gives 0,
  // and 16 also gives 0 rather than a huge value. Padding is counted too, so a 5-byte payload in a
  // 32-byte record reports 8.
  return Length < sizeof(EFI_HOB_GUID_TYPE) ? 0 : Length - sizeof(EFI_HOB_GUID_TYPE);
}
