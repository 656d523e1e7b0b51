/*
 * Judges a raw discovery response by two bytes at fixed offsets, without walking the descriptors.
 */
#include "recovery/TcgDiscovery.h"

#include "ByteReader.h"

BOOLEAN DiscoveryReportsLockingEnabled(const UINT8 *Response, UINTN Size) {
  ByteReader Reader(Response, Size);
  UINT8 Version;
  UINT8 Features;
  if (!Reader.Read(TCG_LOCKING_VERSION_OFFSET, &Version) || !Reader.Read(TCG_LOCKING_FEATURES_OFFSET, &Features)) {
    return FALSE;
  }
  constexpr UINT8 Wanted = TCG_LOCKING_SUPPORTED | TCG_LOCKING_ENABLED;
  // Both feature bits must be set: 0x03 and 0x07 pass, 0x01 fails.
  return (Version & 0xF0) == 0x10 && (Features & Wanted) == Wanted;
}
