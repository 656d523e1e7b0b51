// The machine fixture and lib's functions that need a machine behind them:
// the variable read with allocation, the path of a handle, a file read by
// path down the whole SATA-GPT-ESP chain, and an image started from there.
#include <cstring>

#include "Bytes.h"
#include "DevicePathFromText.h"
#include "DevicePathLib.h"
#include "DxeServicesLib.h"
#include "LoadOptions.h"
#include "Machine.h"
#include "MemoryAllocationLib.h"
#include "SimTest.h"
#include "Sweep.h"
#include "UefiBootServicesTableLib.h"
#include "UefiLib.h"

namespace {

// Tests that need disks and a console build a Machine on fw; those about variables work on the
// firmware alone.
class MachineTest : public sim::SimTest {};

TEST_F(MachineTest, TheTypicalMachineBootsAFileFromItsEsp) {
  // The stub bytes tie the file on the ESP to this scripted image: when the firmware loads that
  // file, the start is noted in Loader->Starts.
  auto Loader = fw.Images().AddScripted("bootx64");
  sim::Machine M(fw, {.BootLoader = fw.Images().StubBytes(Loader)});
  M.Esp->AddFile(u"\\EFI\\OQ\\config.txt", {'o', 'k'});

  // DevicePathFromHandle gives the path the fixture promises.
  const std::string Partition = "PciRoot(0x0)/Pci(0x17,0x0)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT," +
                                sim::GuidToText(sim::Machine::kEspGuid) + ",34,4096)";
  // Compared as bytes, so the node order and each field of the partition node, its start block
  // included, must match the text.
  EXPECT_EQ(sim::PathBytes(DevicePathFromHandle(M.Esp->Handle())), sim::DevicePathFromText(Partition));
  EXPECT_EQ(DevicePathFromHandle(nullptr), nullptr);

  // lib's file read and LoadImage both walk the chain to the file system.
  auto File = sim::DevicePathFromText(Partition + "/\\EFI\\OQ\\config.txt");
  UINTN Size = 0;
  UINT32 Auth;
  VOID *Data = GetFileBufferByFilePath(FALSE, sim::AsPath(File), &Size, &Auth);
  ASSERT_NE(Data, nullptr);
  // The file holds two bytes and no NUL, so the text is built from Size.
  EXPECT_EQ(std::string((char *)Data, Size), "ok");
  FreePool(Data);
  auto Boot = sim::DevicePathFromText(Partition + "/\\EFI\\BOOT\\BOOTX64.EFI");
  EFI_HANDLE Image = nullptr;
  ASSERT_EQ(gBS->LoadImage(TRUE, gImageHandle, sim::AsPath(Boot), nullptr, 0, &Image), EFI_SUCCESS);
  ASSERT_EQ(gBS->StartImage(Image, nullptr, nullptr), EFI_SUCCESS);
  ASSERT_EQ(Loader->Starts.size(), 1u);
  // The image's device is the partition with the file system, not the disk beneath it.
  EXPECT_EQ(Loader->Starts[0].DeviceHandle, M.Esp->Handle());

  // The disk's first block is a protective MBR; its partition starts where the node says.
  EFI_BLOCK_IO_PROTOCOL *Disk = M.Disk->Protocol();
  uint8_t Block[512];
  ASSERT_EQ(Disk->ReadBlocks(Disk, Disk->Media->MediaId, 0, 512, Block), EFI_SUCCESS);
  // The MBR's partition table starts at 0x1BE and the type is byte 4 of an entry, hence 0x1C2.
  // 0xEE marks the protective entry of a GPT disk.
  EXPECT_EQ(Block[0x1C2], 0xEE);
  EXPECT_EQ(gST->ConsoleOutHandle, M.Console->Handle());
  EXPECT_NE(fw.Handles().Find(gST->ConsoleOutHandle, gEfiGraphicsOutputProtocolGuid), nullptr);
  EXPECT_EQ(gST->ConIn, M.Keyboard->Protocol());
}

TEST_F(MachineTest, LoadOptionsReadBackThroughGetVariable2) {
  sim::LoadOption Option{.Description = u"Windows Boot Manager",
                         .FilePathList = sim::DevicePathFromText("HD(1,GPT,C12A7328-F81F-11D2-BA4B-00A0C93EC93B,0x800,"
                                                                 "0x100000)/\\EFI\\Microsoft\\Boot\\bootmgfw.efi"),
                         .OptionalData = {'R', 'C'},
                         .VendorFlags = 0x00000100};
  sim::PresetLoadOption(fw, 0x000A, Option);
  // The order may name an option that has no variable: Boot0001 is never set here.
  sim::PresetOrder(fw, u"BootOrder", {0x000A, 0x0001});

  VOID *Value = nullptr;
  UINTN Size = 0;
  // The variable's name carries the option number as four upper-case hex digits, so 0x000A is
  // Boot000A.
  ASSERT_EQ(GetVariable2(u"Boot000A", &gEfiGlobalVariableGuid, &Value, &Size), EFI_SUCCESS);
  // Copied out first, so the pool buffer can be freed before a failing assertion leaves the test.
  std::vector<uint8_t> Bytes((uint8_t *)Value, (uint8_t *)Value + Size);
  FreePool(Value);
  ASSERT_EQ(Bytes, sim::LoadOptionBytes(Option));
  // Attributes, FilePathListLength, the description, the path, the data, then the trailer.
  EXPECT_EQ(Bytes[0], 1);
  // A 16-bit little-endian length, right after the 4 bytes of attributes.
  size_t PathLength = Bytes[4] | Bytes[5] << 8;
  EXPECT_EQ(PathLength, Option.FilePathList.size());
  // "Windows Boot Manager" is 20 characters; with the NUL it takes 42 bytes.
  size_t Description = 2 * (20 + 1);
  // 6 bytes of attributes and path length, the description, the path, 2 bytes of optional data and
  // 8 of trailer: the vendor flags, then the signature.
  EXPECT_EQ(Bytes.size(), 6 + Description + PathLength + 2 + 8);
  uint32_t Signature;
  std::memcpy(&Signature, &Bytes[Bytes.size() - 4], 4);
  EXPECT_EQ(Signature, 0x4F515349u);
  // The flags begin 8 bytes before the end as 00 01 00 00, so the set byte is the seventh from the
  // end.
  EXPECT_EQ(Bytes[Bytes.size() - 7], 0x01);  // VendorFlags 0x100, little-endian

  sim::LoadOption Plain{.Description = u"x", .FilePathList = sim::EndPath()};
  // 6 fixed bytes, 4 for "x" and its NUL, 4 for the end node.
  EXPECT_EQ(sim::LoadOptionBytes(Plain).size(), 6u + 4u + 4u);  // no trailer
  // The old pointer was freed above; clearing it keeps it from being taken for a result.
  Value = nullptr;
  ASSERT_EQ(GetEfiGlobalVariable2(u"BootOrder", &Value, &Size), EFI_SUCCESS);
  EXPECT_EQ(Size, 4u);
  EXPECT_EQ(static_cast<UINT16 *>(Value)[0], 0x000A);
  FreePool(Value);
  EXPECT_EQ(GetVariable2(u"Boot0002", &gEfiGlobalVariableGuid, &Value, &Size), EFI_NOT_FOUND);
  EXPECT_EQ(sim::LoadOptionName(u"Driver", 0xBEEF), u"DriverBEEF");
}

TEST_F(MachineTest, GetVariable2SurvivesEveryAllocationFailure) {
  auto Result = sim::SweepAllocationFailures(
      [](sim::Firmware &Fw) { sim::PresetOrder(Fw, u"BootOrder", {1, 2, 3}); },
      [](sim::Firmware &) {
        VOID *Value = nullptr;
        UINTN Size = 0;
        // A failed read hands over no buffer, so there is something to free on success only.
        if (GetVariable2(u"BootOrder", &gEfiGlobalVariableGuid, &Value, &Size) == EFI_SUCCESS) {
          FreePool(Value);
        }
      },
      [](sim::Firmware &, uint64_t) {});
  // One run per allocation, and the next line makes sure that there was at least one to fail.
  EXPECT_EQ(Result.Runs, Result.Allocations);
  EXPECT_GE(Result.Allocations, 1u);
}

TEST_F(MachineTest, DevicesComeBackAfterAReset) {
  sim::Machine M(fw, {.Legacy = true});
  EFI_HANDLE Before = M.Esp->Handle();
  // ResetSystem does not return to its caller, so it has to run inside RunBoot, which reports how
  // the boot ended.
  auto Outcome = fw.RunBoot([&] { gRT->ResetSystem(EfiResetWarm, EFI_SUCCESS, 0, nullptr); });
  ASSERT_TRUE(Outcome.WasReset());
  fw.NextBoot();
  // Handles do not carry over to the next boot. A test must ask the device again and not keep the
  // old value.
  EXPECT_NE(M.Esp->Handle(), Before);
  EXPECT_TRUE(fw.Handles().IsHandle(M.Esp->Handle()));
  // Exact counts, so that a device installed twice after the reset is noticed as well as one that
  // is missing.
  EXPECT_EQ(fw.Handles().With(gEfiBlockIoProtocolGuid).size(), 3u);
  EXPECT_EQ(fw.Handles().With(gEfiSimpleFileSystemProtocolGuid).size(), 1u);
  EXPECT_EQ(fw.Handles().With(gEfiLegacyBiosProtocolGuid).size(), 1u);
  EXPECT_EQ(gST->ConOut, M.Console->Protocol());
  EFI_HII_DATABASE_PROTOCOL *Db = nullptr;
  EXPECT_EQ(gBS->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, (VOID **)&Db), EFI_SUCCESS);
}

}  // namespace
