// The fixture of the vendor boot policy tests: a machine with the three
// vendor variables preset (both lists switched on, every global switch on)
// and entries over test-owned storage. The boot policy caches the variables
// for the image's life; the test program is one image for all its tests, so
// each test ends by releasing that state before the leak check.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "LoadOptionSimTest.h"
#include "PathText.h"
#include "policy/VendorBootVariables.h"

namespace oqtest {

inline Bytes RecordBytes(const VendorBootOrder &Record) {
  const auto *Raw = reinterpret_cast<const uint8_t *>(&Record);
  return Bytes(Raw, Raw + sizeof(Record));
}

// A vendor order listing Numbers, each enabled unless listed in Disabled.
inline VendorBootOrder OrderRecord(const std::vector<uint16_t> &Numbers, const std::vector<uint16_t> &Disabled = {},
                                   uint8_t ClassEnabled = 1) {
  VendorBootOrder Record = VendorOrderOf(Numbers, {});
  for (size_t Index = 0; Index < Numbers.size(); Index++) {
    bool Off = false;
    for (uint16_t Number : Disabled) {
      Off = Off || Number == Numbers[Index];
    }
    Record.OptionEnabled[Index] = Off ? 0 : 1;
    Record.Sequence[Index] = (uint8_t)(Index + 1);
  }
  Record.ClassEnabled = ClassEnabled;
  return Record;
}

struct Switches {
  uint8_t NetworkBoot = 1;
  uint8_t RemovableMediaBoot = 1;
  uint8_t UsbBoot = 1;
  Bytes Build() const { return {NetworkBoot, 0, 0, 0, RemovableMediaBoot, UsbBoot}; }
};

// BBS(type,...) followed by a PCI path, the form the legacy options take.
inline std::string BbsPath(std::string_view DeviceType) {
  return "BBS(" + std::string(DeviceType) + ",Device,0x0)/PciRoot(0x0)/Pci(0x1F,0x2)";
}

// An option over test-owned storage, by its path in text form.
struct Option : EntryImage {
  Option(UINTN Number, std::string_view PathText, UINT32 Attributes = LOAD_OPTION_ACTIVE, UINT32 VendorFlags = 0)
      : EntryImage(Number) {
    FilePath = P(PathText);
    Entry.Attributes = Attributes;
    Entry.VendorFlags = VendorFlags;
    Entry.Signature = LOAD_OPTION_SIGNATURE;
  }
  Option &BbsIndex(uint16_t Index) {
    OptionalData = {(uint8_t)Index, (uint8_t)(Index >> 8)};
    return *this;
  }
};

class BootPolicyTest : public sim::SimTest {
 protected:
  BootPolicyTest() {
    SetUefiOrder(OrderRecord({0x0001, 0x0002, 0x0003}, {0x0002}));
    SetLegacyOrder(OrderRecord({0x0010, 0x0011}, {0x0011}));
    SetSwitches({});
  }
  void TearDown() override {
    ReleaseVendorBootPolicyState();
    SimTest::TearDown();
  }

 public:
  // Also for the case tables, whose environment functions get the fixture.
  void SetUefiOrder(const VendorBootOrder &Record) { SetVendor(u"OQ_UefiBootOrder", RecordBytes(Record)); }
  void SetLegacyOrder(const VendorBootOrder &Record) { SetVendor(u"OQ_LegacyBootOrder", RecordBytes(Record)); }
  void SetSwitches(const Switches &S) { SetVendor(u"OQ_BootOptions", S.Build()); }
  void SetVendor(const std::u16string &Name, Bytes Data) { store.Set(Name, gOqVariableGuid, std::move(Data)); }
  void RemoveVendor(const std::u16string &Name) { fw.Variables().Remove(Name, gOqVariableGuid); }

  Store store{fw};
};

}  // namespace oqtest
