// The NVMe disk description on simulated disks: the controller name the NVMe
// driver publishes, rearranged into model, "-", serial.
#include <memory>
#include <string>

#include "BootDevices.h"
#include "DevicePathFromText.h"
#include "Disks.h"
#include "Machine.h"
#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "SimTest.h"
#include "descriptions/NvmeDescription.h"
#include "descriptions/NvmeName.h"

namespace {

class NvmeDescriptionTest : public sim::SimTest {
 protected:
  sim::Machine M{fw};

  std::u16string Describe(EFI_HANDLE Handle) {
    PoolPtr<CHAR16> Text(GetNvmeDescription(Handle));
    return Text ? std::u16string(Text.get()) : u"(none)";
  }
};

// A name as the platform's NVMe driver forms it: the 20-character serial
// number field, "-", the 40-character model number field, "-", more.
std::u16string DriverName(const std::u16string &Serial, const std::u16string &Model) {
  return Serial + std::u16string(20 - Serial.size(), u' ') + u"-" + Model + std::u16string(40 - Model.size(), u' ') +
         u"-1";
}

TEST_F(NvmeDescriptionTest, RearrangesTheDriversName) {
  struct {
    const char *Name;
    std::u16string ControllerName;
    std::u16string Expected;
  } Cases[] = {
      {"padded fields", DriverName(u"S4EWNX0R123456", u"Samsung SSD 980 PRO 1TB"),
       u"Samsung SSD 980 PRO 1TB-S4EWNX0R123456"},
      // The serial part is the first 19 characters of the whole name.
      {"short serial", u"A-B", u"B-A-B"},
      {"spaces only", DriverName(u"", u""), u"-"},
      {"a model of 40 characters loses its last one", DriverName(u"SN", std::u16string(40, u'M')),
       std::u16string(39, u'M') + u"-SN"},
      {"serial cut at 19 characters", std::u16string(25, u'S') + u"-X", u"X-" + std::u16string(19, u'S')},
      {"no dash", u"Samsung SSD 980 PRO", u"(none)"},
      {"unterminated within the bound", std::u16string(300, u'-'), u"(none)"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    sim::NvmeDisk Nvme(fw, *M.Root, Case.ControllerName);
    EXPECT_EQ(Describe(Nvme.Namespace->Handle()), Case.Expected);
  }
}

TEST_F(NvmeDescriptionTest, OtherDisksAndDriversGetNoText) {
  EXPECT_EQ(Describe(M.Disk->Handle()), u"(none)");  // AHCI disk information
  EXPECT_EQ(Describe(nullptr), u"(none)");
  {
    // The driver publishes only the old Component Name protocol.
    sim::NvmeDisk Nvme(fw, *M.Root, DriverName(u"SN1", u"OLD NAME ONLY"), 0x1D,
                       {.Name1 = true, .Name2 = false});
    EXPECT_EQ(Describe(Nvme.Namespace->Handle()), u"(none)");
  }
  {
    // No driver has the controller: the namespace is nobody's child.
    sim::BlockDevice Orphan(fw, sim::DevicePathFromText("PciRoot(0x0)/Pci(0x1C,0x0)/NVMe(0x1,00-00-00-00-00-00-00-00)"),
                            sim::BlankDisk(8));
    sim::PciDevice Controller(fw, *M.Root, sim::PciConfig::Endpoint(0x144D, 0xA808, 0x01, 0x08, 0x02),
                              {.Device = 0x1C});
    sim::DiskInfo Info(fw, Orphan, {.Interface = gEfiDiskInfoNvmeInterfaceGuid});
    EXPECT_EQ(Describe(Orphan.Handle()), u"(none)");
  }
  {
    // NVMe disk information but no PCI controller on the path.
    sim::BlockDevice Loose(fw, sim::DevicePathFromText("VenHw(7A1B2C3D-0000-4000-8000-00000000000A)"),
                           sim::BlankDisk(8));
    sim::DiskInfo Info(fw, Loose, {.Interface = gEfiDiskInfoNvmeInterfaceGuid});
    EXPECT_EQ(Describe(Loose.Handle()), u"(none)");
  }
}

// The language asked for is the first one the driver lists; its whole list is
// no language tag.
TEST_F(NvmeDescriptionTest, AsksInTheDriversFirstLanguage) {
  sim::NvmeDisk Nvme(fw, *M.Root, DriverName(u"SN2", u"TWO LANGUAGES"), 0x1D, {.Languages2 = "en-US;fr-FR"});
  EXPECT_EQ(Describe(Nvme.Namespace->Handle()), u"TWO LANGUAGES-SN2");
  CHAR16 *Name = GetNvmeControllerName(Nvme.Namespace->Handle());
  ASSERT_NE(Name, nullptr);
  EXPECT_EQ(std::u16string(Name), DriverName(u"SN2", u"TWO LANGUAGES"));  // the driver's own string
}

TEST_F(NvmeDescriptionTest, DiskPath) {
  sim::NvmeDisk Nvme(fw, *M.Root, DriverName(u"SN3", u"M"));
  EFI_DEVICE_PATH_PROTOCOL *Path = nullptr;
  EXPECT_EQ(GetNvmeDiskPath(nullptr, &Path), EFI_INVALID_PARAMETER);
  EXPECT_EQ(GetNvmeDiskPath(Nvme.Namespace->Handle(), nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(GetNvmeDiskPath(M.Disk->Handle(), &Path), EFI_NOT_FOUND);        // AHCI
  EXPECT_EQ(GetNvmeDiskPath(M.EspPartition->Handle(), &Path), EFI_UNSUPPORTED);  // no disk information
  ASSERT_EQ(GetNvmeDiskPath(Nvme.Namespace->Handle(), &Path), EFI_SUCCESS);
  EXPECT_EQ(Path, fw.Handles().DevicePathOf(Nvme.Namespace->Handle()));
  {
    // Another component installed disk information without an interface.
    sim::BlockDevice Bare(fw, sim::DevicePathFromText("PciRoot(0x0)/Pci(0x1C,0x0)/NVMe(0x1,00-00-00-00-00-00-00-00)"),
                          sim::BlankDisk(8));
    EFI_HANDLE Handle = Bare.Handle();
    ASSERT_EQ(fw.Handles().Install(&Handle, &gEfiDiskInfoProtocolGuid, EFI_NATIVE_INTERFACE, nullptr), EFI_SUCCESS);
    EXPECT_EQ(GetNvmeDiskPath(Handle, &Path), EFI_NOT_FOUND);
    EXPECT_EQ(Describe(Handle), u"(none)");
    fw.Handles().Uninstall(Handle, &gEfiDiskInfoProtocolGuid, nullptr);
  }
}

TEST_F(NvmeDescriptionTest, PoolFailuresAreToldApart) {
  sim::NvmeDisk Nvme(fw, *M.Root, DriverName(u"SN4", u"MODEL"));
  CHAR16 *Text = nullptr;
  // The protocol list, the open information and the result each come from
  // the pool.
  for (uint64_t Failing = 1; Failing <= 3; Failing++) {
    fw.Pool().FailAt(fw.Pool().AllocationCount() + Failing);
    EXPECT_EQ(DescribeNvmeDisk(Nvme.Namespace->Handle(), &Text), EFI_OUT_OF_RESOURCES) << Failing;
    EXPECT_EQ(Text, nullptr);
    fw.Pool().ClearFailures();
  }
  ASSERT_EQ(DescribeNvmeDisk(Nvme.Namespace->Handle(), &Text), EFI_SUCCESS);
  FreePool(Text);
  EXPECT_EQ(DescribeNvmeDisk(M.Disk->Handle(), &Text), EFI_NOT_FOUND);
}

}  // namespace
