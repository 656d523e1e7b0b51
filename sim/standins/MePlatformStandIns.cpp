/*
 * Implements three small protocols by filling a function table in the constructor and then calling
 * Begin. Their functions receive no This pointer, so each finds its object through the protocol's
 * GUID with Located, records the call in Calls and takes its result from Answers. The USB filter
 * also works in the other direction: Admit calls a callback that Callback picks out of the
 * recorded registrations.
 */
#include "MePlatformStandIns.h"

namespace sim {

// ---- MeUnlockPolicyProtocol -----------------------------------------------------

MeUnlockPolicyStandIn::MeUnlockPolicyStandIn(Firmware &Fw, Placement Where)
    : StandIn(Fw, gMeUnlockPolicyProtocolGuid, &Table_) {
  Table_.IsUnlockPermitted = IsUnlockPermitted;
  Begin(Where);
}

BOOLEAN EFIAPI MeUnlockPolicyStandIn::IsUnlockPermitted() {
  return Firmware::Service([] {
    auto &S = Located<MeUnlockPolicyStandIn>(gMeUnlockPolicyProtocolGuid);
    // The answer is known only after Ask has filed the record, so it is added to the record
    // through Index.
    auto [Permitted, Index] = S.Ask(S.Answers, S.Calls, MeUnlockPolicyCall{});
    S.Calls[Index].Permitted = Permitted;
    return Permitted;
  });
}

// ---- BootModeQueryProtocol --------------------------------------------------------

BootModeQueryStandIn::BootModeQueryStandIn(Firmware &Fw, UINT32 V, Placement Where)
    : StandIn(Fw, gBootModeQueryProtocolGuid, &Table_), Value(V) {
  Table_.QueryBootMode = QueryBootMode;
  Begin(Where);
}

EFI_STATUS EFIAPI BootModeQueryStandIn::QueryBootMode(UINT32 *Value) {
  return Firmware::Service([&] {
    auto &S = Located<BootModeQueryStandIn>(gBootModeQueryProtocolGuid);
    BootModeQueryCall C;
    C.Value = Value;
    if (Value == nullptr) {
      // Refused before *Value is read and without passing Answers, so a scripted answer is not
      // used up.
      return S.Refuse(S.Calls, C, EFI_INVALID_PARAMETER);
    }
    C.ValueBefore = *Value;
    auto [Status, Index] = S.AskStatus(S.Answers, S.Calls, C);
    auto &R = S.Calls[Index];
    // On an error the caller's preset stays in *Value and Written stays empty.
    if (!EFI_ERROR(Status)) {
      *Value = S.Value;
      R.Written = S.Value;
    }
    return Status;
  });
}

// ---- UsbPortFilterProtocol -------------------------------------------------------

UsbPortFilterStandIn::UsbPortFilterStandIn(Firmware &Fw, Placement Where)
    : StandIn(Fw, gUsbPortFilterProtocolGuid, &Table_) {
  Table_.RegisterAdmissionCallback = RegisterAdmissionCallback;
  Begin(Where);
}

USB_PORT_ADMISSION UsbPortFilterStandIn::Callback() const {
  // Searches from the newest call back, so a failed registration does not displace an earlier one:
  // A accepted, then B refused, still gives A. An accepted NULL ends the search too and leaves no
  // callback.
  for (auto It = Calls.rbegin(); It != Calls.rend(); ++It) {
    if (!EFI_ERROR(It->Status)) {
      return It->Callback;
    }
  }
  return nullptr;
}

std::optional<bool> UsbPortFilterStandIn::Admit(const std::optional<std::vector<uint8_t>> &InterfaceDescriptor,
                                                UINT8 Port, bool WithContext, bool WithDevice) {
  USB_PORT_ADMISSION Fn = Callback();
  if (Fn == nullptr) {
    return std::nullopt;
  }
  // The callback may keep nothing of the descriptor, so a copy will do.
  std::vector<uint8_t> Descriptor = InterfaceDescriptor.value_or(std::vector<uint8_t>{});
  BOOLEAN Admitted = FALSE;
  Guarded([&] {
    // A missing descriptor goes in as NULL, which differs from a descriptor that is present but
    // too short.
    Admitted = Fn(WithContext ? &Context_ : nullptr, InterfaceDescriptor ? Descriptor.data() : nullptr,
                  WithDevice ? &Device_ : nullptr, Port);
  });
  return Admitted != FALSE;
}

EFI_STATUS EFIAPI UsbPortFilterStandIn::RegisterAdmissionCallback(USB_PORT_ADMISSION Callback) {
  return Firmware::Service([&] {
    auto &S = Located<UsbPortFilterStandIn>(gUsbPortFilterProtocolGuid);
    UsbPortFilterCall C;
    C.Callback = Callback;
    return S.AskStatus(S.Answers, S.Calls, C).first;
  });
}

}  // namespace sim
