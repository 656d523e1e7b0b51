// The seam through which the host build reaches hardware. Images reach port
// I/O, MMIO and low physical memory only through the library layer's
// IoRead8/IoWrite8, MmioRead16/MmioRead32 and physical-memory functions. In a
// PE32+ image those are the real instructions and pointers; in the host build
// they call this table, which the simulated firmware publishes as a
// configuration table entry under OQ_HOST_SEAM_GUID. Because every loaded copy
// of an image finds the table through its own system table, each copy reaches
// the same simulated devices without any shared module global.
#pragma once

#include "Uefi.h"

#define OQ_HOST_SEAM_GUID \
  { 0x5f0e8a41, 0x2c7b, 0x4d39, { 0x9a, 0x61, 0x0b, 0x7e, 0x33, 0xd2, 0x5c, 0x18 } }

#define OQ_HOST_SEAM_REVISION 1

struct OQ_HOST_SEAM {
  UINT32 Revision;
  UINT32 Reserved;
  // Port I/O. Width is 1, 2 or 4 bytes.
  UINT32(EFIAPI *IoRead)(UINT16 Port, UINTN Width);
  VOID(EFIAPI *IoWrite)(UINT16 Port, UINTN Width, UINT32 Value);
  // Memory-mapped I/O. Width is 1, 2, 4 or 8 bytes.
  UINT64(EFIAPI *MmioRead)(UINT64 Address, UINTN Width);
  VOID(EFIAPI *MmioWrite)(UINT64 Address, UINTN Width, UINT64 Value);
  // Low physical memory (the legacy region below 1 MiB and similar). A read
  // outside what the simulated machine backs returns FALSE and no bytes.
  BOOLEAN(EFIAPI *PhysicalRead)(UINT64 Address, VOID *Buffer, UINTN Length);
  BOOLEAN(EFIAPI *PhysicalWrite)(UINT64 Address, const VOID *Buffer, UINTN Length);
};
static_assert(offsetof(OQ_HOST_SEAM, IoRead) == 8);
static_assert(offsetof(OQ_HOST_SEAM, PhysicalWrite) == 48);

inline EFI_GUID gOqHostSeamGuid = OQ_HOST_SEAM_GUID;
