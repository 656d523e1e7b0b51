// Options the platform boot manager protects by description: the option
// refresh leaves them alone. Tarvik's.
#pragma once

#include "options/LoadOptions.h"

// TRUE when the option's description is one of the platform boot manager's
// protected descriptions (compared exactly). FALSE for NULL and BBS options.
BOOLEAN IsProtectedDescription(const BootOptionEntry *Entry);
