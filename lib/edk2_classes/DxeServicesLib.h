// DxeServicesLib functions with EDK II's names and signatures: sections of
// firmware files and whole files named by a device path.
#pragma once

#include "DevicePathLib.h"
#include "PiFirmwareFile.h"
#include "Uefi.h"

// Reads instance SectionInstance of a section of type SectionType from the
// firmware file NameGuid into a new pool buffer (*Buffer, *Size). A TE
// section asked for and not present is looked for as PE32 too.
//
// GetSectionFromFv searches the firmware volume this image was loaded from;
// GetSectionFromAnyFv searches that volume first, then every other one.
EFI_STATUS GetSectionFromFv(const EFI_GUID *NameGuid, EFI_SECTION_TYPE SectionType, UINTN SectionInstance,
                            VOID **Buffer, UINTN *Size);
EFI_STATUS GetSectionFromAnyFv(const EFI_GUID *NameGuid, EFI_SECTION_TYPE SectionType, UINTN SectionInstance,
                               VOID **Buffer, UINTN *Size);

// Reads the whole file that FilePath names into a new pool buffer, or NULL.
// The device that the path reaches decides how:
//   - a firmware volume: the path continues with a PIWG firmware-file node;
//     the file's PE32 section, else the whole file;
//   - a simple file system: the path continues with file-path nodes, opened
//     one after the other (a path may be split across several nodes);
//   - LoadFile2 (only when BootPolicy is FALSE), then LoadFile.
// *FileSize is the file's size, 0 when no file was read. *AuthenticationStatus
// is the firmware volume's authentication status (0 for the other kinds).
VOID *GetFileBufferByFilePath(BOOLEAN BootPolicy, const EFI_DEVICE_PATH_PROTOCOL *FilePath, UINTN *FileSize,
                              UINT32 *AuthenticationStatus);
