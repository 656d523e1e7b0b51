// The host seam: port I/O, MMIO and low memory reach registered devices
// through the table in the configuration table, and every access is recorded.
#include "HostSeam.h"
#include "SimTest.h"

namespace {

// Drives the host seam the way a client does: it fetches the OQ_HOST_SEAM table by GUID and calls
// its port, MMIO and physical memory functions. Devices are registered on the fw.Bus() first, so
// each test sees both sides: what the caller gets back and what the device handler received. The
// access record is then searched by kind and address to show that handled and unhandled accesses
// alike were logged.
class HostSeamTest : public sim::SimTest {
 protected:
  OQ_HOST_SEAM *Seam() { return static_cast<OQ_HOST_SEAM *>(fw.FindConfigurationTable(gOqHostSeamGuid)); }
};

TEST_F(HostSeamTest, PortsReachTheirHandlerAndUnhandledOnesFloat) {
  // A two-port index/data device, like the upper CMOS bank.
  UINT8 Index = 0;
  UINT8 Bank[128] = {};
  // Both handlers capture Index and Bank by reference, so a write to 0x72 selects the byte that a
  // later access to 0x73 reaches. The 0x7F mask keeps Index inside the 128 bytes of Bank.
  fw.Bus().AddPorts(0x72, 2, {[&](UINT16 Port, unsigned) -> UINT32 { return Port == 0x73 ? Bank[Index] : Index; },
                              [&](UINT16 Port, unsigned, UINT32 Value) {
                                if (Port == 0x72) {
                                  Index = Value & 0x7F;
                                } else {
                                  Bank[Index] = static_cast<UINT8>(Value);
                                }
                              }});
  auto *S = Seam();
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(S->Revision, static_cast<UINT32>(OQ_HOST_SEAM_REVISION));
  S->IoWrite(0x72, 1, 0x15);
  S->IoWrite(0x73, 1, 0xAB);
  S->IoWrite(0x72, 1, 0x15);
  EXPECT_EQ(S->IoRead(0x73, 1), 0xABu);
  // Nothing is registered at 0x80, so the read gives all ones cut to the width: two bytes make
  // 0xFFFF.
  EXPECT_EQ(S->IoRead(0x80, 2), 0xFFFFu);
  auto Writes = fw.Record().AccessesTo(sim::AccessKind::PortWrite, 0x73);
  ASSERT_EQ(Writes.size(), 1u);
  EXPECT_EQ(Writes[0].Value, 0xABu);
  EXPECT_TRUE(Writes[0].Handled);
  // The latest access is the read of 0x80, which no device answered.
  EXPECT_FALSE(fw.Record().Accesses.back().Handled);
  sim::FaultCollector Collect;
  fw.Bus().AddPorts(0x73, 1, {});
  EXPECT_EQ(Collect.Faults().size(), 1u);  // overlap
}

TEST_F(HostSeamTest, MmioWindowsAndLowMemory) {
  UINT64 LastOffset = 0;
  fw.Bus().AddMmio(0xF8000000, 0x1000000, {[&](UINT64 Offset, unsigned Width) -> UINT64 {
                                             LastOffset = Offset;
                                             return 0x12345678;
                                           },
                                           {}});
  auto Low = fw.Bus().AddMemory(0xF0000, 0x10000);
  Low[0x10] = 0x5A;
  auto *S = Seam();
  EXPECT_EQ(S->MmioRead(0xF8000000 + 0xFA000, 4), 0x12345678u);
  EXPECT_EQ(LastOffset, 0xFA000u);
  // The handler returns 0x12345678 whatever the width; the seam cuts it to the two bytes asked
  // for.
  EXPECT_EQ(S->MmioRead(0xF8000000, 2), 0x5678u);
  EXPECT_EQ(S->MmioRead(0xFED00000, 4), 0xFFFFFFFFu);
  EXPECT_EQ(S->MmioRead(0xF0010, 1), 0x5Au);  // plain memory answers MMIO too

  UINT8 Buffer[4] = {1, 2, 3, 4};
  EXPECT_TRUE(S->PhysicalWrite(0xFFFFC, Buffer, 4));
  // The region ends at 0x100000. Four bytes at 0xFFFFC end exactly there, while four at 0xFFFFE
  // would need two more.
  EXPECT_FALSE(S->PhysicalWrite(0xFFFFE, Buffer, 4));  // runs past the region
  EXPECT_FALSE(S->PhysicalRead(0x500, Buffer, 1));
  UINT8 Back[4] = {};
  EXPECT_TRUE(S->PhysicalRead(0xFFFFC, Back, 4));
  EXPECT_EQ(Back[3], 4);
  auto Reads = fw.Record().AccessesTo(sim::AccessKind::MemoryRead, 0xFFFFC);
  ASSERT_EQ(Reads.size(), 1u);
  EXPECT_EQ(Reads[0].Width, 4u);
}

}  // namespace
