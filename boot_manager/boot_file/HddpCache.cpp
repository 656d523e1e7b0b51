/*
 * Checks, walks and rebuilds a multi-instance device path held as plain bytes. Validation and the
 * walk both step from node header to node header through a bounds-checked reader, so a bad length
 * ends the step instead of leading outside the buffer. The rebuild validates the old bytes, walks
 * them twice and writes into the caller's buffer; between calls only the caller's offset carries
 * the position.
 */
#include "boot_file/HddpCache.h"

#include "BaseMemoryLib.h"
#include "ByteReader.h"
#include "Cxx.h"
#include "DevicePathLib.h"

namespace {

struct NodeHeader {
  UINT8 Type;
  UINT8 SubType;
  UINT16 Length;
};

// Assembles the length low byte first and does not need Offset to be aligned: bytes 2A 00 give 42.
BOOLEAN ReadHeader(const ByteReader &Bytes, UINTN Offset, NodeHeader *Header) {
  UINT8 Raw[END_DEVICE_PATH_LENGTH];
  if (!Bytes.ReadBytes(Offset, Raw, sizeof(Raw))) {
    return FALSE;
  }
  Header->Type = Raw[0];
  Header->SubType = Raw[1];
  Header->Length = (UINT16)(Raw[2] | (Raw[3] << 8));
  return TRUE;
}

BOOLEAN IsEnd(const NodeHeader &Header) { return Header.Type == END_DEVICE_PATH_TYPE; }

VOID WriteEnd(UINT8 *Out, UINT8 SubType) {
  Out[0] = END_DEVICE_PATH_TYPE;
  Out[1] = SubType;
  Out[2] = END_DEVICE_PATH_LENGTH;
  Out[3] = 0;
}

// Also true when one is merely a prefix of the other: 30 bytes agree with 42 if the first 30 are
// equal.
BOOLEAN AgreeOverShorter(const HddpInstance &A, const UINT8 *B, UINTN BLength) {
  return CompareMem(A.Bytes, B, oq::Min(A.Length, BLength)) == 0;
}

BOOLEAN SameBytes(const HddpInstance &A, const UINT8 *B, UINTN BLength) {
  return A.Length == BLength && CompareMem(A.Bytes, B, BLength) == 0;
}

// TRUE when Bytes are whole nodes, none of them an end node: one instance
// that a cache can hold.
BOOLEAN IsSingleInstance(const VOID *Bytes, UINTN Length) {
  ByteReader Nodes(Bytes, Length);
  UINTN Offset = 0;
  NodeHeader Header;
  while (Offset < Length) {
    // A length below the four header bytes is refused, because a length of 0 would never advance
    // Offset.
    if (!ReadHeader(Nodes, Offset, &Header) || Header.Length < END_DEVICE_PATH_LENGTH ||
        !Nodes.Fits(Offset, Header.Length) || IsEnd(Header)) {
      return FALSE;
    }
    Offset += Header.Length;
  }
  return TRUE;
}

}  // namespace

BOOLEAN HddpCacheIsValid(const VOID *Data, UINTN Size) {
  // What the device-path library demands of any path (file names end inside
  // their nodes ...), and the instance structure on top of it. The library
  // reads a size of 0 as "unbounded": no bytes hold no path.
  if (Size < END_DEVICE_PATH_LENGTH || !IsDevicePathValid(static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Data), Size)) {
    return FALSE;
  }
  ByteReader Bytes(Data, Size);
  UINTN Offset = 0;
  NodeHeader Header;
  while (ReadHeader(Bytes, Offset, &Header)) {
    if (Header.Length < END_DEVICE_PATH_LENGTH || !Bytes.Fits(Offset, Header.Length)) {
      return FALSE;
    }
    if (IsEnd(Header)) {
      if (Header.Length != END_DEVICE_PATH_LENGTH) {
        return FALSE;
      }
      if (Header.SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
        // The closing node must use up the last four bytes: with a Size of 50 it has to sit at
        // offset 46.
        return Offset + END_DEVICE_PATH_LENGTH == Size;
      }
      if (Header.SubType != END_INSTANCE_DEVICE_PATH_SUBTYPE) {
        return FALSE;
      }
    }
    Offset += Header.Length;
  }
  return FALSE;
}

BOOLEAN HddpNextInstance(const VOID *Data, UINTN Size, UINTN *Offset, HddpInstance *Instance) {
  ByteReader Bytes(Data, Size);
  UINTN Start = *Offset;
  UINTN At = Start;
  NodeHeader Header;
  // Every read is checked again, so a cache that skipped validation still
  // cannot take the walk outside its bytes.
  while (ReadHeader(Bytes, At, &Header)) {
    if (Header.Length < END_DEVICE_PATH_LENGTH || !Bytes.Fits(At, Header.Length)) {
      return FALSE;
    }
    if (!IsEnd(Header)) {
      At += Header.Length;
      continue;
    }
    BOOLEAN Last = Header.SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE;
    // Jumping to Size after the final end makes the following call find no header and return
    // FALSE.
    UINTN Next = Last ? Size : At + Header.Length;
    if (At == Start) {
      // An empty instance names no partition; skip it.
      if (Last) {
        *Offset = Size;
        return FALSE;
      }
      Start = At = Next;
      continue;
    }
    // Points into Data without copying, so the instance is usable only while that buffer lives.
    Instance->Bytes = Bytes.Data() + Start;
    Instance->Length = At - Start;
    *Offset = Next;
    return TRUE;
  }
  return FALSE;
}

// OldSize already counts an end node for each old instance, so the new one adds its nodes and one
// more end: 50 and 42 bytes give 96.
UINTN HddpBuildCacheBound(UINTN OldSize, UINTN NewLength) {
  UINTN Bound;
  if (!SafeAdd(OldSize, NewLength, &Bound) || !SafeAdd(Bound, END_DEVICE_PATH_LENGTH, &Bound)) {
    return 0;
  }
  return Bound;
}

UINTN HddpBuildCache(const VOID *Old, UINTN OldSize, const VOID *New, UINTN NewLength, UINTN MaxInstances, VOID *Out,
                     UINTN OutSize) {
  const auto *NewBytes = static_cast<const UINT8 *>(New);
  auto *Target = static_cast<UINT8 *>(Out);
  // The bound of 0 that signals overflow needs its own test, as no unsigned OutSize is below 0.
  if (New == NULL || NewLength == 0 || !IsSingleInstance(New, NewLength) || Out == NULL || MaxInstances == 0 ||
      (OldSize != 0 && !HddpCacheIsValid(Old, OldSize)) ||
      OutSize < HddpBuildCacheBound(OldSize, NewLength) || HddpBuildCacheBound(OldSize, NewLength) == 0) {
    return 0;
  }

  // A full pass comes first because an instance that merely agrees may stand before the identical
  // one.
  BOOLEAN Listed = FALSE;
  UINTN Offset = 0;
  HddpInstance Instance;
  while (OldSize != 0 && HddpNextInstance(Old, OldSize, &Offset, &Instance)) {
    Listed = Listed || SameBytes(Instance, NewBytes, NewLength);
  }

  CopyMem(Target, NewBytes, NewLength);
  UINTN Written = NewLength;
  UINTN Kept = 1;
  Offset = 0;
  // The new instance already counts as one, so a MaxInstances of 1 keeps nothing of Old; instances
  // left out do not use up the limit.
  while (Kept < MaxInstances && OldSize != 0 && HddpNextInstance(Old, OldSize, &Offset, &Instance)) {
    if (Listed && AgreeOverShorter(Instance, NewBytes, NewLength)) {
      continue;
    }
    WriteEnd(Target + Written, END_INSTANCE_DEVICE_PATH_SUBTYPE);
    Written += END_DEVICE_PATH_LENGTH;
    CopyMem(Target + Written, Instance.Bytes, Instance.Length);
    Written += Instance.Length;
    Kept++;
  }
  WriteEnd(Target + Written, END_ENTIRE_DEVICE_PATH_SUBTYPE);
  return Written + END_DEVICE_PATH_LENGTH;
}
