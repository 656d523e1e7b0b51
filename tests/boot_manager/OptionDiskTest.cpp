// The checks that look for an option's disk, on simulated disks: the
// encrypted-volume test, the option's block device and the remote boot to a
// fixed disk.
#include <memory>

#include "BlockDevice.h"
#include "BootExecutionStandIn.h"
#include "BootPolicySimTest.h"
#include "Disks.h"
#include "policy/EncryptedVolume.h"
#include "remote_boot/OptionBlockIo.h"
#include "remote_boot/RemoteBoot.h"

using namespace oqtest;

namespace {

// Port is written in decimal behind "0x", so the text names the wanted port only for 0 to 9; the
// tests here stay within 0 to 7.
std::string SataPort(int Port) {
  return "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x" + std::to_string(Port) + ",0xFFFF,0x0)";
}
// Has to agree with the second partition AddDisk writes: entry 2, the same disk signature, start
// 0x1000, length 0x800. Since each disk gets the same signature, this node alone doesn't tell two
// disks apart.
constexpr const char *kPartitionNode = "HD(2,MBR,0x4F510001,0x1000,0x800)";

OptionImage StoredImage(const std::string &Path) {
  OptionImage Image;
  Image.FilePath = P(Path);
  return Image;
}

// AddDisk pushes the whole disk first and its second partition after it, so Disks.back() is the
// partition of the disk added last.
class OptionDiskTest : public BootPolicyTest {
 protected:
  // A disk with two MBR partitions; the second one holds a BitLocker volume
  // when Encrypted is true.
  sim::BlockDevice &AddDisk(int Port, bool Encrypted, bool Removable = false) {
    sim::DiskImage Image = sim::MbrDisk(8192, {{0x07, 0x800, 0x800}, {0x07, 0x1000, 0x800}}, 0x4F510001);
    // The first partition holds a plain NTFS boot sector either way, so a true answer has to come
    // from looking past it to the second partition.
    Image.Write(0x800, sim::NtfsBootSector({}));
    if (Encrypted) {
      Image.Write(0x1000, sim::EncryptedVolumeBootSector());
    }
    sim::BlockDevice::Options O;
    O.Removable = Removable;
    Disks.push_back(std::make_unique<sim::BlockDevice>(fw, P(SataPort(Port)), std::move(Image), O));
    // The reference stays good while the vector grows, because the vector moves only the owning
    // pointers. It ends with Disks.clear().
    sim::BlockDevice &Whole = *Disks.back();
    Disks.push_back(
        std::make_unique<sim::BlockDevice>(fw, Whole, 0x1000, 0x800, sim::DeviceNodeFromText(kPartitionNode)));
    return Whole;
  }

  std::vector<std::unique_ptr<sim::BlockDevice>> Disks;
};

std::string OnPartition(int Port) { return SataPort(Port) + "/" + kPartitionNode + "/\\EFI\\BOOT\\BOOTX64.EFI"; }

TEST_F(OptionDiskTest, OptionOnAFixedDiskWithAnEncryptedVolume) {
  AddDisk(0, false);
  AddDisk(1, true);
  // The legacy cases keep only the first node of BbsPath("HD"), the text before the first slash,
  // and put the disk's SATA path behind it. Port 4 has no disk, so that path leads to no handle.
  struct {
    const char *Name;
    std::string Path;
    bool Expected;
  } Cases[] = {
      {"full path on the encrypted disk", SataPort(1) + "/" + kPartitionNode + "/\\EFI\\Microsoft\\Boot\\bootmgfw.efi",
       true},
      {"full path on the plain disk", SataPort(0) + "/" + kPartitionNode + "/\\EFI\\BOOT\\BOOTX64.EFI", false},
      {"legacy option of the encrypted disk", BbsPath("HD").substr(0, BbsPath("HD").find('/')) + "/" + SataPort(1),
       true},
      {"legacy option of the plain disk", BbsPath("HD").substr(0, BbsPath("HD").find('/')) + "/" + SataPort(0),
       false},
      {"disk of no handle", SataPort(4) + "/" + kPartitionNode, false},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Option Entry(1, Case.Path);
    EXPECT_EQ(IsEncryptedVolumeDisk(Entry.Get()), Case.Expected);
  }
  EXPECT_FALSE(IsEncryptedVolumeDisk(nullptr));
}

TEST_F(OptionDiskTest, ShortFormIsExpandedToFindItsDisk) {
  // Both disks carry a partition with the same node: the short form expands
  // to the first match, the plain disk on port 0.
  AddDisk(0, false);
  AddDisk(1, true);
  Option Short(1, std::string(kPartitionNode) + "/\\EFI\\BOOT\\BOOTX64.EFI");
  EXPECT_FALSE(IsEncryptedVolumeDisk(Short.Get()));
  // Removing both disks leaves the node to the encrypted disk alone. The same option must now give
  // the other answer, so the result has to follow the disks present at each call.
  Disks.clear();
  AddDisk(1, true);
  EXPECT_TRUE(IsEncryptedVolumeDisk(Short.Get()));
  Disks.clear();
  EXPECT_FALSE(IsEncryptedVolumeDisk(Short.Get()));  // no disk holds the partition
}

TEST_F(OptionDiskTest, RemovableDisksAreNeverTested) {
  sim::BlockDevice &Stick = AddDisk(1, true, true);
  Option Entry(1, SataPort(1) + "/" + kPartitionNode);
  EXPECT_FALSE(IsEncryptedVolumeDisk(Entry.Get()));
  // The volume on this disk is encrypted, so false can only come from its being removable, and it
  // must come before any block is read.
  EXPECT_TRUE(Stick.Accesses().empty());
}

TEST_F(OptionDiskTest, ReadFailuresAnswerFalse) {
  sim::BlockDevice &Disk = AddDisk(1, true);
  // Block 0 holds the partition table; without it no partition can be located.
  Disk.FailAccessesAt(0, EFI_DEVICE_ERROR);
  EXPECT_FALSE(DiskHasEncryptedVolume(Disk.Protocol()));
  Disk.FailAccesses(EFI_SUCCESS);
  sim::BlockDevice &Other = AddDisk(2, true);
  // Here the partition table can be read, but the boot sector of the encrypted partition cannot.
  Other.FailAccessesAt(0x1000, EFI_DEVICE_ERROR);
  EXPECT_FALSE(DiskHasEncryptedVolume(Other.Protocol()));
  EXPECT_FALSE(DiskHasEncryptedVolume(nullptr));
}

TEST_F(OptionDiskTest, OptionBlockIoHandle) {
  AddDisk(1, false);
  EFI_HANDLE Partition = Disks.back()->Handle();
  Option Full(1, OnPartition(1));
  EXPECT_EQ(FindOptionBlockIoHandle(Full.Get()), Partition);
  Option Short(1, std::string(kPartitionNode) + "/\\EFI\\BOOT\\BOOTX64.EFI");
  EXPECT_EQ(FindOptionBlockIoHandle(Short.Get()), Partition);
  // This path names no disk, so there is no handle to find, although a disk is present.
  Option Legacy = Option(1, BbsPath("HD")).BbsIndex(1);
  EXPECT_EQ(FindOptionBlockIoHandle(Legacy.Get()), nullptr);
  Option Absent(1, OnPartition(3));
  EXPECT_EQ(FindOptionBlockIoHandle(Absent.Get()), nullptr);
  EXPECT_EQ(FindOptionBlockIoHandle(nullptr), nullptr);
}

TEST_F(OptionDiskTest, FixedDiskRemoteBootSkipsRemovableAndUsbOptions) {
  // The fixed disk goes first because both disks carry the same partition node: the short form of
  // option 0x0004 expands to the first match, which must be port 1 and not the removable disk.
  AddDisk(1, false);
  AddDisk(2, false, true);
  store.SetOption(0x0001, StoredImage(OnPartition(2)));                                     // removable
  store.SetOption(0x0002, StoredImage("PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)/" + std::string(kPartitionNode)));
  store.SetOption(0x0003, StoredImage(OnPartition(1)));                                     // fixed
  store.SetOption(0x0004, StoredImage(std::string(kPartitionNode) + "/\\EFI\\x.efi"));  // short form, fixed
  store.SetOption(0x0005, StoredImage(OnPartition(7)));                                     // no such disk
  SetUefiOrder(OrderRecord({0x0001, 0x0002, 0x0003, 0x0004, 0x0005}));
  BootRoutineStandIn Booted;
  gBootRoutineStandIn = &Booted;
  BootFirstFixedDiskOption();
  // The global points to a local object, so it is cleared before that object goes out of scope.
  gBootRoutineStandIn = nullptr;
  std::vector<UINTN> Numbers;
  for (const auto &Boot : Booted.Boots) {
    Numbers.push_back(Boot.OptionNumber);
  }
  // Both numbers are expected, so the walk goes on to 0x0004 after the boot of 0x0003 has
  // returned, in the order of the record.
  EXPECT_EQ(Numbers, (std::vector<UINTN>{0x0003, 0x0004}));
}

}  // namespace
