// USB short forms: devices named by class or by serial number, and the
// reconnect of the USB host controllers for a path that is only the USB node.
#include <memory>

#include "BootMedium.h"
#include "MemoryAllocationLib.h"
#include "PathText.h"
#include "Pci.h"
#include "PeBytes.h"
#include "SimTest.h"
#include "Usb.h"
#include "boot_file/BootFileLocation.h"
#include "boot_file/BootFileShortForms.h"
#include "boot_file/DefaultBootFileCheck.h"

using namespace oqtest;

namespace {

constexpr const char *kPort1 = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)";
constexpr const char *kPort2 = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x2,0x0)";

// A USB stick: the USB device, and below it the medium whose file system
// holds the default boot file.
struct Stick {
  std::unique_ptr<sim::UsbDevice> Usb;
  std::unique_ptr<BootMedium> Medium;
};

class UsbShortFormTest : public sim::SimTest {
 protected:
  Stick &AddStick(const std::string &Port, sim::UsbDescriptors D) {
    Sticks.push_back(std::make_unique<Stick>());
    Stick &S = *Sticks.back();
    S.Usb = std::make_unique<sim::UsbDevice>(fw, P(Port), std::move(D));
    S.Medium = std::make_unique<BootMedium>(fw, Port + "/Unit(0x0)", true);
    S.Medium->Files->AddFile(DEFAULT_BOOT_FILE_NAME, PeImage{}.Build());
    return S;
  }

  // The file system path LoadBootFile settled on, or empty.
  PathBytes Load(const std::string &Text) {
    PathBytes Bytes = P(Text);
    auto *Path = (EFI_DEVICE_PATH_PROTOCOL *)AllocateCopyPool(Bytes.size(), Bytes.data());
    UINTN Size = 0;
    VOID *Buffer = LoadBootFile(&Path, &Size);
    FreePool(Buffer);
    PathBytes Out = Path != nullptr ? sim::PathBytes(Path) : PathBytes();
    FreePool(Path);
    return Out;
  }

  std::vector<std::unique_ptr<Stick>> Sticks;
};

sim::UsbDescriptors MassStorage(UINT16 Vendor = 0x1234, UINT16 Product = 0x5678,
                                const std::u16string &Serial = u"") {
  return sim::UsbDescriptors::Make(Vendor, Product, 0x08, 0x06, 0x50, u"", u"", Serial);
}

TEST_F(UsbShortFormTest, NodeMatching) {
  sim::UsbDescriptors DeviceClass = MassStorage();
  DeviceClass.Device.DeviceClass = 0x08;  // the device states the class itself
  DeviceClass.Device.DeviceSubClass = 0x06;
  DeviceClass.Device.DeviceProtocol = 0x50;
  DeviceClass.Interface.InterfaceClass = 0x03;
  sim::UsbDescriptors German = MassStorage(0x1234, 0x5678, u"XYZ-0001234");
  German.Languages = {0x0409, 0x0407};
  German.Strings.clear();
  German.Strings[{0x0407, 3}] = u"XYZ-0001234";  // the serial only in the second language
  const std::string Wwid = "UsbWwid(0x1234,0x5678,0x0,\"0001234\")";
  struct {
    const char *Name;
    sim::UsbDescriptors Device;
    std::string Node;
    bool Matches;
  } Cases[] = {
      {"class: wildcard IDs, class 8, device class 0", MassStorage(), "UsbClass(0xFFFF,0xFFFF,0x8,0xFF,0xFF)", true},
      {"class: exact IDs and triple", MassStorage(), "UsbClass(0x1234,0x5678,0x8,0x6,0x50)", true},
      {"class: other vendor", MassStorage(0x4321), "UsbClass(0x1234,0xFFFF,0x8,0xFF,0xFF)", false},
      {"class: other product", MassStorage(), "UsbClass(0xFFFF,0x0001,0x8,0xFF,0xFF)", false},
      {"class: other class", MassStorage(), "UsbClass(0xFFFF,0xFFFF,0x3,0xFF,0xFF)", false},
      {"class: other protocol", MassStorage(), "UsbClass(0xFFFF,0xFFFF,0x8,0x6,0x62)", false},
      {"class: the device's class wins over the interface's", DeviceClass, "UsbClass(0xFFFF,0xFFFF,0x8,0xFF,0xFF)",
       true},
      {"WWID: serial equal", MassStorage(0x1234, 0x5678, u"0001234"), Wwid, true},
      {"WWID: serial ends with the node's", MassStorage(0x1234, 0x5678, u"XYZ-0001234"), Wwid, true},
      {"WWID: serial is a prefix only", MassStorage(0x1234, 0x5678, u"0001234-XYZ"), Wwid, false},
      {"WWID: node serial longer than the device's", MassStorage(0x1234, 0x5678, u"1234"), Wwid, false},
      {"WWID: other interface number", MassStorage(0x1234, 0x5678, u"0001234"),
       "UsbWwid(0x1234,0x5678,0x1,\"0001234\")", false},
      {"WWID: other vendor", MassStorage(0x1234, 0x5678, u"0001234"), "UsbWwid(0x1235,0x5678,0x0,\"0001234\")",
       false},
      {"WWID: serial found in the second language", German, Wwid, true},
      {"WWID: device without a serial", MassStorage(), Wwid, false},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    sim::UsbDevice Device(fw, P(kPort1), Case.Device);
    PathBytes Node = P(Case.Node);
    EXPECT_EQ(UsbDeviceMatchesNode(Device.Protocol(), AsPath(Node)), Case.Matches);
  }
  // A serial stored with its terminating NUL matches the same devices.
  sim::UsbDevice Device(fw, P(kPort1), MassStorage(0x1234, 0x5678, u"XYZ-0001234"));
  PathBytes WithNul = P("Path(3,16,000034127856" "30003100" "0000)");  // "01" and a NUL
  sim::UsbDevice Other(fw, P(kPort2), MassStorage(0x1234, 0x5678, u"0001"));
  EXPECT_FALSE(UsbDeviceMatchesNode(Device.Protocol(), AsPath(WithNul)));
  EXPECT_TRUE(UsbDeviceMatchesNode(Other.Protocol(), AsPath(WithNul)));
}

TEST_F(UsbShortFormTest, ClassShortFormBootsTheFirstMatchingStick) {
  AddStick(kPort1, sim::UsbDescriptors::Make(0x1111, 0x2222, 0x03, 0x01, 0x01));  // a keyboard-class device
  Stick &Mass = AddStick(kPort2, MassStorage());
  EXPECT_EQ(Load("UsbClass(0xFFFF,0xFFFF,0x8,0xFF,0xFF)"), Mass.Medium->Files->FilePath(DEFAULT_BOOT_FILE_NAME));
  EXPECT_TRUE(Load("UsbClass(0xFFFF,0xFFFF,0x7,0xFF,0xFF)").empty());
  // A matching stick that yields no file hands on to the next one that
  // matches.
  Stick &Last = AddStick("PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)", MassStorage());
  ASSERT_TRUE(Mass.Medium->Files->Remove(DEFAULT_BOOT_FILE_NAME));
  EXPECT_EQ(Load("UsbClass(0xFFFF,0xFFFF,0x8,0xFF,0xFF)"), Last.Medium->Files->FilePath(DEFAULT_BOOT_FILE_NAME));
}

TEST_F(UsbShortFormTest, PrefixLimitsTheDevicesAndTheRestFollowsTheDevicePath) {
  AddStick(kPort1, MassStorage(0x1234, 0x5678, u"AAA"));
  Stick &Second = AddStick("PciRoot(0x0)/Pci(0x1A,0x0)/USB(0x1,0x0)", MassStorage(0x1234, 0x5678, u"AAA"));
  Second.Medium->Files->AddFile(u"\\EFI\\Vendor\\boot.efi", {1, 2, 3});
  // Only devices below the prefix count, and the file-path node behind the
  // WWID node is read from the matching device.
  std::string Path = "PciRoot(0x0)/Pci(0x1A,0x0)/UsbWwid(0x1234,0x5678,0x0,\"AAA\")/Unit(0x0)/" +
                     std::string(kMediumPartitionNode) + "/\\EFI\\Vendor\\boot.efi";
  EXPECT_EQ(Load(Path), Second.Medium->Files->FilePath(u"\\EFI\\Vendor\\boot.efi"));
}

class UsbReconnectTest : public UsbShortFormTest {
 protected:
  UsbReconnectTest() {
    Root = std::make_unique<sim::PciRootBridge>(fw);
    sim::PciDevice::Options Nic;
    Nic.Device = 0x19;
    Network = std::make_unique<sim::PciDevice>(fw, *Root, sim::PciConfig::Endpoint(0x8086, 0x15BC, 0x02, 0x00), Nic);
    sim::PciDevice::Options Xhci;
    Xhci.Device = 0x14;
    Controller = std::make_unique<sim::PciDevice>(fw, *Root, sim::PciConfig::Endpoint(0x8086, 0xA36D, 0x0C, 0x03, 0x30),
                                                  Xhci);
  }

  // The USB bus driver: asked to produce the device a USB node names, it
  // enumerates the stick.
  void AddUsbBusDriver() {
    sim::Driver D;
    D.Name = "usb bus";
    D.Supported = [this](EFI_HANDLE, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *Remaining) -> EFI_STATUS {
      Asked.push_back({Controller, Remaining != nullptr ? sim::PathBytes(Remaining) : PathBytes()});
      return Controller == this->Controller->Handle() && Sticks.empty() ? EFI_SUCCESS : EFI_UNSUPPORTED;
    };
    D.Start = [this](EFI_HANDLE, EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL *) -> EFI_STATUS {
      AddStick(kPort1, MassStorage());
      return EFI_SUCCESS;
    };
    fw.Handles().AddDriver(D);
  }

  std::unique_ptr<sim::PciRootBridge> Root;
  std::unique_ptr<sim::PciDevice> Controller;
  std::unique_ptr<sim::PciDevice> Network;
  std::vector<std::pair<EFI_HANDLE, PathBytes>> Asked;
};

TEST_F(UsbReconnectTest, PathOfOnlyTheUsbNodeReconnectsTheHostControllers) {
  AddUsbBusDriver();
  std::string Node = "UsbClass(0xFFFF,0xFFFF,0x8,0xFF,0xFF)";
  PathBytes Loaded = Load(Node);
  ASSERT_EQ(Sticks.size(), 1u);
  EXPECT_EQ(Loaded, Sticks[0]->Medium->Files->FilePath(DEFAULT_BOOT_FILE_NAME));
  // The host controller was asked with the USB node as the remaining path;
  // the network controller was not connected for it.
  bool ControllerAskedWithNode = false;
  for (auto &[Handle, Remaining] : Asked) {
    ControllerAskedWithNode = ControllerAskedWithNode || (Handle == Controller->Handle() && Remaining == P(Node));
    EXPECT_FALSE(Handle == Network->Handle() && Remaining == P(Node));
  }
  EXPECT_TRUE(ControllerAskedWithNode);
}

TEST_F(UsbReconnectTest, ConnectUsbHostControllersConnectsOnlyUsbControllers) {
  AddUsbBusDriver();
  EXPECT_EQ(ConnectUsbHostControllers(), EFI_SUCCESS);
  EXPECT_EQ(Sticks.size(), 1u);
  for (auto &[Handle, Remaining] : Asked) {
    EXPECT_NE(Handle, Network->Handle());
  }
  // A second connect finds no driver to start: the status of that connect,
  // the last operation (the host controller is the last PCI function), is
  // the result.
  EXPECT_EQ(ConnectUsbHostControllers(), EFI_NOT_FOUND);
}

}  // namespace
