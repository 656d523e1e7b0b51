/*
 * Fills a two-function access check table and answers each call from the script that belongs to
 * it, with both kinds of call sharing one log, Calls.
 */
#include "AccessCheckStandIn.h"

namespace sim {

AccessCheckStandIn::AccessCheckStandIn(Firmware &Fw, Placement Where)
    : StandIn(Fw, gAccessCheckProtocolGuid, &Table_) {
  Table_.CheckAccess = CheckAccessFn;
  Table_.CheckBootAccess = CheckBootAccessFn;
  Begin(Where);
}

size_t AccessCheckStandIn::Count(bool BootAccess) const {
  size_t N = 0;
  for (const auto &C : Calls) {
    // The comparison adds 1 or 0.
    N += C.BootAccess == BootAccess;
  }
  return N;
}

EFI_STATUS AccessCheckStandIn::Check(bool BootAccess) {
  AccessCheckCall C;
  C.BootAccess = BootAccess;
  return AskStatus(BootAccess ? CheckBootAccess : CheckAccess, Calls, C).first;
}

EFI_STATUS EFIAPI AccessCheckStandIn::CheckAccessFn() {
  return Firmware::Service([] { return Located<AccessCheckStandIn>(gAccessCheckProtocolGuid).Check(false); });
}

EFI_STATUS EFIAPI AccessCheckStandIn::CheckBootAccessFn() {
  return Firmware::Service([] { return Located<AccessCheckStandIn>(gAccessCheckProtocolGuid).Check(true); });
}

}  // namespace sim
