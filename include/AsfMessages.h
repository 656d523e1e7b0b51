// DMTF Alert Standard Format 2.0 Management Control messages that Tarvik
// sends to the management engine through MeMessageProtocol. The engine receives the bytes unchanged, so the layout
// is byte-exact.
#pragma once

#include "Uefi.h"

inline constexpr UINT8 ASF_COMMAND_MANAGEMENT_CONTROL = 0x02;
inline constexpr UINT8 ASF_SUBCOMMAND_START_WATCHDOG = 0x13;
inline constexpr UINT8 ASF_SUBCOMMAND_STOP_WATCHDOG = 0x14;
inline constexpr UINT8 ASF_VERSION_NUMBER = 0x10;

#pragma pack(push, 1)

struct AsfStartWatchdogMessage {
  UINT8 Command;        // ASF_COMMAND_MANAGEMENT_CONTROL
  UINT8 ByteCount;      // bytes that follow: 18
  UINT8 SubCommand;     // ASF_SUBCOMMAND_START_WATCHDOG
  UINT8 VersionNumber;  // ASF_VERSION_NUMBER
  UINT16 TimerValue;    // little-endian
  UINT8 EventSensorType;
  UINT8 EventType;
  UINT8 EventOffset;
  UINT8 EventSourceType;  // ASF_WATCHDOG_SOURCE_BIOS or ASF_WATCHDOG_SOURCE_OS
  UINT8 EventSeverity;
  UINT8 SensorDevice;
  UINT8 SensorNumber;
  UINT8 Entity;
  UINT8 EntityInstance;
  UINT8 EventData[5];  // EventData[1] is ASF_WATCHDOG_DATA2_BIOS or ASF_WATCHDOG_DATA2_OS
};
static_assert(sizeof(AsfStartWatchdogMessage) == 20);
static_assert(offsetof(AsfStartWatchdogMessage, TimerValue) == 4);
static_assert(offsetof(AsfStartWatchdogMessage, EventSensorType) == 6);
static_assert(offsetof(AsfStartWatchdogMessage, EventSourceType) == 9);
static_assert(offsetof(AsfStartWatchdogMessage, SensorDevice) == 11);
static_assert(offsetof(AsfStartWatchdogMessage, Entity) == 13);
static_assert(offsetof(AsfStartWatchdogMessage, EventData) == 15);

struct AsfStopWatchdogMessage {
  UINT8 Command;        // ASF_COMMAND_MANAGEMENT_CONTROL
  UINT8 ByteCount;      // bytes that follow: 2
  UINT8 SubCommand;     // ASF_SUBCOMMAND_STOP_WATCHDOG
  UINT8 VersionNumber;  // ASF_VERSION_NUMBER
};
static_assert(sizeof(AsfStopWatchdogMessage) == 4);

#pragma pack(pop)

inline constexpr UINT8 ASF_START_WATCHDOG_BYTE_COUNT = sizeof(AsfStartWatchdogMessage) - 2;
inline constexpr UINT8 ASF_STOP_WATCHDOG_BYTE_COUNT = sizeof(AsfStopWatchdogMessage) - 2;

// Field values of the watchdog start message.
inline constexpr UINT8 ASF_WATCHDOG_EVENT_SENSOR_TYPE = 0x23;  // watchdog 2
inline constexpr UINT8 ASF_WATCHDOG_EVENT_TYPE = 0x6F;         // sensor-specific
inline constexpr UINT8 ASF_WATCHDOG_EVENT_OFFSET = 0x00;
inline constexpr UINT8 ASF_WATCHDOG_SOURCE_BIOS = 0x00;
inline constexpr UINT8 ASF_WATCHDOG_SOURCE_OS = 0x48;
inline constexpr UINT8 ASF_WATCHDOG_EVENT_SEVERITY = 0x10;
inline constexpr UINT8 ASF_WATCHDOG_SENSOR_DEVICE = 0xFF;
inline constexpr UINT8 ASF_WATCHDOG_SENSOR_NUMBER = 0xFF;
inline constexpr UINT8 ASF_WATCHDOG_ENTITY = 0x00;
inline constexpr UINT8 ASF_WATCHDOG_ENTITY_INSTANCE = 0x00;
inline constexpr UINT8 ASF_WATCHDOG_DATA1 = 0x40;
inline constexpr UINT8 ASF_WATCHDOG_DATA2_BIOS = 0x02;
inline constexpr UINT8 ASF_WATCHDOG_DATA2_OS = 0x04;
