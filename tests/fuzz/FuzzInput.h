// The input of the machine-level fuzzers: a list of records, each a tag
// byte, a little-endian UINT16 length and that many bytes (the last one cut
// short where the input ends). A record says one thing about the machine (a
// variable, a HOB, a menu answer); the fuzzer applies the records it knows
// in order and skips the others. Records keep the mutations meaningful: a
// changed byte changes one fact, not the reading of everything behind it.
//
// The seed maker writes inputs with RecordWriter, so seeds and fuzzers
// share one layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fuzz {

struct Record {
  uint8_t Tag = 0;
  std::span<const uint8_t> Bytes;
};

// At most MaxRecords records, so that an input of many empty records stays
// cheap.
inline std::vector<Record> ReadRecords(const uint8_t *Data, size_t Size, size_t MaxRecords = 256) {
  std::vector<Record> Out;
  size_t At = 0;
  while (At < Size && Out.size() < MaxRecords) {
    Record R;
    R.Tag = Data[At++];
    size_t Length = 0;
    if (At < Size) {
      Length = Data[At++];
    }
    if (At < Size) {
      Length |= size_t(Data[At++]) << 8;
    }
    if (Length > Size - At) {
      Length = Size - At;
    }
    R.Bytes = std::span<const uint8_t>(Data + At, Length);
    At += Length;
    Out.push_back(R);
  }
  return Out;
}

// The fields of one record, read in order; what lies past its end reads as
// zero, so every record means something whatever its length.
class Fields {
 public:
  explicit Fields(std::span<const uint8_t> Bytes) : Bytes_(Bytes) {}

  uint64_t Le(size_t Width) {
    uint64_t V = 0;
    for (size_t I = 0; I < Width; I++) {
      V |= uint64_t(U8()) << (8 * I);
    }
    return V;
  }
  uint8_t U8() { return At_ < Bytes_.size() ? Bytes_[At_++] : 0; }
  uint16_t U16() { return uint16_t(Le(2)); }
  uint32_t U32() { return uint32_t(Le(4)); }
  uint64_t U64() { return Le(8); }
  bool Flag() { return (U8() & 1) != 0; }
  // Up to N bytes (fewer at the end).
  std::vector<uint8_t> Bytes(size_t N) {
    size_t Take = N < Left() ? N : Left();
    std::vector<uint8_t> Out(Bytes_.begin() + At_, Bytes_.begin() + At_ + Take);
    At_ += Take;
    return Out;
  }
  std::vector<uint8_t> Rest() { return Bytes(Left()); }
  // A text: a count byte, then that many UINT16 characters (NUL included
  // where the input has one).
  std::u16string Text() {
    size_t Count = U8();
    std::u16string Out;
    for (size_t I = 0; I < Count && Left() > 0; I++) {
      Out.push_back(char16_t(U16()));
    }
    return Out;
  }
  std::string Ascii() {
    size_t Count = U8();
    std::string Out;
    for (size_t I = 0; I < Count && Left() > 0; I++) {
      Out.push_back(char(U8()));
    }
    return Out;
  }
  size_t Left() const { return Bytes_.size() - At_; }

 private:
  std::span<const uint8_t> Bytes_;
  size_t At_ = 0;
};

// Writes inputs in the same layout (the seed maker's side).
class FieldWriter {
 public:
  FieldWriter &Le(uint64_t V, size_t Width) {
    for (size_t I = 0; I < Width; I++) {
      Out_.push_back(uint8_t(V >> (8 * I)));
    }
    return *this;
  }
  FieldWriter &U8(uint64_t V) { return Le(V, 1); }
  FieldWriter &U16(uint64_t V) { return Le(V, 2); }
  FieldWriter &U32(uint64_t V) { return Le(V, 4); }
  FieldWriter &U64(uint64_t V) { return Le(V, 8); }
  FieldWriter &Bytes(const std::vector<uint8_t> &B) {
    Out_.insert(Out_.end(), B.begin(), B.end());
    return *this;
  }
  FieldWriter &Text(const std::u16string &T) {
    U8(T.size());
    for (char16_t C : T) {
      U16(C);
    }
    return *this;
  }
  FieldWriter &Ascii(const std::string &T) {
    U8(T.size());
    for (char C : T) {
      U8(uint8_t(C));
    }
    return *this;
  }
  std::vector<uint8_t> Take() { return std::move(Out_); }

 private:
  std::vector<uint8_t> Out_;
};

class RecordWriter {
 public:
  RecordWriter &Add(uint8_t Tag, const std::vector<uint8_t> &Bytes) {
    size_t Length = Bytes.size() < 0xFFFF ? Bytes.size() : 0xFFFF;
    Out_.push_back(Tag);
    Out_.push_back(uint8_t(Length));
    Out_.push_back(uint8_t(Length >> 8));
    Out_.insert(Out_.end(), Bytes.begin(), Bytes.begin() + Length);
    return *this;
  }
  RecordWriter &Add(uint8_t Tag, FieldWriter &F) { return Add(Tag, F.Take()); }
  RecordWriter &Add(uint8_t Tag, FieldWriter &&F) { return Add(Tag, F.Take()); }
  std::vector<uint8_t> Take() { return std::move(Out_); }

 private:
  std::vector<uint8_t> Out_;
};

}  // namespace fuzz
