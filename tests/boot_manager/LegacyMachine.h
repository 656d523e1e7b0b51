// The fixture of the legacy boot tests: a machine with the legacy BIOS, low
// memory for the BBS strings and the controllers the BBS entries name, each
// at the slot of the platform's table:
//
//   PciRoot(0x0)/Pci(0x17,0x0)   AHCI controller      indexes 1-8 (disks), CD-ROM drives
//   PciRoot(0x0)/Pci(0x1D,0x0)   NVMe controller      indexes 1-16
//   PciRoot(0x0)/Pci(0x14,0x0)   USB host controller  indexes 17-20
//   PciRoot(0x0)/Pci(0x19,0x0)   network controller   indexes 21-28
//
// The BBS table has 29 entries, all ignored (0xFFFF) until a test sets one.
// The vendor variables of the boot policy fixture are in place with an empty
// OQ_LegacyBootOrder, so nothing is disabled unless a test says so.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "BlockDevice.h"
#include "BootPolicySimTest.h"
#include "DevicePathLib.h"
#include "DiskImage.h"
#include "Disks.h"
#include "Legacy.h"
#include "PathNodes.h"
#include "Pci.h"
#include "Protocol/LegacyBios.h"
#include "legacy/BbsTable.h"
#include "legacy/LegacyOptions.h"
#include "policy/OptionByNumber.h"

namespace oqtest {

constexpr UINT16 kBbsEntries = 29;
constexpr UINT64 kStringArea = 0xF8000;  // inside the legacy BIOS's segment
constexpr UINT8 kSataSlot = 0x17;
constexpr UINT8 kNvmeSlot = 0x1D;
constexpr UINT8 kUsbSlot = 0x14;
constexpr UINT8 kNicSlot = 0x19;
// Enabled, media present and bootable: what the legacy BIOS reports for a
// working device, and what the options' BBS nodes carry.
constexpr UINT16 kStatusFlags = 0x0900;

// A stored option as the tests compare it.
struct StoredOption {
  uint16_t Number = 0;
  UINT32 Attributes = 0;
  std::u16string Description;
  Bytes Path;
  Bytes OptionalData;
  UINT32 VendorFlags = 0;

  uint16_t BbsIndex() const { return OptionalData.size() >= 2 ? (uint16_t)(OptionalData[0] | OptionalData[1] << 8) : 0xFFFF; }
};

// The legacy devices of one machine (a test's, or each machine of an
// allocation-failure sweep).
struct LegacyMachine {
  explicit LegacyMachine(sim::Firmware &Machine) : Fw(Machine) {
    Bios.Bbs().assign(kBbsEntries, sim::LegacyBios::Entry(BBS_UNKNOWN, BBS_IGNORE_ENTRY, 0, 0, 0, 0, 0));
  }

  // ---- The BBS table -------------------------------------------------------------

  BBS_TABLE &Bbs(UINT16 Index) { return Bios.Bbs().at(Index); }
  UINT16 Priority(UINT16 Index) {
    UINT16 Value = Bbs(Index).BootPriority;  // packed: copied
    return Value;
  }
  std::vector<UINT16> Priorities() {
    std::vector<UINT16> Out;
    for (UINT16 Index = 0; Index < kBbsEntries; Index++) {
      Out.push_back(Priority(Index));
    }
    return Out;
  }

  // An entry on the controller in Slot whose text is Text: the manufacturer
  // string, alone (a BBS text is "manufacturer: description" when both are
  // there, SetDescription adds the second).
  BBS_TABLE &SetEntry(UINT16 Index, UINT16 DeviceType, UINT8 Slot, const std::string &Text,
                      UINT16 Priority = BBS_UNPRIORITIZED_ENTRY) {
    UINT8 Class = Slot == kNicSlot ? 0x02 : Slot == kUsbSlot ? 0x0C : 0x01;
    UINT8 SubClass = Slot == kNvmeSlot ? 0x08 : Slot == kSataSlot ? 0x06 : 0x03;
    BBS_TABLE &E = Bbs(Index);
    E = sim::LegacyBios::Entry(DeviceType, Priority, 0, Slot, 0, Class, SubClass);
    if (!Text.empty()) {
      SetText(Index, Text);
    }
    return E;
  }
  // A disk or drive on SATA port Port.
  BBS_TABLE &SetSataEntry(UINT16 Index, UINT16 DeviceType, UINT16 Port, const std::string &Text,
                          UINT16 Priority = BBS_UNPRIORITIZED_ENTRY) {
    BBS_TABLE &E = SetEntry(Index, DeviceType, kSataSlot, Text, Priority);
    E.IBV1 = BBS_IBV1_SATA_PORT | Port;
    E.IBV2 = 0xFFFF;
    return E;
  }
  void SetText(UINT16 Index, const std::string &Text) {
    auto [Segment, Offset] = Low.PlaceString(kStringArea + Index * 0x100u, Text);
    Bbs(Index).MfgStringSegment = Segment;
    Bbs(Index).MfgStringOffset = Offset;
  }
  void SetDescription(UINT16 Index, const std::string &Text) {
    Bios.Describe(Bbs(Index), Low, kStringArea + Index * 0x100u + 0x80, Text);
  }

  // ---- Devices -------------------------------------------------------------------

  sim::BlockDevice &AddSataDisk(UINT16 Port, sim::DiskImage Disk = sim::BlankDisk(64), bool Removable = false) {
    auto Path = sim::AppendPath(Sata.Path(), P("Sata(" + std::to_string(Port) + ",0xFFFF,0x0)"));
    auto &Block = Keep(std::make_unique<sim::BlockDevice>(Fw, Path, std::move(Disk),
                                                          sim::BlockDevice::Options{.Removable = Removable}));
    Keep(std::make_unique<sim::DiskInfo>(Fw, Block,
                                         sim::DiskInfo::Options{.Interface = gEfiDiskInfoAhciInterfaceGuid}));
    return Block;
  }
  sim::BlockDevice &AddNvmeNamespace(UINT32 NamespaceId) {
    auto Path = sim::AppendPath(Nvme.Path(), P("NVMe(" + std::to_string(NamespaceId) + ",00-00-00-00-00-00-00-00)"));
    auto &Block = Keep(std::make_unique<sim::BlockDevice>(Fw, Path, sim::BlankDisk(64)));
    Keep(std::make_unique<sim::DiskInfo>(Fw, Block,
                                         sim::DiskInfo::Options{.Interface = gEfiDiskInfoNvmeInterfaceGuid}));
    return Block;
  }
  // A USB drive behind the host controller reporting the SCSI peripheral type.
  sim::BlockDevice &AddUsbDrive(UINT8 Port, sim::DiskImage Disk, UINT8 PeripheralType, bool Removable = true) {
    auto Path = sim::AppendPath(Usb.Path(), P("USB(" + std::to_string(Port) + ",0x0)"));
    auto &Block = Keep(std::make_unique<sim::BlockDevice>(Fw, Path, std::move(Disk),
                                                          sim::BlockDevice::Options{.Removable = Removable}));
    Keep(std::make_unique<sim::DiskInfo>(
        Fw, Block,
        sim::DiskInfo::Options{.Interface = gEfiDiskInfoUsbInterfaceGuid,
                               .Inquiry = sim::ScsiInquiry(PeripheralType, "SIM", "USB DRIVE", "1.00", Removable,
                                                           36)}));
    return Block;
  }

  template <class T> T &Keep(std::unique_ptr<T> Device) {
    T &Ref = *Device;
    Devices.push_back(std::move(Device));
    return Ref;
  }

  sim::Firmware &Fw;
  sim::LowMemory Low{Fw};
  sim::LegacyBios Bios{Fw};
  sim::PciRootBridge Root{Fw};
  sim::PciDevice Sata{Fw, Root, sim::PciConfig::Endpoint(0x8086, 0xA352, 0x01, 0x06, 0x01), {.Device = kSataSlot}};
  sim::PciDevice Nvme{Fw, Root, sim::PciConfig::Endpoint(0x144D, 0xA808, 0x01, 0x08, 0x02), {.Device = kNvmeSlot}};
  sim::PciDevice Usb{Fw, Root, sim::PciConfig::Endpoint(0x8086, 0xA36D, 0x0C, 0x03, 0x30), {.Device = kUsbSlot}};
  sim::PciDevice Nic{Fw, Root, sim::PciConfig::Endpoint(0x8086, 0x15BC, 0x02, 0x00, 0x00), {.Device = kNicSlot}};
  std::vector<std::unique_ptr<sim::Device>> Devices;
};

// ---- The stored options ----------------------------------------------------------------

// A legacy option as the refresh stores it, over its BBS text-form path.
inline OptionImage LegacyImage(const std::u16string &Description, const std::string &Path, uint16_t BbsIndex,
                               UINT32 VendorFlags = VENDOR_DEVICE_CLASS_FIXED) {
  OptionImage Image;
  Image.Description = Description;
  Image.FilePath = P(Path);
  Image.OptionalData = {(uint8_t)BbsIndex, (uint8_t)(BbsIndex >> 8)};
  Image.VendorFlags = VendorFlags;
  return Image;
}

inline StoredOption FromEntry(const BootOptionEntry &Entry) {
  StoredOption Out;
  Out.Number = (uint16_t)Entry.OptionNumber;
  Out.Attributes = Entry.Attributes;
  Out.Description = Entry.Description;
  const auto *Path = reinterpret_cast<const uint8_t *>(Entry.FilePath);
  Out.Path.assign(Path, Path + GetDevicePathSize(Entry.FilePath));
  Out.OptionalData.assign(Entry.OptionalData, Entry.OptionalData + Entry.OptionalDataSize);
  Out.VendorFlags = Entry.VendorFlags;
  return Out;
}

inline std::optional<StoredOption> Stored(uint16_t Number) {
  BootOptionEntry Entry;
  if (EFI_ERROR(LoadBootOptionByNumber(Number, &Entry))) {
    return std::nullopt;
  }
  StoredOption Out = FromEntry(Entry);
  FreeBootOptionEntry(&Entry);
  return Out;
}

// The options BootOrder lists, in its order.
inline std::vector<StoredOption> Listed(const Store &S) {
  std::vector<StoredOption> Out;
  for (uint16_t Number : S.Order().value_or(std::vector<uint16_t>{})) {
    if (auto Option = Stored(Number)) {
      Out.push_back(*Option);
    }
  }
  return Out;
}

inline std::vector<uint16_t> LegacyVendorNumbers(const Store &S) {
  auto Data = S.Get(u"OQ_LegacyBootOrder", gOqVariableGuid);
  VendorBootOrder Record{};
  if (!Data || Data->size() != sizeof(Record)) {
    return {};
  }
  memcpy(&Record, Data->data(), sizeof(Record));
  return NumbersOf(Record);
}

class LegacyMachineTest : public BootPolicyTest {
 public:  // the case tables' set-up functions get the fixture
  LegacyMachineTest() { SetLegacyOrder(OrderRecord({})); }

  std::vector<StoredOption> Listed() { return oqtest::Listed(store); }
  std::vector<uint16_t> LegacyVendorNumbers() { return oqtest::LegacyVendorNumbers(store); }
  bool Exists(uint16_t Number) { return store.Get(BootName(Number)).has_value(); }
  void SetLegacyVendorOrder(const std::vector<uint16_t> &Numbers, const std::vector<uint16_t> &Disabled = {}) {
    SetLegacyOrder(OrderRecord(Numbers, Disabled));
  }

  LegacyMachine M{fw};
};

// The path text of a legacy option: the BBS node, then the hardware path.
inline std::string BbsNodeText(const char *Type, const std::string &Text, UINT16 Flags = kStatusFlags) {
  char Hex[8];
  snprintf(Hex, sizeof(Hex), "0x%X", Flags);
  return std::string("BBS(") + Type + "," + Text + "," + Hex + ")";
}
inline std::string SataDiskText(UINT16 Port) { return "PciRoot(0x0)/Pci(0x17,0x0)/Sata(" + std::to_string(Port) + ",0xFFFF,0x0)"; }
constexpr const char *kUsbControllerText = "PciRoot(0x0)/Pci(0x14,0x0)";
constexpr const char *kNicText = "PciRoot(0x0)/Pci(0x19,0x0)";
constexpr const char *kNvmeText = "PciRoot(0x0)/Pci(0x1D,0x0)/NVMe(0x1,00-00-00-00-00-00-00-00)";
// The IPv4 node of a legacy network option: all 23 data bytes zero.
inline const std::string kZeroIpv4 = "Path(0x3,0xC," + std::string(46, '0') + ")";

inline std::string DiskOptionText(const std::string &Text, UINT16 Port, UINT16 Flags = kStatusFlags) {
  return BbsNodeText("HD", Text, Flags) + "/" + SataDiskText(Port);
}
inline std::string NetworkOptionText(const std::string &Text) {
  return BbsNodeText("Network", Text) + "/" + kNicText + "/" + kZeroIpv4;
}

}  // namespace oqtest
