#include "options/NetworkOption.h"

#include "DevicePathLib.h"
#include "options/BbsOption.h"

BOOLEAN IsLegacyNetworkOption(const BootOptionEntry *Entry) {
  UINT16 DeviceType = 0;
  return GetBbsDeviceType(Entry, &DeviceType) && DeviceType == BBS_TYPE_EMBEDDED_NETWORK;
}

BOOLEAN IsNetworkOption(const BootOptionEntry *Entry) {
  if (Entry == NULL || Entry->FilePath == NULL) {
    return FALSE;
  }
  // The entry's path is its own copy, checked when the option was read; the
  // walk only refuses a node too short to be one.
  const EFI_DEVICE_PATH_PROTOCOL *Last = NULL;
  for (const EFI_DEVICE_PATH_PROTOCOL *Node = Entry->FilePath; !IsDevicePathEndType(Node);
       Node = NextDevicePathNode(Node)) {
    if (DevicePathNodeLength(Node) < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
      return FALSE;
    }
    Last = Node;
  }
  return Last != NULL && DevicePathType(Last) == MESSAGING_DEVICE_PATH &&
         (DevicePathSubType(Last) == MSG_IPv4_DP || DevicePathSubType(Last) == MSG_IPv6_DP);
}

BOOLEAN IsAnyNetworkOption(const BootOptionEntry *Entry) {
  return IsNetworkOption(Entry) || IsLegacyNetworkOption(Entry);
}
