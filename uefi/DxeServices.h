// The DXE services table (PI 1.8, volume 2), found in the
// system table's configuration table under DXE_SERVICES_TABLE_GUID. The
// images use Dispatch (run drivers that became dispatchable after a
// connect) and ProcessFirmwareVolume; every slot keeps its position.
#pragma once

#include "UefiSpec.h"

// Describes the binary layout of a function table that the firmware owns, with the value types and
// call signatures behind its slots. A caller finds the table by comparing the GUID with the
// configuration table entries, then calls through the function pointers. The memory and I/O space
// calls exchange address ranges and descriptors, while the dispatcher calls deal in firmware
// volumes and the drivers inside them. Nothing here runs on its own: the static asserts pin the
// offsets, assuming 8-byte pointers, so a moved or resized member stops the build instead of
// calling the wrong service.
#define DXE_SERVICES_TABLE_GUID \
  { 0x05ad34ba, 0x6f02, 0x4214, { 0x95, 0x2e, 0x4d, 0xa0, 0x39, 0x8e, 0x2b, 0xb9 } }

// The first character lands in the lowest byte: 'D' is 0x44, the last byte pair of the constant
// below, and 'V' (0x56) is the highest. In little-endian memory the signature therefore reads
// DXE_SERV.
#define DXE_SERVICES_SIGNATURE SIGNATURE_64('D', 'X', 'E', '_', 'S', 'E', 'R', 'V')
static_assert(DXE_SERVICES_SIGNATURE == 0x565245535f455844ULL);

// Fixed underlying types: descriptors returned by the core carry these
// values, and a value this code does not know must stay a valid value.
enum EFI_GCD_MEMORY_TYPE : UINT32 {
  // Values count up from 0 in declaration order and are shared with the firmware, so a new type
  // may only go directly before the maximum.
  EfiGcdMemoryTypeNonExistent,
  EfiGcdMemoryTypeReserved,
  EfiGcdMemoryTypeSystemMemory,
  EfiGcdMemoryTypeMemoryMappedIo,
  EfiGcdMemoryTypePersistent,
  EfiGcdMemoryTypeMoreReliable,
  EfiGcdMemoryTypeUnaccepted,
  // One past the last named type, here 7. It is a bound for range checks, not a type of its own.
  EfiGcdMemoryTypeMaximum
};

// Numbered separately from the memory types: 2 means I/O here but system memory above, so the two
// enums must not be mixed.
enum EFI_GCD_IO_TYPE : UINT32 {
  EfiGcdIoTypeNonExistent,
  EfiGcdIoTypeReserved,
  EfiGcdIoTypeIo,
  EfiGcdIoTypeMaximum
};

// Decides how the allocate calls use *BaseAddress: an exact address for EfiGcdAllocateAddress, an
// upper limit for the two MaxAddress forms, and output alone for the two Any forms.
enum EFI_GCD_ALLOCATE_TYPE : UINT32 {
  EfiGcdAllocateAnySearchBottomUp,
  EfiGcdAllocateMaxAddressSearchBottomUp,
  EfiGcdAllocateAddress,
  EfiGcdAllocateAnySearchTopDown,
  EfiGcdAllocateMaxAddressSearchTopDown,
  EfiGcdMaxAllocateType
};

// Describes one address range, from BaseAddress up to but not including BaseAddress + Length.
struct EFI_GCD_MEMORY_SPACE_DESCRIPTOR {
  EFI_PHYSICAL_ADDRESS BaseAddress;
  UINT64 Length;
  // Capabilities is the set of attributes the range can support; Attributes holds those in force
  // now and has to stay within that set.
  UINT64 Capabilities;
  UINT64 Attributes;
  EFI_GCD_MEMORY_TYPE GcdMemoryType;
  // The image that allocated the range, and below it the device it was allocated for. A null
  // ImageHandle means the range is not allocated.
  EFI_HANDLE ImageHandle;
  EFI_HANDLE DeviceHandle;
};
// Four 8-byte fields put the type at 32. It takes 4 bytes, and 4 bytes of padding follow so that
// the handle is aligned at 40.
static_assert(offsetof(EFI_GCD_MEMORY_SPACE_DESCRIPTOR, GcdMemoryType) == 32);
static_assert(offsetof(EFI_GCD_MEMORY_SPACE_DESCRIPTOR, ImageHandle) == 40);
// The size is also the stride of the array that GetMemorySpaceMap returns: entry 2 starts at byte
// 112.
static_assert(sizeof(EFI_GCD_MEMORY_SPACE_DESCRIPTOR) == 56);

// I/O ranges carry no capabilities or attributes, so the type sits at 16 and, after 4 bytes of
// padding, the first handle at 24.
struct EFI_GCD_IO_SPACE_DESCRIPTOR {
  EFI_PHYSICAL_ADDRESS BaseAddress;
  UINT64 Length;
  EFI_GCD_IO_TYPE GcdIoType;
  EFI_HANDLE ImageHandle;
  EFI_HANDLE DeviceHandle;
};
static_assert(offsetof(EFI_GCD_IO_SPACE_DESCRIPTOR, ImageHandle) == 24);
static_assert(sizeof(EFI_GCD_IO_SPACE_DESCRIPTOR) == 40);

typedef EFI_STATUS(EFIAPI *EFI_ADD_MEMORY_SPACE)(EFI_GCD_MEMORY_TYPE GcdMemoryType,
                                                 EFI_PHYSICAL_ADDRESS BaseAddress, UINT64 Length,
                                                 UINT64 Capabilities);
// Alignment is a power-of-two exponent, not a byte count: 12 asks for a 4 KiB boundary.
// BaseAddress is read or written according to GcdAllocateType and receives the address on success.
typedef EFI_STATUS(EFIAPI *EFI_ALLOCATE_MEMORY_SPACE)(EFI_GCD_ALLOCATE_TYPE GcdAllocateType,
                                                      EFI_GCD_MEMORY_TYPE GcdMemoryType, UINTN Alignment,
                                                      UINT64 Length, EFI_PHYSICAL_ADDRESS *BaseAddress,
                                                      EFI_HANDLE ImageHandle, EFI_HANDLE DeviceHandle);
typedef EFI_STATUS(EFIAPI *EFI_FREE_MEMORY_SPACE)(EFI_PHYSICAL_ADDRESS BaseAddress, UINT64 Length);
typedef EFI_STATUS(EFIAPI *EFI_REMOVE_MEMORY_SPACE)(EFI_PHYSICAL_ADDRESS BaseAddress, UINT64 Length);
// The caller supplies the descriptor storage; BaseAddress may lie anywhere inside the range being
// asked about.
typedef EFI_STATUS(EFIAPI *EFI_GET_MEMORY_SPACE_DESCRIPTOR)(EFI_PHYSICAL_ADDRESS BaseAddress,
                                                            EFI_GCD_MEMORY_SPACE_DESCRIPTOR *Descriptor);
typedef EFI_STATUS(EFIAPI *EFI_SET_MEMORY_SPACE_ATTRIBUTES)(EFI_PHYSICAL_ADDRESS BaseAddress, UINT64 Length,
                                                            UINT64 Attributes);
// The core allocates the array and hands it over through MemorySpaceMap; the caller releases it
// with FreePool.
typedef EFI_STATUS(EFIAPI *EFI_GET_MEMORY_SPACE_MAP)(UINTN *NumberOfDescriptors,
                                                     EFI_GCD_MEMORY_SPACE_DESCRIPTOR **MemorySpaceMap);
typedef EFI_STATUS(EFIAPI *EFI_ADD_IO_SPACE)(EFI_GCD_IO_TYPE GcdIoType, EFI_PHYSICAL_ADDRESS BaseAddress,
                                             UINT64 Length);
typedef EFI_STATUS(EFIAPI *EFI_ALLOCATE_IO_SPACE)(EFI_GCD_ALLOCATE_TYPE GcdAllocateType,
                                                  EFI_GCD_IO_TYPE GcdIoType, UINTN Alignment, UINT64 Length,
                                                  EFI_PHYSICAL_ADDRESS *BaseAddress, EFI_HANDLE ImageHandle,
                                                  EFI_HANDLE DeviceHandle);
typedef EFI_STATUS(EFIAPI *EFI_FREE_IO_SPACE)(EFI_PHYSICAL_ADDRESS BaseAddress, UINT64 Length);
typedef EFI_STATUS(EFIAPI *EFI_REMOVE_IO_SPACE)(EFI_PHYSICAL_ADDRESS BaseAddress, UINT64 Length);
typedef EFI_STATUS(EFIAPI *EFI_GET_IO_SPACE_DESCRIPTOR)(EFI_PHYSICAL_ADDRESS BaseAddress,
                                                        EFI_GCD_IO_SPACE_DESCRIPTOR *Descriptor);
// Ownership works as for the memory space map: the caller frees the returned array.
typedef EFI_STATUS(EFIAPI *EFI_GET_IO_SPACE_MAP)(UINTN *NumberOfDescriptors,
                                                 EFI_GCD_IO_SPACE_DESCRIPTOR **IoSpaceMap);
// EFI_NOT_FOUND: no driver was dispatched. EFI_ALREADY_STARTED: called from
// inside a dispatch.
typedef EFI_STATUS(EFIAPI *EFI_DISPATCH)(VOID);
// The volume handle and file name together pick one driver that waits for an explicit request. The
// call only makes it eligible; a later Dispatch runs it.
typedef EFI_STATUS(EFIAPI *EFI_SCHEDULE)(EFI_HANDLE FirmwareVolumeHandle, const EFI_GUID *FileName);
typedef EFI_STATUS(EFIAPI *EFI_TRUST)(EFI_HANDLE FirmwareVolumeHandle, const EFI_GUID *FileName);
// Takes a volume image already in memory, Size bytes long, and returns a handle for it. Drivers
// found in the volume do not start until Dispatch is called.
typedef EFI_STATUS(EFIAPI *EFI_PROCESS_FIRMWARE_VOLUME)(const VOID *FirmwareVolumeHeader, UINTN Size,
                                                        EFI_HANDLE *FirmwareVolumeHandle);
typedef EFI_STATUS(EFIAPI *EFI_SET_MEMORY_SPACE_CAPABILITIES)(EFI_PHYSICAL_ADDRESS BaseAddress, UINT64 Length,
                                                              UINT64 Capabilities);

// A 24-byte table header followed by 18 pointers of 8 bytes each: 24 + 18 * 8 = 168, the size
// asserted below.
struct EFI_DXE_SERVICES {
  EFI_TABLE_HEADER Hdr;

  // Global coherency domain: memory space.
  EFI_ADD_MEMORY_SPACE AddMemorySpace;
  EFI_ALLOCATE_MEMORY_SPACE AllocateMemorySpace;
  EFI_FREE_MEMORY_SPACE FreeMemorySpace;
  EFI_REMOVE_MEMORY_SPACE RemoveMemorySpace;
  EFI_GET_MEMORY_SPACE_DESCRIPTOR GetMemorySpaceDescriptor;
  EFI_SET_MEMORY_SPACE_ATTRIBUTES SetMemorySpaceAttributes;
  EFI_GET_MEMORY_SPACE_MAP GetMemorySpaceMap;

  // Global coherency domain: I/O space.
  EFI_ADD_IO_SPACE AddIoSpace;
  EFI_ALLOCATE_IO_SPACE AllocateIoSpace;
  EFI_FREE_IO_SPACE FreeIoSpace;
  EFI_REMOVE_IO_SPACE RemoveIoSpace;
  EFI_GET_IO_SPACE_DESCRIPTOR GetIoSpaceDescriptor;
  EFI_GET_IO_SPACE_MAP GetIoSpaceMap;

  // Dispatcher.
  EFI_DISPATCH Dispatch;
  EFI_SCHEDULE Schedule;
  EFI_TRUST Trust;
  EFI_PROCESS_FIRMWARE_VOLUME ProcessFirmwareVolume;

  // Stands apart from the other memory space calls because position is part of the interface:
  // placed among them, it would push the slots from AddIoSpace onward up by 8 bytes.
  EFI_SET_MEMORY_SPACE_CAPABILITIES SetMemorySpaceCapabilities;
};
static_assert(offsetof(EFI_DXE_SERVICES, AddMemorySpace) == 24);
static_assert(offsetof(EFI_DXE_SERVICES, GetMemorySpaceMap) == 72);
static_assert(offsetof(EFI_DXE_SERVICES, AddIoSpace) == 80);
static_assert(offsetof(EFI_DXE_SERVICES, GetIoSpaceMap) == 120);
static_assert(offsetof(EFI_DXE_SERVICES, Dispatch) == 128);
static_assert(offsetof(EFI_DXE_SERVICES, Schedule) == 136);
static_assert(offsetof(EFI_DXE_SERVICES, Trust) == 144);
static_assert(offsetof(EFI_DXE_SERVICES, ProcessFirmwareVolume) == 152);
static_assert(offsetof(EFI_DXE_SERVICES, SetMemorySpaceCapabilities) == 160);
static_assert(sizeof(EFI_DXE_SERVICES) == 168);

typedef EFI_DXE_SERVICES DXE_SERVICES;

// An inline variable is one object across all translation units, so including this header
// repeatedly causes no duplicate definitions.
inline EFI_GUID gEfiDxeServicesTableGuid = DXE_SERVICES_TABLE_GUID;
