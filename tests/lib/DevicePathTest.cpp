/*
 * Checks the device path library on paths that PathBuilder lays out as raw bytes, mostly by
 * comparing results byte for byte with a path built independently. The tests cover sizes,
 * validation of corrupt input, joining of paths, nodes and instances, node fields, file paths and
 * failed allocations. Returned paths are pool blocks, held in a PoolPtr or given to FreePool by
 * hand. kUsbPath is shared between tests and constant, so a test that needs a damaged path changes
 * a copy.
 */
#include <gtest/gtest.h>

#include "BaseLib.h"
#include "DevicePathLib.h"
#include "MemoryAllocationLib.h"
#include "PathBuilder.h"
#include "PoolPtr.h"
#include "TestPool.h"

namespace {

using Bytes = std::vector<UINT8>;

class DevicePath : public PoolTest {};

// 28 bytes: PciRoot takes 12, Pci 6, Usb 6 and the end node 4, so the nodes start at offsets 0,
// 12, 18 and 24.
const Bytes kUsbPath = PathBuilder().PciRoot(0).Pci(0x14, 0).Usb(0x0B, 0).End().Bytes();

TEST_F(DevicePath, SizeCountsTheEndNode) {
  EXPECT_EQ(GetDevicePathSize(AsPath(kUsbPath)), 28u);
  EXPECT_EQ(GetDevicePathSize(AsPath(PathBuilder().End().Bytes())), 4u);
  EXPECT_EQ(GetDevicePathSize(nullptr), 0u);
  // 6 + 4 + 6 + 4 = 20 bytes: the end-of-instance node is counted and doesn't stop the walk.
  Bytes Multi = PathBuilder().Pci(1, 0).EndInstance().Pci(2, 0).End().Bytes();
  EXPECT_EQ(GetDevicePathSize(AsPath(Multi)), Multi.size());
}

// Named corrupt paths, each checked against the size of its own buffer.
TEST_F(DevicePath, ValidityOnCorruptPaths) {
  Bytes Good = kUsbPath;
  // B is a copy, so Good stays intact for the other rows. A node's length is in its bytes 2 and 3,
  // low byte first, so offset 12 + 2 is the low length byte of the Pci node.
  auto With = [](Bytes B, size_t At, UINT8 V) {
    B[At] = V;
    return B;
  };
  Bytes FileNoNul = PathBuilder().File(u"ab").End().Bytes();
  // The node has a 4-byte header, then 'a' at 4, 'b' at 6 and the terminator at 8. Changing its
  // low byte leaves a name with no zero character inside the node.
  FileNoNul[8] = 'X';  // the terminator of "ab"
  struct {
    const char *Name;
    Bytes Path;
    // The number of bytes the check may look at; 0 means no bound.
    UINTN MaxSize;
    BOOLEAN Valid;
  } Cases[] = {
      {"well formed", Good, Good.size(), TRUE},
      {"unbounded trusted path", Good, 0, TRUE},
      {"end node only", PathBuilder().End().Bytes(), 4, TRUE},
      {"multi instance", PathBuilder().Pci(1, 0).EndInstance().Pci(2, 0).End().Bytes(), 20, TRUE},
      {"buffer one byte short", Good, Good.size() - 1, FALSE},
      {"buffer smaller than a header", Good, 3, FALSE},
      {"no end node within buffer", PathBuilder().PciRoot(0).Pci(0x14, 0).Bytes(), 18, FALSE},
      {"zero-length node", With(Good, 12 + 2, 0), Good.size(), FALSE},
      {"node length below header", With(Good, 12 + 2, 3), Good.size(), FALSE},
      {"node length past buffer", With(Good, 12 + 2, 0xF0), Good.size(), FALSE},
      {"huge node length", With(With(Good, 2, 0xFF), 3, 0xFF), Good.size(), FALSE},
      {"end node with length 8", PathBuilder().Node(0x7F, 0xFF, {0, 0, 0, 0}).Bytes(), 8, FALSE},
      {"end node with length 3", With(PathBuilder().End().Bytes(), 2, 3), 4, FALSE},
      {"file name without terminator", FileNoNul, FileNoNul.size(), FALSE},
      {"file node without a name", PathBuilder().Node(4, 4, {}).End().Bytes(), 8, FALSE},
      {"file name with terminator", PathBuilder().File(u"ab").End().Bytes(), 14, TRUE},
  };
  for (const auto &C : Cases) {
    EXPECT_EQ(IsDevicePathValid(AsPath(C.Path), C.MaxSize), C.Valid) << C.Name;
  }
  EXPECT_FALSE(IsDevicePathValid(nullptr, 100));
}

TEST_F(DevicePath, AppendPaths) {
  Bytes First = PathBuilder().PciRoot(0).Pci(0x1F, 2).End().Bytes();
  Bytes Second = PathBuilder().File(u"\\EFI\\BOOT\\BOOTX64.EFI").End().Bytes();
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Joined(AppendDevicePath(AsPath(First), AsPath(Second)));
  ASSERT_TRUE(Joined);
  // The first path's 4-byte end node is dropped, so the joined path has just the end node of the
  // second.
  Bytes Want(First.begin(), First.end() - 4);
  Want.insert(Want.end(), Second.begin(), Second.end());
  EXPECT_EQ(PathBytes(Joined.get()), Want);

  // A NULL side counts as the empty path.
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> OnlyFirst(AppendDevicePath(AsPath(First), nullptr));
  EXPECT_EQ(PathBytes(OnlyFirst.get()), First);
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> OnlySecond(AppendDevicePath(nullptr, AsPath(Second)));
  EXPECT_EQ(PathBytes(OnlySecond.get()), Second);
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Empty(AppendDevicePath(nullptr, nullptr));
  EXPECT_EQ(PathBytes(Empty.get()), PathBuilder().End().Bytes());

  Bytes Broken = PathBuilder().Node(1, 1, {}).Bytes();
  // The node's length becomes 0, so the path can't be walked and the append must return null.
  Broken[2] = 0;
  EXPECT_EQ(AppendDevicePath(AsPath(First), AsPath(Broken)), nullptr);
}

TEST_F(DevicePath, AppendNode) {
  Bytes Base = PathBuilder().PciRoot(0).Pci(0x14, 0).End().Bytes();
  // A bare node without an end node: the append takes its length from the node's own header and
  // puts the end node after it.
  Bytes Usb = PathBuilder().Usb(0x0B, 0).Bytes();
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Path(AppendDevicePathNode(AsPath(Base), AsPath(Usb)));
  EXPECT_EQ(PathBytes(Path.get()), kUsbPath);

  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> NodeAlone(AppendDevicePathNode(nullptr, AsPath(Usb)));
  EXPECT_EQ(PathBytes(NodeAlone.get()), PathBuilder().Usb(0x0B, 0).End().Bytes());
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Copy(AppendDevicePathNode(AsPath(Base), nullptr));
  EXPECT_EQ(PathBytes(Copy.get()), Base);

  // A stated length of 0 is less than the 4-byte header.
  Bytes ZeroNode = {3, 5, 0, 0};
  EXPECT_EQ(AppendDevicePathNode(AsPath(Base), AsPath(ZeroNode)), nullptr);
}

TEST_F(DevicePath, InstancesRoundTrip) {
  Bytes A = PathBuilder().PciRoot(0).Pci(0x2, 0).End().Bytes();
  Bytes B = PathBuilder().PciRoot(0).Pci(0x14, 0).Usb(0xA, 0).End().Bytes();
  Bytes C = PathBuilder().Pci(0x1F, 0).End().Bytes();

  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Multi(AppendDevicePathInstance(AsPath(A), AsPath(B)));
  // The argument is evaluated before reset runs, so the old path still exists while the longer one
  // is made from it.
  Multi.reset(AppendDevicePathInstance(Multi.get(), AsPath(C)));
  ASSERT_TRUE(Multi);
  EXPECT_TRUE(IsDevicePathMultiInstance(Multi.get()));
  EXPECT_FALSE(IsDevicePathMultiInstance(AsPath(A)));
  // 22 + 28 + 10 = 60 bytes. No end node is lost: those of A and B become end-of-instance nodes of
  // the same size.
  EXPECT_EQ(GetDevicePathSize(Multi.get()), A.size() + B.size() + C.size());

  EFI_DEVICE_PATH_PROTOCOL *Walk = Multi.get();
  std::vector<Bytes> Seen;
  UINTN Size = 0;
  // Each call returns a new block closed by a full end node, which is why the instances equal A, B
  // and C again. Walk moves through Multi's own block and becomes null after the last instance.
  while (EFI_DEVICE_PATH_PROTOCOL *Instance = GetNextDevicePathInstance(&Walk, &Size)) {
    Seen.push_back(PathBytes(Instance));
    EXPECT_EQ(Size, Seen.back().size());
    FreePool(Instance);
  }
  EXPECT_EQ(Walk, nullptr);
  EXPECT_EQ(Seen, (std::vector<Bytes>{A, B, C}));

  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> First(AppendDevicePathInstance(nullptr, AsPath(A)));
  EXPECT_EQ(PathBytes(First.get()), A);
  EXPECT_EQ(AppendDevicePathInstance(AsPath(A), nullptr), nullptr);

  Walk = nullptr;
  EXPECT_EQ(GetNextDevicePathInstance(&Walk, &Size), nullptr);
  EXPECT_EQ(Size, 0u);
}

TEST_F(DevicePath, NodeHelpers) {
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Node(CreateDeviceNode(3, 15, 11));
  ASSERT_TRUE(Node);
  EXPECT_EQ(DevicePathType(Node.get()), 3);
  EXPECT_EQ(DevicePathSubType(Node.get()), 15);
  EXPECT_EQ(DevicePathNodeLength(Node.get()), 11u);
  // Offset 10 is the last of the 11 bytes, so the zero fill reaches the end of the node.
  EXPECT_EQ(reinterpret_cast<UINT8 *>(Node.get())[10], 0);
  EXPECT_EQ(CreateDeviceNode(3, 15, 3), nullptr);

  UINT8 Raw[4] = {};
  EXPECT_EQ(SetDevicePathNodeLength(Raw, 0x1234), 0x1234);
  EXPECT_EQ(Raw[2], 0x34);
  EXPECT_EQ(Raw[3], 0x12);
  // 0x10000 doesn't fit the 16-bit length field, and the return value 0 reports that.
  EXPECT_EQ(SetDevicePathNodeLength(Raw, 0x10000), 0);
  SetDevicePathEndNode(Raw);
  EXPECT_TRUE(IsDevicePathEnd(Raw));
  EXPECT_FALSE(IsDevicePathEndInstance(Raw));
}

TEST_F(DevicePath, FileDevicePathWithoutDevice) {
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Path(FileDevicePath(nullptr, u"EFI\\Winmagic\\wmsinit64.efi"));
  ASSERT_TRUE(Path);
  EXPECT_EQ(PathBytes(Path.get()), PathBuilder().File(u"EFI\\Winmagic\\wmsinit64.efi").End().Bytes());

  // A name too long for a 16-bit node length is refused, not truncated.
  std::u16string Long(40000, u'a');
  EXPECT_EQ(FileDevicePath(nullptr, Long.c_str()), nullptr);
}

TEST_F(DevicePath, OutOfMemoryGivesNull) {
  // The argument is how many allocations succeed before they fail, so here the first one already
  // fails.
  testpool::FailAfter(0);
  EXPECT_EQ(DuplicateDevicePath(AsPath(kUsbPath)), nullptr);
  EXPECT_EQ(AppendDevicePathNode(AsPath(kUsbPath), AsPath(kUsbPath)), nullptr);
  // The single-node copy succeeds, the join fails: nothing may leak.
  testpool::FailAfter(1);
  // The second argument is read as a single node, so just the leading PciRoot node of kUsbPath is
  // copied.
  EXPECT_EQ(AppendDevicePathNode(AsPath(kUsbPath), AsPath(kUsbPath)), nullptr);
}

}  // namespace
