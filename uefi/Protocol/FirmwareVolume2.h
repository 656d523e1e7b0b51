// EFI_FIRMWARE_VOLUME2_PROTOCOL (PI 1.8, volume 3).
#pragma once

#include "../Uefi.h"
#include "../PiFirmwareFile.h"
#include "../PiFirmwareVolume.h"

// Gives access to a firmware volume by file name and section type, so that callers need not walk
// the stored headers. A caller can enumerate files with GetNextFile, then pass a GUID it returns
// to ReadFile or ReadSection. The file and section types come from the stored format, but volume
// and file attributes have their own encodings here.
#define EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID \
  { 0x220e73b6, 0x6bdb, 0x4413, { 0x84, 0x05, 0xb9, 0x74, 0xb1, 0x08, 0x61, 0x9a } }

typedef UINT64 EFI_FV_ATTRIBUTES;
typedef UINT32 EFI_FV_FILE_ATTRIBUTES;
typedef UINT32 EFI_FV_WRITE_POLICY;

#define EFI_FV2_READ_DISABLE_CAP 0x0000000000000001ULL
#define EFI_FV2_READ_ENABLE_CAP 0x0000000000000002ULL
#define EFI_FV2_READ_STATUS 0x0000000000000004ULL
#define EFI_FV2_WRITE_DISABLE_CAP 0x0000000000000008ULL
#define EFI_FV2_WRITE_ENABLE_CAP 0x0000000000000010ULL
#define EFI_FV2_WRITE_STATUS 0x0000000000000020ULL
#define EFI_FV2_LOCK_CAP 0x0000000000000040ULL
#define EFI_FV2_LOCK_STATUS 0x0000000000000080ULL
#define EFI_FV2_WRITE_POLICY_RELIABLE 0x0000000000000100ULL
#define EFI_FV2_READ_LOCK_CAP 0x0000000000001000ULL
#define EFI_FV2_READ_LOCK_STATUS 0x0000000000002000ULL
#define EFI_FV2_WRITE_LOCK_CAP 0x0000000000004000ULL
#define EFI_FV2_WRITE_LOCK_STATUS 0x0000000000008000ULL
// Holds a power of two in bits 16 to 20: 0x00030000 shifts down to 3, which means 8-byte
// alignment.
#define EFI_FV2_ALIGNMENT 0x00000000001F0000ULL

// The exponent itself, so 4 means 16 bytes. This differs from the indexed alignment bits in a
// stored file header, and EFI_FV_FILE_ATTRIB_FIXED likewise differs from FFS_ATTRIB_FIXED; do not
// copy one set of attributes into the other.
#define EFI_FV_FILE_ATTRIB_ALIGNMENT 0x0000001F
#define EFI_FV_FILE_ATTRIB_FIXED 0x00000100
#define EFI_FV_FILE_ATTRIB_MEMORY_MAPPED 0x00000200

#define EFI_FV_UNRELIABLE_WRITE 0x00000000
#define EFI_FV_RELIABLE_WRITE 0x00000001

// One element of the array given to WriteFile. Padding after Type and BufferSize brings the
// element to 32 bytes, which is the stride the volume uses to reach the next one.
struct EFI_FV_WRITE_FILE_DATA {
  EFI_GUID *NameGuid;
  EFI_FV_FILETYPE Type;
  EFI_FV_FILE_ATTRIBUTES FileAttributes;
  VOID *Buffer;
  UINT32 BufferSize;
};
static_assert(offsetof(EFI_FV_WRITE_FILE_DATA, FileAttributes) == 12);
static_assert(offsetof(EFI_FV_WRITE_FILE_DATA, Buffer) == 16);
static_assert(sizeof(EFI_FV_WRITE_FILE_DATA) == 32);

struct EFI_FIRMWARE_VOLUME2_PROTOCOL;

typedef EFI_STATUS(EFIAPI *EFI_FV_GET_ATTRIBUTES)(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                                  EFI_FV_ATTRIBUTES *FvAttributes);
// FvAttributes carries the requested settings in and, on success, the resulting settings out, so
// the caller's variable may change.
typedef EFI_STATUS(EFIAPI *EFI_FV_SET_ATTRIBUTES)(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                                  EFI_FV_ATTRIBUTES *FvAttributes);
// With *Buffer NULL the volume allocates the buffer from pool; the caller
// frees it.
typedef EFI_STATUS(EFIAPI *EFI_FV_READ_FILE)(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *NameGuid,
                                             VOID **Buffer, UINTN *BufferSize, EFI_FV_FILETYPE *FoundType,
                                             EFI_FV_FILE_ATTRIBUTES *FileAttributes,
                                             UINT32 *AuthenticationStatus);
// Same buffer rule as ReadFile; the section header is not returned.
typedef EFI_STATUS(EFIAPI *EFI_FV_READ_SECTION)(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                                const EFI_GUID *NameGuid, EFI_SECTION_TYPE SectionType,
                                                UINTN SectionInstance, VOID **Buffer, UINTN *BufferSize,
                                                UINT32 *AuthenticationStatus);
// NumberOfFiles is the number of elements at FileData, not a size in bytes.
typedef EFI_STATUS(EFIAPI *EFI_FV_WRITE_FILE)(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, UINT32 NumberOfFiles,
                                              EFI_FV_WRITE_POLICY WritePolicy, EFI_FV_WRITE_FILE_DATA *FileData);
// Key is a KeySize-byte buffer, zeroed before the first call.
typedef EFI_STATUS(EFIAPI *EFI_FV_GET_NEXT_FILE)(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, VOID *Key,
                                                 EFI_FV_FILETYPE *FileType, EFI_GUID *NameGuid,
                                                 EFI_FV_FILE_ATTRIBUTES *Attributes, UINTN *Size);
// BufferSize is in bytes: the space available going in, the size of the information coming out.
typedef EFI_STATUS(EFIAPI *EFI_FV_GET_INFO)(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                            const EFI_GUID *InformationType, UINTN *BufferSize, VOID *Buffer);
typedef EFI_STATUS(EFIAPI *EFI_FV_SET_INFO)(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                            const EFI_GUID *InformationType, UINTN BufferSize,
                                            const VOID *Buffer);

struct EFI_FIRMWARE_VOLUME2_PROTOCOL {
  EFI_FV_GET_ATTRIBUTES GetVolumeAttributes;
  EFI_FV_SET_ATTRIBUTES SetVolumeAttributes;
  // Passing NULL for Buffer itself returns the size, type and attributes without the data, unlike
  // a NULL *Buffer. A caller's buffer that is too small gets truncated data and a warning status,
  // which an error-only test does not catch.
  EFI_FV_READ_FILE ReadFile;
  // SectionInstance counts from zero among sections of the requested type, so 0 asks for the first
  // match.
  EFI_FV_READ_SECTION ReadSection;
  EFI_FV_WRITE_FILE WriteFile;
  // FileType is a filter going in and the type found coming out. Reset it before the next call, or
  // a search begun with EFI_FV_FILETYPE_ALL narrows to the last type seen. Keep passing the same
  // Key; EFI_NOT_FOUND ends the walk.
  EFI_FV_GET_NEXT_FILE GetNextFile;
  // Read this before allocating Key, as its size is the volume's choice. Four bytes of padding
  // follow to align ParentHandle at 56.
  UINT32 KeySize;
  EFI_HANDLE ParentHandle;
  EFI_FV_GET_INFO GetInfo;
  EFI_FV_SET_INFO SetInfo;
};
static_assert(offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, SetVolumeAttributes) == 8);
static_assert(offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, ReadFile) == 16);
static_assert(offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, ReadSection) == 24);
static_assert(offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, WriteFile) == 32);
static_assert(offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, GetNextFile) == 40);
static_assert(offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, KeySize) == 48);
static_assert(offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, ParentHandle) == 56);
static_assert(offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, GetInfo) == 64);
static_assert(offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, SetInfo) == 72);
static_assert(sizeof(EFI_FIRMWARE_VOLUME2_PROTOCOL) == 80);

inline EFI_GUID gEfiFirmwareVolume2ProtocolGuid = EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID;
