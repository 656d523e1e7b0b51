/*
 * Maps the selector bytes of an input to variable names and status codes. ChooseVariable either
 * looks a name up in a fixed table or formats one from the record's number, then may exchange the
 * GUID. The mapping has no state, so a seed keeps its meaning as long as the tables keep their
 * order.
 */
#include "FuzzVariables.h"

#include <cstdio>

#include "PlatformVariables.h"
#include "VendorVariables.h"

namespace fuzz {

namespace {

struct Known {
  const char16_t *Name;
  const EFI_GUID *Guid;
};

// Row N belongs to the N-th kVar selector of the header. The array size comes from that enum, so a
// selector added there without a row here would leave a null Name for ChooseVariable to read.
const Known kKnown[kKnownVariables] = {
    {u"BootOrder", &gEfiGlobalVariableGuid},
    {u"BootNext", &gEfiGlobalVariableGuid},
    {u"DriverOrder", &gEfiGlobalVariableGuid},
    {u"BootCurrent", &gEfiGlobalVariableGuid},
    {u"PlatformLang", &gEfiGlobalVariableGuid},
    {u"PlatformLangCodes", &gEfiGlobalVariableGuid},
    {u"ConIn", &gEfiGlobalVariableGuid},
    {u"ConOut", &gEfiGlobalVariableGuid},
    {u"ErrOut", &gEfiGlobalVariableGuid},
    {u"SecureBoot", &gEfiGlobalVariableGuid},
    {OQ_UEFI_BOOT_ORDER_VARIABLE_NAME, &gOqVariableGuid},
    {OQ_LEGACY_BOOT_ORDER_VARIABLE_NAME, &gOqVariableGuid},
    {OQ_BOOT_OPTIONS_VARIABLE_NAME, &gOqVariableGuid},
    {OQ_SECURITY_OPTIONS_VARIABLE_NAME, &gOqVariableGuid},
    {OQ_DEVICE_OPTIONS_VARIABLE_NAME, &gOqVariableGuid},
    {GPT_OS_RECOVERY_HANDLE_VARIABLE_NAME, &gOqVariableGuid},
    {MBR_OS_RECOVERY_HANDLE_VARIABLE_NAME, &gOqVariableGuid},
    {F11_COLD_RESET_VARIABLE_NAME, &gOqVariableGuid},
    {F11_REQUEST_VARIABLE_NAME, &gOqVariableGuid},
    {ME_OPTIONS_VARIABLE_NAME, &gOqVariableGuid},
    {HDDP_VARIABLE_NAME, &gHddpVariableGuid},
    {MEMORY_TYPE_INFORMATION_VARIABLE_NAME, &gMemoryTypeInformationGuid},
    {FACTORY_CONFIG_FLAGS_VARIABLE_NAME, &gFactoryConfigFlagsVariableGuid},
    {FILTER_BOOT_ORDER_VARIABLE_NAME, &gPreBootAuthVariableGuid},
    {FILTER_BOOT_ORDER_SUPPORT_VARIABLE_NAME, &gPreBootAuthVariableGuid},
    {ME_BIOS_EXTENSION_SETUP_VARIABLE_NAME, &gMeBiosExtensionSetupGuid},
    {SECURE_BOOT_ENABLE_VARIABLE_NAME, &gSecureBootEnableVariableGuid},
    {RESTORE_BOOT_SETTINGS_VARIABLE_NAME, &gRestoreBootSettingsVariableGuid},
    {u"ConInBackup", &gKeyboardLockVariableGuid},
    {u"ConInModify", &gKeyboardLockVariableGuid},
    {u"ConInDev", &gEfiGlobalVariableGuid},
    {u"ConOutDev", &gEfiGlobalVariableGuid},
    {u"ErrOutDev", &gEfiGlobalVariableGuid},
};

// The longest name, Boot plus eight digits, takes 13 bytes with its NUL. The text is plain ASCII,
// so widening it char by char gives valid UTF-16.
std::u16string Numbered(const char *Format, unsigned Number) {
  char Text[24];
  std::snprintf(Text, sizeof(Text), Format, Number);
  return std::u16string(Text, Text + std::char_traits<char>::length(Text));
}

}  // namespace

VariableName ChooseVariable(uint8_t Selector, uint16_t Number) {
  VariableName Out;
  if (Selector & 0x80) {
    // Only the low two bits count here, so 0x80 and 0x84 name the same variable.
    switch (Selector & 3) {
      case 0:
        Out = {Numbered("Boot%04X", Number), gEfiGlobalVariableGuid};
        break;
      case 1:
        Out = {Numbered("Driver%04X", Number), gEfiGlobalVariableGuid};
        break;
      case 2:
        Out = {Numbered("Boot%08X", Number), gOqVariableGuid};
        break;
      default:
        // Differs from case 0 only when the number has a hex letter: 0x001A gives Boot001a, but
        // 0x0010 gives Boot0010 in both.
        Out = {Numbered("Boot%04x", Number), gEfiGlobalVariableGuid};
        break;
    }
  } else {
    // The mask drops the GUID bit before the modulo: 0x2A and 0x6A are both 42, and 42 % 33 gives
    // row 9, SecureBoot. Rows past index 63 could not be reached.
    const Known &K = kKnown[(Selector & 0x3F) % kKnownVariables];
    Out = {K.Name, *K.Guid};
  }
  if (Selector & kVarOtherGuid) {
    // Global variables move to gOqVariableGuid and the rest move to the global GUID, so the result
    // differs from the variable's own GUID either way.
    Out.Guid = Out.Guid.Data1 == gEfiGlobalVariableGuid.Data1 ? gOqVariableGuid : gEfiGlobalVariableGuid;
  }
  return Out;
}

EFI_STATUS ChooseFailure(uint8_t Selector) {
  static const EFI_STATUS kFailures[] = {EFI_DEVICE_ERROR,       EFI_OUT_OF_RESOURCES, EFI_INVALID_PARAMETER,
                                         EFI_SECURITY_VIOLATION, EFI_NOT_READY,        EFI_ACCESS_DENIED,
                                         EFI_UNSUPPORTED,        EFI_NOT_FOUND,        EFI_WRITE_PROTECTED};
  return kFailures[Selector % (sizeof(kFailures) / sizeof(kFailures[0]))];
}

// Selector 0 is taken by success, so EFI_DEVICE_ERROR, the first failure, is reached from 9 on (9
// % 9 = 0).
EFI_STATUS ChooseAnswer(uint8_t Selector) { return Selector == 0 ? EFI_SUCCESS : ChooseFailure(Selector); }

}  // namespace fuzz
