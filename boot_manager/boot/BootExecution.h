// Booting one BootOptionEntry: the boot routine and the form the other parts
// of the library call.
#pragma once

#include "options/LoadOptions.h"

// Boots the entry: the permission check, its Boot#### number and
// BootCurrent, the ready-to-boot signal, the file through the short-form
// expansion, LoadImage and StartImage under a 300-second watchdog (or the
// registered legacy boot operation for a BBS option). The result is left in
// the entry's BootStatus (and ExitData, ExitDataSize, which the caller
// releases). Returns when the boot failed or the started image came back.
VOID BootLoadOption(BootOptionEntry *Entry);

// Prepares a network option's boot and clears the console, boots the entry
// with BootLoadOption and clears the console again. The result is left in the
// entry's BootStatus (and ExitData, ExitDataSize).
VOID BootLoadOptionClearingScreen(BootOptionEntry *Entry);
