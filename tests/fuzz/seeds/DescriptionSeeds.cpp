// Seeds of the small readers behind the boot options' descriptions and the
// platform's files: controller names, IDENTIFY and INQUIRY data, USB string
// descriptors, texts to collapse, console variables, stored option ROMs and
// the boot disk's glyph file, made with the simulator's and the tests'
// fixtures.
#include <string>

#include "Bytes.h"
#include "DevicePathFromText.h"
#include "Disks.h"
#include "HiiPackageBytes.h"
#include "HiiPackages.h"
#include "OptionRomBytes.h"
#include "Seeds.h"

namespace seeds {

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Utf16(const std::u16string &Text) {
  sim::ByteWriter W;
  for (char16_t C : Text) {
    W.U16(C);
  }
  return W.Take();
}

// A USB string descriptor: its length byte, type 3, the text.
Bytes StringDescriptor(const std::u16string &Text) {
  Bytes Out = {uint8_t(2 + 2 * Text.size()), 3};
  Bytes Units = Utf16(Text);
  Out.insert(Out.end(), Units.begin(), Units.end());
  return Out;
}

// The split bytes of FuzzSplitThree (FuzzCheck.h) that cut the rest into A,
// B and C, then the three.
Bytes ThreeParts(const Bytes &A, const Bytes &B, const Bytes &C) {
  size_t Rest = A.size() + B.size() + C.size();
  auto Split = [](size_t Want, size_t Of) {
    for (unsigned D = 0; D < 256; D++) {
      if (D * Of / 255 >= Want) {
        return uint8_t(D);
      }
    }
    return uint8_t(255);
  };
  uint8_t First = Split(A.size(), Rest);
  size_t Cut = First * Rest / 255;
  Bytes Out = {First, Split(B.size(), Rest - Cut)};
  for (const Bytes *Part : {&A, &B, &C}) {
    Out.insert(Out.end(), Part->begin(), Part->end());
  }
  return Out;
}

// The glyph file the build writes: the array size, the simple-font package
// header, the counts, Narrow glyphs of 22 bytes and Wide glyphs of 44.
Bytes GlyphFile(uint16_t Narrow, uint16_t Wide) {
  sim::ByteWriter Counts;
  Counts.U16(Narrow).U16(Wide);
  Bytes Package(4, 0);
  Bytes C = Counts.Take();
  Package.insert(Package.end(), C.begin(), C.end());
  Package.resize(Package.size() + Narrow * 22 + Wide * 44, 0x5A);
  sim::SetPackageHeader(Package, EFI_HII_PACKAGE_SIMPLE_FONTS);
  return sim::BuildPackageArray({Package});
}

}  // namespace

void DescriptionSeeds() {
  Add("fuzz_nvme_name", "serial-and-model", Utf16(u"S4EWNX0M123456      -Samsung SSD 970 EVO Plus 500GB          -1"));
  Add("fuzz_nvme_name", "no-dash", Utf16(u"QEMU NVMe Ctrl"));
  Add("fuzz_nvme_name", "short", Utf16(u"A-B"));

  Add("fuzz_collapse_spaces", "runs-of-spaces", Utf16(u"  Generic  Storage   Device  "));
  Add("fuzz_collapse_spaces", "one-space", Utf16(u"USB Flash Disk"));

  Add("fuzz_disk_identity", "ata-identify", sim::AtaIdentify("SIM  Disk   1"));
  Add("fuzz_disk_identity", "usb-inquiry", sim::ScsiInquiry(0, "Generic", "USB  Flash Disk", "1.00", true, 36));
  Bytes Short = sim::ScsiInquiry(5, "QEMU", "QEMU DVD-ROM");
  Short.resize(31);
  Add("fuzz_disk_identity", "inquiry-cut-short", Short);

  Add("fuzz_usb_strings", "three-strings",
      ThreeParts(StringDescriptor(u"Generic"), StringDescriptor(u"USB  Flash Disk"), StringDescriptor(u"0123456789")));
  Bytes Long = StringDescriptor(u"Kingston");
  Long[0] = 0xFE;  // longer than it is
  Add("fuzz_usb_strings", "length-byte-too-large", ThreeParts(Long, {}, StringDescriptor(u"SN")));

  // ConIn with two keyboards: the second taken out, the USB class added.
  Bytes Ps2 = sim::DevicePathFromText("PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)");
  Bytes Usb = sim::DevicePathFromText("PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)");
  Bytes Old = Ps2;
  Old[Old.size() - 3] = END_INSTANCE_DEVICE_PATH_SUBTYPE;
  Old.insert(Old.end(), Usb.begin(), Usb.end());
  Bytes Class = sim::DevicePathFromText("UsbClass(0xFFFF,0xFFFF,0x3,0x1,0x1)");
  Bytes Edit = ThreeParts(Old, Usb, Class);
  Edit[1] |= 1;  // with the path to remove
  Add("fuzz_console_path", "remove-and-add", Edit);
  Add("fuzz_console_path", "add-to-none", ThreeParts({}, {}, Class));

  Add("fuzz_option_rom_match", "device-in-header", tarviktest::OptionRom(0x8086, 0x1533));
  Add("fuzz_option_rom_match", "device-list", tarviktest::OptionRom(0x8086, 0x1533, {.DeviceList = {0x1539, 0x157B}}));
  Add("fuzz_option_rom_match", "list-unterminated",
      tarviktest::OptionRom(0x10EC, 0x8168, {.DeviceList = {0x8136}, .ListTerminated = false}));

  Add("fuzz_glyph_file", "narrow-and-wide", GlyphFile(3, 2));
  Add("fuzz_glyph_file", "no-glyphs", GlyphFile(0, 0));
  Bytes Beyond = GlyphFile(1, 0);
  Beyond[8] = Beyond[9] = 0xFF;
  Add("fuzz_glyph_file", "counts-beyond-the-package", Beyond);
}

}  // namespace seeds
