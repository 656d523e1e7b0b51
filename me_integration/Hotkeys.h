// Tarvik's key notifications for the F4/F6 hotkeys on every keyboard.
#pragma once

#include "Protocol/SimpleTextInEx.h"
#include "Uefi.h"

// The BdsHookTable callback at 0xF0: watches EFI_SIMPLE_TEXT_INPUT_EX
// installations, handles the keyboards already present at once, and returns
// the event it created (NULL when it could not watch).
EFI_EVENT EFIAPI RegisterMeHotkeys();

// The key-notify function registered with each keyboard: MeBootProtocol's
// HandleHotkey for the key.
EFI_STATUS EFIAPI HotkeyNotify(EFI_KEY_DATA *KeyData);
