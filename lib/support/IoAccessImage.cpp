// Port I/O, MMIO and physical memory on the machine itself.
#if defined(OQ_UEFI_IMAGE)
#include "IoAccess.h"
#include "LibConstructors.h"

namespace oq::io {

// Widths 1 and 2 are picked out and anything else becomes a 32-bit access. The narrow results are
// zero-extended, so a byte of 0xFF comes back as 0x000000FF.
UINT32 PortRead(UINT16 Port, UINTN Width) {
  if (Width == 1) {
    UINT8 V;
    // The data must pass through the accumulator, and the port is either an immediate up to 255 or
    // DX. Volatile keeps the instruction even when the result is unused, because reading a port
    // can change the device.
    __asm__ __volatile__("inb %w1, %b0" : "=a"(V) : "Nd"(Port));
    return V;
  }
  if (Width == 2) {
    UINT16 V;
    __asm__ __volatile__("inw %w1, %w0" : "=a"(V) : "Nd"(Port));
    return V;
  }
  UINT32 V;
  __asm__ __volatile__("inl %w1, %0" : "=a"(V) : "Nd"(Port));
  return V;
}

// Only the low Width bytes of Value go out: 0x1234 with Width 1 writes 0x34.
VOID PortWrite(UINT16 Port, UINTN Width, UINT32 Value) {
  if (Width == 1) {
    __asm__ __volatile__("outb %b0, %w1" : : "a"((UINT8)Value), "Nd"(Port));
  } else if (Width == 2) {
    __asm__ __volatile__("outw %w0, %w1" : : "a"((UINT16)Value), "Nd"(Port));
  } else {
    __asm__ __volatile__("outl %0, %w1" : : "a"(Value), "Nd"(Port));
  }
}

// Volatile accesses of the natural width: a device register must see one
// access of exactly that size.
UINT64 MemoryRead(UINTN Address, UINTN Width) {
  switch (Width) {
  case 1:
    return *reinterpret_cast<volatile UINT8 *>(Address);
  case 2:
    return *reinterpret_cast<volatile UINT16 *>(Address);
  case 4:
    return *reinterpret_cast<volatile UINT32 *>(Address);
  // Every width other than 1, 2 and 4 lands here and reads eight bytes.
  default:
    return *reinterpret_cast<volatile UINT64 *>(Address);
  }
}

VOID MemoryWrite(UINTN Address, UINTN Width, UINT64 Value) {
  switch (Width) {
  case 1:
    *reinterpret_cast<volatile UINT8 *>(Address) = (UINT8)Value;
    break;
  case 2:
    *reinterpret_cast<volatile UINT16 *>(Address) = (UINT16)Value;
    break;
  case 4:
    *reinterpret_cast<volatile UINT32 *>(Address) = (UINT32)Value;
    break;
  default:
    *reinterpret_cast<volatile UINT64 *>(Address) = Value;
    break;
  }
}

// Byte by byte through volatile pointers: low memory starts at address 0,
// which the compiler must not treat as a null pointer.
BOOLEAN PhysicalRead(UINT64 Address, VOID *Buffer, UINTN Length) {
  // The physical address is used directly as a pointer, so the range must be mapped one to one.
  auto *Source = reinterpret_cast<volatile const UINT8 *>((UINTN)Address);
  auto *Target = static_cast<UINT8 *>(Buffer);
  for (UINTN I = 0; I < Length; I++) {
    Target[I] = Source[I];
  }
  // Nothing here detects a failed access, so the answer is TRUE for any Length, 0 included.
  return TRUE;
}

BOOLEAN PhysicalWrite(UINT64 Address, const VOID *Buffer, UINTN Length) {
  auto *Target = reinterpret_cast<volatile UINT8 *>((UINTN)Address);
  auto *Source = static_cast<const UINT8 *>(Buffer);
  for (UINTN I = 0; I < Length; I++) {
    Target[I] = Source[I];
  }
  return TRUE;
}

UINTN ControlRegisterRead(UINTN Register) {
  // Preset so that a register number other than 0, 3 or 4 reads as 0.
  UINTN Value = 0;
  if (Register == 0) {
    __asm__ __volatile__("mov %%cr0, %0" : "=r"(Value));
  } else if (Register == 3) {
    __asm__ __volatile__("mov %%cr3, %0" : "=r"(Value));
  } else if (Register == 4) {
    __asm__ __volatile__("mov %%cr4, %0" : "=r"(Value));
  }
  return Value;
}

VOID ControlRegisterWrite(UINTN Register, UINTN Value) {
  if (Register == 0) {
    // The memory clobber keeps the compiler from moving memory accesses across the write, which
    // can change how addresses are translated or protected.
    __asm__ __volatile__("mov %0, %%cr0" : : "r"(Value) : "memory");
  } else if (Register == 3) {
    __asm__ __volatile__("mov %0, %%cr3" : : "r"(Value) : "memory");
  } else if (Register == 4) {
    __asm__ __volatile__("mov %0, %%cr4" : : "r"(Value) : "memory");
  }
}

}  // namespace oq::io

// The instructions above need no setup; the empty body satisfies the constructor call that both
// builds share.
VOID IoLibConstructor(EFI_SYSTEM_TABLE *SystemTable) {}

#endif
