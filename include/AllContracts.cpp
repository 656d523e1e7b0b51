// Compiles every shared contract header in both builds, so a layout that
// drifts breaks the build of the image tree as well as the host tree, and
// checks every GUID against its registry text form: a GUID initializer splits
// the text into fields whose byte order is easy to get wrong by hand.
#include "AsfMessages.h"
#include "ConsoleModeEventGroup.h"
#include "ImageGuids.h"
#include "LegacyRecoveryRequest.h"
#include "MeHobs.h"
#include "PlatformSettings.h"
#include "PlatformVariables.h"
#include "SelectionCodes.h"
#include "StartupMenuExtension.h"
#include "VendorVariables.h"
#include "Protocol/AccessCheckProtocol.h"
#include "Protocol/AmtStateProtocol.h"
#include "Protocol/AsfBootOptionsProtocol.h"
#include "Protocol/BdsHookTable.h"
#include "Protocol/BootDeviceFilterProtocol.h"
#include "Protocol/BootMenuSignal.h"
#include "Protocol/BootModeQueryProtocol.h"
#include "Protocol/BootRefreshMarkerProtocol.h"
#include "Protocol/BootStateProtocol.h"
#include "Protocol/ConsoleSetupTrigger.h"
#include "Protocol/DeviceDescriptionProtocol.h"
#include "Protocol/DisplayOwnershipProtocol.h"
#include "Protocol/FileSystemExclusionProtocol.h"
#include "Protocol/LanguageSelectProtocol.h"
#include "Protocol/MeBootProtocol.h"
#include "Protocol/MeMessageProtocol.h"
#include "Protocol/MePolicyProtocol.h"
#include "Protocol/MeUnlockPolicyProtocol.h"
#include "Protocol/MebxReadyProtocol.h"
#include "Protocol/MenuDisplayProtocol.h"
#include "Protocol/MessageDialogProtocol.h"
#include "Protocol/NetworkBootPrepareProtocol.h"
#include "Protocol/PreBootAuthDataProtocol.h"
#include "Protocol/PreBootAuthLauncherProtocol.h"
#include "Protocol/ReentryNotifyProtocol.h"
#include "Protocol/SolActiveProtocol.h"
#include "Protocol/StringProviderProtocol.h"
#include "Protocol/UsbPortFilterProtocol.h"
#include "Protocol/WatchdogStopTrigger.h"

namespace {

// Takes both letter cases, so 'B' and 'b' both give 11. The -1 for other characters lies outside 0
// to 15 and cannot be mistaken for a digit.
constexpr int HexDigit(char C) {
  if (C >= '0' && C <= '9') {
    return C - '0';
  }
  if (C >= 'A' && C <= 'F') {
    return C - 'A' + 10;
  }
  if (C >= 'a' && C <= 'f') {
    return C - 'a' + 10;
  }
  return -1;
}

// Reads Digits hexadecimal digits at Text[Start]; -1 for a non-digit.
constexpr INT64 HexField(const char *Text, UINTN Start, UINTN Digits) {
  // 64 bits signed, so that eight digits, up to 0xFFFFFFFF, stay positive and apart from the -1 of
  // a failure. In 32 bits, -1 compared with an unsigned Data1 of 0xFFFFFFFF would count as equal.
  INT64 Value = 0;
  for (UINTN Index = 0; Index < Digits; Index++) {
    int Digit = HexDigit(Text[Start + Index]);
    if (Digit < 0) {
      return -1;
    }
    // The leftmost digit weighs most: "B441" goes 11, 180, 2884, 46145, which is 0xB441.
    Value = Value * 16 + Digit;
  }
  return Value;
}

// Text is the registry form XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX.
constexpr bool GuidIs(EFI_GUID Guid, const char (&Text)[37]) {
  // The dashes need their own check because no HexField call below reads these four positions. The
  // array type of Text already fixes the length at 36 characters and the terminator, so a literal
  // with a digit too few or too many does not compile.
  if (Text[8] != '-' || Text[13] != '-' || Text[18] != '-' || Text[23] != '-') {
    return false;
  }
  // The first three fields are compared as numbers, so their byte order in memory plays no part. A
  // bad digit yields -1, which equals no unsigned field, so malformed text fails here without a
  // separate test.
  if (HexField(Text, 0, 8) != Guid.Data1 || HexField(Text, 9, 4) != Guid.Data2 ||
      HexField(Text, 14, 4) != Guid.Data3) {
    return false;
  }
  // Data4 is eight single bytes in text order, two digits each. The step from 21 to 24 jumps the
  // dash at 23: in "85F7-0F9A7BF89D2A", 85 is at 19, F7 at 21 and 0F at 24. The last pair takes 34
  // and 35, just before the terminator.
  constexpr UINTN Data4Start[8] = { 19, 21, 24, 26, 28, 30, 32, 34 };
  for (UINTN Index = 0; Index < 8; Index++) {
    if (HexField(Text, Data4Start[Index], 2) != Guid.Data4[Index]) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The macro is a bare brace initializer, so EFI_GUID in front of it makes a temporary that the
// compiler can evaluate. The inline variable gConsoleModeEventGroupGuid could not stand here: it
// is not constant, so a static_assert may not read it.
static_assert(GuidIs(EFI_GUID CONSOLE_MODE_EVENT_GROUP_GUID, "B441DF87-8D94-4811-85F7-0F9A7BF89D2A"));
static_assert(GuidIs(EFI_GUID PENLOW_FILE_GUID, "9D8243E8-8381-453D-ACEB-C350EE7757CA"));
static_assert(GuidIs(EFI_GUID TARVIK_CALLER_GUID, "D77C900D-A1C7-41C5-B989-0C3D37FCA432"));
static_assert(GuidIs(EFI_GUID TARVIK_FILE_GUID, "63846A81-C728-48B8-9D58-C01C701E745D"));
// A field typed in memory order is caught here: 0xd571 for "71D5" would be 54641 against 29141,
// and the build stops at this line.
static_assert(GuidIs(EFI_GUID SETUP_APPLICATION_FILE_GUID, "96D0626B-71D5-4001-AC71-E05B103BD45D"));
static_assert(GuidIs(EFI_GUID DIAGNOSTICS_APPLICATION_FILE_GUID, "AF8898C9-9B92-4556-8318-E425C9DE0A65"));
static_assert(GuidIs(EFI_GUID OPTION_ROM_MANAGER_APPLICATION_FILE_GUID, "C426C295-9829-441E-931E-9CE35E3F9FE6"));
static_assert(GuidIs(EFI_GUID BOOT_MENU_APPLICATION_FILE_GUID, "EB6B71C3-0659-4A8A-8AE1-DAD2F5192C62"));
static_assert(GuidIs(EFI_GUID FIRMWARE_UPDATE_APPLICATION_FILE_GUID, "B1DAC9BD-132E-4F9F-B2CA-14FDC65BD661"));
// The third field, AF43, does not start with a usual GUID version digit. GuidIs compares values
// only and asks for no version or variant, so such identifiers pass as they are and must not be
// "corrected" to look regular.
static_assert(GuidIs(EFI_GUID OPTION_ROM_FILE_0_GUID, "C865FBE5-112C-AF43-9FAE-905C50EAB38D"));
static_assert(GuidIs(EFI_GUID OPTION_ROM_FILE_1_GUID, "70727203-5519-480A-B20F-AC05D64491E6"));
// HOBs are found by GUID alone. A wrong byte would still compile, but the search would find
// nothing and the HOB would look missing.
static_assert(GuidIs(EFI_GUID ME_PLATFORM_HOB_GUID, "703EB2CD-5CA8-4233-9DA3-0D2D57E67334"));
// The fourth group starts with 20, outside the usual variant range of 8 to B; the value is
// compared as it stands.
static_assert(GuidIs(EFI_GUID ME_INFO_HOB_GUID, "992C52C8-BC01-4ECD-20BF-F957160E9EF7"));
static_assert(GuidIs(EFI_GUID ME_STATUS_HOB_GUID, "E212D565-7DAA-4557-9672-0D485B41046B"));
static_assert(GuidIs(EFI_GUID PCD_STARTUP_MENU_TOKEN_SPACE_GUID, "26D5F293-057A-4994-9181-C217C826D359"));
static_assert(GuidIs(EFI_GUID PCD_PRE_BOOT_AUTH_TOKEN_SPACE_GUID, "3D91B1E8-AE2D-4EB9-89AE-2689566645D1"));
static_assert(GuidIs(EFI_GUID PCD_MEMORY_TYPE_TOKEN_SPACE_GUID, "B3351379-4F3D-406E-924D-8E5B68673360"));
static_assert(GuidIs(EFI_GUID ME_BIOS_EXTENSION_SETUP_GUID, "AF013532-C828-4FBD-20AE-FEE6AFBEDD4E"));
// A UEFI variable is named by its text name and its vendor GUID together, so a mistyped GUID reads
// as a variable that does not exist instead of raising a distinct error.
static_assert(GuidIs(EFI_GUID SECURE_BOOT_ENABLE_VARIABLE_GUID, "F0A30BC7-AF08-4556-99C4-001009C93A44"));
static_assert(GuidIs(EFI_GUID RESTORE_BOOT_SETTINGS_VARIABLE_GUID, "118B3C6F-98D6-4D05-96B2-90E4CBB74034"));
static_assert(GuidIs(EFI_GUID KEYBOARD_LOCK_VARIABLE_GUID, "D9AAF1E5-CD14-4312-9CA4-85C30ADE43E8"));
static_assert(GuidIs(EFI_GUID PRE_BOOT_AUTH_VARIABLE_GUID, "AD3DD830-54C9-4335-BE28-CDCA33618713"));
// EDK2 uses this same GUID for its HDDP variable, so the value is shared with code outside this
// project and cannot be changed here alone.
static_assert(GuidIs(EFI_GUID HDDP_VARIABLE_GUID, "FAB7E9E1-39DD-4F2B-8408-E20E906CB6DE"));
static_assert(GuidIs(EFI_GUID FACTORY_CONFIG_FLAGS_VARIABLE_GUID, "20AB3EB1-3C8F-4A4C-B87E-372426066D97"));
// This too is a GUID that EDK2 defines, for its memory type information.
static_assert(GuidIs(EFI_GUID MEMORY_TYPE_INFORMATION_GUID, "4C19049F-4137-4DD3-9C10-8B97A83FFDFA"));
// The five extension GUIDs, F4 to F8, have unrelated values and follow no series, so a macro
// pasted under its neighbour's name fails against the text.
static_assert(GuidIs(EFI_GUID STARTUP_MENU_EXTENSION_F4_GUID, "86873C31-F144-411D-A088-F924A5E79EC8"));
static_assert(GuidIs(EFI_GUID STARTUP_MENU_EXTENSION_F5_GUID, "5A6C75CC-8C60-4DEA-98DD-1547267072C0"));
static_assert(GuidIs(EFI_GUID STARTUP_MENU_EXTENSION_F6_GUID, "0A1697A9-D934-48A9-9C4D-B5B4D6BF7E46"));
static_assert(GuidIs(EFI_GUID STARTUP_MENU_EXTENSION_F7_GUID, "6EE4C1E2-B408-453D-9AFF-002EA12D9485"));
static_assert(GuidIs(EFI_GUID STARTUP_MENU_EXTENSION_F8_GUID, "4C1309BB-6666-4D23-868C-2050E59DECEF"));
static_assert(GuidIs(EFI_GUID OQ_VARIABLE_GUID, "FB3B9ECE-4ABA-4933-B49D-B4D67D892351"));
// Protocols are installed and located by GUID. If the two sides disagreed in one byte, the lookup
// would report EFI_NOT_FOUND, just as if the producer were absent.
static_assert(GuidIs(EFI_GUID ACCESS_CHECK_PROTOCOL_GUID, "A930F125-C24E-4E80-AB2A-109C7F9C1953"));
static_assert(GuidIs(EFI_GUID AMT_STATE_PROTOCOL_GUID, "D25DC167-EB6A-432D-6591-BF8029B005BB"));
static_assert(GuidIs(EFI_GUID ASF_BOOT_OPTIONS_PROTOCOL_GUID, "45DE9920-CD54-446A-A03C-22E6FBB451E4"));
// The two hook table GUIDs differ in every field, so neither can pass for the other.
static_assert(GuidIs(EFI_GUID BDS_HOOK_TABLE_GUID, "1B1872A5-8765-4AFA-ADCB-8C9E648A2A12"));
static_assert(GuidIs(EFI_GUID BDS_HOOK_TABLE_ME_GUID, "C358B1F8-8A88-40B6-89BB-28ECD6EDDB24"));
static_assert(GuidIs(EFI_GUID BOOT_DEVICE_FILTER_PROTOCOL_GUID, "D37AA5CA-8040-46CC-83AD-57988959CA6E"));
static_assert(GuidIs(EFI_GUID BOOT_MENU_SIGNAL_GUID, "E54FA45C-3FE8-49C9-86C5-A86E689BC437"));
static_assert(GuidIs(EFI_GUID BOOT_MODE_QUERY_PROTOCOL_GUID, "EAF1359E-6C1E-4D1D-AA77-796DDC8827D9"));
static_assert(GuidIs(EFI_GUID BOOT_REFRESH_MARKER_PROTOCOL_GUID, "43B3C11F-2B67-4261-AE45-7B81D2310067"));
static_assert(GuidIs(EFI_GUID BOOT_STATE_PROTOCOL_GUID, "1759F9A6-8B86-42FB-BCBF-EA9871BFAE49"));
static_assert(GuidIs(EFI_GUID CONSOLE_SETUP_TRIGGER_GUID, "97D59F89-7B5B-477D-9FC4-72B3065B5A51"));
static_assert(GuidIs(EFI_GUID DEVICE_DESCRIPTION_PROTOCOL_GUID, "D5937F45-40A6-4A0E-88E3-F6F2432283E6"));
static_assert(GuidIs(EFI_GUID DISPLAY_OWNERSHIP_PROTOCOL_GUID, "73C12846-1516-4EF7-B003-E0693324902E"));
static_assert(GuidIs(EFI_GUID FILE_SYSTEM_EXCLUSION_PROTOCOL_GUID, "E03FCEC9-F871-4CAE-BBC3-346EE32079F0"));
// Leading zeros must be written out, since fields are read at fixed positions: "009CEE77" gives
// 0x9CEE77, while a dropped zero would make the literal too short to compile.
static_assert(GuidIs(EFI_GUID LANGUAGE_SELECT_PROTOCOL_GUID, "009CEE77-47F5-17E7-567D-5DB9AB02F71C"));
static_assert(GuidIs(EFI_GUID ME_BOOT_PROTOCOL_GUID, "919383DE-EBAC-4924-0194-5259E00D657A"));
static_assert(GuidIs(EFI_GUID ME_MESSAGE_PROTOCOL_GUID, "3C7BC880-41F8-4869-AEFC-870A3ED28299"));
// The third field, 9969, is irregular in the same way as that of the first option ROM file.
static_assert(GuidIs(EFI_GUID ME_POLICY_PROTOCOL_GUID, "6725E645-4A7F-9969-82EC-D18721DE5A57"));
static_assert(GuidIs(EFI_GUID AMT_POLICY_BLOCK_GUID, "3F12AB6B-B04D-4824-BFB6-3EE75D020B84"));
static_assert(GuidIs(EFI_GUID ME_UNLOCK_POLICY_PROTOCOL_GUID, "7EC26682-7FBC-4E1B-A2FD-8F9131AFE42E"));
static_assert(GuidIs(EFI_GUID MEBX_READY_PROTOCOL_GUID, "2C9BCC51-3E9D-4EFE-9BC3-E5823DE6F6C0"));
static_assert(GuidIs(EFI_GUID MENU_DISPLAY_PROTOCOL_GUID, "B8C7206A-9ADC-4D4B-9B53-CCAF641A565D"));
static_assert(GuidIs(EFI_GUID MESSAGE_DIALOG_PROTOCOL_GUID, "496D558C-B5B4-44E5-83DE-47CAC8F0CD2D"));
static_assert(GuidIs(EFI_GUID NETWORK_BOOT_PREPARE_PROTOCOL_GUID, "D712FB9D-82CC-446A-82A7-0D88784F5D42"));
// Here the fourth group, FCDE, is the unusual one; it is checked as the two bytes 0xFC and 0xDE.
static_assert(GuidIs(EFI_GUID PRE_BOOT_AUTH_DATA_PROTOCOL_GUID, "DC6FB3A7-45C9-6444-FCDE-379C56AD387B"));
static_assert(GuidIs(EFI_GUID PRE_BOOT_AUTH_LAUNCHER_PROTOCOL_GUID, "FEA2BC49-33D1-4D3C-9B22-8B0D4A79819B"));
static_assert(GuidIs(EFI_GUID REENTRY_NOTIFY_PROTOCOL_GUID, "CDEA2BD3-FC25-4C1C-B97C-B31186064990"));
static_assert(GuidIs(EFI_GUID SOL_ACTIVE_PROTOCOL_GUID, "1EB375B8-384D-4393-801B-A489FF92EC23"));
static_assert(GuidIs(EFI_GUID STRING_PROVIDER_PROTOCOL_GUID, "BD5C43F3-7BEB-4764-855C-22A1D793ADEC"));
static_assert(GuidIs(EFI_GUID USB_PORT_FILTER_PROTOCOL_GUID, "5B4CB5FD-42F4-27A0-CCEB-D9A28E6B91FC"));
// A new contract GUID needs its header included above and an assertion in this list. Take the text
// from where the GUID was issued, not from the macro, or both would carry the same slip and still
// agree.
static_assert(GuidIs(EFI_GUID WATCHDOG_STOP_TRIGGER_GUID, "71202EEE-5F53-40D9-AB3D-9E0C26D96657"));
