// Compiles every UEFI/PI declaration header in the image build, so that a
// layout assertion that fails only for the PE32+ target is caught even
// before any module includes the header.
#include "AllHeaders.h"
