/*
 * Turns a byte span into an FvImage and a list of FvFile entries back into bytes. The reader
 * checks the volume header first, then steps from file header to file header, and passes the body
 * of each usable file that is neither pad nor raw to Sections, which calls itself for
 * encapsulations it can open. Sizes taken from the input are checked against the enclosing
 * ByteReader before data is used, so the order of checks matters. The first failure ends the whole
 * parse with a reason in Why. The writer lays out the files first and fills in the volume header
 * afterwards, with its checksum last.
 */
#include "FvImage.h"

#include <algorithm>
#include <cstring>

#include "ByteReader.h"
#include "PiFirmwareVolume.h"

namespace sim {
namespace {

// The fixed part ends where the variable-length block map starts, at byte 56; two 8-byte map
// entries bring the smallest header to 72 bytes.
constexpr size_t kVolumeHeader = offsetof(EFI_FIRMWARE_VOLUME_HEADER, BlockMap);
constexpr size_t kFileHeader = sizeof(EFI_FFS_FILE_HEADER);
constexpr size_t kFileHeader2 = sizeof(EFI_FFS_FILE_HEADER2);
constexpr unsigned kMaxNesting = 8;

// Returns false so that a bool function can report and leave in one statement; Why may be null
// when the caller wants no reason.
bool Fail(std::string *Why, const std::string &M) {
  if (Why) *Why = M;
  return false;
}

// A must be a power of two, since A - 1 serves as the bit mask: Align(13, 8) is 20 & ~7 = 16.
size_t Align(size_t V, size_t A) { return (V + A - 1) & ~(A - 1); }

// Least significant byte first: {0x34, 0x12, 0x00} gives 0x1234.
uint32_t Size24(const UINT8 S[3]) { return uint32_t(S[0]) | uint32_t(S[1]) << 8 | uint32_t(S[2]) << 16; }

// Sections of one file, opening encapsulations that need no processing.
bool Sections(const ByteReader &R, unsigned Depth, std::vector<FvSection> &Out, std::string *Why) {
  // The nesting comes from the input, so this bounds the recursion. A file's own sections are
  // depth 0; depth 8 is still read and depth 9 is refused.
  if (Depth > kMaxNesting) {
    return Fail(Why, "sections nested too deeply");
  }
  size_t Pos = 0;
  while (Pos < R.Size()) {
    EFI_COMMON_SECTION_HEADER H;
    if (!R.Read(Pos, &H)) {
      // Only alignment padding may be left over.
      return R.Size() - Pos < 4 ? true : Fail(Why, "section header cut off");
    }
    uint64_t Size = Size24(H.Size);
    size_t Header = sizeof(H);
    // This value marks the large form: the real size follows in 32 bits and counts from the
    // section's start, including the longer header.
    if (Size == 0xFFFFFF) {
      UINT32 Extended;
      if (!R.Read(Pos + sizeof(H), &Extended)) {
        return Fail(Why, "extended section size cut off");
      }
      Size = Extended;
      Header = sizeof(EFI_COMMON_SECTION_HEADER2);
    }
    ByteReader Section;
    // A size below the header would leave Data without a valid start, and a size of 0 would keep
    // Pos in place forever.
    if (Size < Header || !R.Sub(Pos, Size, &Section)) {
      return Fail(Why, "section length out of range at offset " + std::to_string(Pos));
    }
    ByteReader Data;
    Section.Tail(Header, &Data);
    if (H.Type == EFI_SECTION_COMPRESSION) {
      UINT32 Uncompressed;
      UINT8 Kind;
      if (!Data.Read(0, &Uncompressed) || !Data.Read(4, &Kind)) {
        return Fail(Why, "compression section header cut off");
      }
      // The 4-byte uncompressed length and the kind byte come first, so the inner stream starts at
      // byte 5.
      ByteReader Inner;
      Data.Tail(5, &Inner);
      // A compressed section is kept closed, with those five bytes in front. One that is not
      // compressed leaves no entry of its own; its inner sections take its place in Out.
      if (Kind != EFI_NOT_COMPRESSED) {
        Out.push_back({H.Type, std::vector<uint8_t>(Data.Data(), Data.Data() + Data.Size())});
      } else if (!Sections(Inner, Depth + 1, Out, Why)) {
        return false;
      }
    } else if (H.Type == EFI_SECTION_GUID_DEFINED) {
      // A 16-byte GUID precedes these two fields. DataOffset counts from the start of the section,
      // not from the end of its header, so with a 4-byte header the smallest valid value is 24.
      UINT16 DataOffset, Attributes;
      if (!Section.Read(Header + 16, &DataOffset) || !Section.Read(Header + 18, &Attributes) ||
          DataOffset < Header + 20 || DataOffset > Section.Size()) {
        return Fail(Why, "GUID-defined section header out of range");
      }
      ByteReader Inner;
      Section.Tail(DataOffset, &Inner);
      // Without the processing the content cannot be read as sections, so the data is kept closed,
      // GUID and fields included.
      if (Attributes & EFI_GUIDED_SECTION_PROCESSING_REQUIRED) {
        Out.push_back({H.Type, std::vector<uint8_t>(Data.Data(), Data.Data() + Data.Size())});
      } else if (!Sections(Inner, Depth + 1, Out, Why)) {
        return false;
      }
    } else {
      Out.push_back({H.Type, std::vector<uint8_t>(Data.Data(), Data.Data() + Data.Size())});
    }
    // Alignment counts from the start of this stream: a 13-byte section at 0 puts the next at 16.
    // Pos may pass the end after an unpadded last section, which just ends the loop.
    Pos = Align(Pos + Size, 4);
  }
  return true;
}

// The state byte of a file: its highest set bit says what the file is (bits
// are set by clearing flash, so with erase polarity 1 they read inverted).
bool Usable(UINT8 State, bool ErasePolarity) {
  // With erase polarity 1 a stored 0xF8 becomes 0x07, whose highest bit 0x04 is
  // EFI_FILE_DATA_VALID.
  if (ErasePolarity) State = UINT8(~State);
  UINT8 Highest = 0;
  for (UINT8 Bit = 0x80; Bit; Bit >>= 1) {
    if (State & Bit) {
      Highest = Bit;
      break;
    }
  }
  // A file marked for update still counts, as it stays valid until its replacement is complete; a
  // deleted one has a higher bit set and drops out.
  return Highest == EFI_FILE_DATA_VALID || Highest == EFI_FILE_MARKED_FOR_UPDATE;
}

uint16_t Sum16(const uint8_t *P, size_t Size) {
  uint16_t S = 0;
  for (size_t I = 0; I + 1 < Size; I += 2) S = uint16_t(S + (P[I] | P[I + 1] << 8));
  return S;
}

uint8_t Sum8(const uint8_t *P, size_t Size) {
  uint8_t S = 0;
  for (size_t I = 0; I < Size; I++) S = uint8_t(S + P[I]);
  return S;
}

void PutSectionHeader(std::vector<uint8_t> &Out, EFI_SECTION_TYPE Type, size_t DataSize) {
  size_t Size = sizeof(EFI_COMMON_SECTION_HEADER) + DataSize;
  // A total of exactly 0xFFFFFF must take the large form too, because the short form would read as
  // its marker.
  if (Size < 0xFFFFFF) {
    Out.insert(Out.end(), {uint8_t(Size), uint8_t(Size >> 8), uint8_t(Size >> 16), Type});
    return;
  }
  // The large form: size 0xFFFFFF and a 32-bit size after the header.
  Size += sizeof(UINT32);
  Out.insert(Out.end(), {0xFF, 0xFF, 0xFF, Type});
  for (int I = 0; I < 4; I++) {
    Out.push_back(uint8_t(Size >> (8 * I)));
  }
}

}  // namespace

std::optional<FvImage> ParseFirmwareVolume(std::span<const uint8_t> Bytes, std::string *Why) {
  ByteReader All(Bytes.data(), Bytes.size());
  EFI_FIRMWARE_VOLUME_HEADER H;
  if (!All.Read(0, &H)) {
    Fail(Why, "shorter than a volume header");
    return std::nullopt;
  }
  if (H.Signature != EFI_FVH_SIGNATURE) {
    Fail(Why, "no _FVH signature");
    return std::nullopt;
  }
  ByteReader Volume;
  // This also keeps the checksum below inside the volume. Bytes after FvLength are ignored, since
  // everything later reads through Volume.
  if (H.FvLength < H.HeaderLength || !All.Sub(0, H.FvLength, &Volume)) {
    Fail(Why, "volume length out of range");
    return std::nullopt;
  }
  // Room for one block-map entry and the terminator is required, and an even length because the
  // checksum adds 16-bit words.
  if (H.HeaderLength < kVolumeHeader + 2 * sizeof(EFI_FV_BLOCK_MAP_ENTRY) || H.HeaderLength % 2) {
    Fail(Why, "header length out of range");
    return std::nullopt;
  }
  if (Sum16(Volume.Data(), H.HeaderLength) != 0) {
    Fail(Why, "header checksum does not sum to zero");
    return std::nullopt;
  }
  bool Ffs3 = std::memcmp(&H.FileSystemGuid, &gEfiFirmwareFileSystem3Guid, sizeof(EFI_GUID)) == 0;
  if (!Ffs3 && std::memcmp(&H.FileSystemGuid, &gEfiFirmwareFileSystem2Guid, sizeof(EFI_GUID)) != 0) {
    Fail(Why, "not an FFS2 or FFS3 volume");
    return std::nullopt;
  }
  FvImage Out;
  Out.Length = H.FvLength;
  Out.Attributes = H.Attributes;
  bool Polarity = (H.Attributes & EFI_FVB2_ERASE_POLARITY) != 0;
  size_t Pos = H.HeaderLength;
  if (H.ExtHeaderOffset != 0) {
    EFI_FIRMWARE_VOLUME_EXT_HEADER E;
    if (!Volume.Read(H.ExtHeaderOffset, &E) || E.ExtHeaderSize < sizeof(E) ||
        !Volume.Fits(H.ExtHeaderOffset, E.ExtHeaderSize)) {
      Fail(Why, "extended header out of range");
      return std::nullopt;
    }
    Out.Name = E.FvName;
    // Files start after whichever header ends later: a 72-byte header with a 20-byte extended
    // header at 72 gives 92, aligned to 96 for the first file.
    Pos = std::max<size_t>(Pos, size_t(H.ExtHeaderOffset) + E.ExtHeaderSize);
  }
  const uint8_t Erased = Polarity ? 0xFF : 0x00;
  for (Pos = Align(Pos, 8); Volume.Fits(Pos, kFileHeader); ) {
    const uint8_t *Raw = Volume.Pointer(Pos, kFileHeader);
    bool Free = true;
    // A header made only of erased bytes means no file was written here.
    for (size_t I = 0; I < kFileHeader && Free; I++) Free = Raw[I] == Erased;
    if (Free) {
      break;  // the rest of the volume is free space
    }
    EFI_FFS_FILE_HEADER F;
    Volume.Read(Pos, &F);
    uint64_t Size = Size24(F.Size);
    size_t Header = kFileHeader;
    // The attribute counts only in an FFS3 volume; in FFS2 the 24-bit size is used whatever the
    // bit says.
    if (Ffs3 && (F.Attributes & FFS_ATTRIB_LARGE_FILE)) {
      UINT64 Extended;
      if (!Volume.Read(Pos + kFileHeader, &Extended)) {
        Fail(Why, "large file header cut off");
        return std::nullopt;
      }
      Size = Extended;
      Header = kFileHeader2;
    }
    ByteReader File;
    if (Size < Header || !Volume.Sub(Pos, Size, &File)) {
      Fail(Why, "file length out of range at offset " + std::to_string(Pos));
      return std::nullopt;
    }
    // The header checksum covers the header with State and the file
    // checksum counted as zero.
    std::vector<uint8_t> Check(File.Data(), File.Data() + Header);
    Check[offsetof(EFI_FFS_FILE_HEADER, State)] = 0;
    Check[offsetof(EFI_FFS_FILE_HEADER, IntegrityCheck) + 1] = 0;
    if (Sum8(Check.data(), Check.size()) != 0) {
      Fail(Why, "file header checksum wrong at offset " + std::to_string(Pos));
      return std::nullopt;
    }
    // Pad files and files in other states are left out only after their size and checksum passed,
    // because the next file's position depends on that size.
    if (Usable(F.State, Polarity) && F.Type != EFI_FV_FILETYPE_FFS_PAD) {
      FvFile Entry;
      Entry.Name = F.Name;
      Entry.Type = F.Type;
      ByteReader Body;
      File.Tail(Header, &Body);
      if (F.Type == EFI_FV_FILETYPE_RAW) {
        Entry.Raw.assign(Body.Data(), Body.Data() + Body.Size());
      } else if (!Sections(Body, 0, Entry.Sections, Why)) {
        return std::nullopt;
      }
      Out.Files.push_back(std::move(Entry));
    }
    Pos = Align(Pos + Size, 8);
  }
  return Out;
}

std::vector<uint8_t> FvFileBytes(const FvFile &F) {
  if (F.Type == EFI_FV_FILETYPE_RAW) {
    return F.Raw;
  }
  std::vector<uint8_t> Out;
  for (const FvSection &S : F.Sections) {
    // Padding goes before a section, so the last one ends unpadded. With 5 data bytes the first
    // section takes 9 bytes, and three zeros put the next at 12.
    while (Out.size() % 4) {
      Out.push_back(0);
    }
    PutSectionHeader(Out, S.Type, S.Data.size());
    Out.insert(Out.end(), S.Data.begin(), S.Data.end());
  }
  return Out;
}

std::vector<uint8_t> BuildFirmwareVolume(const std::vector<FvFile> &Files, std::optional<EFI_GUID> Name,
                                         UINT64 Length) {
  std::vector<uint8_t> V(kVolumeHeader + 2 * sizeof(EFI_FV_BLOCK_MAP_ENTRY), 0);
  // Overwrites bytes in little-endian order; V must already reach Offset + Size.
  auto Put = [&V](size_t Offset, uint64_t Value, size_t Size) {
    for (size_t I = 0; I < Size; I++) V[Offset + I] = uint8_t(Value >> (8 * I));
  };
  const size_t HeaderLength = V.size();
  if (Name) {
    V.resize(HeaderLength + sizeof(EFI_FIRMWARE_VOLUME_EXT_HEADER), 0xFF);
    std::memcpy(&V[HeaderLength], &*Name, sizeof(EFI_GUID));
    Put(HeaderLength + 16, sizeof(EFI_FIRMWARE_VOLUME_EXT_HEADER), 4);
  }
  for (const FvFile &F : Files) {
    while (V.size() % 8) V.push_back(0xFF);
    std::vector<uint8_t> Body = FvFileBytes(F);
    size_t Size = kFileHeader + Body.size();
    std::vector<uint8_t> H(kFileHeader, 0);
    std::memcpy(H.data(), &F.Name, sizeof(EFI_GUID));
    H[18] = F.Type;
    H[19] = 0;
    H[20] = uint8_t(Size);
    H[21] = uint8_t(Size >> 8);
    H[22] = uint8_t(Size >> 16);
    // Computed while bytes 16, 17 and 23 are still zero, as the reader counts State and the file
    // checksum as zero. A sum of 0x35 gives 0xCB, and together they wrap to 0.
    H[16] = uint8_t(0 - Sum8(H.data(), kFileHeader));
    H[17] = FFS_FIXED_CHECKSUM;
    // Header construction, header valid and data valid, inverted for erase polarity 1.
    H[23] = uint8_t(~(EFI_FILE_HEADER_CONSTRUCTION | EFI_FILE_HEADER_VALID | EFI_FILE_DATA_VALID));
    V.insert(V.end(), H.begin(), H.end());
    V.insert(V.end(), Body.begin(), Body.end());
  }
  while (V.size() % 8) V.push_back(0xFF);
  // Length is a minimum: larger contents extend the volume, and the 0xFF fill reads back as free
  // space.
  UINT64 Total = std::max<UINT64>(Length, V.size());
  V.resize(Total, 0xFF);
  std::memcpy(&V[16], &gEfiFirmwareFileSystem2Guid, sizeof(EFI_GUID));
  Put(32, Total, 8);
  Put(40, EFI_FVH_SIGNATURE, 4);
  Put(44, 0x0004FEFF, 4);
  Put(48, HeaderLength, 2);
  Put(52, Name ? HeaderLength : 0, 2);
  V[55] = EFI_FVH_REVISION;
  // Block map: NumBlocks 1, Length Total; then the {0, 0} terminator.
  Put(56, 1, 4);
  Put(60, Total, 4);
  Put(64, 0, 8);
  // Must come after every other header field, with bytes 50 and 51 still zero, so that the words
  // of the finished header sum to zero.
  Put(50, uint16_t(0 - Sum16(V.data(), HeaderLength)), 2);
  return V;
}

}  // namespace sim
