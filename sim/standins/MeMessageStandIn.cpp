/*
 * Serves the message channel to the management engine and its two queries. A send is recorded with
 * a copy of its bytes before the script is asked, so later changes to the caller's buffer do not
 * show. The queries share one routine, which hands out a preset value when the scripted status is
 * a success.
 */
#include "MeMessageStandIn.h"

#include "CallCopies.h"

namespace sim {

MeMessageStandIn::MeMessageStandIn(Firmware &Fw, Placement Where) : StandIn(Fw, gMeMessageProtocolGuid, &Table_) {
  Table_.SendMessage = SendFn;
  Table_.GetMeStatus = GetStatusFn;
  Table_.GetMeMode = GetModeFn;
  Begin(Where);
}

EFI_STATUS MeMessageStandIn::Query(bool Mode, UINT32 *Out) {
  MeQueryCall C;
  C.Mode = Mode;
  C.Out = Out;
  // Mode selects the script here and the value below, so status and mode can be scripted apart
  // although both are recorded in Queries.
  auto [Status, Index] = AskStatus(Mode ? GetMeMode : GetMeStatus, Queries, C);
  auto &R = Queries[Index];
  if (!EFI_ERROR(Status)) {
    if (Out == nullptr) {
      ReportFault("a management engine query was called without its output pointer");
      return EFI_INVALID_PARAMETER;
    }
    *Out = Mode ? MeMode : MeStatus;
    // Written stays empty after an error answer, which tells such a query from one that wrote 0.
    R.Written = *Out;
  }
  return Status;
}

EFI_STATUS EFIAPI MeMessageStandIn::SendFn(UINT32 Reserved, VOID *Message, UINT32 Length, UINT8 Route1,
                                           UINT8 Route2) {
  return Firmware::Service([&] {
    auto &S = Located<MeMessageStandIn>(gMeMessageProtocolGuid);
    MeMessageSent M;
    M.Reserved = Reserved;
    M.Message = Message;
    M.Length = Length;
    M.Bytes = BytesAt(Message, Length);
    M.Route1 = Route1;
    M.Route2 = Route2;
    // A null message of length 0 still goes to the script, while one of length 4 is refused.
    // Copying the bytes before this check is harmless, as BytesAt gives an empty vector for null.
    if (Message == nullptr && Length != 0) {
      // The engine's driver refuses it; the record shows no bytes.
      return S.Refuse(S.Sent, M, EFI_INVALID_PARAMETER);
    }
    return S.AskStatus(S.SendMessage, S.Sent, M).first;
  });
}

EFI_STATUS EFIAPI MeMessageStandIn::GetStatusFn(UINT32 *Status) {
  return Firmware::Service([&] { return Located<MeMessageStandIn>(gMeMessageProtocolGuid).Query(false, Status); });
}

EFI_STATUS EFIAPI MeMessageStandIn::GetModeFn(UINT32 *Mode) {
  return Firmware::Service([&] { return Located<MeMessageStandIn>(gMeMessageProtocolGuid).Query(true, Mode); });
}

}  // namespace sim
