// What every boot publishes beyond the service tables.
#include "Firmware.h"

namespace sim {

void InstallStatusCode(Firmware &Fw);

void InstallBootTables(Firmware &Fw) { InstallStatusCode(Fw); }

}  // namespace sim
