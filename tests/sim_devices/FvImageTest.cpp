// Firmware volumes as bytes: what the writer makes reads back, each kind of
// corrupt volume is refused, and ProcessFirmwareVolume publishes a volume a
// module placed in memory so that its images load by path.
#include <cstring>

#include "Bytes.h"
#include "DxeServicesTableLib.h"
#include "FirmwareVolume.h"
#include "FvImage.h"
#include "PathNodes.h"
#include "Protocol/LoadedImage.h"
#include "SimTest.h"
#include "Sweep.h"
#include "UefiBootServicesTableLib.h"

namespace {

// Pure byte formats, on the fixture all host tests share (its leak check).
class FvImageTest : public sim::SimTest {};

const EFI_GUID kPenlow = sim::GuidFromText("9d8243e8-8381-453d-aceb-c350ee7757ca");
const EFI_GUID kRom = sim::GuidFromText("c865fbe5-112c-af43-9fae-905c50eab38d");
const EFI_GUID kVolumeName = sim::GuidFromText("7cb8bdc9-f8eb-4f34-aaea-3ee4af6516a1");

// The corruption test computes offsets into the first file, so App has to stay first and begin
// with its PE32 section.
std::vector<sim::FvFile> TwoFiles() {
  sim::FvFile App{kPenlow, EFI_FV_FILETYPE_APPLICATION, 0, {{EFI_SECTION_PE32, {1, 2, 3}}, sim::UiSection(u"Penlow")}, {}};
  sim::FvFile Rom{kRom, EFI_FV_FILETYPE_FREEFORM, 0, {{EFI_SECTION_RAW, {0x55, 0xAA, 0x10}}}, {}};
  return {App, Rom};
}

TEST_F(FvImageTest, WrittenVolumesReadBack) {
  // The last argument fixes the volume's length, so the result is exactly 0x1000 bytes although
  // the files need far less.
  auto V = sim::BuildFirmwareVolume(TwoFiles(), kVolumeName, 0x1000);
  ASSERT_EQ(V.size(), 0x1000u);
  std::string Why;
  auto Image = sim::ParseFirmwareVolume(V, &Why);
  // Why is printed only on failure, and tells which check the reader stopped at.
  ASSERT_TRUE(Image) << Why;
  ASSERT_TRUE(Image->Name);
  EXPECT_TRUE(sim::SameGuid(*Image->Name, kVolumeName));
  EXPECT_EQ(Image->Attributes, 0x0004FEFFu);
  ASSERT_EQ(Image->Files.size(), 2u);
  EXPECT_TRUE(sim::SameGuid(Image->Files[0].Name, kPenlow));
  // Asserted, not just expected, because the lines below index into the list.
  ASSERT_EQ(Image->Files[0].Sections.size(), 2u);
  EXPECT_EQ(Image->Files[0].Sections[0].Data, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(Image->Files[0].Sections[1].Data, sim::UiSection(u"Penlow").Data);
  EXPECT_EQ(Image->Files[1].Sections[0].Type, EFI_SECTION_RAW);
}

TEST_F(FvImageTest, EncapsulatedSectionsAreOpenedWhenTheyNeedNoProcessing) {
  // A file whose PE32 sits inside an uncompressed compression section, and
  // a GUID-defined section that needs processing (kept whole).
  sim::ByteWriter Inner;
  // A complete section written by hand: the size 7 counts the 4-byte header and the 3 data bytes.
  Inner.U8(7).U8(0).U8(0).U8(EFI_SECTION_PE32).U8(0xAB).U8(0xCD).U8(0xEF);
  std::vector<uint8_t> Compressed = Inner.Take();
  sim::ByteWriter Wrap;
  // Only the part after the common section header: the uncompressed length, the compression type,
  // then the inner section unchanged. The writer adds the common header itself.
  Wrap.U32(Compressed.size()).U8(EFI_NOT_COMPRESSED).Bytes(Compressed);
  sim::ByteWriter Guided;
  // The 24 is the offset of the data from the start of the section: 4 for the common header, 16
  // for the GUID and 2 each for the offset and attributes. The two last bytes are the payload.
  Guided.Guid(kVolumeName).U16(24).U16(EFI_GUIDED_SECTION_PROCESSING_REQUIRED).U8(1).U8(2);
  sim::FvFile F{kPenlow, EFI_FV_FILETYPE_DRIVER, 0,
                {{EFI_SECTION_COMPRESSION, Wrap.Take()}, {EFI_SECTION_GUID_DEFINED, Guided.Take()}}, {}};
  auto Image = sim::ParseFirmwareVolume(sim::BuildFirmwareVolume({F}));
  ASSERT_TRUE(Image);
  // The compression wrapper disappears and its PE32 takes its place, so the count is still two and
  // the order is kept.
  ASSERT_EQ(Image->Files[0].Sections.size(), 2u);
  EXPECT_EQ(Image->Files[0].Sections[0].Type, EFI_SECTION_PE32);
  EXPECT_EQ(Image->Files[0].Sections[0].Data, (std::vector<uint8_t>{0xAB, 0xCD, 0xEF}));
  EXPECT_EQ(Image->Files[0].Sections[1].Type, EFI_SECTION_GUID_DEFINED);
}

TEST_F(FvImageTest, CorruptVolumesAreRefused) {
  const auto Good = sim::BuildFirmwareVolume(TwoFiles(), kVolumeName, 0x400);
  // Works on a copy, so each case differs from the good volume only in the field it names, plus
  // the checksum where that is redone.
  auto With = [&](size_t Offset, uint64_t Value, size_t Size) {
    auto V = Good;
    sim::PutLe(V, Offset, Value, Size);
    return V;
  };
  // Keeps the volume header's checksum right after a change in it.
  auto Rechecked = [](std::vector<uint8_t> V) {
    // The field is zeroed first because the sum covers it. The 72 header bytes must add up to zero
    // as 16-bit words: if the rest sums to 0x1234, 0xEDCC is stored.
    sim::PutLe(V, 50, 0, 2);
    uint16_t Sum = 0;
    for (size_t I = 0; I < 72; I += 2) Sum = uint16_t(Sum + (V[I] | V[I + 1] << 8));
    sim::PutLe(V, 50, uint16_t(0 - Sum), 2);
    return V;
  };
  // The extended header is 20 bytes, and 72 + 20 = 92 is rounded up to 96 for the first file. A
  // file header takes 24 bytes, so FirstFile + 24 is the first section's size field.
  const size_t FirstFile = 72 + 24;  // header, extended header (aligned)
  struct Case {
    const char *Name;
    std::vector<uint8_t> Bytes;
  };
  // Header fields changed through Rechecked keep a valid checksum, so the reader gets past that
  // check to the changed field. For example, an extended header at 0x3F8 leaves only 8 bytes of a
  // 0x400-byte volume, too few for its 20.
  const Case Cases[] = {
      {"shorter than the header", std::vector<uint8_t>(Good.begin(), Good.begin() + 40)},
      {"no signature", With(40, 0x12345678, 4)},
      {"header checksum off", With(50, 0x1234, 2)},
      {"volume longer than the data", Rechecked(With(32, 0x10000, 8))},
      {"header length beyond the volume", Rechecked(With(48, 0x800, 2))},
      {"unknown file system", Rechecked(With(16, 0x11111111, 4))},
      {"extended header beyond the volume", Rechecked(With(52, 0x3F8, 2))},
      {"file length below its header", With(FirstFile + 20, 8, 3)},
      {"file running past the volume", With(FirstFile + 20, 0x1000, 3)},
      {"file header checksum off", With(FirstFile + 16, 0x00, 1)},
      {"section running past its file", With(FirstFile + 24, 0x80, 3)},
  };
  for (const Case &C : Cases) {
    std::string Why;
    // The test demands a refusal and some explanation, but not a particular text, so a case
    // refused for another reason would still pass.
    EXPECT_FALSE(sim::ParseFirmwareVolume(C.Bytes, &Why)) << C.Name;
    EXPECT_FALSE(Why.empty()) << C.Name;
  }
  // A deleted file is skipped, not refused.
  auto Deleted = With(FirstFile + 23, uint8_t(~(0x07 | EFI_FILE_DELETED)), 1);
  // State bits are stored inverted in this volume, hence the complement. The file header's
  // checksum does not cover the state byte, so it needs no repair, and only Rom remains.
  auto Image = sim::ParseFirmwareVolume(Deleted);
  ASSERT_TRUE(Image);
  EXPECT_EQ(Image->Files.size(), 1u);
}

class VolumeProcessorTest : public sim::SimTest {};

TEST_F(VolumeProcessorTest, AVolumeInMemoryBecomesALoadableFirmwareVolume) {
  // Stays alive for the whole test, since its counts of volumes and refusals are checked after
  // each call and again after the next boot.
  sim::VolumeProcessor Processor(fw);
  sim::BindLibrary(fw);
  auto Penlow = fw.Images().AddScripted("penlow");
  sim::FvFile App{kPenlow, EFI_FV_FILETYPE_APPLICATION, 0,
                  {{EFI_SECTION_PE32, fw.Images().StubBytes(Penlow)}, sim::UiSection(u"Penlow")}, {}};
  auto Bytes = sim::BuildFirmwareVolume({App});

  // As the platform does: pages, a copy, ProcessFirmwareVolume.
  EFI_PHYSICAL_ADDRESS Pages = 0;
  // Rounds up to whole pages, so 4096 bytes take 1 page and 4097 take 2. The same count is needed
  // to free them.
  UINTN Count = EFI_SIZE_TO_PAGES(Bytes.size());
  ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, Count, &Pages), EFI_SUCCESS);
  std::memcpy(reinterpret_cast<void *>(Pages), Bytes.data(), Bytes.size());
  EFI_HANDLE Volume = nullptr;
  ASSERT_EQ(gDS->ProcessFirmwareVolume(reinterpret_cast<VOID *>(Pages), Bytes.size(), &Volume), EFI_SUCCESS);
  auto Path = sim::PathBytes(fw.Handles().DevicePathOf(Volume));
  // A memory-mapped node is a 4-byte header, a 4-byte memory type and 8-byte start and end
  // addresses, then the 4-byte end node. That puts the start address at offset 8.
  ASSERT_EQ(Path.size(), 24u + 4u);
  EXPECT_EQ(Path[1], HW_MEMMAP_DP);
  UINT64 Start;
  std::memcpy(&Start, &Path[8], 8);
  // The volume is published at the address the caller gave, so those pages have to stay allocated
  // while its files are read.
  EXPECT_EQ(Start, Pages);

  auto FilePath = sim::AppendPath(Path, sim::MakePath({sim::FvFileNode(kPenlow)}));
  EFI_HANDLE Image = nullptr;
  ASSERT_EQ(gBS->LoadImage(TRUE, gImageHandle, sim::AsPath(FilePath), nullptr, 0, &Image), EFI_SUCCESS);
  ASSERT_EQ(gBS->StartImage(Image, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Penlow->Starts.size(), 1u);

  // A corrupt volume is refused and publishes nothing.
  Bytes[40] = 0;
  // Overwrites the same pages with a volume whose signature is broken in its first byte. The
  // volume published earlier stays in the list, which is why the count below is still 1.
  std::memcpy(reinterpret_cast<void *>(Pages), Bytes.data(), Bytes.size());
  EXPECT_EQ(gDS->ProcessFirmwareVolume(reinterpret_cast<VOID *>(Pages), Bytes.size(), &Volume), EFI_VOLUME_CORRUPTED);
  EXPECT_EQ(Processor.Refused(), 1u);
  EXPECT_EQ(Processor.Volumes().size(), 1u);
  gBS->FreePages(Pages, Count);

  // A new boot drops both the processor's list and the published handles, so nothing from the
  // previous boot can be found through the protocol.
  fw.NextBoot();
  EXPECT_TRUE(Processor.Volumes().empty());
  EXPECT_TRUE(fw.Handles().With(gEfiFirmwareVolume2ProtocolGuid).empty());
}

}  // namespace
