// The match of a stored option ROM image against a PCI device, over named
// fixtures: what matches, and that whatever offsets an image gives, nothing
// outside its bytes is read (each fixture is an exact-size block under ASan)
// and a field or list that does not lie inside them is no match.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "OptionRomBytes.h"

namespace tarviktest {
namespace {

constexpr UINT16 kVendor = 0x8086;
constexpr UINT16 kDevice = 0x1533;

bool Matches(const std::vector<uint8_t> &Image, UINT16 Vendor = kVendor, UINT16 Device = kDevice) {
  auto Block = std::make_unique<uint8_t[]>(Image.size());
  if (!Image.empty()) {
    std::memcpy(Block.get(), Image.data(), Image.size());
  }
  return StoredOptionRomMatches(ByteReader(Block.get(), Image.size()), Vendor, Device) != FALSE;
}

std::vector<uint8_t> WithByte(std::vector<uint8_t> Image, size_t At, uint8_t Value) {
  Image.at(At) = Value;
  return Image;
}

struct MatchCase {
  std::string Name;
  std::vector<uint8_t> Image;
  bool Matches;
};

TEST(OptionRomImageTest, MatchesByVendorAndDeviceOrTheDeviceList) {
  const std::vector<MatchCase> Cases = {
      {"the data structure's IDs", OptionRom(kVendor, kDevice), true},
      {"another device", OptionRom(kVendor, 0x1534), false},
      {"another vendor", OptionRom(0x10EC, kDevice), false},
      {"revision 3 list holds the device", OptionRom(kVendor, 0x1534, {.DeviceList = {0x1530, kDevice}}), true},
      {"list without the device", OptionRom(kVendor, 0x1534, {.DeviceList = {0x1530, 0x1531}}), false},
      {"revision 2 list is not read", OptionRom(kVendor, 0x1534, {.Revision = 2, .DeviceList = {kDevice}}), false},
      {"list offset 0", OptionRom(kVendor, 0x1534, {.DeviceList = {kDevice}, .ListOffset = 0}), false},
      {"the device behind the list's 0", OptionRom(kVendor, 0x1534, {.DeviceList = {0x1530, 0, kDevice}}), false},
      {"code type 3 (EFI)", OptionRom(kVendor, kDevice, {.CodeType = 3}), false},
      {"code type 3 with the device listed", OptionRom(kVendor, 0x1534, {.CodeType = 3, .DeviceList = {kDevice}}),
       false},
      {"no signature", OptionRom(kVendor, kDevice, {.Signature = 0x55AA}), false},
      {"data structure elsewhere", OptionRom(kVendor, kDevice, {.DataOffset = 0x40}), true},
  };
  for (const MatchCase &C : Cases) {
    EXPECT_EQ(Matches(C.Image), C.Matches) << C.Name;
  }
}

// Corrupt images: each is cut or pointed so that the field that decides lies
// at or past the end.
TEST(OptionRomImageTest, OffsetsAreFollowedOnlyInsideTheImage) {
  const std::vector<uint8_t> Plain = OptionRom(kVendor, kDevice, {.MinimumSize = 0});
  ASSERT_EQ(Plain.size(), 0x38u);
  const std::vector<uint8_t> Listed = OptionRom(kVendor, 0x1534, {.DeviceList = {0x1530, kDevice}});
  const std::vector<MatchCase> Cases = {
      {"empty", {}, false},
      {"one byte", {0x55}, false},
      {"signature only", {0x55, 0xAA}, false},
      {"header cut before the data offset", std::vector<uint8_t>(Plain.begin(), Plain.begin() + 0x19), false},
      {"data offset past the end", WithByte(WithByte(Plain, 0x18, 0xF0), 0x19, 0xFF), false},
      {"data offset at the end", WithByte(WithByte(Plain, 0x18, 0x38), 0x19, 0), false},
      {"data structure cut before the code type",
       std::vector<uint8_t>(Plain.begin(), Plain.begin() + 0x1C + offsetof(PciDataStructure, CodeType)), false},
      {"data structure cut after the code type",
       std::vector<uint8_t>(Plain.begin(), Plain.begin() + 0x1C + offsetof(PciDataStructure, CodeType) + 1), true},
      {"list offset past the end", WithByte(WithByte(Listed, 0x1C + 8, 0xFF), 0x1C + 9, 0xFF), false},
      // 0x1C + 0x1E4 is the image's size.
      {"list offset at the end", WithByte(WithByte(Listed, 0x1C + 8, 0xE4), 0x1C + 9, 0x01), false},
      {"list without its 0, device in it",
       OptionRom(kVendor, 0x1534, {.DeviceList = {0x1530, kDevice}, .ListTerminated = false}), true},
      {"list without its 0, device not in it",
       OptionRom(kVendor, 0x1534, {.DeviceList = {0x1530, 0x1531}, .ListTerminated = false}), false},
      {"list ending in half an entry",
       [&] {
         auto Image = OptionRom(kVendor, 0x1534, {.DeviceList = {0x1530, kDevice}, .ListTerminated = false});
         Image.pop_back();
         return Image;
       }(),
       false},
      {"list whole", Listed, true},
  };
  for (const MatchCase &C : Cases) {
    EXPECT_EQ(Matches(C.Image), C.Matches) << C.Name;
  }
}

}  // namespace
}  // namespace tarviktest
