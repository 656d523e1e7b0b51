/*
 * Checks that the UEFI declarations have the exact byte layout that other firmware and stored data
 * use. GUID constants, composed device paths and BBS flag words are turned into raw bytes and
 * compared with written-out values, so that padding, field order or byte order cannot hide behind
 * a member-wise comparison. GuidBytesFromText supplies the expected bytes for the GUID table and
 * for the terminal node inside a path, and the first test ties that helper to a literal byte list.
 * The HII and HOB tests cover size arithmetic and the accessor macros. The tests share no mutable
 * state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AllHeaders.h"

namespace {

// The registry form "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" as the bytes an
// EFI_GUID holds in memory: the first three fields little endian, the last
// eight bytes in order.
std::vector<uint8_t> GuidBytesFromText(const char *Text) {
  // The widths in the format cut the undashed groups into bytes: "AA0D" fills B[0] and B[1]
  // through two %2x conversions. The zero initialisers matter when the text is too short, because
  // sscanf leaves unmatched arguments untouched.
  unsigned D1 = 0, D2 = 0, D3 = 0, B[8] = {};
  int Fields = std::sscanf(Text, "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &D1, &D2, &D3, &B[0], &B[1], &B[2],
                           &B[3], &B[4], &B[5], &B[6], &B[7]);
  // EXPECT does not stop the function, so malformed text still returns 16 bytes, with zeros for
  // the fields that were not read.
  EXPECT_EQ(Fields, 11) << Text;
  // Shifting instead of copying the integers makes the result independent of the host's byte
  // order. For 8BE4DF61 the first four bytes are 61 DF E4 8B, and 93CA becomes CA 93.
  std::vector<uint8_t> Bytes = {uint8_t(D1),      uint8_t(D1 >> 8), uint8_t(D1 >> 16), uint8_t(D1 >> 24),
                                uint8_t(D2),      uint8_t(D2 >> 8), uint8_t(D3),       uint8_t(D3 >> 8)};
  for (unsigned Byte : B) Bytes.push_back(uint8_t(Byte));
  return Bytes;
}

// Copies the object representation, including any padding, into a vector, so that gtest compares
// it by content and prints the bytes on a mismatch. Data must point to at least Size readable
// bytes.
std::vector<uint8_t> BytesOf(const void *Data, size_t Size) {
  const auto *P = static_cast<const uint8_t *>(Data);
  return std::vector<uint8_t>(P, P + Size);
}

TEST(UefiGuids, StoredInMixedEndianByteOrder) {
  // EFI_GLOBAL_VARIABLE as it appears in a variable store dump.
  const std::vector<uint8_t> Expected = {0x61, 0xDF, 0xE4, 0x8B, 0xCA, 0x93, 0xD2, 0x11,
                                         0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C};
  // The constant and the text helper are each compared with the same literal. The second check
  // matters for the table test below, which takes its expected values from that helper.
  EXPECT_EQ(BytesOf(&gEfiGlobalVariableGuid, sizeof(EFI_GUID)), Expected);
  EXPECT_EQ(GuidBytesFromText("8BE4DF61-93CA-11D2-AA0D-00E098032B8C"), Expected);
}

// GUIDs that other firmware compares byte for byte with what it installed.
TEST(UefiGuids, MatchTheirRegistryForm) {
  // Name serves only as the label printed with a failure; the comparison uses Guid and Text.
  struct Case {
    const char *Name;
    const EFI_GUID *Guid;
    const char *Text;
  };
  const Case Cases[] = {
      {"device path", &gEfiDevicePathProtocolGuid, "09576E91-6D3F-11D2-8E39-00A0C969723B"},
      {"loaded image", &gEfiLoadedImageProtocolGuid, "5B1B31A1-9562-11D2-8E3F-00A0C969723B"},
      {"block io", &gEfiBlockIoProtocolGuid, "964E5B21-6459-11D2-8E39-00A0C969723B"},
      {"simple file system", &gEfiSimpleFileSystemProtocolGuid, "964E5B22-6459-11D2-8E39-00A0C969723B"},
      {"file info", &gEfiFileInfoGuid, "09576E92-6D3F-11D2-8E39-00A0C969723B"},
      {"PCI I/O", &gEfiPciIoProtocolGuid, "4CF5B200-68B8-4CA5-9EEC-B23E3F50029A"},
      {"USB I/O", &gEfiUsbIoProtocolGuid, "2B2F68D6-0CD2-44CF-8E8B-BBA20B1B5B75"},
      {"text input ex", &gEfiSimpleTextInputExProtocolGuid, "DD9E7534-7762-4698-8C14-F58517A625AA"},
      {"graphics output", &gEfiGraphicsOutputProtocolGuid, "9042A9DE-23DC-4A38-96FB-7ADED080516A"},
      {"HII database", &gEfiHiiDatabaseProtocolGuid, "EF9FC172-A1B2-4693-B327-6D32FC416042"},
      {"HII string", &gEfiHiiStringProtocolGuid, "0FD96974-23AA-4CDC-B9CB-98D17750322A"},
      {"firmware volume 2", &gEfiFirmwareVolume2ProtocolGuid, "220E73B6-6BDB-4413-8405-B974B108619A"},
      {"FFS2", &gEfiFirmwareFileSystem2Guid, "8C8CE578-8A3D-4F1C-9935-896185C32DD3"},
      {"DXE services", &gEfiDxeServicesTableGuid, "05AD34BA-6F02-4214-952E-4DA0398E2BB9"},
      {"HOB list", &gEfiHobListGuid, "7739F24C-93D7-11D4-9A3A-0090273FC14D"},
      {"legacy BIOS", &gEfiLegacyBiosProtocolGuid, "DB9A1E3D-45CB-4ABB-853B-E5387FDB2E2D"},
      {"legacy region 2", &gEfiLegacyRegion2ProtocolGuid, "70101EAF-0085-440C-B356-8EE36FEF24F0"},
      {"disk info", &gEfiDiskInfoProtocolGuid, "D432A67F-14DC-484B-B3BB-3F0291849327"},
      {"disk info AHCI", &gEfiDiskInfoAhciInterfaceGuid, "9E498932-4ABC-45AF-A34D-0247787BE7C6"},
      {"disk info NVMe", &gEfiDiskInfoNvmeInterfaceGuid, "3AB14680-5D3F-4A4D-BCDC-CC380018C7F7"},
      {"disk info USB", &gEfiDiskInfoUsbInterfaceGuid, "CB871572-C11A-47B5-B492-675EAFA77727"},
      {"PI PCD", &gEfiPcdProtocolGuid, "13A3F0F6-264A-3EF0-F2E0-DEC512342F34"},
      {"EDK II PCD", &gPcdProtocolGuid, "11B34006-D85B-4D0A-A290-D5A571310EF7"},
      {"status code runtime", &gEfiStatusCodeRuntimeProtocolGuid, "D2B2B828-0826-48A7-B3DF-983C006024F0"},
      {"set-variable status data", &gEdkiiStatusCodeDataTypeVariableGuid, "F6EE6DBB-D67F-4EA0-8B96-6A71B19D84AD"},
      {"VT100+", &gEfiVT100PlusGuid, "7BAEC70B-57E0-4C76-8E87-2F9E28088343"},
      {"PC-ANSI", &gEfiPcAnsiGuid, "E0C14753-F9BE-11D2-9A0C-0090273FC14D"},
      {"image security database", &gEfiImageSecurityDatabaseGuid, "D719B2CB-3D3A-4596-A3BC-DAD00E67656F"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports all wrong GUIDs in the
  // table.
  for (const Case &C : Cases) {
    EXPECT_EQ(BytesOf(C.Guid, sizeof(EFI_GUID)), GuidBytesFromText(C.Text)) << C.Name;
  }
}

// A static path composed from the packed node structures has exactly the
// byte image another image expects: UsbClass(0xFFFF,0xFFFF,0x3,0x1,0x1)/End.
TEST(DevicePathNodes, ComposeWithoutPadding) {
#pragma pack(push, 1)
  struct UsbKeyboardPath {
    USB_CLASS_DEVICE_PATH UsbClass;
    EFI_DEVICE_PATH_PROTOCOL End;
  };
  struct SolTerminalPath {
    ACPI_HID_DEVICE_PATH PciRoot;
    PCI_DEVICE_PATH Pci;
    UART_DEVICE_PATH Uart;
    VENDOR_DEVICE_PATH Terminal;
    EFI_DEVICE_PATH_PROTOCOL End;
  };
#pragma pack(pop)
  // The nodes add up to 12 + 6 + 19 + 20 + 4 = 61 bytes. They start at offsets 0, 12, 18, 37 and
  // 57, which the byte ranges below rely on.
  static_assert(sizeof(SolTerminalPath) == 61);

  // Length is given as two bytes, low byte first. Both node sizes are below 256, so the high byte
  // is 0.
  const UsbKeyboardPath Keyboard = {
      {{MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP, {sizeof(USB_CLASS_DEVICE_PATH), 0}}, 0xFFFF, 0xFFFF, 3, 1, 1},
      {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {END_DEVICE_PATH_LENGTH, 0}}};
  // The image is an 11-byte class node (length 0x0B) followed by the 4-byte end node.
  const std::vector<uint8_t> Expected = {0x03, 0x0F, 0x0B, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0x03, 0x01, 0x01, 0x7F, 0xFF, 0x04, 0x00};
  EXPECT_EQ(BytesOf(&Keyboard, sizeof(Keyboard)), Expected);

  // In the PCI node the function comes before the device, so 3, 0x16 means device 0x16, function
  // 3. The 0 before the baud rate fills the UART node's Reserved field.
  const SolTerminalPath Sol = {
      {{ACPI_DEVICE_PATH, ACPI_DP, {sizeof(ACPI_HID_DEVICE_PATH), 0}}, EISA_PNP_ID(0x0A03), 0},
      {{HARDWARE_DEVICE_PATH, HW_PCI_DP, {sizeof(PCI_DEVICE_PATH), 0}}, 3, 0x16},
      {{MESSAGING_DEVICE_PATH, MSG_UART_DP, {sizeof(UART_DEVICE_PATH), 0}}, 0, 115200, 8, UART_PARITY_NONE,
       UART_STOP_BITS_1},
      {{MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, {sizeof(VENDOR_DEVICE_PATH), 0}}, DEVICE_PATH_MESSAGING_VT_100_PLUS},
      {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {END_DEVICE_PATH_LENGTH, 0}}};
  const auto Bytes = BytesOf(&Sol, sizeof(Sol));
  // HID 0x0A0341D0 (PNP0A03), little endian.
  EXPECT_EQ(std::vector<uint8_t>(Bytes.begin() + 4, Bytes.begin() + 8), (std::vector<uint8_t>{0xD0, 0x41, 0x03, 0x0A}));
  // The UART node starts at 18; its baud rate at node offset 8.
  EXPECT_EQ(Bytes[18], MESSAGING_DEVICE_PATH);
  // Offset 18 + 2 is the low length byte of the UART node, whose size is 19.
  EXPECT_EQ(Bytes[20], 19);
  // 115200 is 0x1C200, stored as 00 C2 01 00. Only the low half of the 64-bit baud rate is
  // compared.
  EXPECT_EQ(std::vector<uint8_t>(Bytes.begin() + 26, Bytes.begin() + 30), (std::vector<uint8_t>{0x00, 0xC2, 0x01, 0x00}));
  // The vendor node starts at 37 and its GUID follows the four-byte header, hence 41 to 57.
  EXPECT_EQ(std::vector<uint8_t>(Bytes.begin() + 41, Bytes.begin() + 57),
            GuidBytesFromText("7BAEC70B-57E0-4C76-8E87-2F9E28088343"));
  EXPECT_EQ(std::vector<uint8_t>(Bytes.end() - 4, Bytes.end()), (std::vector<uint8_t>{0x7F, 0xFF, 0x04, 0x00}));
}

// Bit-field order is the compiler's choice; the BBS table shares these bits
// with 16-bit code, so check where they land.
TEST(LegacyBiosRecords, StatusFlagBitsLandWhereCompatibility16ExpectsThem) {
  // Lambdas without captures convert to plain function pointers, which lets each row carry its own
  // bit-field assignment; a bit-field has no address that a table could hold.
  struct Case {
    void (*Set)(BBS_STATUS_FLAGS &);
    uint16_t Raw;
  };
  // The expected words put OldPosition in bits 0 to 3, Enabled in bit 8 and Failed in bit 9; the
  // bootable media value sets bit 11 alone.
  const Case Cases[] = {
      {[](BBS_STATUS_FLAGS &F) { F.OldPosition = 0xF; }, 0x000F},
      {[](BBS_STATUS_FLAGS &F) { F.Enabled = 1; }, 0x0100},
      {[](BBS_STATUS_FLAGS &F) { F.Failed = 1; }, 0x0200},
      {[](BBS_STATUS_FLAGS &F) { F.MediaPresent = BBS_MEDIA_PRESENT_BOOTABLE; }, 0x0800},
  };
  for (const Case &C : Cases) {
    BBS_STATUS_FLAGS Flags;
    // Clearing the whole object also clears bits that no row assigns, so Raw shows nothing but the
    // field under test.
    std::memset(&Flags, 0, sizeof(Flags));
    C.Set(Flags);
    uint16_t Raw = 0;
    // Copying the bytes reads the flags as a word without breaking the aliasing rules that a
    // pointer cast would violate.
    std::memcpy(&Raw, &Flags, sizeof(Raw));
    EXPECT_EQ(Raw, C.Raw);
  }
}

// sizeof("en-US") is 6 because it counts the terminating NUL, so the check holds only if Language
// starts at offset 46.
TEST(HiiPackages, StringPackageHeaderSizeForAFiveLetterTag) {
  // The stored packages use HdrSize 52 for tags such as "en-US".
  EXPECT_EQ(offsetof(EFI_HII_STRING_PACKAGE_HDR, Language) + sizeof("en-US"), 52u);
}

// A HOB list of one GUID HOB with 8 data bytes, one with a corrupt length
// shorter than its header, and the end HOB.
TEST(HobAccessors, WalkGuidHobsAndRejectShortLengths) {
  // The alignment suits the HOB structures that are overlaid on this byte array. The zero fill
  // leaves the data bytes at 0 except for the one set below.
  alignas(8) uint8_t List[24 + 8 + 24 + 8] = {};
  auto *First = reinterpret_cast<EFI_HOB_GUID_TYPE *>(List);
  First->Header.HobType = EFI_HOB_TYPE_GUID_EXTENSION;
  // A 24-byte GUID HOB header plus 8 data bytes gives 32, which is also where the next HOB starts.
  First->Header.HobLength = 32;
  std::memcpy(&First->Name, &gEfiHobListGuid, sizeof(EFI_GUID));
  List[24] = 0x5A;
  auto *Short = reinterpret_cast<EFI_HOB_GUID_TYPE *>(List + 32);
  Short->Header.HobType = EFI_HOB_TYPE_GUID_EXTENSION;
  // 16 is less than the 24 bytes that the GUID HOB structure itself takes up.
  Short->Header.HobLength = 16;
  // Offset 56 leaves room for the full 24-byte structure at 32, although its recorded length ends
  // at 48.
  auto *End = reinterpret_cast<EFI_HOB_GENERIC_HEADER *>(List + 56);
  End->HobType = EFI_HOB_TYPE_END_OF_HOB_LIST;
  End->HobLength = sizeof(EFI_HOB_GENERIC_HEADER);

  EXPECT_EQ(GET_HOB_TYPE(First), EFI_HOB_TYPE_GUID_EXTENSION);
  EXPECT_EQ(GET_GUID_HOB_DATA_SIZE(First), 8u);
  EXPECT_EQ(*static_cast<const uint8_t *>(GET_GUID_HOB_DATA(First)), 0x5A);
  EXPECT_FALSE(END_OF_HOB_LIST(First));

  const VOID *Next = GET_NEXT_HOB(First);
  EXPECT_EQ(Next, Short);
  // A plain unsigned 16 - 24 would wrap to a huge size, so the accessor has to yield 0 here.
  EXPECT_EQ(GET_GUID_HOB_DATA_SIZE(Next), 0u);
  // The step still follows the recorded length, 32 + 16 = 48, and so lands inside the short HOB's
  // GUID rather than on the end HOB. That is why End is tested directly below.
  EXPECT_EQ(GET_NEXT_HOB(Next), static_cast<const VOID *>(List + 48));
  EXPECT_TRUE(END_OF_HOB_LIST(End));
}

}  // namespace
