// Everything an image needs from the UEFI specification's core: base types,
// the tables, and the device-path and protocol headers.
#pragma once

#include "UefiBaseType.h"
#include "UefiSpec.h"
