// What the reference platform tells its management-engine driver (MeEngine,
// a boot-service driver in the platform's firmware volume) when it starts
// it: the answers of the engine's protocols. The platform passes the record
// as the driver's load options; the driver keeps a copy, so it answers the
// same for the rest of boot services, after the platform itself has ended.
#pragma once

#include "Protocol/AmtStateProtocol.h"
#include "Protocol/AsfBootOptionsProtocol.h"
#include "Uefi.h"

// The engine driver's file in the platform's firmware volume (a GUID of this
// project). The platform loads it itself, with the settings as load options.
#define ME_ENGINE_FILE_GUID                                                        \
  {                                                                                \
    0x5e2a7c41, 0x9d3b, 0x4f6e, { 0xb1, 0x7a, 0x2c, 0x84, 0x0e, 0x5f, 0x93, 0xd6 } \
  }
inline EFI_GUID gMeEngineFileGuid = ME_ENGINE_FILE_GUID;

struct MeEngineSettings {
  UINT32 Size;             // sizeof(MeEngineSettings); the driver refuses any other record
  BOOLEAN AmtState;        // install AmtStateProtocol
  BOOLEAN AsfBootOptions;  // install AsfBootOptionsProtocol
  BOOLEAN MeMessage;       // install MeMessageProtocol
  BOOLEAN Answers[(UINTN)AmtQuery::Count];
  UINT8 BootOptions[sizeof(::AsfBootOptions)];  // the record GetBootOptions hands out
  UINT32 Mode;                                  // GetMeMode's answer
  UINT32 Status;                                // GetMeStatus's answer
};
static_assert(sizeof(MeEngineSettings::BootOptions) == 13);
