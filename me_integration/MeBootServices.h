// The functions of MeBootProtocol that live outside its table's own file,
// and the installation of the table. Each keeps the protocol's function
// signature (include/Protocol/MeBootProtocol.h).
#pragma once

#include "Protocol/MeBootProtocol.h"

// Installs the static table on the image handle.
EFI_STATUS InstallMeBootProtocol(EFI_HANDLE ImageHandle);

// Serial-over-LAN terminal path, ASF boot options mask, SOL controller test.
BOOLEAN EFIAPI GetData(UINTN Type, VOID *Data);
// The ASF watchdog and the SOL announcement.
BOOLEAN EFIAPI Control(UINTN Type);
// The CIRA/MEBx boot prompt and hotkeys.
EFI_STATUS EFIAPI GetPromptString(UINTN *Index, CHAR16 **String);
EFI_STATUS EFIAPI HandleHotkey(EFI_KEY_DATA *KeyData);
EFI_STATUS EFIAPI GetHotkeyList(UINTN *Count, EFI_KEY_DATA **Keys);
