// EFI_LEGACY_BIOS_PROTOCOL (CSM 0.98) with the BBS table, the
// HDD information and the IA-32 register set it exchanges with the
// Compatibility16 code. Those records are shared with 16-bit code and are
// byte-packed there, so they are byte-packed here.
#pragma once

#include "../Uefi.h"

// Lays out the table of services by which EFI code reaches a legacy BIOS, with the records those
// services exchange. A caller finds the table by the GUID and passes the table pointer back as
// This to the service it calls. Registers travel in and out of Int86 and FarCall86 through one
// register set. GetBbsInfo hands out the drive and boot tables, and the priorities in the boot
// table feed LegacyBoot. Packing ends before the protocol table, which keeps natural alignment;
// the static_asserts pin both layouts.
#define EFI_LEGACY_BIOS_PROTOCOL_GUID \
  { 0xdb9a1e3d, 0x45cb, 0x4abb, { 0x85, 0x3b, 0xe5, 0x38, 0x7f, 0xdb, 0x2e, 0x2d } }

// ---- BBS table values -------------------------------------------------------

// BootPriority: 0 and up are boot positions; these mark entries outside the
// boot order.
#define BBS_DO_NOT_BOOT_FROM 0xFFFC
// The four markers are the top values of a 16-bit BootPriority, 0xFFFC to 0xFFFF. An ascending
// unsigned compare therefore puts real positions, 0 to 0xFFFB, ahead of them.
#define BBS_LOWEST_PRIORITY 0xFFFD
#define BBS_UNPRIORITIZED_ENTRY 0xFFFE
#define BBS_IGNORE_ENTRY 0xFFFF

// DeviceType.
#define BBS_FLOPPY 0x01
#define BBS_HARDDISK 0x02
#define BBS_CDROM 0x03
#define BBS_PCMCIA 0x04
#define BBS_USB 0x05
#define BBS_EMBED_NETWORK 0x06
// A DeviceType is one whole value, so compare it with ==. Although 0x80 looks like a flag, it is
// not meant to be combined with the values above.
#define BBS_BEV_DEVICE 0x80
#define BBS_UNKNOWN 0xFF

// BBS_STATUS_FLAGS.MediaPresent.
#define BBS_MEDIA_NOT_PRESENT 0
// The field is two bits wide, so it can also hold 3, for which no name is defined here.
#define BBS_MEDIA_PRESENT_NOT_BOOTABLE 1
#define BBS_MEDIA_PRESENT_BOOTABLE 2

// HDD_INFO.Status.
#define HDD_PRIMARY 0x01
// These are bits that combine, unlike DeviceType: a secondary controller with an IDE master reads
// 0x02 | 0x20 = 0x22.
#define HDD_SECONDARY 0x02
#define HDD_MASTER_ATAPI_CDROM 0x04
#define HDD_SLAVE_ATAPI_CDROM 0x08
#define HDD_MASTER_IDE 0x20
#define HDD_SLAVE_IDE 0x40
// Listed out of numeric order: 0x10 and 0x80 complete the eight bits, so no free bit is left in
// the low byte of Status.
#define HDD_MASTER_ATAPI_ZIPDISK 0x10
#define HDD_SLAVE_ATAPI_ZIPDISK 0x80

// An HDD_INFO holds two IdentifyDrive blocks, so eight such entries describe up to sixteen drives.
#define MAX_IDE_CONTROLLER 8

// CheckPciRom / InstallPciRom Flags.
#define NO_ROM 0x00
// The nonzero values are bits and may appear together, for example 0x01 | 0x02 = 0x03. NO_ROM is
// the absence of bits: compare with ==, since masking with 0 can never match.
#define ROM_FOUND 0x01
#define VALID_LEGACY_ROM 0x02
#define ROM_WITH_CONFIG 0x04

#pragma pack(push, 1)

// Flags registers as the Compatibility16 code sees them.
struct EFI_EFLAGS_REG {
  // The reserved fields are placeholders that keep the named flags at their processor positions:
  // CF is bit 0, ZF bit 6, IOPL bits 12 and 13, VM bit 17. Removing or resizing one would shift
  // the flags after it.
  UINT32 CF : 1;
  UINT32 Reserved1 : 1;
  UINT32 PF : 1;
  UINT32 Reserved2 : 1;
  UINT32 AF : 1;
  UINT32 Reserved3 : 1;
  UINT32 ZF : 1;
  UINT32 SF : 1;
  UINT32 TF : 1;
  UINT32 IF : 1;
  UINT32 DF : 1;
  UINT32 OF : 1;
  UINT32 IOPL : 2;
  UINT32 NT : 1;
  UINT32 Reserved4 : 2;
  UINT32 VM : 1;
  UINT32 Reserved5 : 14;
};
static_assert(sizeof(EFI_EFLAGS_REG) == 4);

// The low half of EFLAGS, with the same positions for the flags from CF to NT, so CF can be tested
// through either view.
struct EFI_FLAGS_REG {
  UINT16 CF : 1;
  UINT16 Reserved1 : 1;
  UINT16 PF : 1;
  UINT16 Reserved2 : 1;
  UINT16 AF : 1;
  UINT16 Reserved3 : 1;
  UINT16 ZF : 1;
  UINT16 SF : 1;
  UINT16 TF : 1;
  UINT16 IF : 1;
  UINT16 DF : 1;
  UINT16 OF : 1;
  UINT16 IOPL : 2;
  UINT16 NT : 1;
  UINT16 Reserved4 : 1;
};
static_assert(sizeof(EFI_FLAGS_REG) == 2);

// Full 32-bit view of the registers. The six 16-bit segment registers take 12 bytes from offset
// 28, which puts EBP at 40.
struct EFI_DWORD_REGS {
  UINT32 EAX;
  UINT32 EBX;
  UINT32 ECX;
  UINT32 EDX;
  UINT32 ESI;
  UINT32 EDI;
  EFI_EFLAGS_REG EFlags;
  UINT16 ES;
  UINT16 CS;
  UINT16 SS;
  UINT16 DS;
  UINT16 FS;
  UINT16 GS;
  UINT32 EBP;
  UINT32 ESP;
};
static_assert(offsetof(EFI_DWORD_REGS, EFlags) == 24);
static_assert(offsetof(EFI_DWORD_REGS, ES) == 28);
static_assert(offsetof(EFI_DWORD_REGS, EBP) == 40);
static_assert(sizeof(EFI_DWORD_REGS) == 48);

// Each reserved word stands for the upper half of a 32-bit register, so AX and BX sit at 0 and 4
// like EAX and EBX. Writing AX alone leaves the upper half of EAX as it was, so clear the whole
// set before filling it in.
struct EFI_WORD_REGS {
  UINT16 AX;
  UINT16 ReservedAX;
  UINT16 BX;
  UINT16 ReservedBX;
  UINT16 CX;
  UINT16 ReservedCX;
  UINT16 DX;
  UINT16 ReservedDX;
  UINT16 SI;
  UINT16 ReservedSI;
  UINT16 DI;
  UINT16 ReservedDI;
  EFI_FLAGS_REG Flags;
  // Widens the 16-bit flags to the four bytes of EFlags, so ES lands at 28 in both views.
  UINT16 ReservedFlags;
  UINT16 ES;
  UINT16 CS;
  UINT16 SS;
  UINT16 DS;
  UINT16 FS;
  UINT16 GS;
  UINT16 BP;
  UINT16 ReservedBP;
  UINT16 SP;
  UINT16 ReservedSP;
};
static_assert(offsetof(EFI_WORD_REGS, Flags) == 24);
static_assert(offsetof(EFI_WORD_REGS, BP) == 40);
static_assert(sizeof(EFI_WORD_REGS) == 48);

// Covers the first four registers, which are the ones with separately named byte halves. The low
// byte comes first because x86 is little-endian.
struct EFI_BYTE_REGS {
  UINT8 AL;
  UINT8 AH;
  UINT16 ReservedAX;
  UINT8 BL;
  UINT8 BH;
  UINT16 ReservedBX;
  UINT8 CL;
  UINT8 CH;
  UINT16 ReservedCX;
  UINT8 DL;
  UINT8 DH;
  UINT16 ReservedDX;
};
static_assert(sizeof(EFI_BYTE_REGS) == 16);

union EFI_IA32_REGISTER_SET {
  EFI_DWORD_REGS E;
  EFI_WORD_REGS X;
  EFI_BYTE_REGS H;
};
static_assert(sizeof(EFI_IA32_REGISTER_SET) == 48);

// Bits 0 to 3 hold OldPosition, bit 8 Enabled, bit 9 Failed, bits 10 and 11 MediaPresent. An
// enabled entry with bootable media and old position 2 is 0x0002 | 0x0100 | 0x0800 = 0x0902.
struct BBS_STATUS_FLAGS {
  UINT16 OldPosition : 4;
  UINT16 Reserved1 : 4;
  UINT16 Enabled : 1;
  UINT16 Failed : 1;
  UINT16 MediaPresent : 2;
  UINT16 Reserved2 : 4;
};
static_assert(sizeof(BBS_STATUS_FLAGS) == 2);

// One boot device of the legacy BIOS. The string fields are real-mode
// segment:offset addresses of ASCII strings in legacy memory.
struct BBS_TABLE {
  UINT16 BootPriority;
  UINT32 Bus;
  UINT32 Device;
  UINT32 Function;
  UINT8 Class;
  UINT8 SubClass;
  // Offset comes before segment here and in the description string. The linear address is segment
  // * 16 + offset: 0xF000:0x1234 is 0xF1234.
  UINT16 MfgStringOffset;
  UINT16 MfgStringSegment;
  UINT16 DeviceType;
  BBS_STATUS_FLAGS StatusFlags;
  // Segment comes before offset here, the reverse of the two string addresses, so the pairs cannot
  // be read by one shared far-pointer layout.
  UINT16 BootHandlerSegment;
  UINT16 BootHandlerOffset;
  UINT16 DescStringOffset;
  UINT16 DescStringSegment;
  UINT32 InitPerReserved;
  UINT32 AdditionalIrq13Handler;
  UINT32 AdditionalIrq18Handler;
  UINT32 AdditionalIrq19Handler;
  UINT32 AdditionalIrq40Handler;
  // This single byte moves the UINT32 fields after it to odd offsets (53, 57, 61, 65). Copy their
  // values instead of passing their addresses as ordinary UINT32 pointers.
  UINT8 AssignedDriveNumber;
  UINT32 AdditionalIrq41Handler;
  UINT32 AdditionalIrq46Handler;
  UINT32 IBV1;
  UINT32 IBV2;
};
static_assert(offsetof(BBS_TABLE, Bus) == 2);
static_assert(offsetof(BBS_TABLE, Device) == 6);
static_assert(offsetof(BBS_TABLE, Function) == 10);
static_assert(offsetof(BBS_TABLE, Class) == 14);
static_assert(offsetof(BBS_TABLE, SubClass) == 15);
static_assert(offsetof(BBS_TABLE, MfgStringOffset) == 16);
static_assert(offsetof(BBS_TABLE, MfgStringSegment) == 18);
static_assert(offsetof(BBS_TABLE, DeviceType) == 20);
static_assert(offsetof(BBS_TABLE, StatusFlags) == 22);
static_assert(offsetof(BBS_TABLE, BootHandlerSegment) == 24);
static_assert(offsetof(BBS_TABLE, DescStringOffset) == 28);
static_assert(offsetof(BBS_TABLE, DescStringSegment) == 30);
static_assert(offsetof(BBS_TABLE, InitPerReserved) == 32);
static_assert(offsetof(BBS_TABLE, AssignedDriveNumber) == 52);
static_assert(offsetof(BBS_TABLE, AdditionalIrq41Handler) == 53);
static_assert(offsetof(BBS_TABLE, IBV1) == 61);
static_assert(offsetof(BBS_TABLE, IBV2) == 65);
// Also the array stride: entry 2 starts at 2 * 69 = 138. A wrong size would still read entry 0
// correctly and garble the later ones.
static_assert(sizeof(BBS_TABLE) == 69);

struct ATAPI_IDENTIFY {
  UINT16 Raw[256];
};
static_assert(sizeof(ATAPI_IDENTIFY) == 512);

// One controller with its two drives. IdentifyDrive starts at the odd offset 21, so its words are
// unaligned, and the size is 21 + 2 * 512 = 1045.
struct HDD_INFO {
  UINT16 Status;
  UINT32 Bus;
  UINT32 Device;
  UINT32 Function;
  UINT16 CommandBaseAddress;
  UINT16 ControlBaseAddress;
  UINT16 BusMasterAddress;
  UINT8 HddIrq;
  ATAPI_IDENTIFY IdentifyDrive[2];
};
static_assert(offsetof(HDD_INFO, Bus) == 2);
static_assert(offsetof(HDD_INFO, CommandBaseAddress) == 14);
static_assert(offsetof(HDD_INFO, HddIrq) == 20);
static_assert(offsetof(HDD_INFO, IdentifyDrive) == 21);
static_assert(sizeof(HDD_INFO) == 1045);

// One byte of flags, 0x01, 0x02 and 0x04 from the top, passed by value to
// BootUnconventionalDevice.
struct UDC_ATTRIBUTES {
  UINT8 DirectoryServiceValidity : 1;
  UINT8 RabcaUsedFlag : 1;
  UINT8 ExecuteHddDiagnosticsFlag : 1;
  UINT8 Reserved : 5;
};
static_assert(sizeof(UDC_ATTRIBUTES) == 1);

#pragma pack(pop)

// ---- Protocol ---------------------------------------------------------------

struct EFI_LEGACY_BIOS_PROTOCOL;

// Regs works both ways: the caller loads the input registers and finds the results in the same
// set. The return is a BOOLEAN, so it must not be tested with EFI_STATUS macros.
typedef BOOLEAN(EFIAPI *EFI_LEGACY_BIOS_INT86)(EFI_LEGACY_BIOS_PROTOCOL *This, UINT8 BiosInt,
                                               EFI_IA32_REGISTER_SET *Regs);
// Like Int86, but the target is a real-mode segment:offset. Stack and StackSize describe data
// handed to the called routine on its stack, with the size in bytes.
typedef BOOLEAN(EFIAPI *EFI_LEGACY_BIOS_FARCALL86)(EFI_LEGACY_BIOS_PROTOCOL *This, UINT16 Segment, UINT16 Offset,
                                                   EFI_IA32_REGISTER_SET *Regs, VOID *Stack, UINTN StackSize);
typedef EFI_STATUS(EFIAPI *EFI_LEGACY_BIOS_CHECK_ROM)(EFI_LEGACY_BIOS_PROTOCOL *This, EFI_HANDLE PciHandle,
                                                      VOID **RomImage, UINTN *RomSize, UINTN *Flags);
typedef EFI_STATUS(EFIAPI *EFI_LEGACY_BIOS_INSTALL_ROM)(EFI_LEGACY_BIOS_PROTOCOL *This, EFI_HANDLE PciHandle,
                                                        VOID **RomImage, UINTN *Flags, UINT8 *DiskStart,
                                                        UINT8 *DiskEnd, VOID **RomShadowAddress,
                                                        UINT32 *ShadowedRomSize);
// Returns only when the legacy boot failed.
typedef EFI_STATUS(EFIAPI *EFI_LEGACY_BIOS_BOOT)(EFI_LEGACY_BIOS_PROTOCOL *This, BBS_BBS_DEVICE_PATH *BootOption,
                                                 UINT32 LoadOptionsSize, VOID *LoadOptions);
typedef EFI_STATUS(EFIAPI *EFI_LEGACY_BIOS_UPDATE_KEYBOARD_LED_STATUS)(EFI_LEGACY_BIOS_PROTOCOL *This, UINT8 Leds);
// The tables stay owned by the legacy BIOS driver; the BBS table may be
// written (BootPriority) before LegacyBoot.
typedef EFI_STATUS(EFIAPI *EFI_LEGACY_BIOS_GET_BBS_INFO)(EFI_LEGACY_BIOS_PROTOCOL *This, UINT16 *HddCount,
                                                         HDD_INFO **HddInfo, UINT16 *BbsCount,
                                                         BBS_TABLE **BbsTable);
typedef EFI_STATUS(EFIAPI *EFI_LEGACY_BIOS_SHADOW_ALL_LEGACY_OPROMS)(EFI_LEGACY_BIOS_PROTOCOL *This);
typedef EFI_STATUS(EFIAPI *EFI_LEGACY_BIOS_PREPARE_TO_BOOT_EFI)(EFI_LEGACY_BIOS_PROTOCOL *This, UINT16 *BbsCount,
                                                                BBS_TABLE **BbsTable);
// First half of a pair: it reserves legacy memory and returns the address, which then serves as
// the destination for CopyLegacyRegion.
typedef EFI_STATUS(EFIAPI *EFI_LEGACY_BIOS_GET_LEGACY_REGION)(EFI_LEGACY_BIOS_PROTOCOL *This,
                                                              UINTN LegacyMemorySize, UINTN Region,
                                                              UINTN Alignment, VOID **LegacyMemoryAddress);
// The destination comes before the source, and the size should not exceed what GetLegacyRegion
// reserved at that address.
typedef EFI_STATUS(EFIAPI *EFI_LEGACY_BIOS_COPY_LEGACY_REGION)(EFI_LEGACY_BIOS_PROTOCOL *This,
                                                               UINTN LegacyMemorySize, VOID *LegacyMemoryAddress,
                                                               VOID *LegacyMemorySourceAddress);
typedef EFI_STATUS(EFIAPI *EFI_LEGACY_BIOS_BOOT_UNCONVENTIONAL_DEVICE)(EFI_LEGACY_BIOS_PROTOCOL *This,
                                                                       UDC_ATTRIBUTES Attributes, UINTN BbsEntry,
                                                                       VOID *BeerData, VOID *SmbiosTable);

// The slot order is the binary contract with the firmware. There is no revision field by which a
// caller could detect another layout, so never insert or reorder members.
struct EFI_LEGACY_BIOS_PROTOCOL {
  EFI_LEGACY_BIOS_INT86 Int86;
  EFI_LEGACY_BIOS_FARCALL86 FarCall86;
  EFI_LEGACY_BIOS_CHECK_ROM CheckPciRom;
  EFI_LEGACY_BIOS_INSTALL_ROM InstallPciRom;
  EFI_LEGACY_BIOS_BOOT LegacyBoot;
  EFI_LEGACY_BIOS_UPDATE_KEYBOARD_LED_STATUS UpdateKeyboardLedStatus;
  EFI_LEGACY_BIOS_GET_BBS_INFO GetBbsInfo;
  EFI_LEGACY_BIOS_SHADOW_ALL_LEGACY_OPROMS ShadowAllLegacyOproms;
  EFI_LEGACY_BIOS_PREPARE_TO_BOOT_EFI PrepareToBootEfi;
  EFI_LEGACY_BIOS_GET_LEGACY_REGION GetLegacyRegion;
  EFI_LEGACY_BIOS_COPY_LEGACY_REGION CopyLegacyRegion;
  EFI_LEGACY_BIOS_BOOT_UNCONVENTIONAL_DEVICE BootUnconventionalDevice;
};
// The offsets are slot index times 8, so a build with 4-byte pointers stops here.
static_assert(offsetof(EFI_LEGACY_BIOS_PROTOCOL, FarCall86) == 8);
static_assert(offsetof(EFI_LEGACY_BIOS_PROTOCOL, CheckPciRom) == 16);
static_assert(offsetof(EFI_LEGACY_BIOS_PROTOCOL, InstallPciRom) == 24);
static_assert(offsetof(EFI_LEGACY_BIOS_PROTOCOL, LegacyBoot) == 32);
static_assert(offsetof(EFI_LEGACY_BIOS_PROTOCOL, UpdateKeyboardLedStatus) == 40);
static_assert(offsetof(EFI_LEGACY_BIOS_PROTOCOL, GetBbsInfo) == 48);
static_assert(offsetof(EFI_LEGACY_BIOS_PROTOCOL, ShadowAllLegacyOproms) == 56);
static_assert(offsetof(EFI_LEGACY_BIOS_PROTOCOL, PrepareToBootEfi) == 64);
static_assert(offsetof(EFI_LEGACY_BIOS_PROTOCOL, GetLegacyRegion) == 72);
static_assert(offsetof(EFI_LEGACY_BIOS_PROTOCOL, CopyLegacyRegion) == 80);
static_assert(offsetof(EFI_LEGACY_BIOS_PROTOCOL, BootUnconventionalDevice) == 88);
static_assert(sizeof(EFI_LEGACY_BIOS_PROTOCOL) == 96);

// An inline variable gives the program one shared GUID object even when several sources include
// the header.
inline EFI_GUID gEfiLegacyBiosProtocolGuid = EFI_LEGACY_BIOS_PROTOCOL_GUID;
