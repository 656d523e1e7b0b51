// Clearing the console before and after a boot, for the boot routine and the
// remote boots that clear it ahead of their boots.
#pragma once

#include "Uefi.h"

// ConOut ClearScreen; nothing on a system without a console.
VOID ClearConsole();
