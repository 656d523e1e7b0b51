// The raw accesses under IoLib, one implementation per build: the
// instructions and pointers in IoAccessImage.cpp, the host seam in
// IoAccessHost.cpp. Private to the library.
#pragma once

#include "Uefi.h"

namespace oq::io {

// Width is 1, 2, 4 (ports) or 1, 2, 4, 8 (memory) bytes.
UINT32 PortRead(UINT16 Port, UINTN Width);
VOID PortWrite(UINT16 Port, UINTN Width, UINT32 Value);
UINT64 MemoryRead(UINTN Address, UINTN Width);
VOID MemoryWrite(UINTN Address, UINTN Width, UINT64 Value);
BOOLEAN PhysicalRead(UINT64 Address, VOID *Buffer, UINTN Length);
BOOLEAN PhysicalWrite(UINT64 Address, const VOID *Buffer, UINTN Length);
// Control registers CR0, CR3 and CR4 (Register is 0, 3 or 4).
UINTN ControlRegisterRead(UINTN Register);
VOID ControlRegisterWrite(UINTN Register, UINTN Value);

}  // namespace oq::io
