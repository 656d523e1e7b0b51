// The machine's buses as the host seam (lib/support/HostSeam.h) sees them: port I/O
// and MMIO dispatched to handlers that devices register, and low physical
// memory as sparse regions. Every access is recorded. The bus is part of the
// machine, not of one boot: what a device keeps (the CMOS bank) survives a
// reset.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "Recorder.h"
#include "Uefi.h"

namespace sim {

struct PortHandler {
  // Width is 1, 2 or 4.
  std::function<UINT32(UINT16 Port, unsigned Width)> Read;
  std::function<void(UINT16 Port, unsigned Width, UINT32 Value)> Write;
};

struct MmioHandler {
  // Width is 1, 2, 4 or 8; Offset is relative to the window's base.
  std::function<UINT64(UINT64 Offset, unsigned Width)> Read;
  std::function<void(UINT64 Offset, unsigned Width, UINT64 Value)> Write;
};

class HostBus {
 public:
  explicit HostBus(Recorder &Record);

  // Ports First .. First+Count-1. Overlapping registrations are a fault.
  void AddPorts(UINT16 First, unsigned Count, PortHandler Handler);
  void AddMmio(UINT64 Base, UINT64 Length, MmioHandler Handler);
  // Backs [Base, Base+Length) with zero-filled memory and returns it. MMIO
  // reads and writes inside a region reach the memory too.
  std::span<uint8_t> AddMemory(UINT64 Base, size_t Length);
  // The bytes at [Address, Address+Length) if one region holds them all.
  std::span<uint8_t> Memory(UINT64 Address, size_t Length);

  // The seam's operations. An unhandled read gives all ones, as a floating
  // bus does; an unhandled write is dropped. Both are recorded as unhandled.
  UINT32 IoRead(UINT16 Port, unsigned Width);
  void IoWrite(UINT16 Port, unsigned Width, UINT32 Value);
  UINT64 MmioRead(UINT64 Address, unsigned Width);
  void MmioWrite(UINT64 Address, unsigned Width, UINT64 Value);
  bool PhysicalRead(UINT64 Address, void *Buffer, size_t Length);
  bool PhysicalWrite(UINT64 Address, const void *Buffer, size_t Length);

 private:
  struct PortRange {
    UINT16 First;
    unsigned Count;
    PortHandler Handler;
  };
  struct MmioRange {
    UINT64 Base;
    UINT64 Length;
    MmioHandler Handler;
  };
  const PortRange *FindPort(UINT16 Port) const;
  const MmioRange *FindMmio(UINT64 Address) const;
  void RecordAccess(AccessKind Kind, uint64_t Address, unsigned Width, uint64_t Value, bool Handled);
  Recorder &Record_;
  std::vector<PortRange> Ports_;
  std::vector<MmioRange> Mmio_;
  std::map<UINT64, std::vector<uint8_t>> Memory_;  // by base address
};

}  // namespace sim
