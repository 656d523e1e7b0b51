// Legacy (BBS) boot options: the path begins with a BBS node, and the
// optional data is one UINT16, the index of the device's entry in the
// platform's BBS table.
#pragma once

#include "options/LoadOptions.h"

// The path's first node is a BBS node (type 5, subtype 1).
BOOLEAN IsBbsOption(const BootOptionEntry *Entry);

// The DeviceType of a BBS option's first node; FALSE when the entry is not a
// BBS option or the node is too short to hold it.
BOOLEAN GetBbsDeviceType(const BootOptionEntry *Entry, UINT16 *DeviceType);

// The BbsIndex of a BBS option; FALSE when the entry is not a BBS option or
// its optional data is shorter than a UINT16.
BOOLEAN GetBbsIndex(const BootOptionEntry *Entry, UINT16 *Index);

// The platform's BBS table keeps its devices at fixed index ranges.
inline constexpr UINT16 BBS_INDEX_FIRST_DISK = 1;  // 1-8: disks whose option index the refresh re-matches
inline constexpr UINT16 BBS_INDEX_LAST_DISK = 8;
inline constexpr UINT16 BBS_INDEX_LAST_ONBOARD = 16;    // up to here SATA and NVMe disks have paths of their own
inline constexpr UINT16 BBS_INDEX_FIRST_USB_PORT = 17;  // 17-20: devices behind a USB host controller
inline constexpr UINT16 BBS_INDEX_FIRST_USB = 18;       // 18-20: USB devices the USB switch governs
inline constexpr UINT16 BBS_INDEX_USB_OPTICAL = 18;     // the USB optical drive
inline constexpr UINT16 BBS_INDEX_LAST_USB = 20;
inline constexpr UINT16 BBS_INDEX_FIRST_ADD_IN = 21;  // 21-28: add-in devices
inline constexpr UINT16 BBS_INDEX_LAST_ADD_IN = 28;

inline constexpr BOOLEAN BbsIndexIn(UINTN Index, UINT16 First, UINT16 Last) { return Index >= First && Index <= Last; }
