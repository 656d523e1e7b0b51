// What every boot publishes beyond the service tables.
#include "Firmware.h"

namespace sim {

void InstallStatusCode(Firmware &Fw);

void InstallBootTables(Firmware &Fw) {
  Fw.InstallConfigurationTable(gEfiDxeServicesTableGuid, Fw.Dxe().Table());
  InstallStatusCode(Fw);
}

}  // namespace sim
