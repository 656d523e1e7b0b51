// The parse of stored load options over arbitrary bytes. Invariant: accepted
// data yields fields that lie wholly inside the buffer, with the description
// ending at its first NUL and the file path closed by an end-entire node;
// rejected data is rejected by the validation as well, so it yields no entry.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "LoadOptionParse.h"
#include "LoadOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  // An exactly sized copy, so that any read past the end is caught.
  std::vector<uint8_t> Buffer(Data, Data + Size);
  const uint8_t *Bytes = Buffer.data();

  LOAD_OPTION_LAYOUT Layout;
  BOOLEAN Accepted = ParseLoadOptionVariable(Bytes, Size, &Layout);
  FUZZ_CHECK(Accepted == ValidateLoadOptionVariable(Bytes, Size));
  if (Accepted) {
    FUZZ_CHECK(Layout.FilePathOffset == sizeof(EFI_LOAD_OPTION) + Layout.DescriptionSize);
    FUZZ_CHECK(Layout.DescriptionSize >= 2 && Layout.DescriptionSize % 2 == 0);
    for (size_t Offset = sizeof(EFI_LOAD_OPTION); Offset < Layout.FilePathOffset; Offset += 2) {
      bool IsNul = Bytes[Offset] == 0 && Bytes[Offset + 1] == 0;
      FUZZ_CHECK(IsNul == (Offset + 2 == Layout.FilePathOffset));
    }
    FUZZ_CHECK(Layout.FilePathListLength != 0);
    FUZZ_CHECK(Layout.OptionalDataOffset == Layout.FilePathOffset + Layout.FilePathListLength);
    FUZZ_CHECK(Layout.OptionalDataOffset <= Size);
    FUZZ_CHECK(Layout.FilePathSize >= 4 && Layout.FilePathSize <= Layout.FilePathListLength);
    const uint8_t *End = Bytes + Layout.FilePathOffset + Layout.FilePathSize - 4;
    FUZZ_CHECK(End[0] == 0x7F && End[1] == 0xFF && End[2] == 4 && End[3] == 0);
    size_t TrailerSize = Layout.HasTrailer ? sizeof(LoadOptionTrailer) : 0;
    FUZZ_CHECK(Layout.OptionalDataOffset + Layout.OptionalDataSize + TrailerSize == Size);
    if (Layout.HasTrailer) {
      uint32_t Signature;
      FUZZ_CHECK(Layout.TrailerOffset == Size - 8);
      memcpy(&Signature, Bytes + Size - 4, 4);
      FUZZ_CHECK(Signature == LOAD_OPTION_SIGNATURE);
    }
  }

  // The name parse over the same bytes read as characters.
  std::vector<CHAR16> Name(Size / 2);
  if (!Name.empty()) {
    memcpy(Name.data(), Bytes, Name.size() * 2);
  }
  UINTN Number = 0;
  UINT32 Type = 9;
  ParseLoadOptionName(Name.data(), Name.size(), &Number, &Type);
  FUZZ_CHECK(Number <= 0xFFFF);
  FUZZ_CHECK(Type == OptionTypeBoot || Type == OptionTypeDriver);
  return 0;
}
