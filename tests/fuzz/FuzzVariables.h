// The variables the machine-level fuzzers can put into the store, named by
// a selector byte: one of the names the system reads, or a numbered name
// (Boot####, Driver####, the Boot%08x backups). Bit 6 of the selector files
// the variable under another vendor GUID than its own, as a program that
// gets the GUID wrong would. The table only ever grows at its end: seeds
// name variables by their index.
#pragma once

#include <cstdint>
#include <string>

#include "Uefi.h"

namespace fuzz {

struct VariableName {
  std::u16string Name;
  EFI_GUID Guid{};
};

enum : uint8_t {
  kVarBootOrder = 0,
  kVarBootNext,
  kVarDriverOrder,
  kVarBootCurrent,
  kVarPlatformLang,
  kVarPlatformLangCodes,
  kVarConIn,
  kVarConOut,
  kVarErrOut,
  kVarSecureBoot,
  kVarUefiBootOrder,
  kVarLegacyBootOrder,
  kVarBootOptions,
  kVarSecurityOptions,
  kVarDeviceOptions,
  kVarGptRecoveryHandle,
  kVarMbrRecoveryHandle,
  kVarF11ColdReset,
  kVarF11Request,
  kVarMeOptions,
  kVarHddp,
  kVarMemoryTypeInformation,
  kVarFactoryConfigFlags,
  kVarFilterBootOrder,
  kVarFilterBootOrderSupport,
  kVarMeBiosExtensionSetup,
  kVarSecureBootEnable,
  kVarRestoreBootSettings,
  kVarConInBackup,
  kVarConInModify,
  kVarConInDev,
  kVarConOutDev,
  kVarErrOutDev,
  kKnownVariables,
  // Numbered names: the number comes with the record.
  kVarBootNumbered = 0x80,    // Boot####
  kVarDriverNumbered = 0x81,  // Driver####
  kVarBackupNumbered = 0x82,  // Boot%08x under OQ_VARIABLE_GUID
  kVarBootLowerCase = 0x83,   // Boot#### with lower-case digits, which is no load option
  kVarOtherGuid = 0x40,
};

VariableName ChooseVariable(uint8_t Selector, uint16_t Number);
// A failure a variable service can give (for read and write failures).
EFI_STATUS ChooseFailure(uint8_t Selector);
// A scripted answer of a service: EFI_SUCCESS for selector 0, else one of
// the failures above.
EFI_STATUS ChooseAnswer(uint8_t Selector);

}  // namespace fuzz
