// Block I/O with UEFI's error rules, media changes, partitions, and the disk
// information beside a disk.
#include <cstring>

#include "BlockDevice.h"
#include "Bytes.h"
#include "DevicePathFromText.h"
#include "Disks.h"
#include "SimTest.h"
#include "UefiBootServicesTableLib.h"

namespace {

// Builds disks whose blocks begin with their own number, wrapping after 255, so the data of a read
// shows which block it came from. The tests put such images behind simulated block devices and
// call the UEFI protocols on them, then compare the results with the image, the access record and
// the handles. A partition is built from the device object of its whole disk, and disk information
// is attached to an existing device, so the parent has to be created first.
sim::DiskImage Numbered(uint64_t Blocks) {
  sim::DiskImage D = sim::BlankDisk(Blocks);
  for (uint64_t B = 0; B < Blocks; B++) {
    D.Block(B)[0] = uint8_t(B);
  }
  return D;
}

class BlockDeviceTest : public sim::SimTest {};

TEST_F(BlockDeviceTest, ReadsAndWritesKeepTheProtocolsRules) {
  sim::BlockDevice Disk(fw, sim::DevicePathFromText("PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)"), Numbered(64),
                        {.IoAlign = 8});
  sim::BlockDevice Cd(fw, sim::DevicePathFromText("PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0xFFFF,0x0)"), Numbered(8),
                      {.Removable = true, .ReadOnly = true});
  EFI_BLOCK_IO_PROTOCOL *B = nullptr;
  ASSERT_EQ(gBS->HandleProtocol(Disk.Handle(), &gEfiBlockIoProtocolGuid, (VOID **)&B), EFI_SUCCESS);
  EXPECT_EQ(B->Media->LastBlock, 63u);
  EXPECT_EQ(B->Media->BlockSize, 512u);
  EXPECT_FALSE(B->Media->RemovableMedia);
  EXPECT_TRUE(Cd.Protocol()->Media->RemovableMedia);

  // Aligned to the disk's IoAlign of 8, which makes Buffer + 1 certainly misaligned. The extra
  // byte leaves room for a full two-block transfer even from that address.
  alignas(8) uint8_t Buffer[1025];
  // Device is chosen per row, so the read-only medium can share the table with the disk.
  struct Case {
    const char *Name;
    EFI_BLOCK_IO_PROTOCOL *Device;
    bool Write;
    UINT32 MediaId;
    EFI_LBA Lba;
    UINTN Size;
    VOID *Buffer;
    EFI_STATUS Status;
  };
  EFI_BLOCK_IO_PROTOCOL *C = Cd.Protocol();
  // Both devices start with media ID 1, so 2 is stale. Two blocks from 62 end exactly on the last
  // block, 63, while two from 63 run over. A transfer of no bytes succeeds even at block 999, far
  // past the end.
  const Case Cases[] = {
      {"two blocks", B, false, 1, 62, 1024, Buffer, EFI_SUCCESS},
      {"nothing", B, false, 1, 999, 0, Buffer, EFI_SUCCESS},
      {"stale media ID", B, false, 2, 0, 512, Buffer, EFI_MEDIA_CHANGED},
      {"no buffer", B, false, 1, 0, 512, nullptr, EFI_INVALID_PARAMETER},
      {"part of a block", B, false, 1, 0, 100, Buffer, EFI_BAD_BUFFER_SIZE},
      {"past the last block", B, false, 1, 64, 512, Buffer, EFI_INVALID_PARAMETER},
      {"running past the end", B, false, 1, 63, 1024, Buffer, EFI_INVALID_PARAMETER},
      {"misaligned buffer", B, false, 1, 0, 512, Buffer + 1, EFI_INVALID_PARAMETER},
      {"write", B, true, 1, 5, 512, Buffer, EFI_SUCCESS},
      {"write to read-only medium", C, true, 1, 0, 512, Buffer, EFI_WRITE_PROTECTED},
  };
  for (const Case &K : Cases) {
    // Refilled before every row, so the write row puts 0xEE into block 5, where the image is
    // checked afterwards.
    std::memset(Buffer, 0xEE, sizeof(Buffer));
    auto Op = K.Write ? K.Device->WriteBlocks : K.Device->ReadBlocks;
    EXPECT_EQ(Op(K.Device, K.MediaId, K.Lba, K.Size, K.Buffer), K.Status) << K.Name;
  }
  ASSERT_EQ(B->ReadBlocks(B, 1, 62, 1024, Buffer), EFI_SUCCESS);
  // Blocks 62 and 63 lie one after the other in the buffer, the second at offset 512.
  EXPECT_EQ(Buffer[0], 62);
  EXPECT_EQ(Buffer[512], 63);
  EXPECT_EQ(Disk.Image().Block(5)[0], 0xEE);  // the write landed
  // Nine rows address the disk and one read follows the table. The row for the read-only medium
  // goes to the other device and is not counted here.
  EXPECT_EQ(Disk.Accesses().size(), 10u);  // every call on the disk, failed ones too

  // The fault belongs to block 7. Reading 6 and 7 together touches it and fails; reading block 8
  // does not.
  Disk.FailAccessesAt(7, EFI_DEVICE_ERROR);
  EXPECT_EQ(B->ReadBlocks(B, 1, 6, 1024, Buffer), EFI_DEVICE_ERROR);
  EXPECT_EQ(B->ReadBlocks(B, 1, 8, 512, Buffer), EFI_SUCCESS);
}

// Counts protocol reinstalls through a notification while the medium is replaced and then removed.
TEST_F(BlockDeviceTest, MediaChangesGiveNewIdsAndReinstallTheProtocol) {
  sim::BlockDevice Usb(fw, sim::DevicePathFromText("PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)"), Numbered(16),
                       {.Removable = true});
  // Static, because the notify function is a lambda that must become a plain function pointer and
  // so cannot capture. It is set to 0 separately, since a static keeps its value if the test runs
  // again in the same process.
  static int Reinstalls;
  Reinstalls = 0;
  EFI_EVENT Event;
  ASSERT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, [](EFI_EVENT, VOID *) EFIAPI { Reinstalls++; }, nullptr,
                             &Event),
            EFI_SUCCESS);
  VOID *Registration;
  // Registered after the device was created, so its first installation is not among the counted
  // ones.
  ASSERT_EQ(gBS->RegisterProtocolNotify(&gEfiBlockIoProtocolGuid, Event, &Registration), EFI_SUCCESS);

  EFI_BLOCK_IO_PROTOCOL *B = Usb.Protocol();
  uint8_t Buffer[512];
  // Copied now: after the change B->Media shows the new ID, and the old one could no longer be
  // tried.
  UINT32 Old = B->Media->MediaId;
  Usb.ChangeMedia(Numbered(32));
  EXPECT_EQ(Reinstalls, 1);
  EXPECT_EQ(B->ReadBlocks(B, Old, 0, 512, Buffer), EFI_MEDIA_CHANGED);
  // Block 31 exists on the new 32-block medium but not on the old one, which ended at 15.
  EXPECT_EQ(B->ReadBlocks(B, B->Media->MediaId, 31, 512, Buffer), EFI_SUCCESS);
  EXPECT_EQ(Buffer[0], 31);
  Usb.RemoveMedia();
  EXPECT_FALSE(B->Media->MediaPresent);
  // Uses the current media ID, so the error is about the missing medium and not a stale ID.
  EXPECT_EQ(B->ReadBlocks(B, B->Media->MediaId, 0, 512, Buffer), EFI_NO_MEDIA);
  EXPECT_EQ(Reinstalls, 2);
  gBS->CloseEvent(Event);
}

// A partition has its own block numbers, starting at 0, and its own handle, whose path extends the
// disk's.
TEST_F(BlockDeviceTest, PartitionsServeTheirRangeOnChildHandles) {
  EFI_GUID Disk = sim::GuidFromText("0a1b2c3d-0000-4000-8000-000000000001");
  EFI_GUID Esp = sim::GuidFromText("0a1b2c3d-0000-4000-8000-000000000002");
  sim::GptOptions O{.DiskGuid = Disk};
  uint64_t First = sim::GptFirstUsableLba(O);
  // Both ends of a partition entry are inclusive: First to First + 99 is 100 blocks, the count
  // given to the HD node and to Part below.
  sim::BlockDevice Whole(fw, sim::DevicePathFromText("PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)"),
                         sim::GptDisk(256, {{sim::kEspPartitionType, Esp, First, First + 99, u"EFI"}}, O));
  // Marks the partition's first block on the whole disk. Reading block 0 through the partition has
  // to find this byte.
  Whole.Image().Block(First)[0] = 0x5A;
  auto Node = sim::DeviceNodeFromText("HD(1,GPT," + sim::GuidToText(Esp) + "," + std::to_string(First) + ",100)");
  sim::BlockDevice Part(fw, Whole, First, 100, Node);
  EFI_BLOCK_IO_PROTOCOL *P = Part.Protocol();
  EXPECT_TRUE(P->Media->LogicalPartition);
  EXPECT_EQ(P->Media->LastBlock, 99u);
  EXPECT_EQ(sim::PathBytes(fw.Handles().DevicePathOf(Part.Handle())),
            sim::AppendPath(Whole.Path(), sim::MakePath({Node})));
  uint8_t Buffer[512];
  ASSERT_EQ(P->ReadBlocks(P, P->Media->MediaId, 0, 512, Buffer), EFI_SUCCESS);
  EXPECT_EQ(Buffer[0], 0x5A);
  // Block 100 is one past the partition's end. The limit is the partition's own, although the disk
  // goes on behind it.
  EXPECT_EQ(P->ReadBlocks(P, P->Media->MediaId, 100, 512, Buffer), EFI_INVALID_PARAMETER);

  // LocateDevicePath of a file below the partition stops at the partition.
  auto FilePath = sim::AppendPath(Part.Path(), sim::DevicePathFromText("\\EFI\\BOOT\\BOOTX64.EFI"));
  // LocateDevicePath moves this pointer forward to the unmatched rest of the path, so it points
  // into FilePath, which must outlive it.
  EFI_DEVICE_PATH_PROTOCOL *Rest = sim::AsPath(FilePath);
  EFI_HANDLE Found = nullptr;
  ASSERT_EQ(gBS->LocateDevicePath(&gEfiBlockIoProtocolGuid, &Rest, &Found), EFI_SUCCESS);
  // The whole disk's path is a prefix of the file's path too and also carries Block I/O; the
  // longer match has to win.
  EXPECT_EQ(Found, Part.Handle());
}

TEST_F(BlockDeviceTest, DiskInformationCarriesTheBusAndItsData) {
  sim::BlockDevice Sata(fw, sim::DevicePathFromText("PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)"), Numbered(4));
  // What is left out here decides the errors below: no inquiry data gives EFI_NOT_FOUND on this
  // disk, and no IDE position gives EFI_UNSUPPORTED on the USB one.
  sim::DiskInfo Ahci(fw, Sata,
                     {.Interface = gEfiDiskInfoAhciInterfaceGuid,
                      .Identify = sim::AtaIdentify("  WDC  BLUE  "),
                      .Ide = std::pair<UINT32, UINT32>{0, 0xFFFF}});
  sim::BlockDevice UsbDisk(fw, sim::DevicePathFromText("PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)"), Numbered(4));
  sim::DiskInfo Usb(fw, UsbDisk,
                    {.Interface = gEfiDiskInfoUsbInterfaceGuid, .Inquiry = sim::ScsiInquiry(5, "OQ", "DVD", "1", true, 36)});

  EFI_DISK_INFO_PROTOCOL *I = nullptr;
  ASSERT_EQ(gBS->HandleProtocol(Sata.Handle(), &gEfiDiskInfoProtocolGuid, (VOID **)&I), EFI_SUCCESS);
  EXPECT_TRUE(sim::SameGuid(I->Interface, gEfiDiskInfoAhciInterfaceGuid));
  uint8_t Identify[512];
  UINT32 Size = sizeof(Identify);
  ASSERT_EQ(I->Identify(I, Identify, &Size), EFI_SUCCESS);
  std::string Model;
  // The ATA model name takes words 27 to 46, 40 characters, with the first character of a pair in
  // the high byte. Hence the odd byte is taken before the even one.
  for (int W = 27; W <= 46; W++) {
    Model += char(Identify[W * 2 + 1]);
    Model += char(Identify[W * 2]);
  }
  // The 13 given characters keep their inner and leading blanks, and 27 spaces fill the field up
  // to 40.
  EXPECT_EQ(Model, "  WDC  BLUE  " + std::string(27, ' '));
  // Starts with values the disk does not report, so an untouched output would show.
  UINT32 Channel = 9, Device = 9;
  EXPECT_EQ(I->WhichIde(I, &Channel, &Device), EFI_SUCCESS);
  EXPECT_EQ(Device, 0xFFFFu);
  Size = 96;
  uint8_t Inquiry[96];
  EXPECT_EQ(I->Inquiry(I, Inquiry, &Size), EFI_NOT_FOUND);

  I = Usb.Protocol();
  Size = 36;
  ASSERT_EQ(I->Inquiry(I, Inquiry, &Size), EFI_SUCCESS);
  EXPECT_EQ(Inquiry[0], 5);
  // The vendor field is the 8 bytes from offset 8, padded with spaces.
  EXPECT_EQ(std::string((char *)Inquiry + 8, 8), "OQ      ");
  // Too small for the 36 bytes held, so the call must fail and put the needed size into Size.
  Size = 8;
  EXPECT_EQ(I->Inquiry(I, Inquiry, &Size), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Size, 36u);
  EXPECT_EQ(I->WhichIde(I, &Channel, &Device), EFI_UNSUPPORTED);
}

}  // namespace
