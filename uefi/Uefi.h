// Everything an image needs from the UEFI specification's core: base types,
// the tables, and the device-path nodes.
#pragma once

#include "UefiBaseType.h"
#include "UefiSpec.h"
#include "DevicePath.h"
