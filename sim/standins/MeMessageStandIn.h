// MeMessageProtocol stand-in: the platform's channel to the management
// engine. Every message sent is recorded as the bytes it held when sent,
// with the routing bytes, so a test compares the ASF watchdog messages byte
// for byte. The engine reports MeMode (normal unless set) and MeStatus
// (0 unless set); every call answers EFI_SUCCESS unless scripted.
//
//   sim::MeMessageStandIn Me(fw);
//   Me.MeStatus = 0x200;              // the engine is not ready
//   ... EXPECT_EQ(Me.Sent.at(0).Bytes, (std::vector<uint8_t>{0x02, 0x02, 0x14, 0x10}));
#pragma once

#include <vector>

#include "Protocol/MeMessageProtocol.h"
#include "StandIn.h"

namespace sim {

struct MeMessageSent : RecordStamp {
  UINT32 Reserved = 0;
  VOID *Message = nullptr;  // as passed
  UINT32 Length = 0;
  std::vector<uint8_t> Bytes;  // Length bytes at Message when it was sent
  UINT8 Route1 = 0;
  UINT8 Route2 = 0;
  EFI_STATUS Status = EFI_SUCCESS;
};

struct MeQueryCall : RecordStamp {
  bool Mode = false;  // GetMeMode rather than GetMeStatus
  UINT32 *Out = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
  std::optional<UINT32> Written;
};

class MeMessageStandIn : public StandIn {
 public:
  explicit MeMessageStandIn(Firmware &Fw, Placement Where = Placement::Published);

  UINT32 MeMode = ME_MODE_NORMAL;
  UINT32 MeStatus = 0;
  // A query writes its value unless its answer is an error.
  Script<EFI_STATUS, MeQueryCall> GetMeMode{EFI_SUCCESS};
  Script<EFI_STATUS, MeQueryCall> GetMeStatus{EFI_SUCCESS};
  Script<EFI_STATUS, MeMessageSent> SendMessage{EFI_SUCCESS};

  std::vector<MeMessageSent> Sent;
  std::vector<MeQueryCall> Queries;

 private:
  static EFI_STATUS EFIAPI SendFn(UINT32 Reserved, VOID *Message, UINT32 Length, UINT8 Route1, UINT8 Route2);
  static EFI_STATUS EFIAPI GetStatusFn(UINT32 *Status);
  static EFI_STATUS EFIAPI GetModeFn(UINT32 *Mode);
  EFI_STATUS Query(bool Mode, UINT32 *Out);

  MeMessageProtocol Table_{};
};

}  // namespace sim
