// Firmware file and section formats (PI 1.8, volume 3). Sizes are 24-bit
// little-endian byte triples and count the header. A file with
// FFS_ATTRIB_LARGE_FILE uses the 64-bit ExtendedSize of EFI_FFS_FILE_HEADER2;
// a section whose size reads 0xFFFFFF uses the 32-bit ExtendedSize of
// EFI_COMMON_SECTION_HEADER2.
#pragma once

#include "UefiBaseType.h"

// Gives names and byte layouts to the contents of a firmware volume so that a reader can overlay
// them on raw bytes. A walk starts at a file header, whose type and attributes tell what the file
// holds and how large its header is. The sections inside a file start with a common header, and
// its type byte selects the more specific layout to apply. The structures hold no pointers and do
// no checking, so a reader must bound a size before following it.
typedef UINT8 EFI_FV_FILETYPE;
typedef UINT8 EFI_FFS_FILE_ATTRIBUTES;
typedef UINT8 EFI_FFS_FILE_STATE;
typedef UINT8 EFI_SECTION_TYPE;

// ---- File types -------------------------------------------------------------

#define EFI_FV_FILETYPE_ALL 0x00
#define EFI_FV_FILETYPE_RAW 0x01
#define EFI_FV_FILETYPE_FREEFORM 0x02
#define EFI_FV_FILETYPE_SECURITY_CORE 0x03
#define EFI_FV_FILETYPE_PEI_CORE 0x04
#define EFI_FV_FILETYPE_DXE_CORE 0x05
#define EFI_FV_FILETYPE_PEIM 0x06
#define EFI_FV_FILETYPE_DRIVER 0x07
#define EFI_FV_FILETYPE_COMBINED_PEIM_DRIVER 0x08
#define EFI_FV_FILETYPE_APPLICATION 0x09
#define EFI_FV_FILETYPE_MM 0x0A
#define EFI_FV_FILETYPE_SMM EFI_FV_FILETYPE_MM
#define EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE 0x0B
#define EFI_FV_FILETYPE_COMBINED_MM_DXE 0x0C
#define EFI_FV_FILETYPE_COMBINED_SMM_DXE EFI_FV_FILETYPE_COMBINED_MM_DXE
#define EFI_FV_FILETYPE_MM_CORE 0x0D
#define EFI_FV_FILETYPE_SMM_CORE EFI_FV_FILETYPE_MM_CORE
#define EFI_FV_FILETYPE_MM_STANDALONE 0x0E
#define EFI_FV_FILETYPE_MM_CORE_STANDALONE 0x0F
#define EFI_FV_FILETYPE_OEM_MIN 0xC0
#define EFI_FV_FILETYPE_OEM_MAX 0xDF
#define EFI_FV_FILETYPE_DEBUG_MIN 0xE0
#define EFI_FV_FILETYPE_DEBUG_MAX 0xEF
#define EFI_FV_FILETYPE_FFS_MIN 0xF0
#define EFI_FV_FILETYPE_FFS_MAX 0xFF
// Equal to EFI_FV_FILETYPE_FFS_MIN, so a range test on the FFS types also matches pad files.
#define EFI_FV_FILETYPE_FFS_PAD 0xF0

// ---- File attributes and state ----------------------------------------------

#define FFS_ATTRIB_LARGE_FILE 0x01
#define FFS_ATTRIB_DATA_ALIGNMENT_2 0x02
#define FFS_ATTRIB_FIXED 0x04
// A three-bit field, not a flag: (Attributes & 0x38) >> 3 gives an index from 0 to 7, so 0x18
// gives 3. FFS_ATTRIB_DATA_ALIGNMENT_2 selects which table of alignments that index refers to.
#define FFS_ATTRIB_DATA_ALIGNMENT 0x38
#define FFS_ATTRIB_CHECKSUM 0x40

// State bits are set by clearing flash bits, so on an erase polarity of 1
// they are read inverted.
#define EFI_FILE_HEADER_CONSTRUCTION 0x01
#define EFI_FILE_HEADER_VALID 0x02
#define EFI_FILE_DATA_VALID 0x04
#define EFI_FILE_MARKED_FOR_UPDATE 0x08
#define EFI_FILE_DELETED 0x10
#define EFI_FILE_HEADER_INVALID 0x20

// IntegrityCheck.Checksum.File of a file without FFS_ATTRIB_CHECKSUM.
#define FFS_FIXED_CHECKSUM 0xAA

// One more than the largest 24-bit size, 0xFFFFFF. A file of this size or more needs the 64-bit
// size field.
#define MAX_FFS_SIZE 0x1000000
#define MAX_SECTION_SIZE 0x1000000

// ---- Section types ----------------------------------------------------------

#define EFI_SECTION_ALL 0x00
#define EFI_SECTION_COMPRESSION 0x01
#define EFI_SECTION_GUID_DEFINED 0x02
#define EFI_SECTION_DISPOSABLE 0x03
#define EFI_SECTION_PE32 0x10
#define EFI_SECTION_PIC 0x11
#define EFI_SECTION_TE 0x12
#define EFI_SECTION_DXE_DEPEX 0x13
#define EFI_SECTION_VERSION 0x14
#define EFI_SECTION_USER_INTERFACE 0x15
#define EFI_SECTION_COMPATIBILITY16 0x16
#define EFI_SECTION_FIRMWARE_VOLUME_IMAGE 0x17
#define EFI_SECTION_FREEFORM_SUBTYPE_GUID 0x18
#define EFI_SECTION_RAW 0x19
#define EFI_SECTION_PEI_DEPEX 0x1B
#define EFI_SECTION_MM_DEPEX 0x1C
#define EFI_SECTION_SMM_DEPEX EFI_SECTION_MM_DEPEX

// Compression types of EFI_COMPRESSION_SECTION.
#define EFI_NOT_COMPRESSED 0x00
#define EFI_STANDARD_COMPRESSION 0x01

// Attributes of EFI_GUID_DEFINED_SECTION.
#define EFI_GUIDED_SECTION_PROCESSING_REQUIRED 0x01
#define EFI_GUIDED_SECTION_AUTH_STATUS_VALID 0x02

#pragma pack(push, 1)

// The 1-byte packing in force here keeps the compiler from inserting padding, which would move
// fields away from their places in the stored image.
union EFI_FFS_INTEGRITY_CHECK {
  struct {
    // Chosen so that the header bytes sum to zero modulo 256, with State and Checksum.File counted
    // as zero. State can therefore change later without spoiling the sum.
    UINT8 Header;
    UINT8 File;
  } Checksum;
  UINT16 Checksum16;
};
static_assert(sizeof(EFI_FFS_INTEGRITY_CHECK) == 2);

struct EFI_FFS_FILE_HEADER {
  EFI_GUID Name;
  EFI_FFS_INTEGRITY_CHECK IntegrityCheck;
  EFI_FV_FILETYPE Type;
  EFI_FFS_FILE_ATTRIBUTES Attributes;
  // Decoded as Size[0] | Size[1] << 8 | Size[2] << 16, so the bytes 34 12 00 give 0x1234.
  UINT8 Size[3];
  // The highest set bit gives the current state. With an erase polarity of 1, a stored 0xF8
  // inverts to 0x07, which means the data is valid.
  EFI_FFS_FILE_STATE State;
};
static_assert(offsetof(EFI_FFS_FILE_HEADER, IntegrityCheck) == 16);
static_assert(offsetof(EFI_FFS_FILE_HEADER, Type) == 18);
static_assert(offsetof(EFI_FFS_FILE_HEADER, Attributes) == 19);
static_assert(offsetof(EFI_FFS_FILE_HEADER, Size) == 20);
static_assert(offsetof(EFI_FFS_FILE_HEADER, State) == 23);
static_assert(sizeof(EFI_FFS_FILE_HEADER) == 24);

// Used when FFS_ATTRIB_LARGE_FILE is set.
struct EFI_FFS_FILE_HEADER2 {
  EFI_GUID Name;
  EFI_FFS_INTEGRITY_CHECK IntegrityCheck;
  EFI_FV_FILETYPE Type;
  EFI_FFS_FILE_ATTRIBUTES Attributes;
  UINT8 Size[3];
  EFI_FFS_FILE_STATE State;
  // Pushes the file's contents from offset 24 to 32, so test the attribute before locating the
  // first section.
  UINT64 ExtendedSize;
};
static_assert(offsetof(EFI_FFS_FILE_HEADER2, ExtendedSize) == 24);
static_assert(sizeof(EFI_FFS_FILE_HEADER2) == 32);

struct EFI_COMMON_SECTION_HEADER {
  UINT8 Size[3];
  EFI_SECTION_TYPE Type;
};
static_assert(sizeof(EFI_COMMON_SECTION_HEADER) == 4);

// Used when Size is 0xFFFFFF.
struct EFI_COMMON_SECTION_HEADER2 {
  UINT8 Size[3];
  EFI_SECTION_TYPE Type;
  UINT32 ExtendedSize;
};
static_assert(sizeof(EFI_COMMON_SECTION_HEADER2) == 8);

// This and the section layouts below embed the 4-byte header. A section with the 8-byte header has
// its later fields 4 bytes further on.
struct EFI_COMPRESSION_SECTION {
  EFI_COMMON_SECTION_HEADER CommonHeader;
  UINT32 UncompressedLength;
  UINT8 CompressionType;
};
static_assert(sizeof(EFI_COMPRESSION_SECTION) == 9);

struct EFI_GUID_DEFINED_SECTION {
  EFI_COMMON_SECTION_HEADER CommonHeader;
  EFI_GUID SectionDefinitionGuid;
  // Counted from the start of the section. A value above 24 leaves room for data specific to the
  // GUID between this header and the contents.
  UINT16 DataOffset;
  UINT16 Attributes;
};
static_assert(offsetof(EFI_GUID_DEFINED_SECTION, DataOffset) == 20);
static_assert(sizeof(EFI_GUID_DEFINED_SECTION) == 24);

struct EFI_FREEFORM_SUBTYPE_GUID_SECTION {
  EFI_COMMON_SECTION_HEADER CommonHeader;
  EFI_GUID SubTypeGuid;
};
static_assert(sizeof(EFI_FREEFORM_SUBTYPE_GUID_SECTION) == 20);

// The file's name as a NUL-terminated CHAR16 string.
struct EFI_USER_INTERFACE_SECTION {
  EFI_COMMON_SECTION_HEADER CommonHeader;
  CHAR16 FileNameString[1];
};
static_assert(offsetof(EFI_USER_INTERFACE_SECTION, FileNameString) == 4);

struct EFI_VERSION_SECTION {
  EFI_COMMON_SECTION_HEADER CommonHeader;
  UINT16 BuildNumber;
  // The one-element array marks where the string starts. Use its offset, 6, to compute lengths,
  // because sizeof also counts the first character.
  CHAR16 VersionString[1];
};
static_assert(offsetof(EFI_VERSION_SECTION, VersionString) == 6);

#pragma pack(pop)
