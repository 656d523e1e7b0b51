/*
 * Answers the AMT state queries and hands out the ASF boot options record. Every AMT table entry
 * is an instance of QueryFn, which finds the object from This and passes its query to Reply; Reply
 * takes the answer from that query's own script, which by default reads the state held by Set.
 * GetBootOptions works with one script and gives out a pointer to the Record member instead of a
 * copy.
 */
#include "MeStateStandIns.h"

namespace sim {

// ---- AmtStateProtocol -----------------------------------------------------------

std::array<AmtStateStandIn::Answer, kAmtQueries> AmtStateStandIn::DefaultScripts(AmtStateStandIn *Self) {
  // The state is read when the query is made, so a Set after construction still counts. The lambda
  // keeps the object's address, so the scripts are valid only while the object stays where it was
  // built.
  auto FromState = [Self](const AmtStateCall &C) { return AmtAnswer::Is(Self->Get(C.Query)); };
  // One script for each query: a further AmtQuery value needs a further initializer here to answer
  // from the state.
  return {Answer(FromState), Answer(FromState), Answer(FromState), Answer(FromState),
          Answer(FromState), Answer(FromState), Answer(FromState), Answer(FromState)};
}

AmtStateStandIn::AmtStateStandIn(Firmware &Fw, Placement Where)
    : StandIn(Fw, gAmtStateProtocolGuid, &Table_), Scripts_(DefaultScripts(this)) {
  Table_.UsbrBootRequested = QueryFn<AmtQuery::UsbrBootRequested>;
  Table_.SecureBootEnforced = QueryFn<AmtQuery::SecureBootEnforced>;
  Table_.MenuRequested = QueryFn<AmtQuery::MenuRequested>;
  Table_.PauseRequested = QueryFn<AmtQuery::PauseRequested>;
  Table_.HotkeysSuppressed = QueryFn<AmtQuery::HotkeysSuppressed>;
  Table_.StateQuery9 = QueryFn<AmtQuery::StateQuery9>;
  Table_.KeyboardLockRequested = QueryFn<AmtQuery::KeyboardLockRequested>;
  Table_.SolRequested = QueryFn<AmtQuery::SolRequested>;
  Begin(Where);
}

size_t AmtStateStandIn::Count(AmtQuery Query) const {
  size_t N = 0;
  for (const auto &C : Calls) {
    N += C.Query == Query;
  }
  return N;
}

EFI_STATUS AmtStateStandIn::Reply(AmtQuery Query, AmtStateProtocol *This, BOOLEAN *Result) {
  AmtStateCall C;
  C.Query = Query;
  C.This = This;
  C.Result = Result;
  // Without a result variable the call is reported but neither added to Calls nor counted against
  // the script.
  if (Result == nullptr) {
    ReportFault("an AMT state query was called without a result variable");
    return EFI_INVALID_PARAMETER;
  }
  C.ResultBefore = *Result;
  auto [A, Index] = Ask(Answers(Query), Calls, C);
  auto &R = Calls[Index];
  R.Status = A.Status;
  if (A.Value) {
    *Result = *A.Value;
    R.Written = A.Value;
  }
  return A.Status;
}

// The protocol's functions have no argument that tells the queries apart, so the query is fixed as
// a template argument, giving each table slot a function of its own.
template <AmtQuery Q> EFI_STATUS EFIAPI AmtStateStandIn::QueryFn(AmtStateProtocol *This, BOOLEAN *Result) {
  return Firmware::Service([&] { return FromThis<AmtStateStandIn>(This).Reply(Q, This, Result); });
}

// ---- AsfBootOptionsProtocol --------------------------------------------------------

namespace {
// ASF's IANA enterprise number (4542), most significant byte first as the
// engine sends it.
constexpr UINT32 kAsfIana = 0xBE110000;
constexpr UINT8 kAsfNoBootOptions = 0x17;
constexpr UINT8 kAsfVersion = 0x10;
}  // namespace

AsfBootOptions AsfBootOptionsStandIn::NoRequest() {
  // Fields not set below stay zero, the IANA number included.
  AsfBootOptions R{};
  R.SubCommand = kAsfNoBootOptions;
  R.Version = kAsfVersion;
  return R;
}

AsfBootOptions AsfBootOptionsStandIn::Request(UINT8 SpecialCommand, UINT8 Parameter2, UINT16 BootOptionsMask) {
  AsfBootOptions R{};
  R.SubCommand = ASF_RETURN_BOOT_OPTIONS;
  R.Version = kAsfVersion;
  // 4542 is 0x11BE, so in this little-endian host's memory the field reads 00 00 11 BE.
  R.IanaId = kAsfIana;
  R.SpecialCommand = SpecialCommand;
  R.SpecialCommandParam2 = Parameter2;
  R.BootOptionsMask = BootOptionsMask;
  return R;
}

AsfBootOptionsStandIn::AsfBootOptionsStandIn(Firmware &Fw, Placement Where)
    : StandIn(Fw, gAsfBootOptionsProtocolGuid, &Table_) {
  Table_.GetBootOptions = GetBootOptions;
  Begin(Where);
}

EFI_STATUS EFIAPI AsfBootOptionsStandIn::GetBootOptions(AsfBootOptionsProtocol *This, AsfBootOptions **Record) {
  return Firmware::Service([&] {
    auto &S = FromThis<AsfBootOptionsStandIn>(This);
    AsfBootOptionsCall C;
    C.This = This;
    C.Record = Record;
    auto [Status, Index] = S.AskStatus(S.Answers, S.Calls, C);
    // Record matters only on success, so a scripted error is returned even when the pointer is
    // NULL. The caller gets the address of the member, and a later RequestBoot therefore changes
    // what it sees there.
    if (!EFI_ERROR(Status)) {
      if (Record == nullptr) {
        ReportFault("GetBootOptions was called without its output pointer");
        return EFI_INVALID_PARAMETER;
      }
      *Record = &S.Record;
    }
    return Status;
  });
}

}  // namespace sim
