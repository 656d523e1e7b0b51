// MessageDialogProtocol: the platform's dialog box. The boot manager library
// shows the Secure Boot violation prompt and the pre-boot authentication
// errors with it; the call returns only when one of the accepted keys is
// pressed.
#pragma once

#include "Protocol/SimpleTextIn.h"
#include "Uefi.h"

#define MESSAGE_DIALOG_PROTOCOL_GUID { 0x496d558c, 0xb5b4, 0x44e5, { 0x83, 0xde, 0x47, 0xca, 0xc8, 0xf0, 0xcd, 0x2d } }
inline EFI_GUID gMessageDialogProtocolGuid = MESSAGE_DIALOG_PROTOCOL_GUID;

// Option1, Context and Option2 are the dialog's: the library passes FALSE,
// NULL and TRUE. The pressed key is written to *KeyPressed.
typedef EFI_STATUS(EFIAPI *MESSAGE_DIALOG_SHOW)(CHAR16 *Title, CHAR16 **Lines, UINTN LineCount,
                                                EFI_INPUT_KEY *AcceptedKeys, UINTN AcceptedKeyCount,
                                                BOOLEAN Option1, VOID *Context, EFI_INPUT_KEY *KeyPressed,
                                                BOOLEAN Option2);

struct MessageDialogProtocol {
  MESSAGE_DIALOG_SHOW ShowDialog;  // slot 0
};
static_assert(offsetof(MessageDialogProtocol, ShowDialog) == 0);
