// The HDDP cache bytes: validation, the instance walk and the rebuild with a
// partition in front.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PathText.h"
#include "PlatformVariables.h"
#include "boot_file/HddpCache.h"

using namespace oqtest;

namespace {

// Turns device path text into cache bytes and runs them through the cache's validity check, its
// instance walk and its rebuild. Partition gives each index its own path: the port is the index
// modulo 8 and the signature is 0x4F510000 plus the index, so partitions 1 and 9 share port 1 and
// differ only in the signature. Build returns a complete cache that can go in again as the old
// one, which is how the tests grow a list.
std::string Partition(int Index) {
  char Text[128];
  snprintf(Text, sizeof(Text), "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x%x,0xFFFF,0x0)/HD(1,MBR,0x%08x,0x800,0x1000)",
           Index % 8, 0x4F510000 + Index);
  return Text;
}

// Offset carries the walk's position from call to call and must start at 0. The copied instances
// have no end node, so they compare with WithoutEnd of a path.
std::vector<PathBytes> Instances(const PathBytes &Cache) {
  std::vector<PathBytes> Out;
  UINTN Offset = 0;
  HddpInstance Instance;
  while (HddpNextInstance(Cache.data(), Cache.size(), &Offset, &Instance)) {
    Out.emplace_back(Instance.Bytes, Instance.Bytes + Instance.Length);
  }
  return Out;
}

// The new path goes in without its end node, since the rebuild writes the separators and the end
// itself. Out is allocated at the computed bound and cut to the size returned; a refusal, size 0,
// gives an empty vector.
PathBytes Build(const PathBytes &Old, const PathBytes &NewPath, UINTN Max = HDDP_MAX_INSTANCES) {
  PathBytes New = WithoutEnd(NewPath);
  UINTN Bound = HddpBuildCacheBound(Old.size(), New.size());
  PathBytes Out(Bound);
  UINTN Size = HddpBuildCache(Old.empty() ? nullptr : Old.data(), Old.size(), New.data(), New.size(), Max,
                              Out.data(), Out.size());
  Out.resize(Size);
  return Out;
}

TEST(HddpCache, Validation) {
  PathBytes One = P(Partition(1));
  PathBytes Two = P(Partition(1) + "," + Partition(2));
  PathBytes Trailing = One;
  Trailing.push_back(0);
  PathBytes LongEnd = P(Partition(1) + "," + Partition(2));
  // The separator follows the first instance's nodes, so its length field starts two bytes past
  // this offset.
  size_t InstanceEnd = WithoutEnd(One).size();
  LongEnd[InstanceEnd + 2] = 5;  // an end-instance node of five bytes
  PathBytes ShortNode = One;
  ShortNode[2] = 2;
  PathBytes NoEnd = WithoutEnd(One);
  PathBytes Cut = One;
  Cut.resize(Cut.size() - 1);
  PathBytes NodePastEnd = One;
  // The whole path has 74 bytes, so a first node of 255 runs past them.
  NodePastEnd[2] = 0xFF;
  struct {
    const char *Name;
    PathBytes Bytes;
    bool Valid;
  } Cases[] = {
      {"one instance", One, true},
      {"two instances", Two, true},
      {"only the end node", P(""), true},
      {"no bytes", {}, false},
      {"a byte behind the end", Trailing, false},
      {"end-instance node of five bytes", LongEnd, false},
      {"node shorter than its header", ShortNode, false},
      {"no end node", NoEnd, false},
      {"end node cut", Cut, false},
      {"node longer than the variable", NodePastEnd, false},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(HddpCacheIsValid(Case.Bytes.data(), Case.Bytes.size()), Case.Valid);
  }
  // A buffer of no bytes is not walked, whatever lies at its address.
  PathBytes Unclosed(NoEnd.begin(), NoEnd.end());  // exactly its nodes, nothing behind them
  EXPECT_FALSE(HddpCacheIsValid(Unclosed.data(), 0));
}

TEST(HddpCache, WalkYieldsInstancesAndSkipsEmptyOnes) {
  PathBytes Cache = P(Partition(1) + ",," + Partition(2));
  ASSERT_TRUE(HddpCacheIsValid(Cache.data(), Cache.size()));
  auto Found = Instances(Cache);
  ASSERT_EQ(Found.size(), 2u);
  EXPECT_EQ(Found[0], WithoutEnd(P(Partition(1))));
  EXPECT_EQ(Found[1], WithoutEnd(P(Partition(2))));
  // A lone end node passes validation but holds no instance.
  EXPECT_TRUE(Instances(P("")).empty());
}

TEST(HddpCache, NewPartitionGoesFirst) {
  PathBytes Alone = Build({}, P(Partition(1)));
  EXPECT_EQ(Alone, P(Partition(1)));
  PathBytes Two = Build(Alone, P(Partition(2)));
  EXPECT_EQ(Two, P(Partition(2) + "," + Partition(1)));
}

TEST(HddpCache, ListedPartitionMovesToTheFrontOnce) {
  PathBytes Old = P(Partition(1) + "," + Partition(2) + "," + Partition(3));
  EXPECT_EQ(Build(Old, P(Partition(2))), P(Partition(2) + "," + Partition(1) + "," + Partition(3)));
}

TEST(HddpCache, AgreeingInstancesGoOnlyWhenTheSameBytesAreListed) {
  // An instance that is a prefix of the new path agrees with it over the
  // shorter length.
  std::string Prefix = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0xFFFF,0x0)";
  // With the exact bytes listed, the prefix goes too; partition 9 has the same port but another
  // signature and stays.
  PathBytes WithExact = P(Prefix + "," + Partition(1) + "," + Partition(9));
  EXPECT_EQ(Build(WithExact, P(Partition(1))), P(Partition(1) + "," + Partition(9)));
  PathBytes WithoutExact = P(Prefix + "," + Partition(9));
  EXPECT_EQ(Build(WithoutExact, P(Partition(1))), P(Partition(1) + "," + Prefix + "," + Partition(9)));
}

TEST(HddpCache, ThirteenthPartitionLeavesTwelveNewestFirst) {
  PathBytes Cache;
  for (int Index = 1; Index <= 13; Index++) {
    Cache = Build(Cache, P(Partition(Index)));
    ASSERT_TRUE(HddpCacheIsValid(Cache.data(), Cache.size()));
  }
  auto Found = Instances(Cache);
  ASSERT_EQ(Found.size(), HDDP_MAX_INSTANCES);
  for (size_t Index = 0; Index < Found.size(); Index++) {
    // Found[0] is partition 13 and Found[11] is partition 2; partition 1 was pushed out.
    EXPECT_EQ(Found[Index], WithoutEnd(P(Partition(13 - (int)Index))));
  }
  // The kept twelfth instance ends the whole path.
  EXPECT_EQ(PathBytes(Cache.end() - 4, Cache.end()), P(""));
}

TEST(HddpCache, BuildRefusesBadArguments) {
  PathBytes New = WithoutEnd(P(Partition(1)));
  // One node whose length field says 2, less than its own four-byte header.
  PathBytes Invalid = {0x01, 0x01, 0x02, 0x00};
  PathBytes Out(256);
  EXPECT_EQ(HddpBuildCache(Invalid.data(), Invalid.size(), New.data(), New.size(), 12, Out.data(), Out.size()), 0u);
  EXPECT_EQ(HddpBuildCache(nullptr, 0, New.data(), 0, 12, Out.data(), Out.size()), 0u);
  // Room for the new nodes but not for the four-byte end node behind them.
  EXPECT_EQ(HddpBuildCache(nullptr, 0, New.data(), New.size(), 12, Out.data(), New.size()), 0u);
  // The sum would wrap around, so the bound is 0.
  EXPECT_EQ(HddpBuildCacheBound(MAX_UINTN, 8), 0u);
}

}  // namespace
