// Which boot options boot from the network.
#pragma once

#include "options/LoadOptions.h"

// A legacy network option: its path begins with a BBS node whose device type
// is BBS_TYPE_EMBEDDED_NETWORK.
BOOLEAN IsLegacyNetworkOption(const BootOptionEntry *Entry);

// A UEFI network option: the last node of its path before the end node is a
// messaging IPv4 or IPv6 node.
BOOLEAN IsNetworkOption(const BootOptionEntry *Entry);

// Either of the two: the option boots from the network.
BOOLEAN IsAnyNetworkOption(const BootOptionEntry *Entry);
