// Carrying out one selection code of the Startup Menu.
#pragma once

#include "Uefi.h"

// *ExitMenu and *RebuildMenu are FALSE on entry. Sets *ExitMenu when the
// selection leaves the Startup Menu (for an extension entry: to what the
// provider left in its record) and *RebuildMenu to the result of the language
// menu. Always EFI_SUCCESS: failures inside a selection show the menu again.
EFI_STATUS DispatchSelection(UINT16 Code, BOOLEAN *ExitMenu, BOOLEAN *RebuildMenu);

// Tells drivers that the Boot Menu is about to open: BootMenuSignalGuid is
// installed on a new handle and uninstalled at once, which fires their
// protocol notifications.
VOID SignalBootMenu();

// TRUE when network boot is switched on in OQ_BootOptions and a boot option
// (BootNext or BootOrder) is a network option, legacy or UEFI.
BOOLEAN IsNetworkBootAvailable();
