/*
 * Publishes a separately allocated hook table, and itself owns the strings, pointer array and list
 * descriptor that the table's description member refers to.
 */
#include "BdsHookTableStandIn.h"

namespace sim {

BdsHookTableStandIn::BdsHookTableStandIn(Firmware &Fw, Placement Where)
    : StandIn(Fw, gBdsHookTableGuid, nullptr), Table_(std::make_unique<BdsHookTable>()) {
  SetInterface(Table_.get());
  Begin(Where);
}

void BdsHookTableStandIn::SetProtectedDescriptions(std::vector<std::u16string> Descriptions) {
  // Pointers are taken only after this move, because a short string may keep its characters inside
  // the string object.
  Descriptions_ = std::move(Descriptions);
  Pointers_.clear();
  for (auto &D : Descriptions_) {
    Pointers_.push_back(D.data());
  }
  List_.Descriptions = Pointers_.data();
  List_.Count = Pointers_.size();
  Table_->ProtectedDescriptionList = Descriptions_.empty() ? nullptr : &List_;
}

}  // namespace sim
