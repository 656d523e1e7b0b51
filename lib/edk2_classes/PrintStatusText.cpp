/*
 * Turns a status code into fixed text by using its number as an index into one of two tables, the
 * high bit choosing between them. Both tables are positional: a name's place is its code, so
 * entries cannot be reordered or dropped.
 */
#include "PrintLib.h"

namespace {

constexpr const CHAR8 *kWarnings[] = {
    "Success",
    "Warning Unknown Glyph",
    "Warning Delete Failure",
    "Warning Write Failure",
    "Warning Buffer Too Small",
    "Warning Stale Data",
    "Warning File System",
    "Warning Reset Required",
};

// Slot 0 holds NULL so that "Load Error" lands on index 1.
constexpr const CHAR8 *kErrors[] = {
    NULL,
    "Load Error",
    "Invalid Parameter",
    "Unsupported",
    "Bad Buffer Size",
    "Buffer Too Small",
    "Not Ready",
    "Device Error",
    "Write Protected",
    "Out of Resources",
    "Volume Corrupt",
    "Volume Full",
    "No Media",
    "Media changed",
    "Not Found",
    "Access Denied",
    "No Response",
    "No mapping",
    "Time out",
    "Not started",
    "Already started",
    "Aborted",
    "ICMP Error",
    "TFTP Error",
    "Protocol Error",
    "Incompatible Version",
    "Security Violation",
    "CRC Error",
    "End of Media",
    "Reserved (29)",
    "Reserved (30)",
    "End of File",
    "Invalid Language",
    "Compromised Data",
    "IP Address Conflict",
    "HTTP Error",
};

}  // namespace

const CHAR8 *EfiStatusText(EFI_STATUS Status) {
  if (EFI_ERROR(Status)) {
    // Clearing the high bit leaves the index: EFI_NOT_FOUND is the high bit plus 14, and entry 14
    // is "Not Found".
    UINTN Code = Status & ~MAX_BIT;
    return Code < ARRAY_SIZE(kErrors) ? kErrors[Code] : NULL;
  }
  return Status < ARRAY_SIZE(kWarnings) ? kWarnings[Status] : NULL;
}
