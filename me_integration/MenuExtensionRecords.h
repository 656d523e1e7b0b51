// Tarvik's two Startup Menu entries, "Start Intel® CIRA (F4)" and
// "ME Setup (F6)": StartupMenuExtension records whose texts are strings 2
// and 3 of Tarvik's package list and whose callbacks record the request in
// MePolicyFlags.
#pragma once

#include "Uefi.h"

// Each installs its record on a new handle; a record that cannot be
// allocated or installed is left out.
VOID InstallCiraMenuRecord();
VOID InstallMebxMenuRecord();

// The records' callbacks. Neither passes the hotkey gate nor counts as a
// handled hotkey: each choice of the entry records the request again.
VOID EFIAPI RequestCira();
VOID EFIAPI RequestMebx();
