/*
 * Gives port, memory-mapped, physical memory and control register access as thin typed wrappers
 * over the oq::io primitives. The width of an access follows from the type in the function's name.
 */
#include "IoLib.h"

#include "IoAccess.h"

using namespace oq::io;

namespace {

// The write functions return the value written, as EDK II's do.
template <class T> T WritePort(UINTN Port, T Value) {
  // Only the low 16 bits of Port are used.
  PortWrite((UINT16)Port, sizeof(T), Value);
  return Value;
}

// T is deduced from Value, so the callers' parameter types choose an access of 1, 2, 4 or 8 bytes.
template <class T> T WriteMemory(UINTN Address, T Value) {
  MemoryWrite(Address, sizeof(T), Value);
  return Value;
}

// The end, one past the last byte, must itself fit in 64 bits: 0xFFFFFFFFFFFFF000 with length
// 0x1000 sums to 2^64 and is refused.
BOOLEAN RangeFits(EFI_PHYSICAL_ADDRESS Address, UINTN Length) {
  UINT64 End;
  return !__builtin_add_overflow(Address, (UINT64)Length, &End);
}

}  // namespace

UINT8 IoRead8(UINTN Port) { return (UINT8)PortRead((UINT16)Port, 1); }
UINT16 IoRead16(UINTN Port) { return (UINT16)PortRead((UINT16)Port, 2); }
UINT32 IoRead32(UINTN Port) { return PortRead((UINT16)Port, 4); }
UINT8 IoWrite8(UINTN Port, UINT8 Value) { return WritePort(Port, Value); }
UINT16 IoWrite16(UINTN Port, UINT16 Value) { return WritePort(Port, Value); }
UINT32 IoWrite32(UINTN Port, UINT32 Value) { return WritePort(Port, Value); }

UINT8 MmioRead8(UINTN Address) { return (UINT8)MemoryRead(Address, 1); }
UINT16 MmioRead16(UINTN Address) { return (UINT16)MemoryRead(Address, 2); }
UINT32 MmioRead32(UINTN Address) { return (UINT32)MemoryRead(Address, 4); }
UINT64 MmioRead64(UINTN Address) { return MemoryRead(Address, 8); }
UINT8 MmioWrite8(UINTN Address, UINT8 Value) { return WriteMemory(Address, Value); }
UINT16 MmioWrite16(UINTN Address, UINT16 Value) { return WriteMemory(Address, Value); }
UINT32 MmioWrite32(UINTN Address, UINT32 Value) { return WriteMemory(Address, Value); }
UINT64 MmioWrite64(UINTN Address, UINT64 Value) { return WriteMemory(Address, Value); }

// A length of 0 succeeds without touching memory, even when Buffer is NULL.
BOOLEAN CopyFromPhysical(EFI_PHYSICAL_ADDRESS Address, VOID *Buffer, UINTN Length) {
  if ((Buffer == NULL && Length != 0) || !RangeFits(Address, Length)) {
    return FALSE;
  }
  return Length == 0 || PhysicalRead(Address, Buffer, Length);
}

BOOLEAN CopyToPhysical(EFI_PHYSICAL_ADDRESS Address, const VOID *Buffer, UINTN Length) {
  // The same checks as in CopyFromPhysical, made before anything is written.
  if ((Buffer == NULL && Length != 0) || !RangeFits(Address, Length)) {
    return FALSE;
  }
  return Length == 0 || PhysicalWrite(Address, Buffer, Length);
}

UINTN AsmReadCr0() { return ControlRegisterRead(0); }
UINTN AsmWriteCr0(UINTN Value) {
  ControlRegisterWrite(0, Value);
  return Value;
}
UINTN AsmReadCr3() { return ControlRegisterRead(3); }
UINTN AsmReadCr4() { return ControlRegisterRead(4); }
// On x86, loading CR3 drops the non-global TLB entries even when the value is unchanged.
VOID CpuFlushTlb() { ControlRegisterWrite(3, ControlRegisterRead(3)); }
