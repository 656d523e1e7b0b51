// Short-form hard-drive paths and the HDDP cache, on simulated disks.
#include <memory>
#include <optional>

#include "BlockDevice.h"
#include "Disks.h"
#include "MemoryAllocationLib.h"
#include "PathText.h"
#include "PlatformVariables.h"
#include "SimTest.h"
#include "boot_file/BootFileLocation.h"

using namespace oqtest;

namespace {

constexpr UINT32 kAdd = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINT32 kMove = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

std::string SataPort(int Port) {
  return "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x" + std::to_string(Port) + ",0xFFFF,0x0)";
}

std::string MbrNode(uint32_t Signature, int Number = 1) {
  char Text[64];
  snprintf(Text, sizeof(Text), "HD(%d,MBR,0x%08X,0x800,0x800)", Number, Signature);
  return Text;
}

// A disk on a SATA port with one MBR partition whose node carries Signature.
struct Disk {
  std::unique_ptr<sim::BlockDevice> Whole;
  std::unique_ptr<sim::BlockDevice> Partition;
  std::string PartitionPath;
};

class HardDriveShortFormTest : public sim::SimTest {
 protected:
  Disk &AddDisk(int Port, uint32_t Signature) {
    Disks.push_back(std::make_unique<Disk>());
    Disk &D = *Disks.back();
    D.Whole = std::make_unique<sim::BlockDevice>(fw, P(SataPort(Port)),
                                                 sim::MbrDisk(8192, {{0x07, 0x800, 0x800}}, Signature));
    D.Partition = std::make_unique<sim::BlockDevice>(fw, *D.Whole, 0x800, 0x800,
                                                     sim::DeviceNodeFromText(MbrNode(Signature)));
    D.PartitionPath = SataPort(Port) + "/" + MbrNode(Signature);
    return D;
  }

  // Expands HD(...)/\EFI\BOOT\BOOTX64.EFI; the full path as text bytes or
  // nullopt.
  std::optional<PathBytes> Expand(const std::string &ShortForm) {
    PathBytes Bytes = P(ShortForm + "/\\EFI\\BOOT\\BOOTX64.EFI");
    auto *Path = (EFI_DEVICE_PATH_PROTOCOL *)AllocateCopyPool(Bytes.size(), Bytes.data());
    ExpandHardDriveShortForm(&Path);
    if (Path == nullptr) {
      return std::nullopt;
    }
    PathBytes Out = sim::PathBytes(Path);
    FreePool(Path);
    return Out;
  }

  PathBytes WithFile(const std::string &Partition) { return P(Partition + "/\\EFI\\BOOT\\BOOTX64.EFI"); }

  void PresetHddp(const std::string &Instances, UINT32 Attributes) {
    fw.Variables().Preset(u"HDDP", gHddpVariableGuid, Attributes, P(Instances));
  }
  std::optional<PathBytes> Hddp() {
    auto V = fw.Variables().Read(u"HDDP", gHddpVariableGuid);
    return V ? std::optional<PathBytes>(V->Data) : std::nullopt;
  }
  std::vector<sim::VariableWrite> HddpWrites() {
    std::vector<sim::VariableWrite> Out;
    for (const auto &W : fw.Record().VariableWrites) {
      if (W.Name == u"HDDP") {
        Out.push_back(W);
      }
    }
    return Out;
  }
  // A driver the DXE dispatcher would start: it runs only when something
  // connects all controllers (the expansion's slow path).
  void ArmConnectAllWitness() {
    fw.Dxe().AddPendingDriver("connect-all witness", [] {});
  }
  bool ConnectedAll() { return !fw.Dxe().Dispatched().empty(); }

  std::vector<std::unique_ptr<Disk>> Disks;
};

TEST_F(HardDriveShortFormTest, PartitionSeenBeforeExpandsFromTheCacheWithoutConnectAll) {
  Disk &D = AddDisk(1, 0x4F510001);
  PresetHddp(D.PartitionPath, kAdd);
  ArmConnectAllWitness();
  auto Full = Expand(MbrNode(0x4F510001));
  ASSERT_TRUE(Full);
  EXPECT_EQ(*Full, WithFile(D.PartitionPath));
  EXPECT_FALSE(ConnectedAll());
  EXPECT_TRUE(HddpWrites().empty());  // a match in the first instance changes nothing
}

TEST_F(HardDriveShortFormTest, NewPartitionConnectsAllAndStartsTheCache) {
  Disk &D = AddDisk(2, 0x4F510002);
  ArmConnectAllWitness();
  auto Full = Expand(MbrNode(0x4F510002, 5));  // another partition number: not compared
  ASSERT_TRUE(Full);
  EXPECT_EQ(*Full, WithFile(D.PartitionPath));
  EXPECT_TRUE(ConnectedAll());
  ASSERT_EQ(HddpWrites().size(), 1u);
  EXPECT_EQ(HddpWrites()[0].Attributes, kAdd);
  EXPECT_EQ(Hddp(), P(D.PartitionPath));
}

TEST_F(HardDriveShortFormTest, MatchInTheSecondInstanceMovesToTheFront) {
  Disk &D = AddDisk(1, 0x4F510001);
  // The first instance names the partition on a port it is no longer on: it
  // matches but does not connect.
  std::string Stale = SataPort(5) + "/" + MbrNode(0x4F510001);
  std::string Other = SataPort(6) + "/" + MbrNode(0x4F5100EE);
  PresetHddp(Stale + "," + Other + "," + D.PartitionPath, kMove);
  ArmConnectAllWitness();
  auto Full = Expand(MbrNode(0x4F510001));
  ASSERT_TRUE(Full);
  EXPECT_EQ(*Full, WithFile(D.PartitionPath));
  EXPECT_FALSE(ConnectedAll());
  ASSERT_EQ(HddpWrites().size(), 1u);
  EXPECT_EQ(HddpWrites()[0].Attributes, kMove);
  EXPECT_EQ(Hddp(), P(D.PartitionPath + "," + Stale + "," + Other));
}

TEST_F(HardDriveShortFormTest, MoveRefusedByTheStoreKeepsTheCacheUsable) {
  // The cache was written by an addition (attributes 7); the store refuses
  // the move's attributes 3, and the expansion does not depend on it.
  Disk &D = AddDisk(1, 0x4F510001);
  std::string Other = SataPort(6) + "/" + MbrNode(0x4F5100EE);
  PresetHddp(Other + "," + D.PartitionPath, kAdd);
  auto Full = Expand(MbrNode(0x4F510001));
  ASSERT_TRUE(Full);
  EXPECT_EQ(*Full, WithFile(D.PartitionPath));
  ASSERT_EQ(HddpWrites().size(), 1u);
  EXPECT_TRUE(EFI_ERROR(HddpWrites()[0].Status));
  EXPECT_EQ(Hddp(), P(Other + "," + D.PartitionPath));
  EXPECT_TRUE(Expand(MbrNode(0x4F510001)));
}

TEST_F(HardDriveShortFormTest, ThirteenthPartitionLeavesTwelveNewestFirst) {
  for (int Index = 1; Index <= 13; Index++) {
    AddDisk(Index, 0x4F510000 + Index);
  }
  for (int Index = 1; Index <= 13; Index++) {
    ASSERT_TRUE(Expand(MbrNode(0x4F510000 + Index))) << Index;
  }
  std::string Expected;
  for (int Index = 13; Index >= 2; Index--) {
    Expected += (Expected.empty() ? "" : ",") + Disks[Index - 1]->PartitionPath;
  }
  EXPECT_EQ(Hddp(), P(Expected));
  for (const auto &W : HddpWrites()) {
    EXPECT_EQ(W.Attributes, kAdd);
  }
}

TEST_F(HardDriveShortFormTest, InvalidCacheIsDeletedAndTreatedAsAbsent) {
  Disk &D = AddDisk(1, 0x4F510001);
  PathBytes Broken = P(D.PartitionPath);
  Broken.push_back(0xEE);  // a byte behind the end: not a path of its stored size
  fw.Variables().Preset(u"HDDP", gHddpVariableGuid, kAdd, Broken);
  auto Full = Expand(MbrNode(0x4F510001));
  ASSERT_TRUE(Full);
  EXPECT_EQ(*Full, WithFile(D.PartitionPath));
  auto Writes = HddpWrites();
  ASSERT_EQ(Writes.size(), 2u);
  EXPECT_TRUE(Writes[0].Data.empty());  // the delete
  EXPECT_EQ(Hddp(), P(D.PartitionPath));
}

TEST_F(HardDriveShortFormTest, CacheThatCannotBeReadIsNotReplaced) {
  // A read error says nothing about what the cache holds: the partitions it
  // lists must not give way to the one found now.
  Disk &D = AddDisk(1, 0x4F510001);
  std::string Other = SataPort(6) + "/" + MbrNode(0x4F5100EE);
  PresetHddp(Other, kAdd);
  fw.Variables().FailReadsOf(u"HDDP");
  auto Full = Expand(MbrNode(0x4F510001));
  fw.Variables().ClearReadFailures();
  ASSERT_TRUE(Full);
  EXPECT_EQ(*Full, WithFile(D.PartitionPath));
  EXPECT_TRUE(HddpWrites().empty());
  EXPECT_EQ(Hddp(), P(Other));
}

TEST_F(HardDriveShortFormTest, NoMatchingPartitionGivesNull) {
  AddDisk(1, 0x4F510001);
  PresetHddp(SataPort(3) + "/" + MbrNode(0x4F510009), kAdd);
  EXPECT_FALSE(Expand(MbrNode(0x4F510009)));
  EXPECT_FALSE(Expand("HD(1,GPT,4F510000-0000-4000-8000-0000000000A1,0x800,0x100000)"));
  // A hard-drive node too short for its fields is no short form to expand.
  EXPECT_FALSE(Expand("Path(4,1,01000000)"));
}

TEST_F(HardDriveShortFormTest, FailedCacheWritesAreIgnored) {
  Disk &D = AddDisk(1, 0x4F510001);
  fw.Variables().FailWritesTo(u"HDDP");
  auto Full = Expand(MbrNode(0x4F510001));
  ASSERT_TRUE(Full);
  EXPECT_EQ(*Full, WithFile(D.PartitionPath));
  EXPECT_FALSE(Hddp());
}

}  // namespace
