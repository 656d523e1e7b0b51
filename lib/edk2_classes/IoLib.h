// Port I/O, MMIO and low physical memory, with EDK II's IoLib names. In a
// PE32+ image these are the in/out instructions and volatile accesses; in the
// host build they go through the OQ_HOST_SEAM table (HostSeam.h) that the
// simulated firmware publishes. Without that table reads give all ones (or
// FALSE) and writes are dropped.
#pragma once

#include "Uefi.h"

UINT8 IoRead8(UINTN Port);
UINT16 IoRead16(UINTN Port);
UINT32 IoRead32(UINTN Port);
UINT8 IoWrite8(UINTN Port, UINT8 Value);
UINT16 IoWrite16(UINTN Port, UINT16 Value);
UINT32 IoWrite32(UINTN Port, UINT32 Value);

UINT8 MmioRead8(UINTN Address);
UINT16 MmioRead16(UINTN Address);
UINT32 MmioRead32(UINTN Address);
UINT64 MmioRead64(UINTN Address);
UINT8 MmioWrite8(UINTN Address, UINT8 Value);
UINT16 MmioWrite16(UINTN Address, UINT16 Value);
UINT32 MmioWrite32(UINTN Address, UINT32 Value);
UINT64 MmioWrite64(UINTN Address, UINT64 Value);

// Copies Length bytes of physical memory at Address (identity-mapped during
// boot services) into Buffer, or Buffer into memory. FALSE when the range
// wraps around the address space or, on the host, is not backed.
BOOLEAN CopyFromPhysical(EFI_PHYSICAL_ADDRESS Address, VOID *Buffer, UINTN Length);
BOOLEAN CopyToPhysical(EFI_PHYSICAL_ADDRESS Address, const VOID *Buffer, UINTN Length);

// The processor's control registers, with EDK II's BaseLib names; the host
// build has none (they read 0). CpuFlushTlb writes CR3 back.
UINTN AsmReadCr0();
UINTN AsmWriteCr0(UINTN Value);
UINTN AsmReadCr3();
UINTN AsmReadCr4();
VOID CpuFlushTlb();
