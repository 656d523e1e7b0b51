/*
 * Simulates a PCI root bridge, the functions behind it and a memory-mapped window onto their
 * configuration space. Configuration cycles from the root bridge protocol, from a function's PCI
 * I/O protocol and from the window all meet in ConfigRead and ConfigWrite, which find the function
 * by its address and log the access. The bridge holds bare pointers to configuration spaces that
 * the devices own; a device adds its own when built and removes it when destroyed, so the bridge
 * must outlive its devices. Memory and port cycles of the root bridge go to the machine's bus
 * instead. Walk turns a width code and a count into single accesses for both protocols.
 */
#include "Pci.h"

#include <cstring>
#include <stdexcept>

#include "PathNodes.h"

namespace sim {
namespace {

// One byte for each part, so two addresses cannot share a key: bus 1, device 2, function 3 gives
// 0x010203.
UINT32 Key(UINT8 Bus, UINT8 Device, UINT8 Function) { return UINT32(Bus) << 16 | UINT32(Device) << 8 | Function; }

// The width codes of both protocols: 0-3 plain, 4-7 FIFO (the address stays),
// 8-11 fill (the buffer element stays). Calls Access(Index, Width, Element)
// for each of Count elements, Index counting address steps.
template <class F> EFI_STATUS Walk(UINT32 Code, UINTN Count, VOID *Buffer, F &&Access) {
  // Checked before the loop, so a refused call makes no access at all. A null buffer is refused
  // even when Count is 0.
  if (Code >= 12 || Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The low two bits give the width within each group of four: code 6 is FIFO with 1 << 2 = 4
  // bytes.
  unsigned Width = 1u << (Code & 3);
  bool Fifo = Code >= 4 && Code < 8;
  bool Fill = Code >= 8;
  auto *B = static_cast<uint8_t *>(Buffer);
  for (UINTN I = 0; I < Count; I++) {
    // Three elements with code 5 (FIFO, 2 bytes) use index 0 each time and buffer offsets 0, 2 and
    // 4. With code 9 (fill, 2 bytes) the index runs 0, 1, 2 and the buffer offset stays 0.
    Access(Fifo ? 0 : I, Width, B + (Fill ? 0 : I * Width));
  }
  return EFI_SUCCESS;
}

// memcpy copes with a buffer that is not aligned to the width. V starts at 0, so a short value is
// zero-extended on a little-endian host. Width may be at most 8.
UINT64 Load(const uint8_t *P, unsigned Width) {
  UINT64 V = 0;
  std::memcpy(&V, P, Width);
  return V;
}

void Store(uint8_t *P, unsigned Width, UINT64 V) { std::memcpy(P, &V, Width); }

}  // namespace

// ---- Configuration space -------------------------------------------------------------

PciConfig PciConfig::Endpoint(UINT16 Vendor, UINT16 Device, UINT8 BaseClass, UINT8 SubClass, UINT8 Interface) {
  PciConfig C;
  // Set ignores WriteMask, so these identity registers get their values without becoming writable
  // for a driver.
  C.Set(0x00, 2, Vendor);
  C.Set(0x02, 2, Device);
  C.Set(0x09, 1, Interface);
  C.Set(0x0A, 1, SubClass);
  C.Set(0x0B, 1, BaseClass);
  // The command register, cache line size, latency timer and interrupt line are open to writes;
  // the status register at 0x06 is not opened here.
  for (UINT32 O : {0x04u, 0x05u, 0x0Cu, 0x0Du, 0x3Cu}) {
    C.WriteMask[O] = 0xFF;
  }
  // The six base address registers. Every bit is writable, so they read back exactly what was
  // written; a function that should answer a sizing probe needs mask bits cleared.
  for (UINT32 O = 0x10; O < 0x28; O++) C.WriteMask[O] = 0xFF;
  // The area after the standard header, up to the end of the 4 KiB space.
  for (UINT32 O = 0x40; O < 4096; O++) C.WriteMask[O] = 0xFF;
  return C;
}

UINT64 PciConfig::Read(UINT32 Offset, unsigned Width) const {
  // A read that crosses the end gives all ones as a whole, even if its first bytes exist: in 4096
  // bytes, offset 4094 with width 4 would need 4098.
  if (Offset + Width > Bytes.size()) {
    return ~UINT64(0);
  }
  return Load(&Bytes[Offset], Width);
}

// Works byte by byte and keeps the bits whose mask bit is clear: old 0xA5, mask 0x0F and new 0x3C
// give 0xAC. Bytes past the end are dropped, while those before it are still written.
void PciConfig::Write(UINT32 Offset, unsigned Width, UINT64 Value) {
  for (unsigned I = 0; I < Width && Offset + I < Bytes.size(); I++) {
    uint8_t M = WriteMask[Offset + I];
    uint8_t V = uint8_t(Value >> (8 * I));
    Bytes[Offset + I] = uint8_t((Bytes[Offset + I] & ~M) | (V & M));
  }
}

// Bypasses WriteMask, for values that come from the device itself and not from a driver's write.
void PciConfig::Set(UINT32 Offset, unsigned Width, UINT64 Value) {
  for (unsigned I = 0; I < Width && Offset + I < Bytes.size(); I++) {
    Bytes[Offset + I] = uint8_t(Value >> (8 * I));
  }
}

// ---- Root bridge --------------------------------------------------------------------

PciRootBridge::PciRootBridge(Firmware &Fw, const Options &O) : Device(Fw), Options_(O) {
  ACPI_HID_DEVICE_PATH A{};
  // The hardware ID is PNP0A08 for a PCI Express root and PNP0A03 for a conventional one.
  A.HID = EISA_PNP_ID(O.Express ? 0x0A08 : 0x0A03);
  A.UID = O.Uid;
  SetPath(MakePath({StructNode(A, ACPI_DEVICE_PATH, ACPI_DP)}));
  // The static callbacks receive only the interface pointer; Self ties it to this object for
  // OwnerOf.
  Rb_.Self = this;
  auto &P = Rb_.Interface;
  P.Pci.Read = PciReadFn;
  P.Pci.Write = PciWriteFn;
  P.Mem.Read = MemReadFn;
  P.Mem.Write = MemWriteFn;
  P.Io.Read = IoReadFn;
  P.Io.Write = IoWriteFn;
  P.GetAttributes = GetAttributesFn;
  P.SegmentNumber = O.Segment;
  Attach();
}

PciRootBridge::~PciRootBridge() { Detach(); }

void PciRootBridge::Install() {
  Rb_.Interface.ParentHandle = nullptr;
  Publish({{&gEfiPciRootBridgeIoProtocolGuid, &Rb_.Interface}});
}

// Null means that nothing sits at this address; ConfigRead and ConfigWrite both accept that.
PciConfig *PciRootBridge::Function(UINT8 Bus, UINT8 Device, UINT8 Function) {
  auto It = Functions_.find(Key(Bus, Device, Function));
  return It == Functions_.end() ? nullptr : It->second;
}

void PciRootBridge::AddFunction(UINT8 Bus, UINT8 Device, UINT8 Function, PciConfig *Config) {
  // A bus number needs no check, since UINT8 covers its whole range. The insertion runs only after
  // the range checks, and a duplicate leaves the first function in place. The pointer is borrowed
  // and must stay valid until RemoveFunction.
  if (Device > 31 || Function > 7 || !Functions_.emplace(Key(Bus, Device, Function), Config).second) {
    throw std::invalid_argument("PCI function out of range or already present");
  }
}

void PciRootBridge::RemoveFunction(UINT8 Bus, UINT8 Device, UINT8 Function) {
  Functions_.erase(Key(Bus, Device, Function));
}

UINT64 PciRootBridge::ConfigRead(UINT8 Bus, UINT8 Device, UINT8 Fn, UINT32 Offset, unsigned Width) {
  PciConfig *C = Function(Bus, Device, Fn);
  // An absent function reads as all ones, as on a real bus, so a scan sees vendor ID 0xFFFF and
  // moves on.
  UINT64 V = C ? C->Read(Offset, Width) : ~UINT64(0);
  // Trimmed before logging, so a 2-byte read of an absent function is recorded as 0xFFFF. Width 8
  // is left out because shifting by 64 is undefined.
  if (Width < 8) {
    V &= (UINT64(1) << (8 * Width)) - 1;
  }
  Accesses_.push_back({Bus, Device, Fn, Offset, Width, false, V});
  return V;
}

void PciRootBridge::ConfigWrite(UINT8 Bus, UINT8 Device, UINT8 Fn, UINT32 Offset, unsigned Width, UINT64 Value) {
  // Logged before the lookup, so writes to an absent function are recorded too. The value is the
  // one asked for, not what WriteMask lets through.
  Accesses_.push_back({Bus, Device, Fn, Offset, Width, true, Value});
  if (PciConfig *C = Function(Bus, Device, Fn)) {
    C->Write(Offset, Width, Value);
  }
}

namespace {

// EFI_PCI_ADDRESS with ExtendedRegister in the upper half when nonzero.
struct Address {
  UINT8 Bus, Device, Function;
  UINT32 Register;
};
// 0x01020340 is bus 1, device 2, function 3, register 0x40. If the upper half holds 0x100, the
// register is 0x100 and the low byte is ignored.
Address Decode(UINT64 A) {
  UINT32 Extended = UINT32(A >> 32);
  return {UINT8(A >> 24), UINT8(A >> 16), UINT8(A >> 8), Extended ? Extended : UINT32(A & 0xFF)};
}

}  // namespace

EFI_STATUS EFIAPI PciRootBridge::PciReadFn(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                           EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Addr, UINTN Count,
                                           VOID *Buffer) {
  return Firmware::Service([&] {
    PciRootBridge &Self = OwnerOf<PciRootBridge>(This);
    Address A = Decode(Addr);
    // Only the register advances with I, so a long transfer never runs on into the next function;
    // past the end, PciConfig::Read gives all ones.
    return Walk(Width, Count, Buffer, [&](UINTN I, unsigned W, uint8_t *E) {
      Store(E, W, Self.ConfigRead(A.Bus, A.Device, A.Function, UINT32(A.Register + I * W), W));
    });
  });
}

EFI_STATUS EFIAPI PciRootBridge::PciWriteFn(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                            EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Addr, UINTN Count,
                                            VOID *Buffer) {
  return Firmware::Service([&] {
    PciRootBridge &Self = OwnerOf<PciRootBridge>(This);
    Address A = Decode(Addr);
    return Walk(Width, Count, Buffer, [&](UINTN I, unsigned W, uint8_t *E) {
      Self.ConfigWrite(A.Bus, A.Device, A.Function, UINT32(A.Register + I * W), W, Load(E, W));
    });
  });
}

// Memory and I/O cycles through the root bridge reach the machine's bus.
EFI_STATUS EFIAPI PciRootBridge::MemReadFn(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                           EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Addr, UINTN Count,
                                           VOID *Buffer) {
  return Firmware::Service([&] {
    HostBus &Bus = OwnerOf<PciRootBridge>(This).Fw().Bus();
    return Walk(Width, Count, Buffer,
                [&](UINTN I, unsigned W, uint8_t *E) { Store(E, W, Bus.MmioRead(Addr + I * W, W)); });
  });
}

EFI_STATUS EFIAPI PciRootBridge::MemWriteFn(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                            EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Addr, UINTN Count,
                                            VOID *Buffer) {
  return Firmware::Service([&] {
    HostBus &Bus = OwnerOf<PciRootBridge>(This).Fw().Bus();
    return Walk(Width, Count, Buffer,
                [&](UINTN I, unsigned W, uint8_t *E) { Bus.MmioWrite(Addr + I * W, W, Load(E, W)); });
  });
}

EFI_STATUS EFIAPI PciRootBridge::IoReadFn(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                          EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Addr, UINTN Count,
                                          VOID *Buffer) {
  return Firmware::Service([&] {
    HostBus &Bus = OwnerOf<PciRootBridge>(This).Fw().Bus();
    if ((Width & 3) == 3) {
      return EFI_INVALID_PARAMETER;  // no 64-bit port cycles
    }
    // The port number wraps at 64 KiB: with 2-byte elements starting at 0xFFFE, the second cycle
    // goes to port 0.
    return Walk(Width, Count, Buffer,
                [&](UINTN I, unsigned W, uint8_t *E) { Store(E, W, Bus.IoRead(UINT16(Addr + I * W), W)); });
  });
}

EFI_STATUS EFIAPI PciRootBridge::IoWriteFn(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                           EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Addr, UINTN Count,
                                           VOID *Buffer) {
  return Firmware::Service([&] {
    HostBus &Bus = OwnerOf<PciRootBridge>(This).Fw().Bus();
    // Codes 3, 7 and 11 are the 8-byte forms of plain, FIFO and fill, and all have both low bits
    // set.
    if ((Width & 3) == 3) {
      return EFI_INVALID_PARAMETER;
    }
    return Walk(Width, Count, Buffer,
                [&](UINTN I, unsigned W, uint8_t *E) { Bus.IoWrite(UINT16(Addr + I * W), W, UINT32(Load(E, W))); });
  });
}

EFI_STATUS EFIAPI PciRootBridge::GetAttributesFn(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *, UINT64 *Supports,
                                                 UINT64 *Attributes) {
  // A caller may leave out either result, but not both.
  if (Supports == nullptr && Attributes == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Supports) *Supports = EFI_PCI_IO_ATTRIBUTE_ISA_IO | EFI_PCI_IO_ATTRIBUTE_VGA_IO;
  if (Attributes) *Attributes = 0;
  return EFI_SUCCESS;
}

// ---- PCI I/O ---------------------------------------------------------------------------

namespace {
// Mem and Io share this signature, so one stub fills all four slots. A driver that calls one gets
// a status instead of jumping through a null pointer.
EFI_STATUS EFIAPI Unsupported5(EFI_PCI_IO_PROTOCOL *, EFI_PCI_IO_PROTOCOL_WIDTH, UINT8, UINT64, UINTN, VOID *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI UnsupportedPoll(EFI_PCI_IO_PROTOCOL *, EFI_PCI_IO_PROTOCOL_WIDTH, UINT8, UINT64, UINT64, UINT64,
                                  UINT64, UINT64 *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI UnsupportedCopy(EFI_PCI_IO_PROTOCOL *, EFI_PCI_IO_PROTOCOL_WIDTH, UINT8, UINT64, UINT8, UINT64,
                                  UINTN) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI UnsupportedGetBar(EFI_PCI_IO_PROTOCOL *, UINT8, UINT64 *, VOID **) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI UnsupportedSetBar(EFI_PCI_IO_PROTOCOL *, UINT64, UINT8, UINT64 *, UINT64 *) {
  return EFI_UNSUPPORTED;
}
}  // namespace

PciDevice::PciDevice(Firmware &Fw, PciRootBridge &Root, PciConfig Config, Options O)
    : Device(Fw), Root_(Root), Config_(Config), Options_(std::move(O)) {
  // The default path is the bridge's path plus one PCI node. That node holds device and function
  // but no bus, so a function behind a further bridge needs its full path in the options.
  if (Options_.Path.empty()) {
    PCI_DEVICE_PATH P{};
    P.Device = Options_.Device;
    P.Function = Options_.Function;
    Options_.Path = AppendPath(Root.Path(), MakePath({StructNode(P, HARDWARE_DEVICE_PATH, HW_PCI_DP)}));
  }
  SetPath(Options_.Path);
  // The bridge keeps a pointer to this member, so the device must stay where it is in memory. A
  // bad or taken address throws here, before Attach.
  Root.AddFunction(Options_.Bus, Options_.Device, Options_.Function, &Config_);
  Io_.Self = this;
  auto &P = Io_.Interface;
  P.PollMem = UnsupportedPoll;
  P.PollIo = UnsupportedPoll;
  P.Mem = {Unsupported5, Unsupported5};
  P.Io = {Unsupported5, Unsupported5};
  P.Pci = {ConfigReadFn, ConfigWriteFn};
  P.CopyMem = UnsupportedCopy;
  P.Map = MapFn;
  P.Unmap = UnmapFn;
  P.AllocateBuffer = AllocateBufferFn;
  P.FreeBuffer = FreeBufferFn;
  P.Flush = FlushFn;
  P.GetLocation = GetLocationFn;
  P.Attributes = AttributesFn;
  P.GetBarAttributes = UnsupportedGetBar;
  P.SetBarAttributes = UnsupportedSetBar;
  P.RomSize = Options_.RomImage.size();
  // The interface points into the image kept in Options_, which must therefore stay unchanged. An
  // empty image gives null, since data() of an empty vector need not be null.
  P.RomImage = Options_.RomImage.empty() ? nullptr : Options_.RomImage.data();
  Attach();
}

PciDevice::~PciDevice() {
  Detach();
  // Frees the address for another device and removes the bridge's pointer before Config_ goes
  // away.
  Root_.RemoveFunction(Options_.Bus, Options_.Device, Options_.Function);
}

void PciDevice::Install() {
  // Without PCI I/O the function can still be reached through the root bridge and the window.
  if (Options_.InstallPciIo) {
    Publish({{&gEfiPciIoProtocolGuid, &Io_.Interface}});
  }
}

EFI_STATUS PciDevice::Config(bool Write, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset, UINTN Count,
                             VOID *Buffer) {
  // PCI I/O reaches the function's own 4 KiB only.
  UINT32 Code = Width;
  // Codes of 12 and above skip the range check, and Walk then refuses them with
  // EFI_INVALID_PARAMETER.
  if (Code < 12) {
    // FIFO codes stay on one address, so they span a single element whatever the count. In a 4 KiB
    // space, two 4-byte elements at 0xFFC are refused with code 2, as 0xFFC + 8 passes 0x1000, but
    // allowed with code 6, where the span is 4.
    UINT64 Span = (Code >= 4 && Code < 8) ? (1u << (Code & 3)) : UINT64(Count) << (Code & 3);
    if (Offset + Span > Config_.Bytes.size()) {
      return EFI_UNSUPPORTED;
    }
  }
  auto &R = Root_;
  const Options &O = Options_;
  // Goes through the bridge with this function's own address, so these cycles share its access
  // log.
  return Walk(Width, Count, Buffer, [&](UINTN I, unsigned W, uint8_t *E) {
    UINT32 At = UINT32(Offset + I * W);
    if (Write) {
      R.ConfigWrite(O.Bus, O.Device, O.Function, At, W, Load(E, W));
    } else {
      Store(E, W, R.ConfigRead(O.Bus, O.Device, O.Function, At, W));
    }
  });
}

EFI_STATUS PciDevice::Attribute(EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION Op, UINT64 Attributes, UINT64 *Result) {
  // Rebuilds the three low command bits (I/O, memory, bus master) from Attributes_ and keeps the
  // rest: 0x0407 with only memory enabled becomes 0x0402. It works on Config_ directly, so the
  // change does not show in the bridge's access log.
  auto Command = [&] {
    UINT16 C = UINT16(Config_.Read(0x04, 2) & ~0x7);
    if (Attributes_ & EFI_PCI_IO_ATTRIBUTE_IO) C |= 1;
    if (Attributes_ & EFI_PCI_IO_ATTRIBUTE_MEMORY) C |= 2;
    if (Attributes_ & EFI_PCI_IO_ATTRIBUTE_BUS_MASTER) C |= 4;
    Config_.Set(0x04, 2, C);
  };
  switch (Op) {
    case EfiPciIoAttributeOperationGet:
    case EfiPciIoAttributeOperationSupported:
      if (Result == nullptr) {
        return EFI_INVALID_PARAMETER;
      }
      *Result = Op == EfiPciIoAttributeOperationGet ? Attributes_ : Options_.Supports;
      return EFI_SUCCESS;
    case EfiPciIoAttributeOperationSet:
    case EfiPciIoAttributeOperationEnable:
      // A single unsupported bit refuses the whole request, and neither the attributes nor the
      // command register change.
      if (Attributes & ~Options_.Supports) {
        return EFI_UNSUPPORTED;
      }
      // Set replaces the whole mask, so bits left out are switched off, while Enable only adds
      // bits.
      Attributes_ = Op == EfiPciIoAttributeOperationSet ? Attributes : (Attributes_ | Attributes);
      Command();
      return EFI_SUCCESS;
    case EfiPciIoAttributeOperationDisable:
      if (Attributes & ~Options_.Supports) {
        return EFI_UNSUPPORTED;
      }
      Attributes_ &= ~Attributes;
      Command();
      return EFI_SUCCESS;
    default:
      return EFI_INVALID_PARAMETER;
  }
}

EFI_STATUS EFIAPI PciDevice::ConfigReadFn(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset,
                                          UINTN Count, VOID *Buffer) {
  return Firmware::Service([&] { return OwnerOf<PciDevice>(This).Config(false, Width, Offset, Count, Buffer); });
}

EFI_STATUS EFIAPI PciDevice::ConfigWriteFn(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset,
                                           UINTN Count, VOID *Buffer) {
  return Firmware::Service([&] { return OwnerOf<PciDevice>(This).Config(true, Width, Offset, Count, Buffer); });
}

EFI_STATUS EFIAPI PciDevice::GetLocationFn(EFI_PCI_IO_PROTOCOL *This, UINTN *Segment, UINTN *Bus, UINTN *Device,
                                           UINTN *Function) {
  return Firmware::Service([&] {
    // Checked before any result is written, so a refused call leaves the caller's variables alone.
    if (Segment == nullptr || Bus == nullptr || Device == nullptr || Function == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    PciDevice &Self = OwnerOf<PciDevice>(This);
    *Segment = Self.Root_.Segment();
    *Bus = Self.Options_.Bus;
    *Device = Self.Options_.Device;
    *Function = Self.Options_.Function;
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI PciDevice::AttributesFn(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION Operation,
                                          UINT64 Attributes, UINT64 *Result) {
  return Firmware::Service([&] {
    PciDevice &Self = OwnerOf<PciDevice>(This);
    EFI_STATUS S = Self.Attribute(Operation, Attributes, Result);
    // Recorded after the call so that the status is known; refused requests are listed as well.
    Self.AttributeCalls_.push_back({Operation, Attributes, S});
    return S;
  });
}

// The simulated bus masters see host memory as it is.
EFI_STATUS EFIAPI PciDevice::MapFn(EFI_PCI_IO_PROTOCOL *, EFI_PCI_IO_PROTOCOL_OPERATION Operation, VOID *HostAddress,
                                   UINTN *NumberOfBytes, EFI_PHYSICAL_ADDRESS *DeviceAddress, VOID **Mapping) {
  // NumberOfBytes is left as it is, which tells the caller that the whole range was mapped. The
  // host address doubles as the mapping token.
  if (Operation >= EfiPciIoOperationMaximum || HostAddress == nullptr || NumberOfBytes == nullptr ||
      DeviceAddress == nullptr || Mapping == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *DeviceAddress = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(HostAddress);
  *Mapping = HostAddress;
  return EFI_SUCCESS;
}

// Map sets nothing aside, so there is nothing to release.
EFI_STATUS EFIAPI PciDevice::UnmapFn(EFI_PCI_IO_PROTOCOL *, VOID *) { return EFI_SUCCESS; }

EFI_STATUS EFIAPI PciDevice::AllocateBufferFn(EFI_PCI_IO_PROTOCOL *This, EFI_ALLOCATE_TYPE Type,
                                              EFI_MEMORY_TYPE MemoryType, UINTN Pages, VOID **HostAddress,
                                              UINT64) {
  return Firmware::Service([&] {
    if (HostAddress == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    // Only these two memory types are accepted. The allocation type is ignored, and the pages may
    // come from any address.
    if (MemoryType != EfiBootServicesData && MemoryType != EfiRuntimeServicesData) {
      return EFI_INVALID_PARAMETER;
    }
    EFI_PHYSICAL_ADDRESS A = 0;
    EFI_STATUS S = OwnerOf<PciDevice>(This).Fw().Pool().AllocatePages(AllocateAnyPages, MemoryType, Pages, &A);
    // The caller's pointer is written only on success.
    if (S == EFI_SUCCESS) {
      *HostAddress = reinterpret_cast<VOID *>(A);
    }
    return S;
  });
}

EFI_STATUS EFIAPI PciDevice::FreeBufferFn(EFI_PCI_IO_PROTOCOL *This, UINTN Pages, VOID *HostAddress) {
  return Firmware::Service([&] {
    return OwnerOf<PciDevice>(This).Fw().Pool().FreePages(reinterpret_cast<EFI_PHYSICAL_ADDRESS>(HostAddress), Pages);
  });
}

EFI_STATUS EFIAPI PciDevice::FlushFn(EFI_PCI_IO_PROTOCOL *) { return EFI_SUCCESS; }

// ---- The ECAM window --------------------------------------------------------------------

PcieWindow::PcieWindow(Firmware &Fw, PciRootBridge &Root, UINT64 Base, unsigned Buses)
    : Root_(std::make_shared<PciRootBridge *>(&Root)) {
  // The handlers stay on the bus after this object is gone, so they hold only a weak pointer to
  // the shared cell. Once the window is destroyed, lock() fails, reads give all ones and writes
  // are dropped. The cell contains a bare bridge pointer, so the bridge must live at least as long
  // as the window.
  std::weak_ptr<PciRootBridge *> R = Root_;
  // A function takes 4 KiB, a device 32 KiB and a bus 1 MiB. Offset 0x1A3040 is bus 1, device 20,
  // function 3, register 0x40.
  auto Split = [](UINT64 Offset, UINT8 *Bus, UINT8 *Dev, UINT8 *Fn, UINT32 *Reg) {
    *Bus = UINT8(Offset >> 20);
    *Dev = UINT8((Offset >> 15) & 0x1F);
    *Fn = UINT8((Offset >> 12) & 0x7);
    *Reg = UINT32(Offset & 0xFFF);
  };
  MmioHandler H;
  H.Read = [R, Split](UINT64 Offset, unsigned Width) -> UINT64 {
    auto P = R.lock();
    if (!P) return ~UINT64(0);
    UINT8 Bus, Dev, Fn;
    UINT32 Reg;
    Split(Offset, &Bus, &Dev, &Fn, &Reg);
    return (*P)->ConfigRead(Bus, Dev, Fn, Reg, Width);
  };
  H.Write = [R, Split](UINT64 Offset, unsigned Width, UINT64 Value) {
    auto P = R.lock();
    if (!P) return;
    UINT8 Bus, Dev, Fn;
    UINT32 Reg;
    Split(Offset, &Bus, &Dev, &Fn, &Reg);
    (*P)->ConfigWrite(Bus, Dev, Fn, Reg, Width, Value);
  };
  // One MiB for each bus. The bus number is cut to 8 bits, so more than 256 buses would repeat the
  // first ones.
  Fw.Bus().AddMmio(Base, UINT64(Buses) << 20, std::move(H));
}

// Releasing Root_ is what turns the handlers off.
PcieWindow::~PcieWindow() = default;

}  // namespace sim
