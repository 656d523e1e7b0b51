// PCI functions seen through PCI I/O, the root bridge and the PCI Express
// window; USB descriptors and strings per language.
#include "DevicePathFromText.h"
#include "IoLib.h"
#include "MemoryAllocationLib.h"
#include "Pci.h"
#include "SimTest.h"
#include "Usb.h"
#include "UefiBootServicesTableLib.h"

namespace {

// Adds nothing to the simulated firmware. Each test declares its own root bridge and devices as
// locals, and since C++ destroys locals in reverse order, a device goes before the bridge it was
// built on.
class PciUsbTest : public sim::SimTest {};

TEST_F(PciUsbTest, OneConfigurationSpaceThroughEveryPath) {
  sim::PciRootBridge Root(fw);
  sim::PcieWindow Window(fw, Root);
  auto Config = sim::PciConfig::Endpoint(0x8086, 0xA360, 0x01, 0x06, 0x01);  // AHCI
  Config.Set(0x40, 4, 0x12345678);
  sim::PciDevice Ahci(fw, Root, Config, {.Device = 0x17, .Function = 0});
  // Shares the IDs of the first function but gets no PCI I/O protocol, so it can be reached only
  // through the root bridge and the window.
  sim::PciDevice Heci(fw, Root, sim::PciConfig::Endpoint(0x8086, 0xA360, 0x07, 0x80),
                      {.Device = 0x16, .Function = 0, .InstallPciIo = false});
  Heci.Config().Set(0x40, 4, 0x90000255);  // a firmware status register

  EXPECT_EQ(sim::PathBytes(fw.Handles().DevicePathOf(Ahci.Handle())),
            sim::DevicePathFromText("PciRoot(0x0)/Pci(0x17,0x0)"));
  EFI_PCI_IO_PROTOCOL *Io = nullptr;
  ASSERT_EQ(gBS->HandleProtocol(Ahci.Handle(), &gEfiPciIoProtocolGuid, (VOID **)&Io), EFI_SUCCESS);
  UINT32 Ids = 0;
  ASSERT_EQ(Io->Pci.Read(Io, EfiPciIoWidthUint32, 0, 1, &Ids), EFI_SUCCESS);
  // A 32-bit read at offset 0 takes both IDs at once: the vendor ID 0x8086 in the low half and the
  // device ID 0xA360 in the high half.
  EXPECT_EQ(Ids, 0xA3608086u);
  UINT8 Class[3];
  ASSERT_EQ(Io->Pci.Read(Io, EfiPciIoWidthUint8, 9, 3, Class), EFI_SUCCESS);
  // The three bytes from offset 9 are the programming interface, the subclass and the base class,
  // so index 2 is the byte at 0x0B, the 0x01 given to Endpoint.
  EXPECT_EQ(Class[2], 0x01);
  // A FIFO width moves through the buffer but stays at one register offset. A plain 16-bit read of
  // two items would put the device ID 0xA360 in Fifo[1].
  UINT16 Fifo[2];
  ASSERT_EQ(Io->Pci.Read(Io, EfiPciIoWidthFifoUint16, 0, 2, Fifo), EFI_SUCCESS);
  EXPECT_EQ(Fifo[1], 0x8086);  // the same register twice
  // Four bytes from 4094 would end at 4098, past the 4096 bytes of configuration space.
  EXPECT_EQ(Io->Pci.Read(Io, EfiPciIoWidthUint32, 4094, 1, &Ids), EFI_UNSUPPORTED);

  // Writes keep to the write mask: the IDs stay, the command register takes it.
  UINT32 Value = 0xFFFFFFFF;
  ASSERT_EQ(Io->Pci.Write(Io, EfiPciIoWidthUint32, 0, 1, &Value), EFI_SUCCESS);
  // 6 sets bits 1 and 2 of the command register, memory decoding and bus mastering, and leaves bit
  // 0, I/O decoding, clear.
  UINT16 Command = 6;
  ASSERT_EQ(Io->Pci.Write(Io, EfiPciIoWidthUint16, 4, 1, &Command), EFI_SUCCESS);
  EXPECT_EQ(Ahci.Config().Read(0, 4), 0xA3608086u);
  EXPECT_EQ(Ahci.Config().Read(4, 2), 6u);

  // The root bridge and the window see the same bytes; absent functions read all ones.
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *Rb = Root.Protocol();
  UINT32 Through = 0;
  ASSERT_EQ(Rb->Pci.Read(Rb, EfiPciWidthUint32, EFI_PCI_ADDRESS(0, 0x17, 0, 0x40), 1, &Through), EFI_SUCCESS);
  EXPECT_EQ(Through, 0x12345678u);
  // No function was placed at device 0x1F, yet the read succeeds. A caller has to recognise an
  // absent function by the data, not by the status.
  ASSERT_EQ(Rb->Pci.Read(Rb, EfiPciWidthUint32, EFI_PCI_ADDRESS(0, 0x1F, 0, 0), 1, &Through), EFI_SUCCESS);
  EXPECT_EQ(Through, 0xFFFFFFFFu);
  // The window puts the bus at bit 20, the device at bit 15 and the function at bit 12. Device
  // 0x16 therefore starts 0xB0000 into it, and register 0x40 is at 0xF80B0040.
  EXPECT_EQ(MmioRead32(0xF8000000 + (0x16 << 15) + 0x40), 0x90000255u);
  EXPECT_EQ(MmioRead16(0xF8000000 + (0x17 << 15) + 2), 0xA360);
  // This is bus 1, device 0, where the test placed nothing.
  EXPECT_EQ(MmioRead32(0xF8000000 + (1 << 20)), 0xFFFFFFFFu);
  // A write through the window changes the device's own configuration bytes, so the next line can
  // read it back from the Heci object.
  MmioWrite8(0xF8000000 + (0x16 << 15) + 0x44, 0x5A);
  EXPECT_EQ(Heci.Config().Read(0x44, 1), 0x5Au);
  // Heci was created with InstallPciIo false, so the search for the protocol must find the first
  // function's handle alone.
  EXPECT_TRUE(fw.Handles().With(gEfiPciIoProtocolGuid) == std::vector<EFI_HANDLE>{Ahci.Handle()});

  UINTN Seg, Bus, Dev, Fn;
  ASSERT_EQ(Io->GetLocation(Io, &Seg, &Bus, &Dev, &Fn), EFI_SUCCESS);
  EXPECT_EQ(Dev, 0x17u);
  EXPECT_EQ(Fn, 0u);
}

TEST_F(PciUsbTest, AttributesFollowTheSupportedSetAndTheCommandRegister) {
  sim::PciRootBridge Root(fw);
  sim::PciDevice Nic(fw, Root, sim::PciConfig::Endpoint(0x8086, 0x15B8, 0x02, 0x00), {.Device = 0x1F, .Function = 6});
  EFI_PCI_IO_PROTOCOL *Io = Nic.Protocol();
  UINT64 Result = 0;
  ASSERT_EQ(Io->Attributes(Io, EfiPciIoAttributeOperationSupported, 0, &Result), EFI_SUCCESS);
  EXPECT_TRUE(Result & EFI_PCI_IO_ATTRIBUTE_BUS_MASTER);
  ASSERT_EQ(Io->Attributes(Io, EfiPciIoAttributeOperationEnable, EFI_PCI_DEVICE_ENABLE, nullptr), EFI_SUCCESS);
  // Bits 0 to 2 of the command register are I/O, memory and bus master. EFI_PCI_DEVICE_ENABLE asks
  // for all three, hence 7.
  EXPECT_EQ(Nic.Config().Read(4, 2) & 7, 7u);
  // Disable clears just the attributes it is given, so the Get below still reports memory and bus
  // master.
  ASSERT_EQ(Io->Attributes(Io, EfiPciIoAttributeOperationDisable, EFI_PCI_IO_ATTRIBUTE_IO, nullptr), EFI_SUCCESS);
  ASSERT_EQ(Io->Attributes(Io, EfiPciIoAttributeOperationGet, 0, &Result), EFI_SUCCESS);
  EXPECT_EQ(Result, UINT64(EFI_PCI_IO_ATTRIBUTE_MEMORY | EFI_PCI_IO_ATTRIBUTE_BUS_MASTER));
  EXPECT_EQ(Io->Attributes(Io, EfiPciIoAttributeOperationEnable, EFI_PCI_IO_ATTRIBUTE_VGA_IO, nullptr),
            EFI_UNSUPPORTED);
  // Get has nowhere to put its answer without a result pointer, whereas Enable and Disable above
  // accept null for it.
  EXPECT_EQ(Io->Attributes(Io, EfiPciIoAttributeOperationGet, 0, nullptr), EFI_INVALID_PARAMETER);
  // The two refused calls count too: Supported, Enable, Disable, Get, the rejected VGA Enable and
  // the Get without a pointer make six.
  EXPECT_EQ(Nic.AttributeCalls().size(), 6u);

  // Bus-master buffers are pages of the boot, given back by the caller.
  VOID *Buffer = nullptr;
  ASSERT_EQ(Io->AllocateBuffer(Io, AllocateAnyPages, EfiBootServicesData, 2, &Buffer, 0), EFI_SUCCESS);
  EFI_PHYSICAL_ADDRESS Device;
  // Two pages of 4096 bytes, the whole buffer. The mapping is undone before the buffer is freed,
  // and FreeBuffer needs the same page count as the allocation.
  UINTN Bytes = 8192;
  VOID *Mapping;
  EXPECT_EQ(Io->Map(Io, EfiPciIoOperationBusMasterCommonBuffer, Buffer, &Bytes, &Device, &Mapping), EFI_SUCCESS);
  EXPECT_EQ(Io->Unmap(Io, Mapping), EFI_SUCCESS);
  EXPECT_EQ(Io->FreeBuffer(Io, 2, Buffer), EFI_SUCCESS);

  // Port cycles through the root bridge reach the machine's bus.
  UINT8 Out = 0x42;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *Rb = Root.Protocol();
  ASSERT_EQ(Rb->Io.Write(Rb, EfiPciWidthUint8, 0x80, 1, &Out), EFI_SUCCESS);
  auto Writes = fw.Record().AccessesTo(sim::AccessKind::PortWrite, 0x80);
  ASSERT_EQ(Writes.size(), 1u);
  EXPECT_EQ(Writes[0].Value, 0x42u);
}

TEST_F(PciUsbTest, UsbDescriptorsAndStringsPerLanguage) {
  // The three texts become strings 1, 2 and 3 in this order: manufacturer, product and serial
  // number. The checks on StrProduct and on string 3 depend on that.
  auto D = sim::UsbDescriptors::Make(0x0781, 0x5581, 0x08, 0x06, 0x50, u"SanDisk", u"Ultra", u"4C530001");
  D.Languages = {0x0409, 0x0407};
  // Only the product gets a second text. Language 0x0407 is thus listed by the device but lacks
  // strings 1 and 3.
  D.Strings[{0x0407, 2}] = u"Ultra (de)";
  sim::UsbDevice Stick(fw, sim::DevicePathFromText("PciRoot(0x0)/Pci(0x14,0x0)/USB(0x2,0x0)"), D);
  EFI_USB_IO_PROTOCOL *Usb = nullptr;
  ASSERT_EQ(gBS->HandleProtocol(Stick.Handle(), &gEfiUsbIoProtocolGuid, (VOID **)&Usb), EFI_SUCCESS);

  EFI_USB_DEVICE_DESCRIPTOR Dev;
  ASSERT_EQ(Usb->UsbGetDeviceDescriptor(Usb, &Dev), EFI_SUCCESS);
  EXPECT_EQ(Dev.IdVendor, 0x0781);
  EXPECT_EQ(Dev.StrProduct, 2);
  EFI_USB_INTERFACE_DESCRIPTOR If;
  ASSERT_EQ(Usb->UsbGetInterfaceDescriptor(Usb, &If), EFI_SUCCESS);
  EXPECT_EQ(If.InterfaceClass, 0x08);
  EFI_USB_ENDPOINT_DESCRIPTOR Ep;
  // The argument is an index from zero, not an endpoint address. The device has one endpoint, so
  // index 1 is already past the end.
  EXPECT_EQ(Usb->UsbGetEndpointDescriptor(Usb, 0, &Ep), EFI_SUCCESS);
  EXPECT_EQ(Usb->UsbGetEndpointDescriptor(Usb, 1, &Ep), EFI_NOT_FOUND);

  UINT16 *Table = nullptr;
  UINT16 Size = 0;
  ASSERT_EQ(Usb->UsbGetSupportedLanguages(Usb, &Table, &Size), EFI_SUCCESS);
  // The size counts bytes, not entries: two 16-bit language IDs make 4. It is asserted because the
  // next line reads the second entry.
  ASSERT_EQ(Size, 4);
  EXPECT_EQ(Table[1], 0x0407);
  struct Case {
    UINT16 Lang;
    UINT8 Id;
    EFI_STATUS Status;
    std::u16string Text;
  };
  // Besides the missing texts, the rows cover an index beyond the last string and index 0, which
  // USB reserves for the language table and which is therefore not found as a string.
  const Case Cases[] = {{0x0409, 2, EFI_SUCCESS, u"Ultra"},
                        {0x0407, 2, EFI_SUCCESS, u"Ultra (de)"},
                        {0x0409, 3, EFI_SUCCESS, u"4C530001"},
                        {0x0407, 1, EFI_NOT_FOUND, u""},   // listed language, string only in English
                        {0x040C, 2, EFI_NOT_FOUND, u""},   // a language the device does not list
                        {0x0409, 7, EFI_NOT_FOUND, u""},
                        {0x0409, 0, EFI_NOT_FOUND, u""}};
  for (const Case &C : Cases) {
    // Starts as null for each row, so a row that fails neither compares nor frees a string left
    // from the row before.
    CHAR16 *S = nullptr;
    EXPECT_EQ(Usb->UsbGetStringDescriptor(Usb, C.Lang, C.Id, &S), C.Status) << C.Lang << " " << int(C.Id);
    if (S) {
      EXPECT_EQ(std::u16string(S), C.Text);
      FreePool(S);  // the caller's copy
    }
  }

  // GET_DESCRIPTOR by control transfer gives the same bytes.
  EFI_USB_DEVICE_REQUEST Req{0x80, 0x06, UINT16(USB_DESC_TYPE_STRING << 8), 0, 6};
  // Six bytes hold the whole reply: a two-byte header with length and type, then two language IDs
  // of two bytes each.
  UINT8 Reply[6] = {};
  // Preset to a value other than EFI_USB_NOERROR, so the check below proves that the transfer
  // wrote it.
  UINT32 Status = 1;
  ASSERT_EQ(Usb->UsbControlTransfer(Usb, &Req, EfiUsbDataIn, 1000, Reply, sizeof(Reply), &Status), EFI_SUCCESS);
  EXPECT_EQ(Status, EFI_USB_NOERROR);
  EXPECT_EQ(Reply[0], 6);
  // Descriptor fields are stored low byte first, so bytes 2 and 3 join to the first listed
  // language, 0x0409.
  EXPECT_EQ(Reply[2] | Reply[3] << 8, 0x0409);
  // The descriptor and string getters used above add nothing to this list; it holds the explicit
  // transfer alone.
  EXPECT_EQ(Stick.ControlTransfers().size(), 1u);
}

}  // namespace
