// Built into the fuzzer's copy of Tarvik only. The platform boot manager
// reaches RegisterMeHotkeys through BdsHookTable, which Tarvik does not fill
// yet (FillBdsHookTable is still to be built); until it does, this export
// lets fuzz_tarvik_start call the hook as the boot manager will. Once the
// table is filled, the fuzzer calls the hooks from the table and this file
// goes.
#include "Hotkeys.h"

EFI_IMAGE_EXPORT EFI_EVENT FuzzRegisterMeHotkeys() { return RegisterMeHotkeys(); }
