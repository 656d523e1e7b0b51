// The BBS text over arbitrary string bytes and buffer sizes. Input: device
// type (2 bytes), which strings are there (1), buffer size (2), the split of
// the rest between the manufacturer and the description string (1), then the
// string bytes, unterminated unless the input says otherwise. Invariants: the
// text is NUL-terminated inside the buffer, nothing is written past it, and
// it is the cut of the reference text.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "legacy/BbsDescriptionText.h"

namespace {

std::u16string Reference(UINT16 DeviceType, const uint8_t *Mfg, size_t MfgSize, const uint8_t *Desc, size_t DescSize) {
  auto Widen = [](const uint8_t *Bytes, size_t Size) {
    std::u16string Out;
    for (size_t Index = 0; Index < Size && Index < BBS_STRING_CHARACTERS && Bytes[Index] != 0; Index++) {
      Out.push_back((char16_t)(int16_t)(int8_t)Bytes[Index]);
    }
    return Out;
  };
  if (Mfg == nullptr && Desc == nullptr) {
    const CHAR16 *Name = BbsDeviceTypeName(DeviceType);
    return std::u16string(Name);
  }
  std::u16string Text = Mfg != nullptr ? Widen(Mfg, MfgSize) : u"";
  if (Desc != nullptr) {
    Text += u": " + Widen(Desc, DescSize);
  }
  return Text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 6) {
    return 0;
  }
  UINT16 DeviceType = (UINT16)(Data[0] | Data[1] << 8);
  bool HasMfg = (Data[2] & 1) != 0;
  bool HasDesc = (Data[2] & 2) != 0;
  UINTN BufferSize = (UINTN)(Data[3] | Data[4] << 8) % 400;
  const uint8_t *Strings = Data + 6;
  size_t StringBytes = Size - 6;
  size_t Split = StringBytes == 0 ? 0 : Data[5] % (StringBytes + 1);
  // Exact-size copies, so that a read past a string's end is caught.
  std::unique_ptr<uint8_t[]> Mfg(new uint8_t[Split + 1]);
  std::unique_ptr<uint8_t[]> Desc(new uint8_t[StringBytes - Split + 1]);
  memcpy(Mfg.get(), Strings, Split);
  memcpy(Desc.get(), Strings + Split, StringBytes - Split);

  size_t Capacity = BufferSize / sizeof(CHAR16);
  std::unique_ptr<CHAR16[]> Buffer(Capacity != 0 ? new CHAR16[Capacity] : nullptr);
  BbsStringBytes MfgString = HasMfg ? BbsStringBytes{Mfg.get(), Split} : BbsStringBytes{};
  BbsStringBytes DescString = HasDesc ? BbsStringBytes{Desc.get(), StringBytes - Split} : BbsStringBytes{};
  UINTN Length = FormatBbsDescription(DeviceType, MfgString, DescString, BufferSize, Buffer.get());

  std::u16string Expected = Reference(DeviceType, HasMfg ? Mfg.get() : nullptr, Split, HasDesc ? Desc.get() : nullptr,
                                      StringBytes - Split);
  FUZZ_CHECK(Expected.size() <= 2 * BBS_STRING_CHARACTERS + 2);
  if (Capacity == 0) {
    FUZZ_CHECK(Length == 0);
    return 0;
  }
  FUZZ_CHECK(Length < Capacity);
  FUZZ_CHECK(Buffer[Length] == 0);
  FUZZ_CHECK(std::u16string(Buffer.get(), Length) == Expected.substr(0, Capacity - 1));
  return 0;
}
