// The machine of the enumeration and refresh tests: the usual machine (its
// SATA disk with identify data and the ESP) with one boot device of every
// kind the enumeration describes, and helpers that read an entry list back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "BootDevices.h"
#include "DevicePathFromText.h"
#include "Disks.h"
#include "LoadOptionSimTest.h"
#include "Machine.h"
#include "PathBytes.h"
#include "PathText.h"
#include "Protocol/DeviceDescriptionProtocol.h"
#include "policy/VendorBootVariables.h"
#include "policy/BootPermission.h"
#include "policy/OptionByNumber.h"
#include "policy/EncryptedVolume.h"
#include "boot_file/BootFileLocation.h"
#include "remote_boot/RemoteBoot.h"
#include "remote_boot/OptionBlockIo.h"
#include "remote_boot/DevicePresence.h"
#include "enumeration/ProtectedDescription.h"

namespace oqtest {

// Sets up a simulated machine with the devices the enumeration is meant to find, and states the
// list it should give. BootDeviceMachine attaches the devices in its constructor and switches
// network boot on; Expected then pairs the wanted texts and classes with paths read from the live
// device objects. Listed turns the entries of the code under test into the same Found values, so a
// test compares two vectors, and operator<< prints them when they differ.
constexpr const char *kFloppyPath = "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0604,0x0)";
constexpr const char *kOpticalPath = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x2,0xFFFF,0x0)";
constexpr const char *kSdPath = "PciRoot(0x0)/Pci(0x1A,0x0)/SD(0x0)";
constexpr const char *kPlainDiskPath = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0xFFFF,0x0)";
constexpr const char *kRamDiskFsPath = "PciRoot(0x0)/Pci(0x1E,0x0)/VenHw(5CEA02C9-4D07-69D3-269F-4496FBE096F9)";
inline const char16_t kSdDescription[] = u"Platform SD Card";
// The serial number comes before the first dash and the model after it, both padded with spaces.
// Expected wants them swapped and unpadded, without the final number: Samsung SSD 980 PRO
// 1TB-S4EWNX0R123456.
inline const std::u16string kNvmeName =
    u"S4EWNX0R123456      -Samsung SSD 980 PRO 1TB                 -1";

// An entry as the tests compare it.
struct Found {
  std::u16string Description;
  // Only the class bits of VendorFlags; Listed masks off the rest, so a test that cares about
  // other flags must look at the entry itself.
  UINT32 DeviceClass;
  PathBytes Path;
  bool operator==(const Found &) const = default;
};

// Copies texts and path bytes, so the result stays valid after the entries are freed. With a Count
// of 0, Entries is not touched and may be null.
inline std::vector<Found> Listed(const BootOptionEntry *Entries, UINTN Count) {
  std::vector<Found> Out;
  for (UINTN Index = 0; Index < Count; Index++) {
    const BootOptionEntry &E = Entries[Index];
    // A string cannot be built from a null pointer, so a missing description becomes a text that
    // shows up as a mismatch.
    Out.push_back({E.Description != nullptr ? std::u16string(E.Description) : u"(null)",
                   E.VendorFlags & VENDOR_FLAG_DEVICE_CLASS_MASK, sim::PathBytes(E.FilePath)});
  }
  return Out;
}

inline std::ostream &operator<<(std::ostream &Out, const Found &F) {
  // Narrows each character to a byte, which is enough for ASCII descriptions. The path is not
  // printed, so two entries that differ only there look alike in a failure message.
  std::string Text(F.Description.begin(), F.Description.end());
  return Out << "{\"" << Text << "\", " << F.DeviceClass << "}";
}

// Fw must outlive this object. Members are destroyed in reverse order, so the devices go before M,
// whose Root some of them were built on.
struct BootDeviceMachine {
  sim::Firmware &Fw;
  sim::Machine M{Fw};
  std::unique_ptr<sim::UsbStick> Stick;
  std::unique_ptr<sim::BlockDevice> Floppy;
  std::unique_ptr<sim::BlockDevice> Optical;
  std::unique_ptr<sim::ScsiDisk> Scsi;
  std::unique_ptr<sim::NvmeDisk> Nvme;
  std::unique_ptr<sim::BlockDevice> Sd;
  std::unique_ptr<sim::BlockDevice> PlainDisk;
  std::unique_ptr<sim::SimpleFileSystem> RamDisk;
  std::unique_ptr<sim::NetworkBootDevice> Ipv4;
  std::unique_ptr<sim::NetworkBootDevice> Ipv6;

  static sim::BlockDevice::Options Removable() {
    sim::BlockDevice::Options O;
    O.Removable = true;
    return O;
  }

  explicit BootDeviceMachine(sim::Firmware &F) : Fw(F) {
    Stick = std::make_unique<sim::UsbStick>(Fw, 1, u"SanDisk", u"Cruzer Blade", u"4C530001");
    Floppy = std::make_unique<sim::BlockDevice>(Fw, P(kFloppyPath), sim::BlankDisk(8), Removable());
    Optical = std::make_unique<sim::BlockDevice>(Fw, P(kOpticalPath), sim::BlankDisk(8), Removable());
    Scsi = std::make_unique<sim::ScsiDisk>(Fw, 0, "SEAGATE", "ST1000NM0033");
    Nvme = std::make_unique<sim::NvmeDisk>(Fw, *M.Root, kNvmeName);
    Sd = std::make_unique<sim::BlockDevice>(Fw, P(kSdPath), sim::BlankDisk(8));
    // The description goes on the card's own handle, beside its block I/O. The interface is the
    // text itself, not a structure pointing to it.
    EFI_HANDLE SdHandle = Sd->Handle();
    Fw.Handles().Install(&SdHandle, &gDeviceDescriptionProtocolGuid, EFI_NATIVE_INTERFACE,
                         const_cast<char16_t *>(kSdDescription));
    PlainDisk = std::make_unique<sim::BlockDevice>(Fw, P(kPlainDiskPath), sim::BlankDisk(8));
    RamDisk = std::make_unique<sim::SimpleFileSystem>(Fw, P(kRamDiskFsPath));
    Ipv4 = std::make_unique<sim::NetworkBootDevice>(Fw, *M.Root, u"Intel(R) Ethernet Connection I219-LM");
    Ipv6 = std::make_unique<sim::NetworkBootDevice>(Fw, *M.Root, u"", true, 0x1C);
    // Without this the two network devices would be missing from the list.
    SetNetworkBoot(1);
  }

  void SetNetworkBoot(uint8_t NetworkBoot) {
    Fw.Variables().Preset(u"OQ_BootOptions", gOqVariableGuid, NV_BS_RT, {NetworkBoot, 0, 0, 0, 1, 1});
  }

  // Every device, in the order the enumeration lists them.
  std::vector<Found> Expected() const {
    // Class 8 comes first, then 16, then 0. PlainDisk has no identify data, so it gets only the
    // text of its type.
    return {
        {u"SanDisk Cruzer Blade 4C530001", 8, Stick->Disk->Path()},
        {u"Floppy", 8, Floppy->Path()},
        {u"DVD/CDROM", 8, Optical->Path()},
        {u"SIM SATA DISK ", 16, M.Disk->Path()},
        {u"SEAGATE ST1000NM0033 ", 16, Scsi->Disk->Path()},
        {u"Samsung SSD 980 PRO 1TB-S4EWNX0R123456", 16, Nvme->Namespace->Path()},
        {u"Platform SD Card", 16, Sd->Path()},
        {u"Hard Drive", 16, PlainDisk->Path()},
        {u"UEFI Non-Block Boot Device", 0, RamDisk->Path()},
        {u"IPV4 Network - Intel(R) Ethernet Connection I219-LM", 0, Ipv4->Boot->Path()},
        {u"IPV6 Network", 0, Ipv6->Boot->Path()},
    };
  }
};

}  // namespace oqtest
