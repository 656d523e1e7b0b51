// The enumeration of boot devices and their descriptions, on a machine with
// one device of every kind.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BootDeviceMachine.h"
#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "Protocol/BootDeviceFilterProtocol.h"
#include "SimTest.h"
#include "Sweep.h"
#include "enumeration/BootEnumeration.h"
#include "enumeration/DeviceDescriptions.h"

using namespace oqtest;

namespace {

// Runs the boot device enumeration and its description builders against simulated devices, and
// checks texts, classes, paths and order. Enumerated holds one run: it enumerates when constructed
// and frees the entries when destroyed, so the devices and variables must be set up before it is
// declared. Tests of the whole list compare it with what BootDeviceMachine expects, while tests of
// one builder call it on a single handle and pass the result through Text, which frees it. The
// allocation sweep calls ListBootDevices instead, because it needs the status as well as the list.
struct Enumerated {
  BootOptionEntry *Entries = nullptr;
  UINTN Count = 0;
  Enumerated() { Entries = EnumerateBootDevices(&Count); }
  ~Enumerated() { FreeBootOptionEntries(Entries, Count); }
  std::vector<Found> List() const { return Listed(Entries, Count); }
};

// Makes an answer that stops early, for devices that return less than was asked. A Size above the
// current length would pad with zeros instead.
std::vector<uint8_t> Cut(std::vector<uint8_t> Bytes, size_t Size) {
  Bytes.resize(Size);
  return Bytes;
}

// Takes ownership of Pool and frees it after copying the text. A null result becomes (none), so a
// builder that gives no description differs from one that gives an empty string.
std::u16string Text(CHAR16 *Pool) {
  PoolPtr<CHAR16> Owned(Pool);
  return Owned ? std::u16string(Owned.get()) : u"(none)";
}

class BootEnumerationTest : public sim::SimTest {
 protected:
  void TearDown() override {
    // Releases the policy state before the base class ends the test; the allocation sweep also
    // does so at the end of each run.
    ReleaseVendorBootPolicyState();
    sim::SimTest::TearDown();
  }
};

TEST_F(BootEnumerationTest, EveryKindOfDeviceInOrder) {
  BootDeviceMachine D(fw);
  // Declared after D, so the entries are freed while the devices still exist.
  Enumerated E;
  EXPECT_EQ(E.List(), D.Expected());
  for (UINTN Index = 0; Index < E.Count; Index++) {
    const BootOptionEntry &Entry = E.Entries[Index];
    // An enumerated device is not yet a stored boot option, so it carries no option number.
    EXPECT_EQ(Entry.OptionNumber, OPTION_NUMBER_UNASSIGNED);
    EXPECT_EQ(Entry.OptionType, OptionTypeBoot);
    EXPECT_EQ(Entry.Attributes, LOAD_OPTION_ACTIVE);
    EXPECT_EQ(Entry.OptionalData, nullptr);
    // Makes sure that no flag is set outside the class bits, which Listed would hide by masking.
    EXPECT_EQ(Entry.VendorFlags & ~VENDOR_FLAG_DEVICE_CLASS_MASK, 0u);
    EXPECT_EQ(Entry.Signature, LOAD_OPTION_SIGNATURE);
  }
}

TEST_F(BootEnumerationTest, NetworkDevicesOnlyWithNetworkBootOne) {
  BootDeviceMachine D(fw);
  // Only the value 1 lists the IPv4 and IPv6 devices, 11 entries in all. With 0, 2 or no variable,
  // the other 9 remain.
  struct {
    const char *Name;
    int NetworkBoot;  // -1: OQ_BootOptions missing
    size_t Devices;
  } Cases[] = {{"switched on", 1, 11}, {"switched off", 0, 9}, {"another value", 2, 9}, {"no variable", -1, 9}};
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    if (Case.NetworkBoot < 0) {
      // The constructor of D has already stored a 1, so the variable has to be removed for this
      // case.
      fw.Variables().Remove(u"OQ_BootOptions", gOqVariableGuid);
    } else {
      D.SetNetworkBoot((uint8_t)Case.NetworkBoot);
    }
    // A new run for each case, which has to follow the variable as it is now and not as an earlier
    // run found it.
    Enumerated E;
    EXPECT_EQ(E.Count, Case.Devices);
  }
}

// The platform's filter: leaves the floppy out, fails for the SCSI disk and
// lets the NVMe disk in again; other devices it does not touch.
struct Filter {
  // Static because Decide is a plain protocol function that gets no pointer to the Filter. The
  // values therefore outlast the object, and a test must set them and clear Asked itself.
  static inline std::vector<uint8_t> Out, Failing, In;
  static inline std::vector<std::vector<uint8_t>> Asked;
  static EFI_STATUS EFIAPI Decide(EFI_DEVICE_PATH_PROTOCOL *Path, BOOLEAN *Include) {
    std::vector<uint8_t> Bytes = sim::PathBytes(Path);
    Asked.push_back(Bytes);
    if (Bytes == Failing) {
      return EFI_DEVICE_ERROR;
    }
    // For a path that is neither Out nor In, Include keeps the value the caller passed. That makes
    // it visible whether the caller resets it between devices or carries the last answer on.
    if (Bytes == Out) {
      *Include = FALSE;
    } else if (Bytes == In) {
      *Include = TRUE;
    }
    return EFI_SUCCESS;
  }
  BootDeviceFilterProtocol Protocol{Decide};
};

TEST_F(BootEnumerationTest, TheFilterDecidesAndItsAnswerCarriesOver) {
  BootDeviceMachine D(fw);
  Filter F;
  Filter::Out = D.Floppy->Path();
  Filter::Failing = D.Scsi->Disk->Path();
  Filter::In = D.Nvme->Namespace->Path();
  Filter::Asked.clear();
  fw.Handles().Add(gBootDeviceFilterProtocolGuid, &F.Protocol);
  Enumerated E;
  std::vector<Found> Expected = D.Expected();
  // The floppy's FALSE stays for the devices after it until the filter says
  // TRUE again; a failing filter lets its device through.
  Expected.erase(Expected.begin() + 1, Expected.begin() + 4);
  // The erase takes out indexes 1 to 3: the floppy, the optical drive and the SATA disk. The SCSI
  // disk at index 4 stays because its filter call fails, and the NVMe disk at 5 turns the answer
  // back to TRUE, so 8 of 11 entries remain.
  EXPECT_EQ(E.List(), Expected);
  // The filter is asked about all 11 devices, including those left out because of an earlier
  // FALSE.
  EXPECT_EQ(Filter::Asked.size(), D.Expected().size());
}

// None stands for a handle with a device path but no block I/O; the other two set the removable
// flag of the block device.
enum class Media { None, Fixed, Removable };

TEST_F(BootEnumerationTest, TypeDescriptions) {
  using enum Media;
  // The text depends on both the path and the medium. An ATA node gives DVD/CDROM when removable,
  // Hard Drive when fixed and Misc Device without block I/O, whereas the floppy's ACPI node is
  // enough by itself.
  struct {
    const char *Path;
    Media BlockIo;
    std::u16string Expected;
  } Cases[] = {
      {"PciRoot(0x0)/Pci(0x1F,0x2)/Ctrl(0x0)", Removable, u"Removable Disk"},
      {"PciRoot(0x0)/Pci(0x1F,0x2)/Ctrl(0x1)", Fixed, u"Hard Drive"},
      {"PciRoot(0x0)/Pci(0x1F,0x2)/Ctrl(0x2)", None, u"Misc Device"},
      {"PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0604,0x1)", None, u"Floppy"},
      {"PciRoot(0x0)/Pci(0x1F,0x1)/Ata(Primary,Master,0x0)", Removable, u"DVD/CDROM"},
      {"PciRoot(0x0)/Pci(0x1F,0x1)/Ata(Primary,Slave,0x0)", Fixed, u"Hard Drive"},
      {"PciRoot(0x0)/Pci(0x1F,0x1)/Ata(Secondary,Master,0x0)", None, u"Misc Device"},
      {"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x3,0xFFFF,0x0)/Unit(0x1)", Fixed, u"Hard Drive"},
      {"PciRoot(0x0)/Pci(0x10,0x0)/Scsi(0x1,0x0)", Fixed, u"SCSI Device"},
      {"PciRoot(0x0)/Pci(0x14,0x0)/USB(0x2,0x0)", Removable, u"USB Device"},
      {"PciRoot(0x0)/Pci(0x19,0x0)/MAC(001122334455,0x1)", None, u"Misc Device"},
      {"PciRoot(0x0)/Pci(0x19,0x0)/MAC(001122334456,0x1)/IPv4(0.0.0.0)", None, u"IPV4 Network"},
      {"PciRoot(0x0)/Pci(0x19,0x0)/MAC(001122334457,0x1)/Vlan(0x5)", None, u"Misc Device"},
      {"PciRoot(0x0)/Pci(0x19,0x0)/MAC(001122334458,0x1)/IPv4(0.0.0.0)/Uri(http://boot.example/x.efi)", None, u"Http"},
      {"PciRoot(0x0)/Pci(0x1D,0x0)/NVMe(0x1,00-00-00-00-00-00-00-01)", Fixed, u"Misc Device"},
      // A USB node followed by a partition is not the path's last node.
      {"PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)/HD(1,MBR,0x4F510001,0x800,0x800)", Fixed, u"Misc Device"},
      {"VenHw(5CEA02C9-4D07-69D3-269F-4496FBE096F8)", Fixed, u"Misc Device"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Path);
    // Lives for one pass of the loop, so the handle of one case is gone before the next case is
    // set up.
    std::unique_ptr<sim::Device> Device;
    if (Case.BlockIo == None) {
      Device = std::make_unique<sim::PathHandle>(fw, P(Case.Path));
    } else {
      sim::BlockDevice::Options O;
      O.Removable = Case.BlockIo == Removable;
      Device = std::make_unique<sim::BlockDevice>(fw, P(Case.Path), sim::BlankDisk(8), O);
    }
    EXPECT_EQ(Text(GetTypeDescription(Device->Handle())), Case.Expected);
  }
}

// What a device says about itself is read no further than what it returned,
// and text it gets wrong leaves the description to the next builder.
TEST_F(BootEnumerationTest, DescriptionsFromBadDeviceData) {
  sim::Machine M(fw);
  auto Descriptor = [](std::vector<uint8_t> Bytes) { return Bytes; };
  struct UsbCase {
    const char *Name;
    // The first byte is the length including the two header bytes, the second the type, 3 for a
    // string, and UTF-16 characters follow. A length of 7 leaves 5 bytes, so two whole characters,
    // AB. A length of 0xFF with only 6 bytes sent must also stop at AB.
    std::vector<uint8_t> Product;  // the product string's descriptor as sent
    std::u16string Expected;
  } UsbCases[] = {
      {"well formed", Descriptor({8, 3, 'A', 0, 'B', 0, 'C', 0}), u"Maker ABC SER1"},
      {"odd length loses its odd byte", Descriptor({7, 3, 'A', 0, 'B', 0, 'C', 0}), u"Maker AB SER1"},
      {"length under 2", Descriptor({1, 3, 'A', 0}), u"Maker SER1"},
      {"length beyond what was sent", Descriptor({0xFF, 3, 'A', 0, 'B', 0}), u"Maker AB SER1"},
      {"another descriptor type", Descriptor({8, 2, 'A', 0, 'B', 0, 'C', 0}), u"Maker SER1"},
      {"a NUL inside", Descriptor({8, 3, 'A', 0, 0, 0, 'C', 0}), u"Maker A SER1"},
  };
  for (const auto &Case : UsbCases) {
    SCOPED_TRACE(Case.Name);
    sim::UsbStick Stick(fw, 4, u"Maker", u"placeholder", u"SER1");
    // Replaces the US English string with index 2, the product, by the raw bytes. When these are
    // unusable, the manufacturer and serial number must still be joined by a single space.
    Stick.Usb->Descriptors().RawStrings[{USB_LANG_ID_EN_US, 2}] = Case.Product;
    EXPECT_EQ(Text(GetUsbDescription(Stick.Disk->Handle())), Case.Expected);
  }
  {
    SCOPED_TRACE("a host controller that fails a request answered short");
    sim::UsbStick Stick(fw, 7, u"QEMU", u"QEMU USB HARDDRIVE", u"OQUSB0001");
    // Here a request for more bytes than the string has ends in an error instead of a short
    // answer. The strings must be read in full all the same.
    Stick.Usb->Descriptors().ShortDataIsError = true;
    EXPECT_EQ(Text(GetUsbDescription(Stick.Disk->Handle())), u"QEMU QEMU USB HARDDRIVE OQUSB0001");
  }
  {
    SCOPED_TRACE("no strings at all");
    sim::UsbStick Stick(fw, 5, u"", u"", u"");
    EXPECT_EQ(Text(GetUsbDescription(Stick.Disk->Handle())), u"(none)");
  }
  {
    SCOPED_TRACE("strings only in another language");
    sim::UsbStick Stick(fw, 6, u"", u"", u"");
    Stick.Usb->Descriptors().Languages = {0x0407};
    Stick.Usb->Descriptors().Strings[{0x0407, 1}] = u"Hersteller";
    // Points the device at the manufacturer string that does exist in language 0x0407, so the
    // missing description is due to the language and not to a missing string index.
    Stick.Usb->Descriptors().Device.StrManufacturer = 1;
    EXPECT_EQ(Text(GetUsbDescription(Stick.Disk->Handle())), u"(none)");
  }

  {
    SCOPED_TRACE("USB I/O installed without an interface");
    sim::PathHandle Usb(fw, P("PciRoot(0x0)/Pci(0x14,0x0)/USB(0x8,0x0)"));
    EFI_HANDLE Handle = Usb.Handle();
    // Opening a protocol can succeed and still hand back a null interface, which the builder must
    // check before it calls through it. The disk's path below extends this handle's path by one
    // node, so the disk is a child of the USB device.
    ASSERT_EQ(fw.Handles().Install(&Handle, &gEfiUsbIoProtocolGuid, EFI_NATIVE_INTERFACE, nullptr), EFI_SUCCESS);
    sim::BlockDevice Disk(fw, P("PciRoot(0x0)/Pci(0x14,0x0)/USB(0x8,0x0)/Unit(0x0)"), sim::BlankDisk(8));
    EXPECT_EQ(Text(GetUsbDescription(Disk.Handle())), u"(none)");
    // The test put this protocol on the handle itself, so it takes it off again before Usb goes
    // away.
    fw.Handles().Uninstall(Handle, &gEfiUsbIoProtocolGuid, nullptr);
  }

  // Interface decides which data counts: identify data for AHCI and IDE, inquiry data for SCSI,
  // and none for USB even when the inquiry is good. The ATA model name fills bytes 54 to 93, so an
  // answer of 80 bytes ends inside it; the SCSI product fills bytes 16 to 31, so one of 20 bytes
  // does too. Both must give no text rather than part of one. Runs of spaces shrink to one, and
  // the one at the end stays.
  struct DiskCase {
    const char *Name;
    EFI_GUID Interface;
    std::vector<uint8_t> Identify;
    std::vector<uint8_t> Inquiry;
    std::u16string Expected;
  } DiskCases[] = {
      {"words of two spaces", gEfiDiskInfoAhciInterfaceGuid, sim::AtaIdentify("  WORD1  WORD2  "), {},
       u"WORD1 WORD2 "},
      {"IDE", gEfiDiskInfoIdeInterfaceGuid, sim::AtaIdentify("IDE DISK"), {}, u"IDE DISK "},
      {"identify returned short", gEfiDiskInfoAhciInterfaceGuid,
       Cut(sim::AtaIdentify("CUT"), 80), {}, u"(none)"},
      {"no identify data", gEfiDiskInfoAhciInterfaceGuid, {}, {}, u"(none)"},
      {"SCSI", gEfiDiskInfoScsiInterfaceGuid, {}, sim::ScsiInquiry(0, "VENDOR", "PRODUCT"), u"VENDOR PRODUCT "},
      {"36 bytes of inquiry", gEfiDiskInfoScsiInterfaceGuid, {}, sim::ScsiInquiry(0, "V", "P", "1", false, 36),
       u"V P "},
      {"inquiry returned short", gEfiDiskInfoScsiInterfaceGuid, {}, Cut(sim::ScsiInquiry(0, "V", "P"), 20),
       u"(none)"},
      // The product begins at character 9, behind the vendor's NUL.
      {"vendor ended by a NUL", gEfiDiskInfoScsiInterfaceGuid, {}, sim::ScsiInquiry(0, std::string("AB\0", 3), "P"),
       u"AB"},
      {"USB interface", gEfiDiskInfoUsbInterfaceGuid, {}, sim::ScsiInquiry(0, "V", "P"), u"(none)"},
  };
  for (const auto &Case : DiskCases) {
    SCOPED_TRACE(Case.Name);
    sim::BlockDevice Disk(fw, P(kPlainDiskPath), sim::BlankDisk(8));
    sim::DiskInfo Info(fw, Disk, {.Interface = Case.Interface, .Inquiry = Case.Inquiry, .Identify = Case.Identify});
    EXPECT_EQ(Text(GetDiskInfoDescription(Disk.Handle())), Case.Expected);
  }

  {
    SCOPED_TRACE("a platform description without a terminator in the bound");
    // The terminator comes only after 300 characters, past the bound of the search. The builder
    // must then give nothing, not a shortened text. The handle keeps a pointer to this string, so
    // it has to outlive the disk.
    static const std::u16string Long(300, u'D');
    sim::BlockDevice Disk(fw, P(kSdPath), sim::BlankDisk(8));
    EFI_HANDLE Handle = Disk.Handle();
    fw.Handles().Install(&Handle, &gDeviceDescriptionProtocolGuid, EFI_NATIVE_INTERFACE,
                         const_cast<char16_t *>(Long.c_str()));
    EXPECT_EQ(Text(GetPlatformDescription(Handle)), u"(none)");
  }
}

TEST_F(BootEnumerationTest, NetworkControllerNames) {
  sim::Machine M(fw);
  {
    sim::NetworkBootDevice Named(fw, *M.Root, u"Adapter One");
    // The name is compared while the device exists and is not freed, since a component name string
    // belongs to the driver.
    CHAR16 *Name = GetNetworkControllerName(Named.Boot->Handle());
    ASSERT_NE(Name, nullptr);
    EXPECT_EQ(std::u16string(Name), u"Adapter One");
  }
  {
    sim::NetworkBootDevice Unnamed(fw, *M.Root, u"");
    EXPECT_EQ(GetNetworkControllerName(Unnamed.Boot->Handle()), nullptr);
  }
  {
    // Only the old Component Name protocol, asked in its first ISO 639-2 code.
    sim::NetworkBootDevice Old(fw, *M.Root, u"");
    // The name is registered for the pair of adapter and MAC child, while the lookup starts from
    // the boot handle and so has to find both.
    Old.Driver->Names().NameController(Old.Adapter->Handle(), Old.Mac->Handle(), "en-US", u"Old Adapter");
    EFI_HANDLE Driver = Old.Driver->Handle();
    // Takes away the newer protocol, so the name can come only from the old one.
    fw.Handles().Uninstall(Driver, &gEfiComponentName2ProtocolGuid, Old.Driver->Names().Protocol2());
    CHAR16 *Name = GetNetworkControllerName(Old.Boot->Handle());
    ASSERT_NE(Name, nullptr);
    EXPECT_EQ(std::u16string(Name), u"Old Adapter");
  }
}

// A network device's description is its type and its driver's name, cut to
// the description's length however long the name is.
TEST_F(BootEnumerationTest, LongNetworkControllerNameIsCut) {
  sim::Machine M(fw);
  // This test has no BootDeviceMachine to store the variable, and without a 1 in its first byte
  // the network device would not be listed.
  fw.Variables().Preset(u"OQ_BootOptions", gOqVariableGuid, NV_BS_RT, {1, 0, 0, 0, 1, 1});
  const std::u16string Name(150, u'N');
  sim::NetworkBootDevice Long(fw, *M.Root, Name);
  Enumerated E;
  std::vector<Found> Listed = E.List();
  // The type and the separator take 15 characters and the name 150. The length limit includes the
  // terminator, hence the 1 less for the text.
  std::u16string Expected = (u"IPV4 Network - " + Name).substr(0, ENUMERATED_DESCRIPTION_LENGTH - 1);
  // Looks for the entry instead of comparing the whole list, because the machine's own disk is
  // listed too.
  EXPECT_NE(std::find(Listed.begin(), Listed.end(), Found{Expected, 0, Long.Boot->Path()}), Listed.end());
}

// Every allocation failure of the enumeration either gives the whole list or
// reports the pool and gives nothing: never a list with a device missing or
// described by another text.
TEST_F(BootEnumerationTest, AllocationFailuresGiveAllOrNothing) {
  // Shared by the two steps of the sweep: Setup builds the devices on the firmware it is given,
  // and Operation destroys them at its end.
  std::unique_ptr<BootDeviceMachine> D;
  std::vector<Found> Expected;
  auto Setup = [&](sim::Firmware &Fw) {
    D = std::make_unique<BootDeviceMachine>(Fw);
    Expected = D->Expected();
  };
  auto Operation = [&](sim::Firmware &) {
    BootOptionEntry *Entries = nullptr;
    UINTN Count = 0;
    EFI_STATUS Status = ListBootDevices(&Entries, &Count);
    if (Status == EFI_OUT_OF_RESOURCES) {
      EXPECT_EQ(Entries, nullptr);
      EXPECT_EQ(Count, 0u);
    } else {
      // A failed allocation that the enumeration can absorb must leave no trace: the status is
      // success and the list is complete.
      EXPECT_EQ(Status, EFI_SUCCESS);
      EXPECT_EQ(Listed(Entries, Count), Expected);
    }
    // Also reached after a failure, with a null list and a count of 0.
    FreeBootOptionEntries(Entries, Count);
    ReleaseVendorBootPolicyState();
    // D refers to the firmware of this run, so it must not be kept for the next one.
    D.reset();
  };
  auto Result = sim::SweepAllocationFailures(Setup, Operation);
  // Guards against a sweep that passes because it met hardly any allocations: at least 31 have to
  // be counted.
  EXPECT_GT(Result.Allocations, 30u);
}

}  // namespace
