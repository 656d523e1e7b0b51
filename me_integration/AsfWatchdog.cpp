#include "AsfWatchdog.h"

#include "AsfMessages.h"
#include "MeState.h"
#include "Protocol/MeMessageProtocol.h"
#include "ProtocolLookup.h"

namespace {

// Status bits that may be set while the engine takes messages; any other
// bit means it is not ready for them.
constexpr UINT32 kMeStatusAllowed = 0x180;

// GetMeMode's and GetMeStatus' answers are preset to values that fail the
// checks, so a call that writes nothing does not pass.
constexpr UINT32 kMeModeUnknown = 3;
constexpr UINT32 kMeStatusUnknown = MAX_UINT32;

// The engine, when it is there, in normal mode and ready for a message.
MeMessageProtocol *ReadyEngine() {
  auto *Me = LocateInterface<MeMessageProtocol>(&gMeMessageProtocolGuid);
  if (Me == NULL || Me->GetMeMode == NULL || Me->GetMeStatus == NULL || Me->SendMessage == NULL) {
    return NULL;
  }
  UINT32 Mode = kMeModeUnknown;
  if (EFI_ERROR(Me->GetMeMode(&Mode)) || Mode != ME_MODE_NORMAL) {
    return NULL;
  }
  UINT32 Status = kMeStatusUnknown;
  if (EFI_ERROR(Me->GetMeStatus(&Status)) || (Status & ~kMeStatusAllowed) != 0) {
    return NULL;
  }
  return Me;
}

// The send status is not passed on: the boot goes on either way.
VOID Send(MeMessageProtocol *Me, VOID *Message, UINT32 Length) {
  Me->SendMessage(0, Message, Length, ME_MESSAGE_ROUTE_ASF_1, ME_MESSAGE_ROUTE_ASF_2);
}

}  // namespace

BOOLEAN WatchdogEnabled() {
  if (EFI_ERROR(LookupMePlatformHob())) {
    return FALSE;
  }
  if (EFI_ERROR(LookupAmtPolicyBlock()) || (gMe.PolicyBlock->MePolicyFlags & ME_POLICY_FLAG_WATCHDOG) == 0) {
    return FALSE;
  }
  UINT8 Flags = gMe.PlatformHob->Flags;
  return (Flags & ME_PLATFORM_FLAG_WATCHDOG_SUPPORTED) != 0 && (Flags & ME_PLATFORM_FLAG_WATCHDOG_ENABLED) != 0;
}

VOID StartWatchdog(BOOLEAN Os) {
  if (!WatchdogEnabled()) {
    return;
  }
  UINT16 Timeout = Os ? gMe.PlatformHob->OsWatchdogTimeout : gMe.PlatformHob->BiosWatchdogTimeout;
  if (Timeout == 0) {
    return;
  }
  MeMessageProtocol *Me = ReadyEngine();
  if (Me == NULL) {
    return;
  }
  AsfStartWatchdogMessage Message = {
      .Command = ASF_COMMAND_MANAGEMENT_CONTROL,
      .ByteCount = ASF_START_WATCHDOG_BYTE_COUNT,
      .SubCommand = ASF_SUBCOMMAND_START_WATCHDOG,
      .VersionNumber = ASF_VERSION_NUMBER,
      .TimerValue = Timeout,  // little-endian, as the message carries it
      .EventSensorType = ASF_WATCHDOG_EVENT_SENSOR_TYPE,
      .EventType = ASF_WATCHDOG_EVENT_TYPE,
      .EventOffset = ASF_WATCHDOG_EVENT_OFFSET,
      .EventSourceType = Os ? ASF_WATCHDOG_SOURCE_OS : ASF_WATCHDOG_SOURCE_BIOS,
      .EventSeverity = ASF_WATCHDOG_EVENT_SEVERITY,
      .SensorDevice = ASF_WATCHDOG_SENSOR_DEVICE,
      .SensorNumber = ASF_WATCHDOG_SENSOR_NUMBER,
      .Entity = ASF_WATCHDOG_ENTITY,
      .EntityInstance = ASF_WATCHDOG_ENTITY_INSTANCE,
      .EventData = {ASF_WATCHDOG_DATA1, Os ? ASF_WATCHDOG_DATA2_OS : ASF_WATCHDOG_DATA2_BIOS, 0, 0, 0},
  };
  Send(Me, &Message, sizeof(Message));
}

VOID StopWatchdog() {
  if (!WatchdogEnabled()) {
    return;
  }
  MeMessageProtocol *Me = ReadyEngine();
  if (Me == NULL) {
    return;
  }
  AsfStopWatchdogMessage Message = {
      .Command = ASF_COMMAND_MANAGEMENT_CONTROL,
      .ByteCount = ASF_STOP_WATCHDOG_BYTE_COUNT,
      .SubCommand = ASF_SUBCOMMAND_STOP_WATCHDOG,
      .VersionNumber = ASF_VERSION_NUMBER,
  };
  Send(Me, &Message, sizeof(Message));
}
