// FileSystemExclusionProtocol: a marker another firmware component installs on
// a file-system handle that must not be searched for the removable-media
// default boot file. The boot manager library honours it only for file
// systems whose path has no USB node. No interface.
#pragma once

#include "Uefi.h"

#define FILE_SYSTEM_EXCLUSION_PROTOCOL_GUID { 0xe03fcec9, 0xf871, 0x4cae, { 0xbb, 0xc3, 0x34, 0x6e, 0xe3, 0x20, 0x79, 0xf0 } }
inline EFI_GUID gFileSystemExclusionProtocolGuid = FILE_SYSTEM_EXCLUSION_PROTOCOL_GUID;
