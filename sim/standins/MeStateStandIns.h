// Stand-ins for the management engine driver's state protocols:
// AmtStateProtocol (the AMT state queries) and AsfBootOptionsProtocol (the
// boot options the remote console set for this boot).
//
// Each AMT query answers the engine's state for it (FALSE unless set) with
// EFI_SUCCESS; a query's script can make one call fail or answer otherwise.
// The ASF record is the stand-in's own and stays valid while it lives; it
// holds "no boot options" unless a boot request is set.
//
//   sim::AmtStateStandIn Amt(fw);
//   Amt.Set(sim::AmtQuery::MenuRequested, true);
//   sim::AsfBootOptionsStandIn Asf(fw);
//   Asf.RequestBoot(ASF_SPECIAL_COMMAND_FORCE_PXE);
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "Protocol/AmtStateProtocol.h"
#include "Protocol/AsfBootOptionsProtocol.h"
#include "StandIn.h"

namespace sim {

// ---- AmtStateProtocol -----------------------------------------------------------

using AmtQuery = ::AmtQuery;
constexpr size_t kAmtQueries = size_t(AmtQuery::Count);

struct AmtStateCall : RecordStamp {
  AmtQuery Query = AmtQuery::UsbrBootRequested;
  AmtStateProtocol *This = nullptr;
  BOOLEAN *Result = nullptr;
  BOOLEAN ResultBefore = 0;  // *Result when the call was made
  // What the call did.
  EFI_STATUS Status = EFI_SUCCESS;
  std::optional<BOOLEAN> Written;
};

// Value is written to *Result when set, whatever the status.
struct AmtAnswer {
  EFI_STATUS Status = EFI_SUCCESS;
  std::optional<BOOLEAN> Value;

  static AmtAnswer Is(bool Value) { return {EFI_SUCCESS, BOOLEAN(Value ? TRUE : FALSE)}; }
  // An error that leaves *Result as the caller preset it.
  static AmtAnswer Fail(EFI_STATUS Status) { return {Status, std::nullopt}; }
};

class AmtStateStandIn : public StandIn {
 public:
  using Answer = Script<AmtAnswer, AmtStateCall>;

  explicit AmtStateStandIn(Firmware &Fw, Placement Where = Placement::Published);

  // The engine's state, answered by every query whose script is empty.
  void Set(AmtQuery Query, bool Value) { State_[size_t(Query)] = Value; }
  bool Get(AmtQuery Query) const { return State_[size_t(Query)]; }
  Answer &Answers(AmtQuery Query) { return Scripts_[size_t(Query)]; }

  std::vector<AmtStateCall> Calls;
  size_t Count(AmtQuery Query) const;

 private:
  template <AmtQuery Q> static EFI_STATUS EFIAPI QueryFn(AmtStateProtocol *This, BOOLEAN *Result);
  EFI_STATUS Reply(AmtQuery Query, AmtStateProtocol *This, BOOLEAN *Result);
  static std::array<Answer, kAmtQueries> DefaultScripts(AmtStateStandIn *Self);

  AmtStateProtocol Table_{};
  std::array<bool, kAmtQueries> State_{};
  std::array<Answer, kAmtQueries> Scripts_;
};

// ---- AsfBootOptionsProtocol --------------------------------------------------------

struct AsfBootOptionsCall : RecordStamp {
  AsfBootOptionsProtocol *This = nullptr;
  AsfBootOptions **Record = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
};

class AsfBootOptionsStandIn : public StandIn {
 public:
  using Answer = Script<EFI_STATUS, AsfBootOptionsCall>;

  explicit AsfBootOptionsStandIn(Firmware &Fw, Placement Where = Placement::Published);

  // "No boot options" (ASF No Boot Options response, 0x17).
  static AsfBootOptions NoRequest();
  // A Return Boot Options response carrying a boot request.
  static AsfBootOptions Request(UINT8 SpecialCommand, UINT8 Parameter2 = 0, UINT16 BootOptionsMask = 0);
  void RequestBoot(UINT8 SpecialCommand, UINT8 Parameter2 = 0, UINT16 BootOptionsMask = 0) {
    Record = Request(SpecialCommand, Parameter2, BootOptionsMask);
  }

  // What GetBootOptions hands out on success (a pointer to this member).
  AsfBootOptions Record = NoRequest();
  Answer Answers{EFI_SUCCESS};
  std::vector<AsfBootOptionsCall> Calls;

 private:
  static EFI_STATUS EFIAPI GetBootOptions(AsfBootOptionsProtocol *This, AsfBootOptions **Record);

  AsfBootOptionsProtocol Table_{};
};

}  // namespace sim
