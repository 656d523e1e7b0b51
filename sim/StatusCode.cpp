// The status code runtime protocol: every ReportStatusCode lands in the
// recorder with its type, value, instance, caller GUID and extended data.
#include <cstring>

#include "Firmware.h"
#include "Protocol/StatusCode.h"

namespace sim {

namespace {
EFI_STATUS EFIAPI ReportStatusCode(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value, UINT32 Instance,
                                   const EFI_GUID *CallerId, EFI_STATUS_CODE_DATA *Data) {
  return Firmware::Service([&] {
    auto &Fw = Firmware::Current();
    StatusCodeRecord R;
    // The stamp is taken before the header check, so a refused call uses up a sequence number
    // without leaving a record.
    static_cast<RecordStamp &>(R) = Fw.Record().Stamp();
    R.Type = Type;
    R.Value = Value;
    R.Instance = Instance;
    if (CallerId != nullptr) {
      R.HasCallerId = true;
      R.CallerId = *CallerId;
    }
    if (Data != nullptr) {
      // HeaderSize decides where the payload starts; a smaller value would put that start inside
      // the header's own fields.
      if (Data->HeaderSize < sizeof(EFI_STATUS_CODE_DATA)) {
        ReportFault("ReportStatusCode with a data header of " + std::to_string(Data->HeaderSize) + " bytes");
        return EFI_INVALID_PARAMETER;
      }
      R.HasData = true;
      R.DataType = Data->Type;
      // The payload is found by HeaderSize rather than sizeof, so a longer header is skipped
      // whole: with HeaderSize 24 and Size 4, bytes 24 to 27 are recorded.
      auto *Bytes = reinterpret_cast<const uint8_t *>(Data) + Data->HeaderSize;
      R.Data.assign(Bytes, Bytes + Data->Size);
    }
    Fw.Record().StatusCodes.push_back(std::move(R));
    return EFI_SUCCESS;
  });
}

constinit EFI_STATUS_CODE_PROTOCOL gStatusCode = {ReportStatusCode};
}  // namespace

void InstallStatusCode(Firmware &Fw) { Fw.Handles().Add(gEfiStatusCodeRuntimeProtocolGuid, &gStatusCode); }

}  // namespace sim
