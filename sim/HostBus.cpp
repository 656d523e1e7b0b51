/*
 * Routes the simulated machine's port, MMIO and physical-memory accesses to device callbacks or to
 * byte vectors. Devices first register ranges, and each lookup then finds the range that holds the
 * address. Port accesses reach handlers alone, MMIO accesses try a handler and then memory, and
 * physical accesses use memory alone. Every access of a valid width ends in RecordAccess, which
 * appends it to the shared Recorder with a flag telling whether anything answered.
 */
#include "HostBus.h"

#include <cstring>
#include <sstream>

#include "Firmware.h"

namespace sim {

namespace {
// Mask of the low Width bytes: width 2 gives (1 << 16) - 1 = 0xFFFF. Width 8 is handled apart
// because shifting a 64-bit value by 64 is undefined in C++.
uint64_t AllOnes(unsigned Width) { return Width >= 8 ? ~0ull : ((1ull << (Width * 8)) - 1); }
bool ValidPortWidth(unsigned Width) { return Width == 1 || Width == 2 || Width == 4; }
bool ValidMmioWidth(unsigned Width) { return Width == 1 || Width == 2 || Width == 4 || Width == 8; }
std::string Hex(uint64_t V) {
  std::ostringstream S;
  S << "0x" << std::hex << V;
  return S.str();
}
}  // namespace

HostBus::HostBus(Recorder &Record) : Record_(Record) {}

void HostBus::AddPorts(UINT16 First, unsigned Count, PortHandler Handler) {
  for (const auto &R : Ports_) {
    // Two half-open ranges overlap when each starts before the other ends. Ports 0x70-0x71 and a
    // new range at 0x72 only touch, so both are accepted. The sums are computed in unsigned, so a
    // range that ends at port 0xFFFF does not wrap to 0.
    if (First < R.First + R.Count && R.First < First + Count) {
      ReportFault("port range " + Hex(First) + " overlaps a registered range at " + Hex(R.First));
      return;
    }
  }
  Ports_.push_back({First, Count, std::move(Handler)});
}

void HostBus::AddMmio(UINT64 Base, UINT64 Length, MmioHandler Handler) {
  for (const auto &R : Mmio_) {
    if (Base < R.Base + R.Length && R.Base < Base + Length) {
      ReportFault("MMIO window " + Hex(Base) + " overlaps a registered window at " + Hex(R.Base));
      return;
    }
  }
  Mmio_.push_back({Base, Length, std::move(Handler)});
}

// The returned span points into the vector kept in Memory_. Map nodes do not move when other
// regions are added, so a device may hold on to the span while the bus lives. An overlap yields an
// empty span and leaves the existing region as it was.
std::span<uint8_t> HostBus::AddMemory(UINT64 Base, size_t Length) {
  for (auto &[RegionBase, Bytes] : Memory_) {
    if (Base < RegionBase + Bytes.size() && RegionBase < Base + Length) {
      ReportFault("memory region " + Hex(Base) + " overlaps the region at " + Hex(RegionBase));
      return {};
    }
  }
  auto &Bytes = Memory_[Base];
  Bytes.assign(Length, 0);
  return {Bytes.data(), Bytes.size()};
}

std::span<uint8_t> HostBus::Memory(UINT64 Address, size_t Length) {
  // upper_bound gives the first region that starts above Address, so the one before it is the only
  // candidate. If there is none before it, Address lies below every region.
  auto It = Memory_.upper_bound(Address);
  if (It == Memory_.begin()) {
    return {};
  }
  --It;
  auto &[Base, Bytes] = *It;
  // Compares by subtraction, so that a large Length cannot overflow the sum. With a region of
  // 0x100 bytes at 0x1000, address 0x10F8 has offset 0xF8 and 8 bytes left: a length of 8 fits, 16
  // gives an empty span.
  if (Address - Base > Bytes.size() || Length > Bytes.size() - (Address - Base)) {
    return {};
  }
  return {Bytes.data() + (Address - Base), Length};
}

const HostBus::PortRange *HostBus::FindPort(UINT16 Port) const {
  for (const auto &R : Ports_) {
    if (Port >= R.First && Port < R.First + R.Count) {
      return &R;
    }
  }
  return nullptr;
}

const HostBus::MmioRange *HostBus::FindMmio(UINT64 Address) const {
  for (const auto &R : Mmio_) {
    // Once Address is known to be at or above the base, the difference cannot wrap, and it is the
    // same offset the handler will receive.
    if (Address >= R.Base && Address - R.Base < R.Length) {
      return &R;
    }
  }
  return nullptr;
}

// Handled tells a real answer from the default: a read that returned all ones may come from a
// device or from an empty bus, and only this flag separates the two.
void HostBus::RecordAccess(AccessKind Kind, uint64_t Address, unsigned Width, uint64_t Value, bool Handled) {
  AccessRecord A;
  static_cast<RecordStamp &>(A) = Record_.Stamp();
  A.Kind = Kind;
  A.Address = Address;
  A.Width = Width;
  A.Value = Value;
  A.Handled = Handled;
  Record_.Accesses.push_back(A);
}

UINT32 HostBus::IoRead(UINT16 Port, unsigned Width) {
  if (!ValidPortWidth(Width)) {
    ReportFault("port read of width " + std::to_string(Width));
    return 0;
  }
  const auto *R = FindPort(Port);
  // The default stands when no range matches, and also when the range has no Read callback.
  UINT32 Value = static_cast<UINT32>(AllOnes(Width));
  if (R != nullptr && R->Handler.Read) {
    // The mask cuts off bits a handler returns beyond the width, so a byte read that returns 0x1FF
    // is seen and recorded as 0xFF.
    Value = R->Handler.Read(Port, Width) & static_cast<UINT32>(AllOnes(Width));
  }
  RecordAccess(AccessKind::PortRead, Port, Width, Value, R != nullptr && R->Handler.Read);
  return Value;
}

void HostBus::IoWrite(UINT16 Port, unsigned Width, UINT32 Value) {
  if (!ValidPortWidth(Width)) {
    ReportFault("port write of width " + std::to_string(Width));
    return;
  }
  Value &= static_cast<UINT32>(AllOnes(Width));
  const auto *R = FindPort(Port);
  // Recorded before the handler runs: a write that resets the machine
  // (port 0xCF9) still shows in the record.
  RecordAccess(AccessKind::PortWrite, Port, Width, Value, R != nullptr && R->Handler.Write);
  if (R != nullptr && R->Handler.Write) {
    R->Handler.Write(Port, Width, Value);
  }
}

UINT64 HostBus::MmioRead(UINT64 Address, unsigned Width) {
  if (!ValidMmioWidth(Width)) {
    ReportFault("MMIO read of width " + std::to_string(Width));
    return 0;
  }
  UINT64 Value = AllOnes(Width);
  bool Handled = false;
  // A handler with a Read callback takes precedence over memory at the same address. A window
  // registered without one falls through to the memory.
  if (const auto *R = FindMmio(Address); R != nullptr && R->Handler.Read) {
    Value = R->Handler.Read(Address - R->Base, Width) & AllOnes(Width);
    Handled = true;
  } else if (auto Bytes = Memory(Address, Width); !Bytes.empty()) {
    // The all-ones default must be cleared first, as memcpy replaces only Width bytes and would
    // leave ones in the rest.
    Value = 0;
    std::memcpy(&Value, Bytes.data(), Width);
    Handled = true;
  }
  RecordAccess(AccessKind::MmioRead, Address, Width, Value, Handled);
  return Value;
}

void HostBus::MmioWrite(UINT64 Address, unsigned Width, UINT64 Value) {
  if (!ValidMmioWidth(Width)) {
    ReportFault("MMIO write of width " + std::to_string(Width));
    return;
  }
  Value &= AllOnes(Width);
  const auto *R = FindMmio(Address);
  // Memory is looked up even when a handler will take the write, because the record needs to know
  // beforehand whether anything accepts it. With both present, only the handler gets the value.
  auto Bytes = Memory(Address, Width);
  RecordAccess(AccessKind::MmioWrite, Address, Width, Value,
               (R != nullptr && R->Handler.Write) || !Bytes.empty());
  if (R != nullptr && R->Handler.Write) {
    R->Handler.Write(Address - R->Base, Width, Value);
  } else if (!Bytes.empty()) {
    std::memcpy(Bytes.data(), &Value, Width);
  }
}

bool HostBus::PhysicalRead(UINT64 Address, void *Buffer, size_t Length) {
  auto Bytes = Memory(Address, Length);
  // A zero-length transfer succeeds at any address and with a null buffer. Otherwise one region
  // must hold the whole range, so nothing is copied partially.
  bool Ok = Length == 0 || (!Bytes.empty() && Buffer != nullptr);
  if (Ok && Length != 0) {
    std::memcpy(Buffer, Bytes.data(), Length);
  }
  // The record carries the length in the width field and 0 as the value; the bytes themselves are
  // not kept.
  RecordAccess(AccessKind::MemoryRead, Address, static_cast<unsigned>(Length), 0, Ok);
  return Ok;
}

bool HostBus::PhysicalWrite(UINT64 Address, const void *Buffer, size_t Length) {
  auto Bytes = Memory(Address, Length);
  bool Ok = Length == 0 || (!Bytes.empty() && Buffer != nullptr);
  if (Ok && Length != 0) {
    std::memcpy(Bytes.data(), Buffer, Length);
  }
  // Recorded after the copy, unlike port and MMIO writes: no callback runs here that could end the
  // machine first.
  RecordAccess(AccessKind::MemoryWrite, Address, static_cast<unsigned>(Length), 0, Ok);
  return Ok;
}

}  // namespace sim
