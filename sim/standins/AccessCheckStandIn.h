// AccessCheckProtocol stand-in: the platform's access check (a setup
// password, say). Both checks answer EFI_SUCCESS (allowed) unless scripted
// otherwise; every call is recorded in order.
//
//   sim::AccessCheckStandIn Access(fw);
//   Access.CheckAccess.Then(EFI_ACCESS_DENIED);
//   Access.RemoveBootAccessCheck();  // slot 5 NULL: boot access refused
#pragma once

#include <vector>

#include "Protocol/AccessCheckProtocol.h"
#include "StandIn.h"

namespace sim {

struct AccessCheckCall : RecordStamp {
  bool BootAccess = false;  // CheckBootAccess rather than CheckAccess
  EFI_STATUS Status = EFI_SUCCESS;
};

class AccessCheckStandIn : public StandIn {
 public:
  using Answer = Script<EFI_STATUS, AccessCheckCall>;

  explicit AccessCheckStandIn(Firmware &Fw, Placement Where = Placement::Published);

  Answer CheckAccess{EFI_SUCCESS};
  Answer CheckBootAccess{EFI_SUCCESS};
  std::vector<AccessCheckCall> Calls;

  // Leaves slot 5 NULL, as on a platform without a boot access check.
  void RemoveBootAccessCheck() { Table_.CheckBootAccess = nullptr; }
  size_t Count(bool BootAccess) const;

 private:
  static EFI_STATUS EFIAPI CheckAccessFn();
  static EFI_STATUS EFIAPI CheckBootAccessFn();
  EFI_STATUS Check(bool BootAccess);

  AccessCheckProtocol Table_{};
};

}  // namespace sim
