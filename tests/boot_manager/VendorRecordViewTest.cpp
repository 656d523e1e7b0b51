// Reading stored vendor records of any size: fields past the stored bytes
// count as absent, a Count above 25 is read as 25.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "policy/VendorRecordView.h"

namespace {

// Builds raw vendor records, some cut short or with an overlarge Count, and checks what the views
// answer for them. OrderBytes fills a zeroed VendorBootOrder and copies it out as bytes, so
// entries not passed in are stored as 0; the cases then shorten those bytes to drop fields. Since
// an absent enable byte reads as 1 and an absent class switch as off, a stored 0 can be told from
// a missing one.
std::vector<uint8_t> OrderBytes(uint16_t Count, std::vector<uint16_t> Numbers, std::vector<uint8_t> Enabled,
                                uint8_t ClassEnabled = 1) {
  VendorBootOrder Record{};
  Record.Count = Count;
  for (size_t Index = 0; Index < Numbers.size(); Index++) {
    Record.OptionNumbers[Index] = Numbers[Index];
  }
  for (size_t Index = 0; Index < Enabled.size(); Index++) {
    Record.OptionEnabled[Index] = Enabled[Index];
  }
  Record.ClassEnabled = ClassEnabled;
  std::vector<uint8_t> Out(sizeof(Record));
  std::memcpy(Out.data(), &Record, sizeof(Record));
  return Out;
}

TEST(VendorRecordView, FullRecord) {
  auto Bytes = OrderBytes(3, {0x0003, 0x0001, 0x0004}, {1, 0, 1});
  VendorOrderView View(Bytes.data(), Bytes.size());
  EXPECT_EQ(View.Count(), 3u);
  EXPECT_TRUE(View.ClassEnabled());
  // Find returns a position, not a number, and OptionEnabled takes that position: 0x0001 is at 1,
  // whose enable byte is 0.
  EXPECT_EQ(View.Find(0x0001), 1u);
  EXPECT_EQ(View.OptionEnabled(1), 0);
  EXPECT_EQ(View.Find(0x0004), 2u);
  EXPECT_EQ(View.Find(0x0002), MAX_UINTN);
  EXPECT_EQ(View.Find(0x10000), MAX_UINTN);  // an unassigned number is never listed
}

TEST(VendorRecordView, ShortAndOverfullRecords) {
  struct {
    const char *Name;
    std::vector<uint8_t> Bytes;
    size_t Count;
    bool ClassEnabled;
    uint8_t EnabledOfSecond;
  } Cases[] = {
      {"Count above 25", OrderBytes(300, {1, 2}, {1, 0}), 25, true, 0},
      {"cut inside the option numbers", [] {
         auto B = OrderBytes(5, {1, 2, 3, 4, 5}, {});
         // The option numbers begin at byte 27, so 32 bytes hold two whole numbers and half of the
         // third; Count drops from 5 to 2.
         B.resize(27 + 2 * 2 + 1);
         return B;
       }(), 2, false, 1},
      {"cut behind ClassEnabled", [] {
         // Both enable bytes are stored as 0, so the expected 1 can only be the default for a byte
         // that was cut off.
         auto B = OrderBytes(2, {1, 2}, {0, 0});
         B.resize(80);
         return B;
       }(), 2, true, 1},
      {"only Count", std::vector<uint8_t>{2, 0}, 0, false, 1},
      {"one byte", std::vector<uint8_t>{2}, 0, false, 1},
      {"empty", {}, 0, false, 1},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // An exact-size copy, so that the sanitizer sees any read past it.
    std::vector<uint8_t> Exact(Case.Bytes);
    // An empty record is passed as a null pointer with size 0, which the view must accept without
    // reading.
    VendorOrderView View(Exact.empty() ? nullptr : Exact.data(), Exact.size());
    EXPECT_EQ(View.Count(), Case.Count);
    EXPECT_EQ(View.ClassEnabled(), Case.ClassEnabled);
    // Asked even where Count is 0, since the default must hold for positions beyond the listed
    // entries too.
    EXPECT_EQ(View.OptionEnabled(1), Case.EnabledOfSecond);
    EXPECT_EQ(View.Find(99), MAX_UINTN);
  }
}

// The network switch in byte 0 is on only for the exact value 1, while bytes 4 and 5 are on for
// other nonzero values as well, such as 7 for USB. A missing byte reads as off.
TEST(VendorRecordView, BootSwitches) {
  struct {
    const char *Name;
    std::vector<uint8_t> Bytes;
    bool Network, Removable, Usb;
  } Cases[] = {
      {"all on", {1, 0, 0, 0, 1, 1}, true, true, true},
      {"network byte 2 is not on", {2, 0, 0, 0, 0, 0}, false, false, false},
      {"USB only", {0, 0, 0, 0, 0, 7}, false, false, true},
      {"cut before UsbBoot", {1, 0, 0, 0, 1}, true, true, false},
      {"empty", {}, false, false, false},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    VendorOptionsView View(Case.Bytes.empty() ? nullptr : Case.Bytes.data(), Case.Bytes.size());
    EXPECT_EQ(View.NetworkBoot(), Case.Network);
    EXPECT_EQ(View.RemovableMediaBoot(), Case.Removable);
    EXPECT_EQ(View.UsbBoot(), Case.Usb);
  }
}

}  // namespace
