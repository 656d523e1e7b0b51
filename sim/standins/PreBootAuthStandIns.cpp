/*
 * Records launches of a pre-boot application and serves a block of authentication data.
 * LaunchApplication finds its object from This and only notes the arguments before answering,
 * starting nothing. GetAuthData has no This and goes through the GUID; on success it gives the
 * caller a pool copy of Data.
 */
#include "PreBootAuthStandIns.h"

#include <cstring>

#include "CallCopies.h"

namespace sim {

// ---- PreBootAuthLauncherProtocol -----------------------------------------------------

PreBootAuthLauncherStandIn::PreBootAuthLauncherStandIn(Firmware &Fw, Placement Where)
    : StandIn(Fw, gPreBootAuthLauncherProtocolGuid, &Table_) {
  Table_.LaunchApplication = LaunchApplication;
  Begin(Where);
}

EFI_STATUS EFIAPI PreBootAuthLauncherStandIn::LaunchApplication(CHAR16 *Path, VOID *Data, UINT32 DataSize,
                                                                PreBootAuthLauncherProtocol *This) {
  return Firmware::Service([&] {
    auto &S = FromThis<PreBootAuthLauncherStandIn>(This);
    PreBootAuthLaunchCall C;
    C.Path = TextAt(Path);
    C.Data = Data;
    C.DataSize = DataSize;
    // Data keeps only the address; the bytes are kept as well, so a test can check them after the
    // caller has reused its buffer.
    C.DataBytes = BytesAt(Data, DataSize);
    C.This = This;
    C.Tpl = S.Fw().Events().CurrentTpl();
    return S.AskStatus(S.Answers, S.Calls, C).first;
  });
}

// ---- PreBootAuthDataProtocol -----------------------------------------------------------

std::vector<uint8_t> PreBootAuthDataStandIn::DefaultData() {
  return {0x57, 0x4D, 0x53, 0x49, 0x01, 0x00, 0x00, 0x00, 0xA5, 0x5A, 0xC3, 0x3C, 0x0F, 0xF0, 0x99, 0x66};
}

PreBootAuthDataStandIn::PreBootAuthDataStandIn(Firmware &Fw, std::vector<uint8_t> D, Placement Where)
    : StandIn(Fw, gPreBootAuthDataProtocolGuid, &Table_), Data(std::move(D)) {
  Table_.GetAuthData = GetAuthData;
  Begin(Where);
}

EFI_STATUS EFIAPI PreBootAuthDataStandIn::GetAuthData(VOID **Data, UINTN *Size) {
  return Firmware::Service([&] {
    auto &S = Located<PreBootAuthDataStandIn>(gPreBootAuthDataProtocolGuid);
    PreBootAuthDataCall C;
    C.Data = Data;
    C.Size = Size;
    // Both outputs are checked before the script is asked, so a refused call uses up no answer.
    if (Data == nullptr || Size == nullptr) {
      return S.Refuse(S.Calls, C, EFI_INVALID_PARAMETER);
    }
    // The scripted status is not final, as the allocation below can still fail, so each path
    // stores the status in the record itself.
    auto [Status, Index] = S.Ask(S.Answers, S.Calls, C);
    auto &R = S.Calls[Index];
    if (!EFI_ERROR(Status)) {
      void *Buffer = nullptr;
      // Empty data succeeds with a NULL buffer and size 0, without an allocation.
      if (!S.Data.empty()) {
        // Each call gets its own buffer, so a caller's changes do not reach Data. It is not freed
        // here.
        Buffer = S.Fw().Pool().Allocate(S.Data.size());
        // Returns before either output is written, so the caller's variables keep their values.
        if (Buffer == nullptr) {
          R.Status = EFI_OUT_OF_RESOURCES;
          return R.Status;
        }
        std::memcpy(Buffer, S.Data.data(), S.Data.size());
      }
      *Data = R.Buffer = Buffer;
      *Size = R.BufferSize = S.Data.size();
    }
    R.Status = Status;
    return Status;
  });
}

}  // namespace sim
