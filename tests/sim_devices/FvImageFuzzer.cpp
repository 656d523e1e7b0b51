// Firmware volumes from arbitrary bytes: the reader never reads outside the
// input, and a volume it accepts, written again, reads back to the same
// files and sections. A checksummed header keeps random bytes out, so half
// the inputs are edits of a valid volume instead: (offset, value) edits
// written over it, with the header checksum fixed up on request.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FvImage.h"

namespace {

std::vector<uint8_t> Seed() {
  EFI_GUID A = {0x9d8243e8, 0x8381, 0x453d, {0xac, 0xeb, 0xc3, 0x50, 0xee, 0x77, 0x57, 0xca}};
  EFI_GUID B = {0xc865fbe5, 0x112c, 0xaf43, {0x9f, 0xae, 0x90, 0x5c, 0x50, 0xea, 0xb3, 0x8d}};
  std::vector<uint8_t> Wrapped = {0, 0, 0, 0, EFI_NOT_COMPRESSED, 7, 0, 0, EFI_SECTION_RAW, 1, 2, 3};
  Wrapped[0] = 7;
  std::vector<sim::FvFile> Files = {
      {A, EFI_FV_FILETYPE_APPLICATION, 0, {{EFI_SECTION_PE32, {1, 2, 3, 4}}, {EFI_SECTION_USER_INTERFACE, {'P', 0, 0, 0}}}, {}},
      {B, EFI_FV_FILETYPE_DRIVER, 0, {{EFI_SECTION_COMPRESSION, Wrapped}}, {}},
      {A, EFI_FV_FILETYPE_RAW, 0, {}, {9, 9, 9}}};
  return sim::BuildFirmwareVolume(Files, A, 0x200);
}

void Check(const std::vector<uint8_t> &Bytes) {
  auto Image = sim::ParseFirmwareVolume(Bytes);
  if (!Image) {
    return;
  }
  auto Again = sim::ParseFirmwareVolume(sim::BuildFirmwareVolume(Image->Files, Image->Name));
  if (!Again || Again->Files.size() != Image->Files.size()) {
    std::abort();
  }
  for (size_t I = 0; I < Image->Files.size(); I++) {
    const auto &X = Image->Files[I], &Y = Again->Files[I];
    if (X.Type != Y.Type || X.Raw != Y.Raw || X.Sections.size() != Y.Sections.size()) {
      std::abort();
    }
    for (size_t K = 0; K < X.Sections.size(); K++) {
      if (X.Sections[K].Type != Y.Sections[K].Type || X.Sections[K].Data != Y.Sections[K].Data) {
        std::abort();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size == 0 || (Data[0] & 1)) {
    Check(std::vector<uint8_t>(Data, Data + Size));
    return 0;
  }
  static const std::vector<uint8_t> Base = Seed();
  std::vector<uint8_t> V = Base;
  for (size_t I = 1; I + 2 < Size; I += 3) {
    V[(Data[I] | Data[I + 1] << 8) % V.size()] = Data[I + 2];
  }
  if (Data[0] & 2) {
    // Keep the volume header's checksum right, so edits reach the files.
    uint16_t Length = uint16_t(V[48] | V[49] << 8);
    if (Length <= V.size() && Length % 2 == 0) {
      V[50] = V[51] = 0;
      uint16_t Sum = 0;
      for (size_t I = 0; I + 1 < Length; I += 2) Sum = uint16_t(Sum + (V[I] | V[I + 1] << 8));
      V[50] = uint8_t(0 - Sum);
      V[51] = uint8_t((0 - Sum) >> 8);
    }
  }
  Check(V);
  return 0;
}
