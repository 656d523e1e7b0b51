// PE/COFF image headers (Microsoft PE/COFF specification; UEFI 2.10,
// section 2.1.1 for the machine types), as far as a boot-file check reads
// them. The headers come from files on outside media: these are layouts
// only, read through bounds-checked copies, never by casting file data.
#pragma once

#include "UefiBaseType.h"

// Gives the constants and header layouts needed to recognise an executable image and tell which
// machine and subsystem it is for. A reader checks the DOS magic, follows e_lfanew to the PE
// signature, reads the file header, and lets the optional header's Magic choose between the 32-bit
// and 64-bit layouts. The fields fall on their natural alignment, so no packing is used, and the
// static asserts confirm that the offsets match the file format.
#define IMAGE_DOS_SIGNATURE 0x5A4D  // "MZ"
// Read as a little-endian UINT32, so the bytes on disk are 50 45 00 00.
#define IMAGE_NT_SIGNATURE 0x00004550  // "PE\0\0"

// Magic, not Machine, selects the optional header layout: this value goes with the 32-bit
// structure and the next with the 64-bit one.
#define IMAGE_NT_OPTIONAL_HDR32_MAGIC 0x010B
#define IMAGE_NT_OPTIONAL_HDR64_MAGIC 0x020B

// Machine types.
#define IMAGE_FILE_MACHINE_I386 0x014C
#define IMAGE_FILE_MACHINE_IA64 0x0200
#define IMAGE_FILE_MACHINE_EBC 0x0EBC
#define IMAGE_FILE_MACHINE_X64 0x8664
#define IMAGE_FILE_MACHINE_ARMTHUMB_MIXED 0x01C2
#define IMAGE_FILE_MACHINE_ARM64 0xAA64
#define IMAGE_FILE_MACHINE_RISCV32 0x5032
#define IMAGE_FILE_MACHINE_RISCV64 0x5064
#define IMAGE_FILE_MACHINE_RISCV128 0x5128
#define IMAGE_FILE_MACHINE_LOONGARCH32 0x6232
#define IMAGE_FILE_MACHINE_LOONGARCH64 0x6264

// The same values under the names the UEFI specification gives them.
#define EFI_IMAGE_MACHINE_IA32 IMAGE_FILE_MACHINE_I386
#define EFI_IMAGE_MACHINE_IA64 IMAGE_FILE_MACHINE_IA64
#define EFI_IMAGE_MACHINE_EBC IMAGE_FILE_MACHINE_EBC
#define EFI_IMAGE_MACHINE_X64 IMAGE_FILE_MACHINE_X64
#define EFI_IMAGE_MACHINE_ARMTHUMB_MIXED IMAGE_FILE_MACHINE_ARMTHUMB_MIXED
// The two name sets differ here in more than the prefix: AARCH64 and ARM64 are both 0xAA64.
#define EFI_IMAGE_MACHINE_AARCH64 IMAGE_FILE_MACHINE_ARM64
#define EFI_IMAGE_MACHINE_RISCV32 IMAGE_FILE_MACHINE_RISCV32
#define EFI_IMAGE_MACHINE_RISCV64 IMAGE_FILE_MACHINE_RISCV64
#define EFI_IMAGE_MACHINE_RISCV128 IMAGE_FILE_MACHINE_RISCV128
#define EFI_IMAGE_MACHINE_LOONGARCH32 IMAGE_FILE_MACHINE_LOONGARCH32
#define EFI_IMAGE_MACHINE_LOONGARCH64 IMAGE_FILE_MACHINE_LOONGARCH64

// Subsystems.
#define IMAGE_SUBSYSTEM_EFI_APPLICATION 10
#define IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER 11
#define IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER 12
#define IMAGE_SUBSYSTEM_EFI_ROM 13

// Capacity of the arrays below. An image may declare fewer entries in NumberOfRvaAndSizes.
#define IMAGE_NUMBEROF_DIRECTORY_ENTRIES 16

// Only e_magic and e_lfanew matter for reaching the PE headers. The 30 UINT16 values between
// offset 0 and 60 must keep their total size so that e_lfanew stays in place.
struct IMAGE_DOS_HEADER {
  UINT16 e_magic;
  UINT16 e_cblp;
  UINT16 e_cp;
  UINT16 e_crlc;
  UINT16 e_cparhdr;
  UINT16 e_minalloc;
  UINT16 e_maxalloc;
  UINT16 e_ss;
  UINT16 e_sp;
  UINT16 e_csum;
  UINT16 e_ip;
  UINT16 e_cs;
  UINT16 e_lfarlc;
  UINT16 e_ovno;
  UINT16 e_res[4];
  UINT16 e_oemid;
  UINT16 e_oeminfo;
  UINT16 e_res2[10];
  // File offset of the PE signature, taken from the file and so possibly any 32-bit value. Do
  // range checks in 64 bits: 0xFFFFFFF0 + 264 wraps to 0xF8 in 32.
  UINT32 e_lfanew;
};
static_assert(offsetof(IMAGE_DOS_HEADER, e_lfanew) == 60);
static_assert(sizeof(IMAGE_DOS_HEADER) == 64);

struct IMAGE_FILE_HEADER {
  UINT16 Machine;
  UINT16 NumberOfSections;
  UINT32 TimeDateStamp;
  UINT32 PointerToSymbolTable;
  UINT32 NumberOfSymbols;
  // Actual length of the optional header in this file. The section table starts at e_lfanew + 24 +
  // this value, whatever the size of the structures below.
  UINT16 SizeOfOptionalHeader;
  UINT16 Characteristics;
};
static_assert(offsetof(IMAGE_FILE_HEADER, SizeOfOptionalHeader) == 16);
static_assert(sizeof(IMAGE_FILE_HEADER) == 20);

// VirtualAddress is relative to the image base once loaded, except in the certificate table entry
// (index 4), where it is a file offset.
struct IMAGE_DATA_DIRECTORY {
  UINT32 VirtualAddress;
  UINT32 Size;
};
static_assert(sizeof(IMAGE_DATA_DIRECTORY) == 8);

struct IMAGE_OPTIONAL_HEADER32 {
  UINT16 Magic;
  UINT8 MajorLinkerVersion;
  UINT8 MinorLinkerVersion;
  UINT32 SizeOfCode;
  UINT32 SizeOfInitializedData;
  UINT32 SizeOfUninitializedData;
  UINT32 AddressOfEntryPoint;
  UINT32 BaseOfCode;
  // Present only in the 32-bit form. The 64-bit form spends these 4 bytes on a wider ImageBase, so
  // SectionAlignment is at 32 in both and the fields up to DllCharacteristics line up.
  UINT32 BaseOfData;
  UINT32 ImageBase;
  UINT32 SectionAlignment;
  UINT32 FileAlignment;
  UINT16 MajorOperatingSystemVersion;
  UINT16 MinorOperatingSystemVersion;
  UINT16 MajorImageVersion;
  UINT16 MinorImageVersion;
  UINT16 MajorSubsystemVersion;
  UINT16 MinorSubsystemVersion;
  UINT32 Win32VersionValue;
  UINT32 SizeOfImage;
  UINT32 SizeOfHeaders;
  UINT32 CheckSum;
  UINT16 Subsystem;
  UINT16 DllCharacteristics;
  UINT32 SizeOfStackReserve;
  UINT32 SizeOfStackCommit;
  UINT32 SizeOfHeapReserve;
  UINT32 SizeOfHeapCommit;
  UINT32 LoaderFlags;
  // Number of directory entries that are valid; check it before indexing DataDirectory.
  UINT32 NumberOfRvaAndSizes;
  IMAGE_DATA_DIRECTORY DataDirectory[IMAGE_NUMBEROF_DIRECTORY_ENTRIES];
};
static_assert(offsetof(IMAGE_OPTIONAL_HEADER32, Subsystem) == 68);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory) == 96);
// 96 bytes of fixed fields plus 16 directories of 8 bytes.
static_assert(sizeof(IMAGE_OPTIONAL_HEADER32) == 224);

struct IMAGE_OPTIONAL_HEADER64 {
  UINT16 Magic;
  UINT8 MajorLinkerVersion;
  UINT8 MinorLinkerVersion;
  UINT32 SizeOfCode;
  UINT32 SizeOfInitializedData;
  UINT32 SizeOfUninitializedData;
  UINT32 AddressOfEntryPoint;
  UINT32 BaseOfCode;
  UINT64 ImageBase;
  UINT32 SectionAlignment;
  UINT32 FileAlignment;
  UINT16 MajorOperatingSystemVersion;
  UINT16 MinorOperatingSystemVersion;
  UINT16 MajorImageVersion;
  UINT16 MinorImageVersion;
  UINT16 MajorSubsystemVersion;
  UINT16 MinorSubsystemVersion;
  UINT32 Win32VersionValue;
  UINT32 SizeOfImage;
  UINT32 SizeOfHeaders;
  UINT32 CheckSum;
  UINT16 Subsystem;
  UINT16 DllCharacteristics;
  // These four sizes are 8 bytes wide here and 4 in the 32-bit form. The extra 16 bytes move
  // DataDirectory from 96 to 112, so directory access depends on Magic.
  UINT64 SizeOfStackReserve;
  UINT64 SizeOfStackCommit;
  UINT64 SizeOfHeapReserve;
  UINT64 SizeOfHeapCommit;
  UINT32 LoaderFlags;
  UINT32 NumberOfRvaAndSizes;
  IMAGE_DATA_DIRECTORY DataDirectory[IMAGE_NUMBEROF_DIRECTORY_ENTRIES];
};
static_assert(offsetof(IMAGE_OPTIONAL_HEADER64, ImageBase) == 24);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER64, Subsystem) == 68);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory) == 112);
static_assert(sizeof(IMAGE_OPTIONAL_HEADER64) == 240);

// Signature, file header and optional header as they follow each other at
// e_lfanew. Magic is at the same offset in both forms, and so is Subsystem
// within the optional header, so a reader can tell the form and the
// subsystem from the first 264 bytes alone.
struct IMAGE_NT_HEADERS32 {
  UINT32 Signature;
  IMAGE_FILE_HEADER FileHeader;
  IMAGE_OPTIONAL_HEADER32 OptionalHeader;
};
static_assert(offsetof(IMAGE_NT_HEADERS32, FileHeader) == 4);
static_assert(offsetof(IMAGE_NT_HEADERS32, OptionalHeader) == 24);
// 16 bytes shorter than the 64-bit form, so a 264-byte read at a 32-bit image's headers can reach
// into its section table.
static_assert(sizeof(IMAGE_NT_HEADERS32) == 248);

struct IMAGE_NT_HEADERS64 {
  UINT32 Signature;
  IMAGE_FILE_HEADER FileHeader;
  IMAGE_OPTIONAL_HEADER64 OptionalHeader;
};
static_assert(offsetof(IMAGE_NT_HEADERS64, FileHeader) == 4);
static_assert(offsetof(IMAGE_NT_HEADERS64, OptionalHeader) == 24);
// 4 for the signature, 20 for the file header and 68 within the optional header give 92, the same
// in the 32-bit form.
static_assert(offsetof(IMAGE_NT_HEADERS64, OptionalHeader.Subsystem) == 92);
static_assert(sizeof(IMAGE_NT_HEADERS64) == 264);
