#include "BootDeviceStandIns.h"

#include <algorithm>

#include "PathBytes.h"

namespace sim {

// ---- BootDeviceFilterProtocol ------------------------------------------------------

BootDeviceFilterStandIn::BootDeviceFilterStandIn(Firmware &Fw, Placement Where)
    : StandIn(Fw, gBootDeviceFilterProtocolGuid, &Table_) {
  Table_.FilterBootDevice = FilterBootDevice;
  Begin(Where);
}

BootDeviceFilterStandIn::Answer::Fn BootDeviceFilterStandIn::LeaveOut(std::vector<std::vector<uint8_t>> Paths) {
  // Whole byte vectors are compared, so a path that is only a prefix of a listed one is let
  // through, and an empty list lets every device through.
  return [Paths = std::move(Paths)](const BootDeviceFilterCall &C) {
    bool Listed = std::find(Paths.begin(), Paths.end(), C.DevicePath) != Paths.end();
    return FilterAnswer::Decide(!Listed);
  };
}

EFI_STATUS EFIAPI BootDeviceFilterStandIn::FilterBootDevice(EFI_DEVICE_PATH_PROTOCOL *DevicePath, BOOLEAN *Include) {
  return Firmware::Service([&] {
    auto &S = Located<BootDeviceFilterStandIn>(gBootDeviceFilterProtocolGuid);
    BootDeviceFilterCall C;
    C.Path = DevicePath;
    C.DevicePath = PathBytes(DevicePath);
    C.Include = Include;
    if (Include == nullptr) {
      return S.Refuse(S.Calls, C, EFI_INVALID_PARAMETER);
    }
    // Read only after the null check, and before the script can change anything.
    C.IncludeBefore = *Include;
    auto [A, Index] = S.Ask(S.Answers, S.Calls, C);
    // C is a separate local object, so the outcome must go into the stored record, reached by its
    // index.
    auto &R = S.Calls[Index];
    R.Status = A.Status;
    // An answer built by Fail carries no Include, so the caller's variable keeps its value and
    // Written stays empty.
    if (A.Include) {
      *Include = *A.Include;
      R.Written = A.Include;
    }
    return A.Status;
  });
}

// ---- DeviceDescriptionProtocol -----------------------------------------------------

DeviceDescriptionStandIn::DeviceDescriptionStandIn(Firmware &Fw, std::u16string Text, EFI_HANDLE On)
    : StandIn(Fw, gDeviceDescriptionProtocolGuid, nullptr), Text_(std::move(Text)) {
  // The base is constructed before Text_, so the buffer's address can be handed over only here,
  // ahead of publishing.
  SetInterface(Text_.data());
  Begin(Placement::Deferred);
  PublishOn(On);
}

DeviceDescriptionStandIn::DeviceDescriptionStandIn(Firmware &Fw, std::u16string Text, const Device &On)
    : StandIn(Fw, gDeviceDescriptionProtocolGuid, nullptr), Text_(std::move(Text)) {
  SetInterface(Text_.data());
  Begin(Placement::Deferred);
  PublishOn(On);
}

}  // namespace sim
