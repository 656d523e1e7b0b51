// MePolicyProtocol stand-in: the management engine policy, whose interface
// is a table of configuration blocks rather than functions. By default the
// table holds one AMT block with the flags given; SetTable takes any bytes
// (other blocks in front, a table size that cuts a block off ...). The table
// is held in a buffer of exactly its size, so a reader that runs past it is
// caught. Modules write MePolicyFlags in place; Flags() reads them back.
//
//   sim::MePolicyStandIn Policy(fw, ME_POLICY_FLAG_WATCHDOG);
//   ... EXPECT_EQ(Policy.Flags() & ME_POLICY_FLAG_CIRA_REQUEST, ME_POLICY_FLAG_CIRA_REQUEST);
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Protocol/MePolicyProtocol.h"
#include "StandIn.h"

namespace sim {

class MePolicyStandIn : public StandIn {
 public:
  explicit MePolicyStandIn(Firmware &Fw, UINT32 Flags = 0, Placement Where = Placement::Published);

  // Table builders: a header whose size and block count cover the blocks,
  // then the blocks back to back.
  static std::vector<uint8_t> Table(const std::vector<std::vector<uint8_t>> &Blocks);
  static std::vector<uint8_t> AmtBlock(UINT32 Flags);
  // A block of another component: header with Guid, Size bytes in all.
  static std::vector<uint8_t> OtherBlock(const EFI_GUID &Guid, UINT16 Size);

  // Replaces the table (republished when published).
  void SetTable(const std::vector<uint8_t> &Bytes);
  const uint8_t *Bytes() const { return Table_.get(); }
  size_t Size() const { return Size_; }

  // MePolicyFlags of the first AMT block inside the table's bytes.
  UINT32 Flags() const;
  void SetFlags(UINT32 Flags);

 private:
  std::optional<size_t> AmtFlagsOffset() const;

  std::unique_ptr<uint8_t[]> Table_;
  std::vector<std::unique_ptr<uint8_t[]>> Retired_;
  size_t Size_ = 0;
};

}  // namespace sim
