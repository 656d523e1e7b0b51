// The parse of stored load options over arbitrary bytes. Invariant: accepted
// data yields fields that lie wholly inside the buffer, with the description
// ending at its first NUL, and a copy of the file path that the device-path
// library takes; rejected data is rejected by the validation as well, so it
// yields no entry.
#include <cstdint>
#include <cstring>
#include <vector>

#include "DevicePathLib.h"
#include "FuzzCheck.h"
#include "options/LoadOptionParse.h"
#include "options/LoadOptions.h"

namespace {

// Takes bytes from the front of the input; 0 once it is used up.
struct Input {
  const uint8_t *Data;
  size_t Size;
  uint8_t Next() {
    if (Size == 0) {
      return 0;
    }
    Size--;
    return *Data++;
  }
};

// A well-formed option grown from the input: a description, a few nodes of
// any type, the end node, and the rest of the input behind the path (so the
// trailer test sees every kind of tail), with FilePathListLength sometimes
// reaching into that tail. Raw inputs alone rarely get past the node walk.
std::vector<uint8_t> Structured(Input In) {
  std::vector<uint8_t> Out = {In.Next(), In.Next(), In.Next(), In.Next(), 0, 0};
  for (unsigned Count = In.Next() % 8; Count > 0; Count--) {
    Out.push_back(In.Next() | 1);  // never NUL
    Out.push_back(In.Next());
  }
  Out.insert(Out.end(), {0, 0});
  size_t PathStart = Out.size();
  for (unsigned Nodes = In.Next() % 4; Nodes > 0; Nodes--) {
    unsigned Payload = In.Next() % 16;
    Out.insert(Out.end(), {In.Next(), In.Next(), (uint8_t)(4 + Payload), 0});
    for (; Payload > 0; Payload--) {
      Out.push_back(In.Next());
    }
  }
  Out.insert(Out.end(), {0x7F, 0xFF, 0x04, 0x00});
  size_t ListLength = Out.size() - PathStart + In.Next() % 4;
  Out.insert(Out.end(), In.Data, In.Data + In.Size);
  Out[4] = (uint8_t)ListLength;
  Out[5] = (uint8_t)(ListLength >> 8);
  return Out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  // An exactly sized copy, so that any read past the end is caught. Inputs
  // that start with an odd byte are grown into well-formed options first.
  std::vector<uint8_t> Buffer =
      Size > 0 && (Data[0] & 1) ? Structured({Data + 1, Size - 1}) : std::vector<uint8_t>(Data, Data + Size);
  Size = Buffer.size();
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
    // The entry's copy, in an exactly sized block, is a path the library
    // takes whole, and it is the stored bytes when the layout says so.
    std::vector<uint8_t> Copy(Layout.FilePathCopySize);
    FUZZ_CHECK(Layout.FilePathCopySize >= 4);
    FUZZ_CHECK(CopyLoadOptionFilePath(Bytes, Size, &Layout, Copy.data(), Copy.size()));
    auto *CopyPath = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Copy.data());
    FUZZ_CHECK(IsDevicePathValid(CopyPath, Copy.size()));
    FUZZ_CHECK(GetDevicePathSize(CopyPath) == Copy.size());
    if (Layout.FilePathAsStored) {
      FUZZ_CHECK(Layout.FilePathCopySize == Layout.FilePathSize);
      FUZZ_CHECK(memcmp(Copy.data(), Bytes + Layout.FilePathOffset, Copy.size()) == 0);
    }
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
