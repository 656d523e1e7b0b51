// Booting one BootOptionEntry: the boot routine and the form the other parts
// of the library call.
#pragma once

#include "LoadOptions.h"

// Prepares a network option's boot and clears the console, boots the entry
// with BootLoadOption and clears the console again. The result is left in the
// entry's BootStatus (and ExitData, ExitDataSize).
VOID BootLoadOptionClearingScreen(BootOptionEntry *Entry);
