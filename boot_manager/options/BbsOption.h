// Legacy (BBS) boot options: the path begins with a BBS node, and the
// optional data is one UINT16, the index of the device's entry in the
// platform's BBS table.
#pragma once

#include "LoadOptions.h"

// The path's first node is a BBS node (type 5, subtype 1).
BOOLEAN IsBbsOption(const BootOptionEntry *Entry);

// The DeviceType of a BBS option's first node; FALSE when the entry is not a
// BBS option or the node is too short to hold it.
BOOLEAN GetBbsDeviceType(const BootOptionEntry *Entry, UINT16 *DeviceType);

// The BbsIndex of a BBS option; FALSE when the entry is not a BBS option or
// its optional data is shorter than a UINT16.
BOOLEAN GetBbsIndex(const BootOptionEntry *Entry, UINT16 *Index);
