// Identities of the images: the two deliverables and the firmware-volume
// files they start or read.
#pragma once

#include "Uefi.h"

// Penlow's firmware file GUID. The same GUID names Penlow's HII package lists
// and is Penlow's caller identifier in status codes and display ownership.
// Launchers find Penlow's file by it.
#define PENLOW_FILE_GUID { 0x9d8243e8, 0x8381, 0x453d, { 0xac, 0xeb, 0xc3, 0x50, 0xee, 0x77, 0x57, 0xca } }

// Tarvik's caller identifier: the GUID of its HII package lists (Penlow reads
// the texts of Tarvik's extension records through it) and of its status codes.
#define TARVIK_CALLER_GUID { 0xd77c900d, 0xa1c7, 0x41c5, { 0xb9, 0x89, 0x0c, 0x3d, 0x37, 0xfc, 0xa4, 0x32 } }

// Tarvik's firmware file GUID. Nothing in the images looks Tarvik up by file;
// this is the name under which our firmware-volume builder and reference
// platform store the driver (a GUID of this project's own).
#define TARVIK_FILE_GUID { 0x63846a81, 0xc728, 0x48b8, { 0x9d, 0x58, 0xc0, 0x1c, 0x70, 0x1e, 0x74, 0x5d } }

inline EFI_GUID gPenlowFileGuid = PENLOW_FILE_GUID;
inline EFI_GUID gTarvikCallerGuid = TARVIK_CALLER_GUID;
inline EFI_GUID gTarvikFileGuid = TARVIK_FILE_GUID;

// ---- Firmware applications started by the Startup Menu ----------------------
//
// Files in a firmware volume, supplied by the platform. Penlow loads them from
// its own volume, else from any volume that holds the file, and passes the
// load options below.

#define SETUP_APPLICATION_FILE_GUID { 0x96d0626b, 0x71d5, 0x4001, { 0xac, 0x71, 0xe0, 0x5b, 0x10, 0x3b, 0xd4, 0x5d } }
#define DIAGNOSTICS_APPLICATION_FILE_GUID { 0xaf8898c9, 0x9b92, 0x4556, { 0x83, 0x18, 0xe4, 0x25, 0xc9, 0xde, 0x0a, 0x65 } }
#define OPTION_ROM_MANAGER_APPLICATION_FILE_GUID { 0xc426c295, 0x9829, 0x441e, { 0x93, 0x1e, 0x9c, 0xe3, 0x5e, 0x3f, 0x9f, 0xe6 } }
#define BOOT_MENU_APPLICATION_FILE_GUID { 0xeb6b71c3, 0x0659, 0x4a8a, { 0x8a, 0xe1, 0xda, 0xd2, 0xf5, 0x19, 0x2c, 0x62 } }
#define FIRMWARE_UPDATE_APPLICATION_FILE_GUID { 0xb1dac9bd, 0x132e, 0x4f9f, { 0xb2, 0xca, 0x14, 0xfd, 0xc6, 0x5b, 0xd6, 0x61 } }

inline EFI_GUID gSetupApplicationFileGuid = SETUP_APPLICATION_FILE_GUID;
inline EFI_GUID gDiagnosticsApplicationFileGuid = DIAGNOSTICS_APPLICATION_FILE_GUID;
inline EFI_GUID gOptionRomManagerApplicationFileGuid = OPTION_ROM_MANAGER_APPLICATION_FILE_GUID;
inline EFI_GUID gBootMenuApplicationFileGuid = BOOT_MENU_APPLICATION_FILE_GUID;
inline EFI_GUID gFirmwareUpdateApplicationFileGuid = FIRMWARE_UPDATE_APPLICATION_FILE_GUID;

// The setup application takes one byte: "1" opens System Information, "2"
// the BIOS setup.
inline constexpr UINT8 SETUP_LOAD_OPTION_SYSTEM_INFORMATION = 0x31;
inline constexpr UINT8 SETUP_LOAD_OPTION_BIOS_SETUP = 0x32;

// The boot menu application without load options is the Boot Menu; with this
// one byte it starts a network boot.
inline constexpr UINT8 BOOT_MENU_LOAD_OPTION_NETWORK_BOOT = 0x01;

// The firmware update application takes a 24-byte block whose first byte is
// 0x17 (23, the number of bytes that follow) and whose other bytes are zero.
inline constexpr UINT32 FIRMWARE_UPDATE_LOAD_OPTIONS_SIZE = 24;
inline constexpr UINT8 FIRMWARE_UPDATE_LOAD_OPTION_LENGTH_BYTE = 0x17;

// ---- Legacy option ROM images read by Tarvik ---------------------------------
//
// Firmware files whose first raw section is a PCI option ROM image; Tarvik
// installs them through the legacy BIOS for the PCI devices they name.

#define OPTION_ROM_FILE_0_GUID { 0xc865fbe5, 0x112c, 0xaf43, { 0x9f, 0xae, 0x90, 0x5c, 0x50, 0xea, 0xb3, 0x8d } }
#define OPTION_ROM_FILE_1_GUID { 0x70727203, 0x5519, 0x480a, { 0xb2, 0x0f, 0xac, 0x05, 0xd6, 0x44, 0x91, 0xe6 } }

inline EFI_GUID gOptionRomFile0Guid = OPTION_ROM_FILE_0_GUID;
inline EFI_GUID gOptionRomFile1Guid = OPTION_ROM_FILE_1_GUID;
