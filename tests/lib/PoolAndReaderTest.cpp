/*
 * Exercises the pool helpers, the owning PoolPtr, the bounds-checked ByteReader and the
 * overflow-checked arithmetic. The pool tests run on a test pool that can be told to fail and that
 * counts outstanding blocks, which is how ownership is checked. The reader and arithmetic tests
 * need no pool and concentrate on limits: the last offset that fits, the first that does not, and
 * sums that would wrap.
 */
#include <gtest/gtest.h>

#include "BaseMemoryLib.h"
#include "ByteReader.h"
#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "TestPool.h"

namespace {

class Pool : public PoolTest {};

TEST_F(Pool, AllocateVariants) {
  auto *Zero = static_cast<UINT8 *>(AllocateZeroPool(16));
  ASSERT_NE(Zero, nullptr);
  for (int I = 0; I < 16; I++) EXPECT_EQ(Zero[I], 0);
  const UINT8 Source[3] = {1, 2, 3};
  auto *Copy = static_cast<UINT8 *>(AllocateCopyPool(3, Source));
  ASSERT_NE(Copy, nullptr);
  EXPECT_EQ(CompareMem(Copy, Source, 3), 0);
  FreePool(Zero);
  FreePool(Copy);
  FreePool(nullptr);
  testpool::FailAfter(0);
  EXPECT_EQ(AllocatePool(8), nullptr);
  EXPECT_EQ(AllocateZeroPool(8), nullptr);
}

TEST_F(Pool, ReallocateKeepsOldBlockOnFailure) {
  // Four bytes include the terminator, so the grown block can still be compared as a string.
  auto *Old = static_cast<UINT8 *>(AllocateCopyPool(4, "abc"));
  auto *Grown = static_cast<UINT8 *>(ReallocatePool(4, 8, Old));
  ASSERT_NE(Grown, nullptr);
  EXPECT_STREQ(reinterpret_cast<char *>(Grown), "abc");
  for (int I = 4; I < 8; I++) EXPECT_EQ(Grown[I], 0) << "new tail is zero-filled";
  auto *Shrunk = static_cast<UINT8 *>(ReallocatePool(8, 2, Grown));
  ASSERT_NE(Shrunk, nullptr);
  EXPECT_EQ(Shrunk[1], 'b');

  // A failed reallocation returns null but leaves the old block with the caller, so its pointer
  // must not be overwritten with the result. Passing -1 below lifts the failure again.
  testpool::FailAfter(0);
  EXPECT_EQ(ReallocatePool(2, 64, Shrunk), nullptr);
  EXPECT_EQ(testpool::Outstanding(), 1u);
  EXPECT_EQ(Shrunk[0], 'a');
  testpool::FailAfter(-1);
  FreePool(Shrunk);
}

TEST_F(Pool, FreeAndClear) {
  CHAR16 *Text = static_cast<CHAR16 *>(AllocateZeroPool(4));
  FreePoolAndClear(&Text);
  EXPECT_EQ(Text, nullptr);
  FreePoolAndClear(&Text);  // a second release is harmless
}

TEST_F(Pool, PoolPtrOwnsOneBlock) {
  {
    PoolPtr<UINT32> P(static_cast<UINT32 *>(AllocateZeroPool(8)));
    P[1] = 7;
    PoolPtr<UINT32> Moved(oq::Move(P));
    EXPECT_FALSE(P);
    EXPECT_EQ(Moved[1], 7u);
    // The reset frees the eight-byte block before this one is left as the only owned block, so the
    // count stays at 1.
    Moved.reset(static_cast<UINT32 *>(AllocateZeroPool(4)));
    EXPECT_EQ(testpool::Outstanding(), 1u);
  }
  EXPECT_EQ(testpool::Outstanding(), 0u);

  PoolPtr<VOID> Handed(AllocatePool(4));
  // After the release the pointer is empty and the caller must free the block itself.
  VOID *Raw = Handed.release();
  EXPECT_FALSE(Handed);
  EXPECT_EQ(testpool::Outstanding(), 1u);
  FreePool(Raw);

  PoolPtr<UINT8> Out(static_cast<UINT8 *>(AllocatePool(1)));
  *Out.voidOut() = AllocatePool(2);  // the old block is freed before the slot is lent
  EXPECT_EQ(testpool::Outstanding(), 1u);
}

TEST(ByteReader, ReadsOnlyWhatFits) {
  const UINT8 Data[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  ByteReader R(Data, sizeof(Data));
  UINT32 V = 0xFFFFFFFF;
  EXPECT_TRUE(R.Read(1, &V));
  EXPECT_EQ(V, 0x05040302u);
  V = 0xAAAAAAAA;
  EXPECT_FALSE(R.Read(3, &V));
  EXPECT_EQ(V, 0xAAAAAAAAu) << "a failed read leaves the output alone";
  // The sum MAX_UINTN - 1 + 4 would wrap to 2 and seem to lie inside the six bytes.
  EXPECT_FALSE(R.Read(MAX_UINTN - 1, &V)) << "offset + size must not wrap";
  EXPECT_TRUE(R.Fits(6, 0));
  EXPECT_FALSE(R.Fits(7, 0));
  EXPECT_EQ(R.Pointer(2, 4), Data + 2);
  EXPECT_EQ(R.Pointer(2, 5), nullptr);

  ByteReader Sub;
  EXPECT_TRUE(R.Sub(2, 3, &Sub));
  EXPECT_EQ(Sub.Size(), 3u);
  UINT16 W;
  EXPECT_TRUE(Sub.Read(1, &W));
  EXPECT_EQ(W, 0x0504);
  EXPECT_FALSE(Sub.Read(2, &W)) << "a sub-view is bounded by its own size";
  EXPECT_FALSE(R.Sub(4, 3, &Sub));
  EXPECT_FALSE(R.Sub(MAX_UINTN, 2, &Sub));
  ByteReader Tail;
  // An offset equal to the size is valid and gives an empty view; one byte further fails.
  EXPECT_TRUE(R.Tail(6, &Tail));
  EXPECT_EQ(Tail.Size(), 0u);
  EXPECT_FALSE(R.Tail(7, &Tail));

  EXPECT_EQ(ByteReader(nullptr, 10).Size(), 0u);
}

TEST(SafeMath, DetectsOverflow) {
  UINTN R = 5;
  EXPECT_TRUE(SafeAdd(1, 2, &R));
  EXPECT_EQ(R, 3u);
  EXPECT_FALSE(SafeAdd(MAX_UINTN, 1, &R));
  EXPECT_EQ(R, 3u);
  EXPECT_TRUE(SafeMul(1u << 20, 1u << 20, &R));
  // The product is 2^64, just one more than the largest 64-bit value.
  EXPECT_FALSE(SafeMul(1ull << 33, 1ull << 31, &R));
  EXPECT_FALSE(SafeSub(1, 2, &R));
}

}  // namespace
