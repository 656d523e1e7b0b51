// The image's caller identifier: the GUID under which the library reports
// status codes and asks the platform for the display. The library is built
// into both images from one source, so each image names itself at start-up
// (Penlow by its firmware file GUID, Tarvik by TARVIK_CALLER_GUID).
#pragma once

#include "Uefi.h"

// Records the image's caller identifier. The GUID must live as long as the
// image (one of the GUIDs of ImageGuids.h).
VOID SetBootManagerCallerId(const EFI_GUID *CallerId);

// The recorded caller identifier; NULL until the image has set it (status
// codes then go out without one, which the status code protocol allows).
const EFI_GUID *BootManagerCallerId();
