// The OQ_HOST_SEAM table the firmware publishes in the configuration table.
// The library layer's IoRead8/MmioRead32/physical-memory functions of every
// loaded module call through it into the current machine's bus.
#include "HostSeam.h"

#include "Firmware.h"

namespace sim {

namespace {
// The machine is looked up inside each call and not stored, so a module that keeps the table
// pointer reaches whichever machine is current at that moment. The width is checked by the bus.
UINT32 EFIAPI SeamIoRead(UINT16 Port, UINTN Width) {
  return Firmware::Service([&] { return Firmware::Current().Bus().IoRead(Port, static_cast<unsigned>(Width)); });
}
VOID EFIAPI SeamIoWrite(UINT16 Port, UINTN Width, UINT32 Value) {
  Firmware::Service([&] { Firmware::Current().Bus().IoWrite(Port, static_cast<unsigned>(Width), Value); });
}
UINT64 EFIAPI SeamMmioRead(UINT64 Address, UINTN Width) {
  return Firmware::Service(
      [&] { return Firmware::Current().Bus().MmioRead(Address, static_cast<unsigned>(Width)); });
}
VOID EFIAPI SeamMmioWrite(UINT64 Address, UINTN Width, UINT64 Value) {
  Firmware::Service([&] { Firmware::Current().Bus().MmioWrite(Address, static_cast<unsigned>(Width), Value); });
}
BOOLEAN EFIAPI SeamPhysicalRead(UINT64 Address, VOID *Buffer, UINTN Length) {
  // The explicit return type makes the result a BOOLEAN, the type the C interface promises, from
  // the bus's bool.
  return Firmware::Service([&]() -> BOOLEAN {
    return Firmware::Current().Bus().PhysicalRead(Address, Buffer, Length) ? TRUE : FALSE;
  });
}
BOOLEAN EFIAPI SeamPhysicalWrite(UINT64 Address, const VOID *Buffer, UINTN Length) {
  return Firmware::Service([&]() -> BOOLEAN {
    return Firmware::Current().Bus().PhysicalWrite(Address, Buffer, Length) ? TRUE : FALSE;
  });
}

// The entries are positional and must keep the order of the OQ_HOST_SEAM fields. constinit has the
// table filled before any dynamic initialisation, so it can be published at any time.
constinit OQ_HOST_SEAM gSeam = {OQ_HOST_SEAM_REVISION, 0, SeamIoRead, SeamIoWrite, SeamMmioRead,
                                SeamMmioWrite,         SeamPhysicalRead, SeamPhysicalWrite};
}  // namespace

// The table has static storage and is shared by all machines in the process; callers must not free
// it.
OQ_HOST_SEAM *HostSeamTable() { return &gSeam; }

}  // namespace sim
