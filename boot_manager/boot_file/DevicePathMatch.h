// Comparisons of device paths that the boot manager makes when it looks for
// the handle behind a stored path: a stored path and a handle's path rarely
// agree byte for byte (short forms, paths of controllers on another bus), so
// nodes are compared one by one.
//
// The paths come from load options, HDDP and other drivers' protocols. Every
// walk here ends at the first end node (of an instance or of the whole path)
// and treats a node shorter than its four-byte header as the end of an
// invalid path, so a corrupt path never makes a walk stall or overrun.
#pragma once

#include "DevicePath.h"
#include "Uefi.h"

// TRUE when B has at least as many nodes as A and every node of A equals (same
// length, same bytes) a node of B that no earlier node of A took; order does
// not matter. FALSE when either path is NULL or invalid.
BOOLEAN NodesContained(const EFI_DEVICE_PATH_PROTOCOL *A, const EFI_DEVICE_PATH_PROTOCOL *B);

// TRUE when every PCI node of A finds, searching forward through B, a PCI node
// with the same device and function numbers (both walks moving on behind the
// matched nodes), and NodesContained(A, B) holds. FALSE when A is empty.
BOOLEAN PciPathsCorrespond(const EFI_DEVICE_PATH_PROTOCOL *A, const EFI_DEVICE_PATH_PROTOCOL *B);

// The hard-drive match of short-form paths: the first hard-drive media node of
// Candidate has the MBR type and signature type of HardDriveNode, and the same
// signature (4 bytes for an MBR signature, 16 for a GUID). Partition number,
// start and size are not compared: a partition keeps its identity when the
// disk is repartitioned around it or moves to another port. Any other
// signature type never matches, and neither does a node too short to hold
// the fields.
BOOLEAN MatchHardDriveNode(const EFI_DEVICE_PATH_PROTOCOL *HardDriveNode, const EFI_DEVICE_PATH_PROTOCOL *Candidate);

// The first node of Path (before its first end node) with this type and
// subtype, or NULL.
const EFI_DEVICE_PATH_PROTOCOL *FindDevicePathNode(const EFI_DEVICE_PATH_PROTOCOL *Path, UINT8 Type, UINT8 SubType);

// TRUE when the first node of Path has this type and subtype.
BOOLEAN DevicePathStartsWithNode(const EFI_DEVICE_PATH_PROTOCOL *Path, UINT8 Type, UINT8 SubType);

// TRUE when Path, without its end node, is at least Length bytes long and
// begins with the Length bytes at Prefix. Length 0 matches any valid path.
BOOLEAN DevicePathBeginsWithBytes(const EFI_DEVICE_PATH_PROTOCOL *Path, const VOID *Prefix, UINTN Length);

// TRUE when Path begins with the nodes of Prefix (its bytes without its end
// node).
BOOLEAN DevicePathBeginsWith(const EFI_DEVICE_PATH_PROTOCOL *Path, const EFI_DEVICE_PATH_PROTOCOL *Prefix);
