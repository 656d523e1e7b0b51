/*
 * Recognises legacy options by the first node of their path and copies 16-bit fields out of them;
 * both getters check IsBbsOption first and leave the output unwritten on FALSE.
 */
#include "options/BbsOption.h"

#include "BaseMemoryLib.h"
#include "DevicePathLib.h"

BOOLEAN IsBbsOption(const BootOptionEntry *Entry) {
  return Entry != NULL && Entry->FilePath != NULL && DevicePathType(Entry->FilePath) == BBS_DEVICE_PATH &&
         DevicePathSubType(Entry->FilePath) == BBS_BBS_DP;
}

BOOLEAN GetBbsDeviceType(const BootOptionEntry *Entry, UINT16 *DeviceType) {
  if (!IsBbsOption(Entry) ||
      DevicePathNodeLength(Entry->FilePath) < offsetof(BBS_BBS_DEVICE_PATH, DeviceType) + sizeof(UINT16)) {
    return FALSE;
  }
  CopyMem(DeviceType, (const UINT8 *)Entry->FilePath + offsetof(BBS_BBS_DEVICE_PATH, DeviceType), sizeof(UINT16));
  return TRUE;
}

BOOLEAN GetBbsIndex(const BootOptionEntry *Entry, UINT16 *Index) {
  // Bytes past the first two are ignored: data 12 00 (hex) gives index 18.
  if (!IsBbsOption(Entry) || Entry->OptionalData == NULL || Entry->OptionalDataSize < sizeof(UINT16)) {
    return FALSE;
  }
  CopyMem(Index, Entry->OptionalData, sizeof(UINT16));
  return TRUE;
}
