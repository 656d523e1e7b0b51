// The CIRA/MEBx boot prompt and hotkeys: F4 asks the management engine for
// Intel CIRA, F6 for the MEBx setup. Tarvik only records the request in
// MePolicyFlags; the policy's owner carries it out.
#include "BaseMemoryLib.h"
#include "MeBootServices.h"
#include "MeState.h"
#include "MebxRequest.h"
#include "MemoryAllocationLib.h"
#include "Protocol/SimpleTextIn.h"

namespace {

// \n\r in the middle: line feed, then carriage return.
constexpr const CHAR16 *kFullPrompt = u"\n\nPress [F4] to initiate CIRA.\n\rPress [F6] to enter the MEBx Setup Menu.";
constexpr const CHAR16 *kMebxOnlyPrompt = u"\n\nPress [F6] to enter the MEBx Setup Menu.";

constexpr UINT16 kCiraKey = SCAN_F4;
constexpr UINT16 kMebxKey = SCAN_F6;

// Prompt and hotkeys are offered only while all of these hold, in this
// order: no Serial-over-LAN console, hotkeys not suppressed by the engine,
// the platform allows them, and the engine is ready.
BOOLEAN GatePasses() {
  EnsureMeState();
  LoadMebxSetup();
  if (SolEnabledTest() || AmtStateQuery(&AmtStateProtocol::HotkeysSuppressed)) {
    return FALSE;
  }
  if (EFI_ERROR(LookupMePlatformHob()) || (gMe.PlatformHob->Flags & ME_PLATFORM_FLAG_HOTKEYS_ALLOWED) == 0) {
    return FALSE;
  }
  return MeReady();
}

// F4 is offered in the prompt only when the policy and the MEBx setup both
// allow it; the hotkey itself does not depend on this.
BOOLEAN PromptOffersCira() {
  return gMe.PolicyBlock != NULL && gMe.MebxSetupLoaded &&
         (gMe.PolicyBlock->MePolicyFlags & ME_POLICY_FLAG_CIRA_PROMPT_HIDDEN) == 0 &&
         gMe.MebxSetup.CiraPrompt == ME_BIOS_EXTENSION_CIRA_PROMPT_ON;
}

VOID SetHotkey(EFI_KEY_DATA *Key, UINT16 ScanCode) {
  Key->Key.ScanCode = ScanCode;
  Key->Key.UnicodeChar = 0;
  Key->KeyState.KeyShiftState = EFI_SHIFT_STATE_VALID;  // valid, no shift key held
  Key->KeyState.KeyToggleState = 0;
}

}  // namespace

EFI_STATUS EFIAPI GetPromptString(UINTN *Index, CHAR16 **String) {
  if (Index == NULL || String == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *String = NULL;
  if (!GatePasses()) {
    return EFI_NOT_FOUND;
  }
  const CHAR16 *Prompt = PromptOffersCira() ? kFullPrompt : kMebxOnlyPrompt;
  // One element: the caller counts from 0 and stops at the first failure.
  if (*Index != 0) {
    return EFI_NOT_FOUND;
  }
  *String = const_cast<CHAR16 *>(Prompt);
  *Index += 1;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HandleHotkey(EFI_KEY_DATA *KeyData) {
  // The first hotkey taken ends hotkey handling for the boot.
  if (gMe.F4Handled || gMe.F6Handled) {
    return EFI_NOT_FOUND;
  }
  if (KeyData == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (!GatePasses()) {
    return EFI_NOT_FOUND;
  }
  // Only the scan code counts, whatever the character and shift state.
  EFI_STATUS Result = EFI_NOT_FOUND;
  if (KeyData->Key.ScanCode == kMebxKey) {
    UpdateMePolicyFlags(ME_POLICY_FLAG_MEBX_GRANTED | ME_POLICY_FLAG_CIRA_REQUEST, 0);
    // Handled before the grant: it drops to TPL_APPLICATION, and a key
    // notification pending behind this one runs there and must find hotkey
    // handling ended.
    gMe.F6Handled = TRUE;
    LaunchMebxWhenReady();
    Result = EFI_SUCCESS;
  }
  if (gMe.CiraOffered && KeyData->Key.ScanCode == kCiraKey) {
    gMe.F4Handled = TRUE;
    UpdateMePolicyFlags(ME_POLICY_FLAG_MEBX_GRANTED, ME_POLICY_FLAG_CIRA_REQUEST);
    Result = EFI_SUCCESS;
  }
  return Result;
}

EFI_STATUS EFIAPI GetHotkeyList(UINTN *Count, EFI_KEY_DATA **Keys) {
  if (Count == NULL || Keys == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  LoadMebxSetup();
  *Count = 0;
  *Keys = NULL;
  // Only readiness is asked here: while SOL is on or the hotkeys are
  // suppressed the keys are still listed, and HandleHotkey refuses them.
  if (!MeReady()) {
    return EFI_NOT_FOUND;
  }
  UINTN Listed = gMe.CiraOffered ? 2 : 1;
  auto *List = static_cast<EFI_KEY_DATA *>(AllocateZeroPool(Listed * sizeof(EFI_KEY_DATA)));
  if (List == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN Next = 0;
  if (gMe.CiraOffered) {
    SetHotkey(&List[Next++], kCiraKey);
  }
  SetHotkey(&List[Next++], kMebxKey);
  *Count = Next;
  *Keys = List;
  return EFI_SUCCESS;
}
