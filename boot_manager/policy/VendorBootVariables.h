// The vendor boot policy's variables. The platform's setup component keeps
// three vendor variables beside the UEFI boot variables: OQ_UefiBootOrder and
// OQ_LegacyBootOrder list the UEFI and the legacy (BBS) options with a
// per-list and a per-option enable switch, and OQ_BootOptions holds the
// global switches (network, removable media, USB). This library never creates
// them; it reads them to decide whether an option may boot
// (policy/BootPermission.h) and uses them to pick the option of a
// management-engine remote boot (remote_boot/RemoteBoot.h, Tarvik's).
//
// The two images' variants need no build switch: Penlow never reloads the
// cache (its callers pass FALSE), and IsUsbOption answers FALSE for NULL in
// both.
#pragma once

#include "Uefi.h"

// TRUE when OQ_LegacyBootOrder, OQ_UefiBootOrder and OQ_BootOptions are all in
// the image's cache. Reload TRUE drops the cache first so that a change made
// by setup during this boot is seen; only the remote-boot operations ask for
// that. The cache is otherwise filled once and kept for the image's life.
BOOLEAN LoadVendorBootVariables(BOOLEAN Reload);

// Releases the image's cached copies of the vendor variables and forgets the
// located hook table. For an image that ends (an application's teardown, so
// that its copies do not outlive it) and for tests that move to a new machine;
// the next use reads everything afresh.
VOID ReleaseVendorBootPolicyState();

// Reads OQ_BootOptions afresh (not through the cache): TRUE when NetworkBoot
// is 1. *ReadStatus (optional) receives the read's status, so that a caller
// can tell a switch that is off from a variable that could not be read.
BOOLEAN IsNetworkBootEnabled(EFI_STATUS *ReadStatus = NULL);
