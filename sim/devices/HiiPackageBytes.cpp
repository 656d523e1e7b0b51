/*
 * Converts HII package data between raw bytes and parsed form. Parsing a list walks its packages
 * up to the end package and checks string packages by decoding their blocks, in which string IDs
 * are implied by position rather than stored. The first failure stops the parse, returns no result
 * and puts its reason in the optional Why string. The builders go the other way: they append the
 * content first and fill in the length fields last, because those lengths cover the whole finished
 * buffer.
 */
#include "HiiPackageBytes.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "ByteReader.h"

namespace sim {
namespace {

// Size of the header before the language tag: 46 bytes. sizeof would also count the first byte of
// the tag, which the struct declares as a one-element array.
constexpr size_t kStringHeaderFixed = offsetof(EFI_HII_STRING_PACKAGE_HDR, Language);
// Largest value the 24-bit length field of a package header can hold.
constexpr uint32_t kMaxPackageLength = 0xFFFFFF;

// Returns false in all cases so that a check can record its reason and fail in one statement. Why
// may be null when the caller does not want the reason.
bool Fail(std::string *Why, const std::string &Message) {
  if (Why) {
    *Why = Message;
  }
  return false;
}

// The length is three bytes, low byte first: 34 01 00 in hex gives 0x134, or 308. It counts the
// header too.
uint32_t PackageLength(const EFI_HII_PACKAGE_HEADER &H) {
  return uint32_t(H.Length[0]) | uint32_t(H.Length[1]) << 8 | uint32_t(H.Length[2]) << 16;
}

// Decodes the blocks of a string package into Out.Strings.
class BlockReader {
 public:
  BlockReader(ByteReader Blocks, StringPackage &Out, std::string *Why) : R_(Blocks), Out_(Out), Why_(Why) {}

  // Handles one block per pass until SIBT_END and ignores bytes after it. Running out of bytes
  // first is an error, so an empty block area is refused. On failure Out may already hold some
  // strings, and the caller has to drop it.
  bool Run() {
    for (;;) {
      UINT8 Type;
      if (!R_.Read(Pos_, &Type)) {
        return Fail(Why_, "string blocks end without SIBT_END");
      }
      // Start stays on the type byte while Pos_ moves past it. Extended blocks measure their
      // length from Start, and the error text reports it; it counts from the first block, not from
      // the package header.
      size_t Start = Pos_++;
      bool Ok = true;
      switch (Type) {
        case SIBT_END:
          return true;
        case SIBT_STRING_UCS2:
          Ok = Ucs2Strings(1);
          break;
        case SIBT_STRING_UCS2_FONT:
          // A font block has one font identifier byte ahead of its text. It is stepped over, since
          // the parsed package keeps no font.
          Ok = Skip(1) && Ucs2Strings(1);
          break;
        case SIBT_STRINGS_UCS2:
          Ok = Ucs2Run(false);
          break;
        case SIBT_STRINGS_UCS2_FONT:
          Ok = Ucs2Run(true);
          break;
        case SIBT_STRING_SCSU:
          Ok = ScsuStrings(1);
          break;
        case SIBT_STRING_SCSU_FONT:
          Ok = Skip(1) && ScsuStrings(1);
          break;
        case SIBT_STRINGS_SCSU:
          Ok = ScsuRun(false);
          break;
        case SIBT_STRINGS_SCSU_FONT:
          Ok = ScsuRun(true);
          break;
        case SIBT_DUPLICATE:
          Ok = Duplicate();
          break;
        case SIBT_SKIP1: {
          UINT8 Count;
          Ok = Read(&Count) && Advance(Count);
          break;
        }
        case SIBT_SKIP2: {
          UINT16 Count;
          Ok = Read(&Count) && Advance(Count);
          break;
        }
        case SIBT_EXT1:
        case SIBT_EXT2:
        case SIBT_EXT4:
          Ok = Extended(Type, Start);
          break;
        // Most block types carry no length, so an unknown one cannot be stepped over and the whole
        // package is refused.
        default:
          return Fail(Why_, "unknown string block type " + std::to_string(Type) + " at offset " +
                                std::to_string(Start));
      }
      if (!Ok) {
        return false;
      }
    }
  }

 private:
  template <class T> bool Read(T *Value) {
    if (!R_.Read(Pos_, Value)) {
      return Fail(Why_, "string block runs past the package");
    }
    Pos_ += sizeof(T);
    return true;
  }
  bool Skip(size_t Bytes) {
    if (!R_.Fits(Pos_, Bytes)) {
      return Fail(Why_, "string block runs past the package");
    }
    Pos_ += Bytes;
    return true;
  }
  // Moves the next string ID on without giving text.
  bool Advance(uint32_t Count) {
    // The ID limit is left to Assign, so a skip that moves beyond 0xFFFF is accepted when no
    // string follows it.
    NextId_ += Count;
    return true;
  }
  // Gives the next ID to one string. Without text the ID is still used up but gets no entry, which
  // keeps the IDs of later strings right.
  bool Assign(std::optional<std::u16string> Text) {
    // Checked before the cast below, which would otherwise wrap ID 0x10000 to 0 and file the text
    // under a wrong ID.
    if (NextId_ > 0xFFFF) {
      return Fail(Why_, "string ID beyond 0xFFFF");
    }
    if (Text) {
      Out_.Strings[EFI_STRING_ID(NextId_)] = std::move(*Text);
    }
    NextId_++;
    return true;
  }
  bool Ucs2Run(bool Font) {
    UINT16 Count;
    // The order follows the block layout: optional font byte, 16-bit count, then the strings. A
    // count of 0 is accepted and uses no ID.
    return (!Font || Skip(1)) && Read(&Count) && Ucs2Strings(Count);
  }
  // Reads Count strings stored back to back, each ended by a 16-bit zero. A string of just the NUL
  // is a real entry with empty text, unlike an ID that has no text.
  bool Ucs2Strings(uint32_t Count) {
    for (uint32_t I = 0; I < Count; I++) {
      std::u16string Text;
      for (;;) {
        UINT16 C;
        if (!R_.Read(Pos_, &C)) {
          return Fail(Why_, "UCS-2 string without its NUL");
        }
        Pos_ += 2;
        if (C == 0) {
          break;
        }
        Text.push_back(char16_t(C));
      }
      if (!Assign(std::move(Text))) {
        return false;
      }
    }
    return true;
  }
  bool ScsuRun(bool Font) {
    UINT16 Count;
    return (!Font || Skip(1)) && Read(&Count) && ScsuStrings(Count);
  }
  // SCSU text in its initial state: bytes below 0x80 are themselves and bytes
  // from 0x80 map through the initial dynamic window 0 (U+0080). A tag byte
  // that changes windows is not decoded; that string then has no text.
  bool ScsuStrings(uint32_t Count) {
    for (uint32_t I = 0; I < Count; I++) {
      std::u16string Text;
      bool Decoded = true;
      for (;;) {
        UINT8 B;
        if (!R_.Read(Pos_, &B)) {
          return Fail(Why_, "SCSU string without its NUL");
        }
        Pos_++;
        if (B == 0) {
          break;
        }
        // Bytes below 0x20 are SCSU tags apart from NUL, tab, line feed and carriage return.
        // Window 0 starts at U+0080, so byte 0xE9 means U+00E9 and the plain cast below is enough
        // for high bytes as well.
        bool PassThrough = B >= 0x20 || B == 0x09 || B == 0x0A || B == 0x0D;
        if (!PassThrough) {
          // Reading goes on to the zero byte instead of failing, so the string still takes its ID
          // and the package stays usable.
          Decoded = false;
        }
        Text.push_back(char16_t(B));
      }
      if (!Assign(Decoded ? std::optional<std::u16string>(std::move(Text)) : std::nullopt)) {
        return false;
      }
    }
    return true;
  }
  // The ID takes the text of an earlier one; a duplicate of an ID without
  // text gives none.
  bool Duplicate() {
    UINT16 Of;
    if (!Read(&Of)) {
      return false;
    }
    auto It = Out_.Strings.find(Of);
    if (It != Out_.Strings.end() && Of < NextId_) {
      // The text is copied, so a duplicate of a duplicate works too: with "OK" at ID 1, ID 2 can
      // repeat 1 and ID 3 can repeat 2. A reference to a later ID finds nothing yet and gives no
      // text.
      return Assign(It->second);
    }
    return Assign(std::nullopt);
  }
  // Extended blocks carry their own length (header included) and give no
  // string: font definitions and vendor data.
  bool Extended(UINT8 Type, size_t Start) {
    UINT8 Type2;
    if (!Read(&Type2)) {
      return false;
    }
    uint64_t Length = 0;
    size_t Header = 0;
    if (Type == SIBT_EXT1) {
      UINT8 L;
      if (!Read(&L)) return false;
      Length = L;
      Header = sizeof(EFI_HII_SIBT_EXT1_BLOCK);
    } else if (Type == SIBT_EXT2) {
      UINT16 L;
      if (!Read(&L)) return false;
      Length = L;
      Header = sizeof(EFI_HII_SIBT_EXT2_BLOCK);
    } else {
      UINT32 L;
      if (!Read(&L)) return false;
      Length = L;
      Header = sizeof(EFI_HII_SIBT_EXT4_BLOCK);
    }
    // A length of 0 would set Pos_ back to Start and decode the same block forever; a short one
    // would resume inside the header.
    if (Length < Header) {
      return Fail(Why_, "extended string block shorter than its header");
    }
    if (!R_.Fits(Start, Length)) {
      return Fail(Why_, "extended string block runs past the package");
    }
    // Counted from the type byte because Length includes it. An EXT2 block at offset 10 with
    // length 20 continues at offset 30, wherever the reads above left Pos_.
    Pos_ = Start + Length;
    return true;
  }

  ByteReader R_;
  // Owned by the caller and must outlive the reader.
  StringPackage &Out_;
  std::string *Why_;
  size_t Pos_ = 0;
  // IDs start at 1. The counter is wider than EFI_STRING_ID so that it can stand at 0x10000 after
  // ID 0xFFFF, where Assign detects the overflow.
  uint32_t NextId_ = 1;
};

// Appends the low Bytes bytes of Value, lowest first: 0x1234 in 2 bytes becomes 34 12.
void PutLe(std::vector<uint8_t> &Out, uint64_t Value, size_t Bytes) {
  for (size_t I = 0; I < Bytes; I++) {
    Out.push_back(uint8_t(Value >> (8 * I)));
  }
}

void PutGuid(std::vector<uint8_t> &Out, const EFI_GUID &Guid) {
  const auto *P = reinterpret_cast<const uint8_t *>(&Guid);
  Out.insert(Out.end(), P, P + sizeof(EFI_GUID));
}

// Readers end a string at the first zero unit, so Text must not contain one of its own.
void PutUcs2(std::vector<uint8_t> &Out, const std::u16string &Text) {
  for (char16_t C : Text) {
    PutLe(Out, C, 2);
  }
  PutLe(Out, 0, 2);
}

// The string package header up to and including the language tag.
std::vector<uint8_t> StringHeader(const std::string &Language, EFI_STRING_ID LanguageName) {
  // The zero fill covers the package header, which stays unset until SetPackageHeader runs on the
  // finished package, and the SCSU window table, which the UCS-2 blocks written here do not use.
  std::vector<uint8_t> P(kStringHeaderFixed, 0);
  P.insert(P.end(), Language.begin(), Language.end());
  P.push_back(0);
  // One value serves both fields below because the blocks directly follow the tag's NUL. For
  // "en-US" it is 46 + 5 + 1 = 52.
  uint32_t HdrSize = uint32_t(P.size());
  std::memcpy(&P[offsetof(EFI_HII_STRING_PACKAGE_HDR, HdrSize)], &HdrSize, 4);
  std::memcpy(&P[offsetof(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset)], &HdrSize, 4);
  std::memcpy(&P[offsetof(EFI_HII_STRING_PACKAGE_HDR, LanguageName)], &LanguageName, 2);
  return P;
}

}  // namespace

std::optional<StringPackage> ParseStringPackage(std::span<const uint8_t> Bytes, std::string *Why) {
  ByteReader All(Bytes.data(), Bytes.size());
  EFI_HII_PACKAGE_HEADER H;
  if (!All.Read(0, &H)) {
    Fail(Why, "shorter than a package header");
    return std::nullopt;
  }
  if (H.Type != EFI_HII_PACKAGE_STRINGS) {
    Fail(Why, "not a string package");
    return std::nullopt;
  }
  uint32_t Length = PackageLength(H);
  ByteReader P;
  // Later reads go through P, which ends at the declared length, so bytes that follow the package
  // in the buffer cannot be taken for part of it.
  if (!All.Sub(0, Length, &P)) {
    Fail(Why, "package length runs past the data");
    return std::nullopt;
  }
  UINT32 HdrSize, InfoOffset;
  UINT16 LanguageName;
  if (!P.Read(offsetof(EFI_HII_STRING_PACKAGE_HDR, HdrSize), &HdrSize) ||
      !P.Read(offsetof(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset), &InfoOffset) ||
      !P.Read(offsetof(EFI_HII_STRING_PACKAGE_HDR, LanguageName), &LanguageName)) {
    Fail(Why, "shorter than a string package header");
    return std::nullopt;
  }
  // The header needs room for at least one tag byte, the NUL of an empty tag. This check also
  // keeps the tag pointer and the search for its NUL below within the package.
  if (HdrSize <= kStringHeaderFixed || HdrSize > Length) {
    Fail(Why, "header size out of range");
    return std::nullopt;
  }
  // Blocks may start later than the header's end, but not inside it. An offset equal to Length
  // passes here and then fails in BlockReader, which finds no SIBT_END.
  if (InfoOffset < HdrSize || InfoOffset > Length) {
    Fail(Why, "string information offset out of range");
    return std::nullopt;
  }
  StringPackage Out;
  Out.LanguageName = LanguageName;
  const uint8_t *Tag = P.Pointer(kStringHeaderFixed, HdrSize - kStringHeaderFixed);
  const void *Nul = std::memchr(Tag, 0, HdrSize - kStringHeaderFixed);
  if (!Nul) {
    Fail(Why, "language tag without its NUL inside the header");
    return std::nullopt;
  }
  Out.Language.assign(reinterpret_cast<const char *>(Tag), static_cast<const uint8_t *>(Nul) - Tag);
  ByteReader Blocks;
  P.Tail(InfoOffset, &Blocks);
  if (!BlockReader(Blocks, Out, Why).Run()) {
    return std::nullopt;
  }
  return Out;
}

std::optional<PackageList> ParsePackageList(std::span<const uint8_t> Bytes, std::string *Why) {
  ByteReader All(Bytes.data(), Bytes.size());
  EFI_HII_PACKAGE_LIST_HEADER L;
  if (!All.Read(0, &L)) {
    Fail(Why, "shorter than a package list header");
    return std::nullopt;
  }
  ByteReader List;
  // The declared length must cover its own header and fit the data. The data may be longer; the
  // surplus is ignored.
  if (L.PackageLength < sizeof(L) || !All.Sub(0, L.PackageLength, &List)) {
    Fail(Why, "package list length out of range");
    return std::nullopt;
  }
  PackageList Out;
  Out.Guid = L.PackageListGuid;
  size_t Pos = sizeof(L);
  for (;;) {
    EFI_HII_PACKAGE_HEADER H;
    if (!List.Read(Pos, &H)) {
      Fail(Why, "package list without its end package");
      return std::nullopt;
    }
    uint32_t Length = PackageLength(H);
    // The minimum length guarantees progress, since a package of length 0 would keep Pos in place
    // forever. It applies to the end package as well.
    if (Length < sizeof(H) || !List.Fits(Pos, Length)) {
      Fail(Why, "package at offset " + std::to_string(Pos) + " has a bad length");
      return std::nullopt;
    }
    // The end package is not added to Packages. Bytes between it and the declared end of the list
    // are ignored.
    if (H.Type == EFI_HII_PACKAGE_END) {
      return Out;
    }
    HiiPackage Package;
    Package.Type = H.Type;
    Package.Bytes.assign(Bytes.data() + Pos, Bytes.data() + Pos + Length);
    if (H.Type == EFI_HII_PACKAGE_STRINGS) {
      std::string Inner;
      // Decoded only as a check: the strings are dropped and the result carries the raw bytes.
      if (!ParseStringPackage(Package.Bytes, &Inner)) {
        Fail(Why, "string package at offset " + std::to_string(Pos) + ": " + Inner);
        return std::nullopt;
      }
    }
    Out.Packages.push_back(std::move(Package));
    Pos += Length;
  }
}

// Call this last, when the package has its final size, because the length is taken from the
// vector. The first four bytes must already be reserved; they are overwritten. Throws
// std::length_error for a package too short for a header or too long for the 24-bit field.
void SetPackageHeader(std::vector<uint8_t> &Package, UINT8 Type) {
  uint32_t Length = uint32_t(Package.size());
  if (Package.size() < sizeof(EFI_HII_PACKAGE_HEADER) || Package.size() > kMaxPackageLength) {
    throw std::length_error("HII package size out of range");
  }
  Package[0] = uint8_t(Length);
  Package[1] = uint8_t(Length >> 8);
  Package[2] = uint8_t(Length >> 16);
  Package[3] = Type;
}

// IDs follow from the order: Strings[0] becomes ID 1, Strings[1] ID 2. An empty string still takes
// an ID.
std::vector<uint8_t> BuildStringPackage(const std::string &Language, const std::vector<std::u16string> &Strings,
                                        EFI_STRING_ID LanguageName) {
  std::vector<uint8_t> P = StringHeader(Language, LanguageName);
  for (const auto &S : Strings) {
    P.push_back(SIBT_STRING_UCS2);
    PutUcs2(P, S);
  }
  P.push_back(SIBT_END);
  SetPackageHeader(P, EFI_HII_PACKAGE_STRINGS);
  return P;
}

// Writes runs of consecutive IDs as one block and gaps as skips, relying on Strings being ordered
// by ID. IDs 1, 2 and 5 become a run of 2, a skip of 2 and a run of 1. The text survives a parse
// and rebuild but the block forms do not: SCSU, font and duplicate blocks come back as plain
// UCS-2, and IDs without text after the last string are not written.
std::vector<uint8_t> BuildStringPackage(const StringPackage &Package) {
  std::vector<uint8_t> P = StringHeader(Package.Language, Package.LanguageName);
  uint32_t Next = 1;
  auto It = Package.Strings.begin();
  while (It != Package.Strings.end()) {
    while (Next < It->first) {
      uint32_t Gap = std::min<uint32_t>(It->first - Next, 0xFFFF);
      P.push_back(SIBT_SKIP2);
      PutLe(P, Gap, 2);
      Next += Gap;
    }
    auto RunEnd = It;
    uint32_t Count = 0;
    // Counts the run before writing, since the count precedes the strings in the block. It has to
    // fit 16 bits, hence the limit.
    while (RunEnd != Package.Strings.end() && RunEnd->first == Next + Count && Count < 0xFFFF) {
      ++RunEnd;
      ++Count;
    }
    P.push_back(SIBT_STRINGS_UCS2);
    PutLe(P, Count, 2);
    for (; It != RunEnd; ++It) {
      PutUcs2(P, It->second);
    }
    Next += Count;
  }
  P.push_back(SIBT_END);
  SetPackageHeader(P, EFI_HII_PACKAGE_STRINGS);
  return P;
}

std::vector<uint8_t> BuildPackageList(const EFI_GUID &Guid, const std::vector<std::vector<uint8_t>> &Packages) {
  std::vector<uint8_t> L;
  PutGuid(L, Guid);
  // Placeholder for the list length, filled in once the end package has been appended.
  PutLe(L, 0, 4);
  for (const auto &P : Packages) {
    L.insert(L.end(), P.begin(), P.end());
  }
  std::vector<uint8_t> End(sizeof(EFI_HII_PACKAGE_HEADER), 0);
  SetPackageHeader(End, EFI_HII_PACKAGE_END);
  L.insert(L.end(), End.begin(), End.end());
  // Covers the list header, the packages and the end package, so a list without packages is 20 + 4
  // = 24 bytes long.
  uint32_t Length = uint32_t(L.size());
  std::memcpy(&L[offsetof(EFI_HII_PACKAGE_LIST_HEADER, PackageLength)], &Length, 4);
  return L;
}

std::vector<uint8_t> BuildPackageArray(const std::vector<std::vector<uint8_t>> &Packages) {
  std::vector<uint8_t> A(sizeof(UINT32), 0);
  for (const auto &P : Packages) {
    A.insert(A.end(), P.begin(), P.end());
  }
  // The leading size counts its own four bytes: packages of 60 and 100 bytes give 164. Unlike a
  // package list, the array has no GUID and gets no end package.
  uint32_t Size = uint32_t(A.size());
  std::memcpy(A.data(), &Size, sizeof(Size));
  return A;
}

// The GUID comes right after the package header and the data after that, so 3 bytes of data make a
// package of 4 + 16 + 3 = 23 bytes.
std::vector<uint8_t> BuildGuidPackage(const EFI_GUID &Guid, const std::vector<uint8_t> &Data) {
  std::vector<uint8_t> P(sizeof(EFI_HII_PACKAGE_HEADER), 0);
  PutGuid(P, Guid);
  P.insert(P.end(), Data.begin(), Data.end());
  SetPackageHeader(P, EFI_HII_PACKAGE_TYPE_GUID);
  return P;
}

}  // namespace sim
