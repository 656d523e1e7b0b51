// The platform boot manager's side of BdsHookTable: it publishes a
// zero-filled table under the table's protocol GUID, where Tarvik locates it
// during its library initialisation, and keeps the members of other
// components, such as the protected-description list the boot manager
// library reads at 0x168. The table is held in a block of exactly its size,
// so a write past its last member is caught.
//
//   sim::BdsHookTableStandIn Bds(fw);
//   ... load and start Tarvik ...
//   auto Outcome = fw.RunBoot([&] { Bds.Table()->RunMeBootRequests(); });
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Protocol/BdsHookTable.h"
#include "StandIn.h"

namespace sim {

class BdsHookTableStandIn : public StandIn {
 public:
  explicit BdsHookTableStandIn(Firmware &Fw, Placement Where = Placement::Published);

  BdsHookTable *Table() { return Table_.get(); }
  // The descriptions the option refresh must leave alone (member 0x168);
  // an empty list clears the member.
  void SetProtectedDescriptions(std::vector<std::u16string> Descriptions);

 private:
  std::unique_ptr<BdsHookTable> Table_;
  std::vector<std::u16string> Descriptions_;
  std::vector<CHAR16 *> Pointers_;
  BdsProtectedDescriptionList List_{};
};

}  // namespace sim
