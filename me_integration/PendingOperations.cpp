// The fill of the platform boot manager's hook table, still to be built. The
// driver's constructor already calls it; until it is built it writes nothing,
// so the boot manager calls none of Tarvik's hooks.
#include "BdsHookTableFill.h"

VOID FillBdsHookTable() {}
