// The HDDP variable: the full paths of partitions that short-form hard-drive
// paths matched before, as one multi-instance device path, newest first. It
// only saves a connect-all on a later boot, so anything wrong with it costs a
// slower expansion, never a wrong one: a cache that is not a well-formed path
// of exactly its stored size is thrown away.
//
// These functions work on the variable's bytes and touch no firmware service,
// so they are fuzzed on their own.
#pragma once

#include "Uefi.h"

// One instance inside the cache: its nodes without the end node that closes it.
struct HddpInstance {
  const UINT8 *Bytes;
  UINTN Length;
};

// TRUE when Data is a device path of exactly Size bytes: a path the
// device-path library accepts, every end node exactly four bytes, the last
// node the end of the whole path and nothing behind it.
BOOLEAN HddpCacheIsValid(const VOID *Data, UINTN Size);

// Walks the instances of a cache that passed HddpCacheIsValid. *Offset starts
// at 0 and moves behind each instance returned; FALSE when none is left.
// Empty instances name no partition and are skipped.
BOOLEAN HddpNextInstance(const VOID *Data, UINTN Size, UINTN *Offset, HddpInstance *Instance);

// Bytes HddpBuildCache may need for an old cache of OldSize bytes and a new
// instance of NewLength bytes; 0 when that does not fit in UINTN.
UINTN HddpBuildCacheBound(UINTN OldSize, UINTN NewLength);

// Writes into Out the cache with New (NewLength bytes of nodes, no end node)
// in front of the instances of Old (OldSize bytes, valid or 0 bytes), keeping
// at most MaxInstances instances; the last one kept is closed by the end of
// the whole path. When one instance of Old equals New byte for byte, every
// instance of Old that agrees with New over the shorter of the two lengths is
// left out, so a partition is never listed twice. Returns the bytes written,
// or 0 when an argument is invalid (New is not whole nodes, or holds an end
// node: a path a cache could not walk back as one instance) or Out is too
// small.
UINTN HddpBuildCache(const VOID *Old, UINTN OldSize, const VOID *New, UINTN NewLength, UINTN MaxInstances, VOID *Out,
                     UINTN OutSize);
