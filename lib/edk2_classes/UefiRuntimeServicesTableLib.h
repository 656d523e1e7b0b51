// gRT, under EDK II's header name; the service pointers are declared together
// in UefiBootServicesTableLib.h.
#pragma once

#include "UefiBootServicesTableLib.h"
