// Port I/O, MMIO and physical memory of the simulated machine, reached
// through the host seam table of the configuration table.
#if !defined(OQ_UEFI_IMAGE)
#include "HostSeam.h"
#include "IoAccess.h"
#include "LibConstructors.h"
#include "UefiLib.h"

namespace {

OQ_HOST_SEAM *gSeam;

}  // namespace

VOID IoLibConstructor(EFI_SYSTEM_TABLE *SystemTable) {
  VOID *Table = NULL;
  EfiGetSystemConfigurationTable(&gOqHostSeamGuid, &Table);
  gSeam = static_cast<OQ_HOST_SEAM *>(Table);
  if (gSeam != NULL && gSeam->Revision < OQ_HOST_SEAM_REVISION) {
    gSeam = NULL;
  }
}

namespace oq::io {

// Without a simulated device, reads float high as on an empty bus.
UINT32 PortRead(UINT16 Port, UINTN Width) {
  if (gSeam == NULL || gSeam->IoRead == NULL) {
    return Width == 1 ? 0xFF : (Width == 2 ? 0xFFFF : 0xFFFFFFFF);
  }
  return gSeam->IoRead(Port, Width);
}

VOID PortWrite(UINT16 Port, UINTN Width, UINT32 Value) {
  if (gSeam != NULL && gSeam->IoWrite != NULL) {
    gSeam->IoWrite(Port, Width, Value);
  }
}

UINT64 MemoryRead(UINTN Address, UINTN Width) {
  if (gSeam == NULL || gSeam->MmioRead == NULL) {
    return Width >= 8 ? ~(UINT64)0 : (((UINT64)1 << (8 * Width)) - 1);
  }
  return gSeam->MmioRead(Address, Width);
}

VOID MemoryWrite(UINTN Address, UINTN Width, UINT64 Value) {
  if (gSeam != NULL && gSeam->MmioWrite != NULL) {
    gSeam->MmioWrite(Address, Width, Value);
  }
}

BOOLEAN PhysicalRead(UINT64 Address, VOID *Buffer, UINTN Length) {
  return gSeam != NULL && gSeam->PhysicalRead != NULL && gSeam->PhysicalRead(Address, Buffer, Length);
}

BOOLEAN PhysicalWrite(UINT64 Address, const VOID *Buffer, UINTN Length) {
  return gSeam != NULL && gSeam->PhysicalWrite != NULL && gSeam->PhysicalWrite(Address, Buffer, Length);
}

// The simulated machine has no paging: the registers read 0 (no page
// tables, nothing to change) and writes are dropped.
UINTN ControlRegisterRead(UINTN Register) { return 0; }

VOID ControlRegisterWrite(UINTN Register, UINTN Value) {}

}  // namespace oq::io

#endif
