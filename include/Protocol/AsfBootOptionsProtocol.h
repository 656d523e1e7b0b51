// AsfBootOptionsProtocol: hands out the boot options that the management
// engine's remote console set for this boot, as an ASF Return Boot Options
// record. Tarvik fetches the record once per boot and carries out the request
// (USB-redirection, network, disk or CD/DVD boot); Tarvik never writes it.
#pragma once

#include "Uefi.h"

#define ASF_BOOT_OPTIONS_PROTOCOL_GUID { 0x45de9920, 0xcd54, 0x446a, { 0xa0, 0x3c, 0x22, 0xe6, 0xfb, 0xb4, 0x51, 0xe4 } }
inline EFI_GUID gAsfBootOptionsProtocolGuid = ASF_BOOT_OPTIONS_PROTOCOL_GUID;

#pragma pack(push, 1)

// The DMTF ASF 2.0 Return Boot Options response.
struct AsfBootOptions {
  UINT8 SubCommand;  // ASF_RETURN_BOOT_OPTIONS when a boot request is present
  UINT8 Version;
  UINT32 IanaId;
  UINT8 SpecialCommand;  // ASF_SPECIAL_COMMAND_*
  UINT8 SpecialCommandParam1;
  UINT8 SpecialCommandParam2;  // bit 0: USB interface of the redirection device
  UINT16 BootOptionsMask;      // little-endian
  UINT16 OemParameters;
};
static_assert(sizeof(AsfBootOptions) == 13);
static_assert(offsetof(AsfBootOptions, IanaId) == 2);
static_assert(offsetof(AsfBootOptions, SpecialCommand) == 6);
static_assert(offsetof(AsfBootOptions, SpecialCommandParam1) == 7);
static_assert(offsetof(AsfBootOptions, SpecialCommandParam2) == 8);
static_assert(offsetof(AsfBootOptions, BootOptionsMask) == 9);
static_assert(offsetof(AsfBootOptions, OemParameters) == 11);

#pragma pack(pop)

inline constexpr UINT8 ASF_RETURN_BOOT_OPTIONS = 0x16;

inline constexpr UINT8 ASF_SPECIAL_COMMAND_FORCE_PXE = 0x01;
inline constexpr UINT8 ASF_SPECIAL_COMMAND_FORCE_HARD_DRIVE = 0x02;
inline constexpr UINT8 ASF_SPECIAL_COMMAND_FORCE_HARD_DRIVE_SAFE_MODE = 0x03;
inline constexpr UINT8 ASF_SPECIAL_COMMAND_FORCE_DIAGNOSTIC = 0x04;
inline constexpr UINT8 ASF_SPECIAL_COMMAND_FORCE_CD_DVD = 0x05;

inline constexpr UINT8 ASF_USBR_INTERFACE_MASK = 0x01;

struct AsfBootOptionsProtocol;

// On success *Record points to a record that stays valid for the rest of the
// boot.
typedef EFI_STATUS(EFIAPI *ASF_BOOT_OPTIONS_GET)(AsfBootOptionsProtocol *This, AsfBootOptions **Record);

struct AsfBootOptionsProtocol {
  VOID *Reserved0[3];
  ASF_BOOT_OPTIONS_GET GetBootOptions;  // slot 3
};
static_assert(offsetof(AsfBootOptionsProtocol, GetBootOptions) == 3 * sizeof(VOID *));
