/*
 * Builds a policy table as raw bytes and publishes the buffer itself as the protocol's interface.
 * AmtBlock extends what OtherBlock makes, Table joins blocks behind a header, and SetTable copies
 * the result into a buffer of its own. Flags and SetFlags search the current buffer on every use,
 * so they work on the same bytes that a module changes in place.
 */
#include "MePolicyStandIn.h"

#include <cstring>
#include <stdexcept>


namespace sim {

namespace {
// Fields are stored as the host (x86, little-endian) holds them.
template <class T> void Put(std::vector<uint8_t> &Bytes, size_t Offset, const T &Value) {
  // A field may end exactly at the end of the block, but not one byte beyond it.
  if (Offset + sizeof(T) > Bytes.size()) {
    throw std::out_of_range("a policy field lies outside its block");
  }
  std::memcpy(Bytes.data() + Offset, &Value, sizeof(T));
}
}  // namespace

MePolicyStandIn::MePolicyStandIn(Firmware &Fw, UINT32 Flags, Placement Where)
    : StandIn(Fw, gMePolicyProtocolGuid, nullptr) {
  // The base class was given no interface, so the first table has to be set before Begin.
  SetTable(Table({AmtBlock(Flags)}));
  Begin(Where);
}

std::vector<uint8_t> MePolicyStandIn::Table(const std::vector<std::vector<uint8_t>> &Blocks) {
  std::vector<uint8_t> T(sizeof(MePolicyTableHeader), 0);
  for (const auto &B : Blocks) {
    T.insert(T.end(), B.begin(), B.end());
  }
  // Filled in last, when T has its full length; the size includes the header.
  Put(T, offsetof(MePolicyTableHeader, TableSize), UINT16(T.size()));
  Put(T, offsetof(MePolicyTableHeader, NumberOfBlocks), UINT16(Blocks.size()));
  return T;
}

std::vector<uint8_t> MePolicyStandIn::OtherBlock(const EFI_GUID &Guid, UINT16 Size) {
  if (Size < sizeof(MePolicyBlockHeader)) {
    throw std::invalid_argument("a policy block is at least its header");
  }
  std::vector<uint8_t> B(Size, 0);
  Put(B, offsetof(MePolicyBlockHeader, Size), Size);
  Put(B, offsetof(MePolicyBlockHeader, Guid), Guid);
  return B;
}

std::vector<uint8_t> MePolicyStandIn::AmtBlock(UINT32 Flags) {
  auto B = OtherBlock(gAmtPolicyBlockGuid, sizeof(AmtPolicyBlock));
  Put(B, offsetof(AmtPolicyBlock, MePolicyFlags), Flags);
  return B;
}

void MePolicyStandIn::SetTable(const std::vector<uint8_t> &Bytes) {
  // The old table stays alive until the new one is published, so a caller
  // holding it reads valid memory; it goes with the stand-in.
  auto New = std::make_unique<uint8_t[]>(Bytes.size());
  std::memcpy(New.get(), Bytes.data(), Bytes.size());
  // Taken before the swap, because New owns the old table afterwards.
  void *Interface = New.get();
  std::swap(Table_, New);
  Size_ = Bytes.size();
  SetInterface(Interface);
  Retired_.push_back(std::move(New));
}

std::optional<size_t> MePolicyStandIn::AmtFlagsOffset() const {
  // The bound is the buffer's real size, not the header's TableSize, so an AMT block that
  // TableSize cuts off is still found.
  for (size_t At = sizeof(MePolicyTableHeader); At + sizeof(AmtPolicyBlock) <= Size_;) {
    auto *B = reinterpret_cast<const MePolicyBlockHeader *>(&Table_[At]);
    if (SameGuid(B->Guid, gAmtPolicyBlockGuid)) {
      return At + offsetof(AmtPolicyBlock, MePolicyFlags);
    }
    // A size of zero would keep At in place and loop forever.
    if (B->Size == 0) {
      break;
    }
    At += B->Size;
  }
  return std::nullopt;
}

UINT32 MePolicyStandIn::Flags() const {
  auto At = AmtFlagsOffset();
  if (!At) {
    throw std::logic_error("the policy table holds no AMT block");
  }
  UINT32 F;
  // Copied bytewise because blocks of any size may come first and leave the field unaligned.
  std::memcpy(&F, &Table_[*At], sizeof(F));
  return F;
}

void MePolicyStandIn::SetFlags(UINT32 Flags) {
  auto At = AmtFlagsOffset();
  if (!At) {
    throw std::logic_error("the policy table holds no AMT block");
  }
  std::memcpy(&Table_[*At], &Flags, sizeof(Flags));
}

}  // namespace sim
