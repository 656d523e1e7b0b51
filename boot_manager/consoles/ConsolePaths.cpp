/*
 * Builds an edited multi-instance device path in two walks over the old bytes: the first finds out
 * whether the added instance is already there and survives the removal, the second copies the
 * instances that stay into the caller's buffer. Both take their instances from HddpNextInstance
 * and start at offset 0. A caller gets instance lengths from ConsoleInstanceLength and the buffer
 * size from ConsoleEditBound first, as the edit refuses a smaller buffer and puts in the end nodes
 * itself.
 */
#include "consoles/ConsolePaths.h"

#include "BaseMemoryLib.h"
#include "Cxx.h"
#include "DevicePathLib.h"
#include "boot_file/HddpCache.h"
#include "SafeMath.h"

namespace {

struct Span {
  const UINT8 *Bytes;
  UINTN Length;
};

// Only the shorter length is compared, so a 20-byte instance agrees with a 30-byte path that
// starts with the same 20 bytes. A length of 0 agrees with everything, so EditConsolePath refuses
// an empty Remove or Add.
BOOLEAN Agrees(const HddpInstance &Instance, const Span &Path) {
  return Path.Bytes != NULL && CompareMem(Instance.Bytes, Path.Bytes, oq::Min(Instance.Length, Path.Length)) == 0;
}

BOOLEAN Equal(const HddpInstance &Instance, const Span &Path) {
  return Path.Bytes != NULL && Instance.Length == Path.Length &&
         CompareMem(Instance.Bytes, Path.Bytes, Path.Length) == 0;
}

// Appends one instance to the value being built, behind an end-instance node
// when it is not the first.
VOID AppendInstance(UINT8 *Out, UINTN *Written, const UINT8 *Bytes, UINTN Length) {
  if (*Written != 0) {
    SetDevicePathEndNode(Out + *Written);
    // SetDevicePathEndNode writes the end of a whole path; changing its second byte, the subtype,
    // makes it a separator that readers go past.
    Out[*Written + 1] = END_INSTANCE_DEVICE_PATH_SUBTYPE;
    *Written += END_DEVICE_PATH_LENGTH;
  }
  CopyMem(Out + *Written, Bytes, Length);
  *Written += Length;
}

// TRUE when Bytes are whole nodes and none of them an end node: one instance,
// held to the device-path library's rules (IsDevicePathValid), so that the
// edited value is a path the console readers take.
BOOLEAN IsOneInstance(const UINT8 *Bytes, UINTN Length) {
  UINTN Offset = 0;
  while (Offset < Length) {
    UINTN Left = Length - Offset;
    // Too few bytes for a node header, whose length field must not be read past the end.
    if (Left < END_DEVICE_PATH_LENGTH) {
      return FALSE;
    }
    UINTN NodeLength = DevicePathNodeLength(Bytes + Offset);
    // A length below the header size could keep the walk from advancing, and one above Left would
    // carry it out of the buffer.
    if (NodeLength < END_DEVICE_PATH_LENGTH || NodeLength > Left || IsDevicePathEndType(Bytes + Offset)) {
      return FALSE;
    }
    // A file name must end inside its node.
    if (DevicePathType(Bytes + Offset) == MEDIA_DEVICE_PATH && DevicePathSubType(Bytes + Offset) == MEDIA_FILEPATH_DP &&
        (NodeLength < END_DEVICE_PATH_LENGTH + sizeof(CHAR16) || Bytes[Offset + NodeLength - 1] != 0 ||
         Bytes[Offset + NodeLength - 2] != 0)) {
      return FALSE;
    }
    Offset += NodeLength;
  }
  // Length 0 gets here as well, so the caller has to rule it out.
  return TRUE;
}

}  // namespace

BOOLEAN ConsolePathIsWalkable(const VOID *Data, UINTN Size) { return HddpCacheIsValid(Data, Size); }

UINTN ConsoleInstanceLength(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  if (Path == NULL || !IsDevicePathValid(Path, 0)) {
    return 0;
  }
  const EFI_DEVICE_PATH_PROTOCOL *Node = Path;
  // Either kind of end node stops the walk, so a path of several instances is measured up to its
  // first separator.
  while (!IsDevicePathEndType(Node)) {
    Node = NextDevicePathNode(Node);
  }
  return (UINTN)((const UINT8 *)Node - (const UINT8 *)Path);
}

UINTN ConsoleEditBound(UINTN OldSize, UINTN AddLength) {
  UINTN Bound;
  // Two end nodes on top of both sizes cover the separator before the added instance and the
  // closing node: 100 old and 20 added bytes give 128.
  if (!SafeAdd(OldSize, AddLength, &Bound) || !SafeAdd(Bound, 2 * END_DEVICE_PATH_LENGTH, &Bound)) {
    return 0;
  }
  return Bound;
}

UINTN EditConsolePath(const VOID *Old, UINTN OldSize, const VOID *Remove, UINTN RemoveLength, const VOID *Add,
                      UINTN AddLength, VOID *Out, UINTN OutSize, BOOLEAN *Valid) {
  *Valid = FALSE;
  Span Removed = {static_cast<const UINT8 *>(Remove), RemoveLength};
  Span Added = {static_cast<const UINT8 *>(Add), AddLength};
  UINTN Bound = ConsoleEditBound(OldSize, Add != NULL ? AddLength : 0);
  // All checks come before the first write, so a refused call leaves Out untouched.
  if (Out == NULL || Bound == 0 || OutSize < Bound || (OldSize != 0 && !ConsolePathIsWalkable(Old, OldSize)) ||
      (Remove != NULL && (RemoveLength == 0 || !IsOneInstance(Removed.Bytes, RemoveLength))) ||
      (Add != NULL && (AddLength == 0 || !IsOneInstance(Added.Bytes, AddLength)))) {
    return 0;
  }
  *Valid = TRUE;

  // What the removal leaves, and whether Add is among it byte for byte.
  BOOLEAN AddListed = FALSE;
  UINTN Offset = 0;
  HddpInstance Instance;
  while (OldSize != 0 && HddpNextInstance(Old, OldSize, &Offset, &Instance)) {
    // An instance that Remove takes does not count as listed even when it equals Add, since the
    // second walk drops it; Add is then appended again.
    if (!(Remove != NULL && Agrees(Instance, Removed)) && Add != NULL && Equal(Instance, Added)) {
      AddListed = TRUE;
    }
  }
  BOOLEAN Append = Add != NULL && !AddListed;

  auto *Target = static_cast<UINT8 *>(Out);
  UINTN Written = 0;
  Offset = 0;
  while (OldSize != 0 && HddpNextInstance(Old, OldSize, &Offset, &Instance)) {
    // Instances agreeing with Add give way only when Add is really appended. If Add is the nodes
    // AB, an old value of A and C becomes C and AB, while an old value of A and AB keeps both.
    if ((Remove != NULL && Agrees(Instance, Removed)) || (Append && Agrees(Instance, Added))) {
      continue;
    }
    AppendInstance(Target, &Written, Instance.Bytes, Instance.Length);
  }
  if (Append) {
    AppendInstance(Target, &Written, Added.Bytes, Added.Length);
  }
  if (Written == 0) {
    return 0;
  }
  SetDevicePathEndNode(Target + Written);
  return Written + END_DEVICE_PATH_LENGTH;
}
