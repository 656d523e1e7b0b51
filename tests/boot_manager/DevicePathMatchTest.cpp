// The device-path comparisons behind the short-form expansions and the disk
// checks: pure functions over path bytes.
#include <gtest/gtest.h>

#include <string>

#include "PathText.h"
#include "boot_file/DevicePathMatch.h"

using namespace oqtest;

namespace {

// A and B are device paths as text and go to the tested function in that order. The order matters,
// since these comparisons are not symmetric.
struct PairCase {
  const char *Name;
  std::string A;
  std::string B;
  bool Expected;
};

// Runs one table against one comparison. The BOOLEAN is compared with a bool as a number, so the
// function has to return exactly 1 for a match and not just a nonzero value.
template <size_t N>
void ExpectAll(const PairCase (&Cases)[N],
               BOOLEAN (*Test)(const EFI_DEVICE_PATH_PROTOCOL *, const EFI_DEVICE_PATH_PROTOCOL *)) {
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The bytes live in locals for the length of the call, since the function receives pointers to
    // them.
    PathBytes A = P(Case.A);
    PathBytes B = P(Case.B);
    EXPECT_EQ(Test(AsPath(A), AsPath(B)), Case.Expected);
  }
}

// Each node of A needs a node of B of its own with the same length and bytes; order and extra
// nodes in B do not count. Pci(0x1,0x0) twice in A is not contained in a B that has it once, as a
// node of B is used up by its match. An A without nodes is contained in anything.
TEST(DevicePathMatch, NodesContained) {
  const PairCase Cases[] = {
      {"equal paths", "PciRoot(0x0)/Pci(0x1,0x0)", "PciRoot(0x0)/Pci(0x1,0x0)", true},
      {"order does not matter", "Pci(0x1,0x0)/PciRoot(0x0)", "PciRoot(0x0)/Pci(0x1,0x0)", true},
      {"B has more nodes", "PciRoot(0x0)/Pci(0x1,0x0)", "PciRoot(0x0)/Pci(0x1,0x0)/Sata(0x0,0xFFFF,0x0)", true},
      {"B has fewer nodes", "PciRoot(0x0)/Pci(0x1,0x0)/Sata(0x0,0xFFFF,0x0)", "PciRoot(0x0)/Pci(0x1,0x0)", false},
      {"a node of A missing in B", "PciRoot(0x0)/Pci(0x2,0x0)", "PciRoot(0x0)/Pci(0x1,0x0)/Pci(0x3,0x0)", false},
      {"one node of B for two equal nodes of A", "Pci(0x1,0x0)/Pci(0x1,0x0)", "Pci(0x1,0x0)/Pci(0x2,0x0)", false},
      {"two equal nodes of B for two of A", "Pci(0x1,0x0)/Pci(0x1,0x0)", "Pci(0x2,0x0)/Pci(0x1,0x0)/Pci(0x1,0x0)",
       true},
      {"same bytes, other node length", "Path(1,1,0100)", "Path(1,1,010000)", false},
      {"empty A", "", "PciRoot(0x0)", true},
      {"A's end-instance node ends A", "PciRoot(0x0),Pci(0x9,0x0)", "PciRoot(0x0)", true},
  };
  ExpectAll(Cases, NodesContained);
}

// Stricter than NodesContained: the PCI nodes of A must also turn up in B in the same order,
// though other nodes may stand between them. 0x1C then 0x0 matches across a Ctrl node, but 0x0
// then 0x1C does not. An empty A is refused here, while NodesContained accepts it.
TEST(DevicePathMatch, PciPathsCorrespond) {
  const PairCase Cases[] = {
      {"disk path and option path", std::string(kSataDisk),
       std::string(kSataDisk) + "/" + std::string(kGptPartition) + "/\\EFI\\BOOT\\BOOTX64.EFI", true},
      {"PCI nodes in order with others between", "PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)",
       "PciRoot(0x0)/Pci(0x1C,0x0)/Ctrl(0x0)/Pci(0x0,0x0)", true},
      {"other function", "PciRoot(0x0)/Pci(0x1F,0x2)", "PciRoot(0x0)/Pci(0x1F,0x3)", false},
      {"B runs out of PCI nodes", "PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)", "PciRoot(0x0)/Pci(0x1C,0x0)", false},
      {"PCI nodes in the other order", "PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)",
       "PciRoot(0x0)/Pci(0x0,0x0)/Pci(0x1C,0x0)", false},
      {"PCI nodes match, another node of A missing", "PciRoot(0x1)/Pci(0x1F,0x2)", "PciRoot(0x0)/Pci(0x1F,0x2)",
       false},
      {"empty A", "", "PciRoot(0x0)", false},
  };
  ExpectAll(Cases, PciPathsCorrespond);
}

// In the case of differing signature types both signatures start with the same four bytes, as
// 0x4F510000 is also the first field of the GUID. Comparing bytes without the type would take the
// two for the same partition.
TEST(DevicePathMatch, HardDriveNodeComparesTypesAndSignatureOnly) {
  const PairCase Cases[] = {
      {"MBR: same 4-byte signature, other partition number, start and size", "HD(2,MBR,0x4F510001,0x800,0x1000)",
       std::string(kSataDisk) + "/HD(5,MBR,0x4F510001,0x9000,0x77)", true},
      {"MBR: other signature", "HD(2,MBR,0x4F510001,0x800,0x1000)",
       std::string(kSataDisk) + "/HD(2,MBR,0x4F510002,0x800,0x1000)", false},
      {"GPT: same GUID", std::string(kGptPartition),
       std::string(kSataDisk) + "/HD(3,GPT,4F510000-0000-4000-8000-0000000000A1,0x1,0x2)", true},
      {"GPT: GUID differs in its last byte", std::string(kGptPartition),
       std::string(kSataDisk) + "/HD(1,GPT,4F510000-0000-4000-8000-0000000000A2,0x800,0x100000)", false},
      {"signature type differs", "HD(1,MBR,0x4F510000,0x800,0x1000)",
       std::string(kSataDisk) + "/HD(1,GPT,4F510000-0000-4000-8000-0000000000A1,0x800,0x1000)", false},
      {"signature type 0 never matches", "HD(1,0,0,0x800,0x1000)", std::string(kSataDisk) + "/HD(1,0,0,0x800,0x1000)",
       false},
      {"candidate without a hard-drive node", std::string(kMbrPartition), std::string(kSataDisk), false},
      {"only the first hard-drive node of the candidate counts", std::string(kMbrPartition),
       "HD(1,MBR,0x11111111,0x1,0x1)/" + std::string(kMbrPartition), false},
  };
  ExpectAll(Cases, MatchHardDriveNode);
}

TEST(DevicePathMatch, MbrSignatureComparesFourBytesOnly) {
  PathBytes Wanted = P(kMbrPartition);
  // The hard-drive node has to stay the last one before the end node, because the offset below is
  // counted from the back.
  PathBytes Candidate = P(std::string(kSataDisk) + "/" + std::string(kMbrPartition));
  // Bytes 4 to 15 of an MBR signature are not part of it.
  size_t HdAt = Candidate.size() - END_DEVICE_PATH_LENGTH - sizeof(HARDDRIVE_DEVICE_PATH);
  // Byte 8 of the 16-byte signature field lies behind the four that count, so the two nodes now
  // differ while their MBR signatures are still equal.
  Candidate[HdAt + offsetof(HARDDRIVE_DEVICE_PATH, Signature) + 8] = 0xEE;
  EXPECT_TRUE(MatchHardDriveNode(AsPath(Wanted), AsPath(Candidate)));
}

TEST(DevicePathMatch, ShortNodesNeverMatchOrOverrun) {
  // A hard-drive node too short to hold its fields, as the first node of a
  // short form or inside a candidate.
  PathBytes ShortHd = P("Path(4,1,0100000000000000)");
  PathBytes Full = P(std::string(kSataDisk) + "/" + std::string(kMbrPartition));
  PathBytes Mbr = P(kMbrPartition);
  PathBytes CandidateWithShortHd = P(std::string(kSataDisk) + "/Path(4,1,0100000000000000)");
  // The short node is tried on both sides, since each side's length needs its own check before the
  // fields are read.
  EXPECT_FALSE(MatchHardDriveNode(AsPath(ShortHd), AsPath(Full)));
  EXPECT_FALSE(MatchHardDriveNode(AsPath(Mbr), AsPath(CandidateWithShortHd)));

  // A node whose length is below its header ends the walk as invalid.
  PathBytes Broken = {0x01, 0x01, 0x02, 0x00, 0x7F, 0xFF, 0x04, 0x00};
  PathBytes Root = P("PciRoot(0x0)");
  // An invalid path matches in neither position. As A it must not pass for an empty path, which
  // NodesContained would accept.
  EXPECT_FALSE(NodesContained(AsPath(Broken), AsPath(Root)));
  EXPECT_FALSE(NodesContained(AsPath(Root), AsPath(Broken)));
  EXPECT_FALSE(PciPathsCorrespond(AsPath(Broken), AsPath(Root)));
  // The search gives up at the broken node and reports nothing found.
  EXPECT_EQ(FindDevicePathNode(AsPath(Broken), HARDWARE_DEVICE_PATH, HW_MEMMAP_DP), nullptr);

  // A PCI node too short for its device and function numbers.
  PathBytes ShortPci = P("Path(1,1,01)");
  PathBytes Pci = P("Pci(0x1,0x0)");
  EXPECT_FALSE(PciPathsCorrespond(AsPath(ShortPci), AsPath(Pci)));
  EXPECT_FALSE(PciPathsCorrespond(AsPath(Pci), AsPath(ShortPci)));
}

// The second path is the prefix and its end node is not compared, so a path begins with itself,
// while a shorter path does not begin with a longer one.
TEST(DevicePathMatch, BeginsWith) {
  PathBytes Disk = P(kSataDisk);
  PathBytes Partition = P(std::string(kSataDisk) + "/" + std::string(kGptPartition));
  PathBytes OtherPort = P("PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0xFFFF,0x0)");
  EXPECT_TRUE(DevicePathBeginsWith(AsPath(Partition), AsPath(Disk)));
  EXPECT_TRUE(DevicePathBeginsWith(AsPath(Disk), AsPath(Disk)));
  EXPECT_FALSE(DevicePathBeginsWith(AsPath(Disk), AsPath(Partition)));
  EXPECT_FALSE(DevicePathBeginsWith(AsPath(Partition), AsPath(OtherPort)));
  // With a length of 0 there is nothing to compare, so a null prefix is allowed and matches.
  EXPECT_TRUE(DevicePathBeginsWithBytes(AsPath(Disk), nullptr, 0));
}

}  // namespace
