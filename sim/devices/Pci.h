// PCI: root bridges (UEFI 2.10, section 14.2) that hold the configuration
// space of the functions behind them, PCI I/O on each function's handle
// (section 14.4), and the PCI Express configuration window (ECAM) that maps
// bus/device/function/offset onto the same bytes, so a module reading config
// space through the window, the root bridge or PCI I/O sees one device.
//
// Configuration space is 4 KiB per function. Reads of a function that is not
// there give all ones, as on the bus. Writes change only the bytes the
// function's write mask allows (by default the command register, cache line
// and latency, the BARs, the interrupt line and everything from 0x40).
#pragma once

#include <array>
#include <map>
#include <optional>
#include <vector>

#include "Device.h"
#include "Protocol/PciIo.h"
#include "Protocol/PciRootBridgeIo.h"

namespace sim {

struct PciConfig {
  std::array<uint8_t, 4096> Bytes{};
  std::array<uint8_t, 4096> WriteMask{};

  // A type-0 header with the IDs and the class code (base, sub, interface).
  static PciConfig Endpoint(UINT16 Vendor, UINT16 Device, UINT8 BaseClass, UINT8 SubClass, UINT8 Interface = 0);
  UINT64 Read(UINT32 Offset, unsigned Width) const;
  void Write(UINT32 Offset, unsigned Width, UINT64 Value);
  // Sets bytes regardless of the mask (a test presetting device state).
  void Set(UINT32 Offset, unsigned Width, UINT64 Value);
};

struct PciAccess {
  UINT8 Bus = 0, Device = 0, Function = 0;
  UINT32 Offset = 0;
  unsigned Width = 0;
  bool Write = false;
  UINT64 Value = 0;
};

class PciRootBridge : public Device {
 public:
  struct Options {
    UINT32 Segment = 0;
    UINT32 Uid = 0;
    bool Express = false;  // PcieRoot(Uid) instead of PciRoot(Uid)
  };
  PciRootBridge(Firmware &Fw, const Options &O);
  explicit PciRootBridge(Firmware &Fw) : PciRootBridge(Fw, Options{}) {}
  ~PciRootBridge() override;

  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *Protocol() { return &Rb_.Interface; }
  UINT32 Segment() const { return Options_.Segment; }

  // The configuration space of a function, if one is there.
  PciConfig *Function(UINT8 Bus, UINT8 Device, UINT8 Function);
  void AddFunction(UINT8 Bus, UINT8 Device, UINT8 Function, PciConfig *Config);
  void RemoveFunction(UINT8 Bus, UINT8 Device, UINT8 Function);
  // A read or write of configuration space from any path (recorded).
  UINT64 ConfigRead(UINT8 Bus, UINT8 Device, UINT8 Function, UINT32 Offset, unsigned Width);
  void ConfigWrite(UINT8 Bus, UINT8 Device, UINT8 Function, UINT32 Offset, unsigned Width, UINT64 Value);
  const std::vector<PciAccess> &Accesses() const { return Accesses_; }

 private:
  void Install() override;
  static EFI_STATUS EFIAPI PciReadFn(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                     UINT64 Address, UINTN Count, VOID *Buffer);
  static EFI_STATUS EFIAPI PciWriteFn(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                      EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count,
                                      VOID *Buffer);
  static EFI_STATUS EFIAPI MemReadFn(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                     UINT64 Address, UINTN Count, VOID *Buffer);
  static EFI_STATUS EFIAPI MemWriteFn(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                      EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count,
                                      VOID *Buffer);
  static EFI_STATUS EFIAPI IoReadFn(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                    UINT64 Address, UINTN Count, VOID *Buffer);
  static EFI_STATUS EFIAPI IoWriteFn(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                     UINT64 Address, UINTN Count, VOID *Buffer);
  static EFI_STATUS EFIAPI GetAttributesFn(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, UINT64 *Supports,
                                           UINT64 *Attributes);

  Options Options_;
  Bound<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, PciRootBridge> Rb_;
  std::map<UINT32, PciConfig *> Functions_;  // by bus << 16 | device << 8 | function
  std::vector<PciAccess> Accesses_;
};

// One PCI function: its configuration space on a root bridge, and PCI I/O on
// a handle whose path is the bridge's followed by Pci(Device,Function) (or
// the path given, for functions behind bridges).
class PciDevice : public Device {
 public:
  struct Options {
    UINT8 Bus = 0;
    UINT8 Device = 0;
    UINT8 Function = 0;
    std::vector<uint8_t> Path;     // empty: the root bridge's path + Pci(Device,Function)
    UINT64 Supports = EFI_PCI_DEVICE_ENABLE | EFI_PCI_IO_ATTRIBUTE_DUAL_ADDRESS_CYCLE;
    bool InstallPciIo = true;      // false: config space only (reached through the window)
    std::vector<uint8_t> RomImage;
  };
  PciDevice(Firmware &Fw, PciRootBridge &Root, PciConfig Config, Options O);
  ~PciDevice() override;

  EFI_PCI_IO_PROTOCOL *Protocol() { return &Io_.Interface; }
  PciConfig &Config() { return Config_; }
  UINT64 Attributes() const { return Attributes_; }
  // Attribute operations in order (Operation, Attributes argument, status).
  struct AttributeCall {
    EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION Operation;
    UINT64 Attributes;
    EFI_STATUS Status;
  };
  const std::vector<AttributeCall> &AttributeCalls() const { return AttributeCalls_; }

 private:
  void Install() override;
  EFI_STATUS Config(bool Write, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset, UINTN Count, VOID *Buffer);
  EFI_STATUS Attribute(EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION Op, UINT64 Attributes, UINT64 *Result);
  static EFI_STATUS EFIAPI ConfigReadFn(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset,
                                        UINTN Count, VOID *Buffer);
  static EFI_STATUS EFIAPI ConfigWriteFn(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset,
                                         UINTN Count, VOID *Buffer);
  static EFI_STATUS EFIAPI GetLocationFn(EFI_PCI_IO_PROTOCOL *This, UINTN *Segment, UINTN *Bus, UINTN *Device,
                                         UINTN *Function);
  static EFI_STATUS EFIAPI AttributesFn(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION Operation,
                                        UINT64 Attributes, UINT64 *Result);
  static EFI_STATUS EFIAPI MapFn(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_OPERATION Operation,
                                 VOID *HostAddress, UINTN *NumberOfBytes, EFI_PHYSICAL_ADDRESS *DeviceAddress,
                                 VOID **Mapping);
  static EFI_STATUS EFIAPI UnmapFn(EFI_PCI_IO_PROTOCOL *This, VOID *Mapping);
  static EFI_STATUS EFIAPI AllocateBufferFn(EFI_PCI_IO_PROTOCOL *This, EFI_ALLOCATE_TYPE Type,
                                            EFI_MEMORY_TYPE MemoryType, UINTN Pages, VOID **HostAddress,
                                            UINT64 Attributes);
  static EFI_STATUS EFIAPI FreeBufferFn(EFI_PCI_IO_PROTOCOL *This, UINTN Pages, VOID *HostAddress);
  static EFI_STATUS EFIAPI FlushFn(EFI_PCI_IO_PROTOCOL *This);

  PciRootBridge &Root_;
  PciConfig Config_;
  Options Options_;
  Bound<EFI_PCI_IO_PROTOCOL, PciDevice> Io_;
  UINT64 Attributes_ = 0;
  std::vector<AttributeCall> AttributeCalls_;
};

// The ECAM window on the machine's bus: MMIO at Base + (bus << 20 |
// device << 15 | function << 12 | offset) reads and writes the root bridge's
// configuration space.
class PcieWindow {
 public:
  PcieWindow(Firmware &Fw, PciRootBridge &Root, UINT64 Base = 0xF8000000, unsigned Buses = 256);
  ~PcieWindow();
  PcieWindow(const PcieWindow &) = delete;
  PcieWindow &operator=(const PcieWindow &) = delete;

 private:
  std::shared_ptr<PciRootBridge *> Root_;  // cleared when the window goes
};

}  // namespace sim
