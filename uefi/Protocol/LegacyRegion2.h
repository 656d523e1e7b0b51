// EFI_LEGACY_REGION2_PROTOCOL (PI 1.8): decoding and
// write protection of the legacy memory region 0xC0000-0xFFFFF.
#pragma once

#include "../Uefi.h"

#define EFI_LEGACY_REGION2_PROTOCOL_GUID \
  { 0x70101eaf, 0x0085, 0x440c, { 0xb3, 0x56, 0x8e, 0xe3, 0x6f, 0xef, 0x24, 0xf0 } }

enum EFI_LEGACY_REGION_ATTRIBUTE : UINT32 {
  LegacyRegionDecoded,
  LegacyRegionNotDecoded,
  LegacyRegionWriteEnabled,
  LegacyRegionWriteDisabled,
  LegacyRegionAttributeMax
};

struct EFI_LEGACY_REGION_DESCRIPTOR {
  UINT32 Start;
  UINT32 Length;
  EFI_LEGACY_REGION_ATTRIBUTE Attribute;
  UINT32 Granularity;
};
static_assert(sizeof(EFI_LEGACY_REGION_DESCRIPTOR) == 16);

struct EFI_LEGACY_REGION2_PROTOCOL;

// Granularity returns the size of the chunks the chipset actually switches;
// a range is widened to whole chunks.
typedef EFI_STATUS(EFIAPI *EFI_LEGACY_REGION2_DECODE)(EFI_LEGACY_REGION2_PROTOCOL *This, UINT32 Start,
                                                      UINT32 Length, UINT32 *Granularity, BOOLEAN *On);
typedef EFI_STATUS(EFIAPI *EFI_LEGACY_REGION2_LOCK)(EFI_LEGACY_REGION2_PROTOCOL *This, UINT32 Start,
                                                    UINT32 Length, UINT32 *Granularity);
typedef EFI_STATUS(EFIAPI *EFI_LEGACY_REGION2_BOOT_LOCK)(EFI_LEGACY_REGION2_PROTOCOL *This, UINT32 Start,
                                                         UINT32 Length, UINT32 *Granularity);
typedef EFI_STATUS(EFIAPI *EFI_LEGACY_REGION2_UNLOCK)(EFI_LEGACY_REGION2_PROTOCOL *This, UINT32 Start,
                                                      UINT32 Length, UINT32 *Granularity);
typedef EFI_STATUS(EFIAPI *EFI_LEGACY_REGION_GET_INFO)(EFI_LEGACY_REGION2_PROTOCOL *This,
                                                       UINT32 *DescriptorCount,
                                                       EFI_LEGACY_REGION_DESCRIPTOR **Descriptor);

struct EFI_LEGACY_REGION2_PROTOCOL {
  EFI_LEGACY_REGION2_DECODE Decode;
  EFI_LEGACY_REGION2_LOCK Lock;
  EFI_LEGACY_REGION2_BOOT_LOCK BootLock;
  // The member is spelled UnLock in the PI text and Unlock in much code
  // written against it; both names reach the same slot.
  union {
    EFI_LEGACY_REGION2_UNLOCK UnLock;
    EFI_LEGACY_REGION2_UNLOCK Unlock;
  };
  EFI_LEGACY_REGION_GET_INFO GetInfo;
};
static_assert(offsetof(EFI_LEGACY_REGION2_PROTOCOL, Lock) == 8);
static_assert(offsetof(EFI_LEGACY_REGION2_PROTOCOL, BootLock) == 16);
static_assert(offsetof(EFI_LEGACY_REGION2_PROTOCOL, UnLock) == 24);
static_assert(offsetof(EFI_LEGACY_REGION2_PROTOCOL, GetInfo) == 32);
static_assert(sizeof(EFI_LEGACY_REGION2_PROTOCOL) == 40);

inline EFI_GUID gEfiLegacyRegion2ProtocolGuid = EFI_LEGACY_REGION2_PROTOCOL_GUID;
