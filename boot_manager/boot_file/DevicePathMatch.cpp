/*
 * Answers questions about device paths in place, allocating nothing and returning pointers into
 * the caller's path. Node walks step by each node's own length field, so that length is checked
 * before a step unless an earlier walk has already checked it. The PCI comparison first pairs
 * nodes in order and then relies on the unordered containment test for the rest. Prefix tests work
 * on raw bytes after the final end node has been taken off.
 */
#include "boot_file/DevicePathMatch.h"

#include "BaseMemoryLib.h"
#include "DevicePathLib.h"

namespace {

// A length of 0 would keep a walk on the same node, and 1 to 3 would step into the node's own
// header.
BOOLEAN IsNodeTooShort(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  return DevicePathNodeLength(Node) < sizeof(EFI_DEVICE_PATH_PROTOCOL);
}

// Nodes before the first end node; FALSE for an invalid path.
BOOLEAN CountNodes(const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN *Count) {
  // Count stays unwritten on FALSE, so callers must test the result first.
  UINTN Nodes = 0;
  for (const EFI_DEVICE_PATH_PROTOCOL *Node = Path; !IsDevicePathEndType(Node); Node = NextDevicePathNode(Node)) {
    if (IsNodeTooShort(Node)) {
      return FALSE;
    }
    Nodes++;
  }
  *Count = Nodes;
  return TRUE;
}

BOOLEAN SameNode(const EFI_DEVICE_PATH_PROTOCOL *A, const EFI_DEVICE_PATH_PROTOCOL *B) {
  UINTN Length = DevicePathNodeLength(A);
  // Equal lengths are needed before the bytes are compared, or the shorter node would be read past
  // its end.
  return Length == DevicePathNodeLength(B) && CompareMem(A, B, Length) == 0;
}

// Nodes equal to Node among the first Limit nodes of Path (all of them for
// MAX_UINTN). Path is known to be valid.
UINTN CountEqualNodes(const EFI_DEVICE_PATH_PROTOCOL *Path, const EFI_DEVICE_PATH_PROTOCOL *Node, UINTN Limit) {
  UINTN Equal = 0;
  UINTN Index = 0;
  for (const EFI_DEVICE_PATH_PROTOCOL *Other = Path; !IsDevicePathEndType(Other) && Index < Limit;
       Other = NextDevicePathNode(Other), Index++) {
    if (SameNode(Other, Node)) {
      Equal++;
    }
  }
  return Equal;
}

BOOLEAN IsPciNode(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  return DevicePathType(Node) == HARDWARE_DEVICE_PATH && DevicePathSubType(Node) == HW_PCI_DP;
}

// The size of Path without its end node; FALSE for an invalid path.
BOOLEAN PathLengthWithoutEnd(const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN *Length) {
  UINTN Size = GetDevicePathSize(Path);
  // Without this test the subtraction would wrap to a huge length. A path of 12, 6 and 4 bytes has
  // size 22 and gives 18.
  if (Size < END_DEVICE_PATH_LENGTH) {
    return FALSE;
  }
  *Length = Size - END_DEVICE_PATH_LENGTH;
  return TRUE;
}

}  // namespace

BOOLEAN NodesContained(const EFI_DEVICE_PATH_PROTOCOL *A, const EFI_DEVICE_PATH_PROTOCOL *B) {
  UINTN CountA;
  UINTN CountB;
  // The counts also validate both paths, which the unchecked walks below depend on.
  if (A == NULL || B == NULL || !CountNodes(A, &CountA) || !CountNodes(B, &CountB) || CountB < CountA) {
    return FALSE;
  }
  // Node equality is an equivalence, so a one-to-one assignment exists exactly
  // when B holds every node at least as often as A does: the k-th copy of a
  // node in A needs a k-th copy in B. No bookkeeping of used nodes is needed.
  UINTN Index = 0;
  for (const EFI_DEVICE_PATH_PROTOCOL *Node = A; !IsDevicePathEndType(Node); Node = NextDevicePathNode(Node), Index++) {
    // With A = X, Y, X and B = X, Y, Z the counts agree until Index 2, where B has one X and A
    // needs two, so the result is FALSE.
    if (CountEqualNodes(B, Node, MAX_UINTN) < CountEqualNodes(A, Node, Index + 1)) {
      return FALSE;
    }
  }
  return TRUE;
}

BOOLEAN PciPathsCorrespond(const EFI_DEVICE_PATH_PROTOCOL *A, const EFI_DEVICE_PATH_PROTOCOL *B) {
  // An empty A would otherwise skip the loop and pass as contained in any valid B.
  if (A == NULL || B == NULL || IsDevicePathEndType(A)) {
    return FALSE;
  }
  // NodeB lives outside the loop, so the search in B never goes back.
  const EFI_DEVICE_PATH_PROTOCOL *NodeB = B;
  for (const EFI_DEVICE_PATH_PROTOCOL *NodeA = A; !IsDevicePathEndType(NodeA); NodeA = NextDevicePathNode(NodeA)) {
    if (IsNodeTooShort(NodeA)) {
      return FALSE;
    }
    if (!IsPciNode(NodeA)) {
      continue;
    }
    while (!IsDevicePathEndType(NodeB) && !IsPciNode(NodeB)) {
      if (IsNodeTooShort(NodeB)) {
        return FALSE;
      }
      NodeB = NextDevicePathNode(NodeB);
    }
    if (IsDevicePathEndType(NodeB) || DevicePathNodeLength(NodeA) < sizeof(PCI_DEVICE_PATH) ||
        DevicePathNodeLength(NodeB) < sizeof(PCI_DEVICE_PATH)) {
      return FALSE;
    }
    const auto *PciA = reinterpret_cast<const PCI_DEVICE_PATH *>(NodeA);
    const auto *PciB = reinterpret_cast<const PCI_DEVICE_PATH *>(NodeB);
    // A differing PCI node is not skipped: devices 1, 2 in A against 2, 1 in B fail at the first
    // pair.
    if (PciA->Device != PciB->Device || PciA->Function != PciB->Function) {
      return FALSE;
    }
    NodeB = NextDevicePathNode(NodeB);
  }
  // The loop may stop before the end of B and ignores nodes that are not PCI; this call validates
  // the rest of B and compares whole nodes.
  return NodesContained(A, B);
}

BOOLEAN MatchHardDriveNode(const EFI_DEVICE_PATH_PROTOCOL *HardDriveNode, const EFI_DEVICE_PATH_PROTOCOL *Candidate) {
  // Only the first node is read here, so a whole stored path may be passed.
  if (HardDriveNode == NULL || Candidate == NULL ||
      !DevicePathStartsWithNode(HardDriveNode, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP) ||
      DevicePathNodeLength(HardDriveNode) < sizeof(HARDDRIVE_DEVICE_PATH)) {
    return FALSE;
  }
  const EFI_DEVICE_PATH_PROTOCOL *Node = FindDevicePathNode(Candidate, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP);
  if (Node == NULL || DevicePathNodeLength(Node) < sizeof(HARDDRIVE_DEVICE_PATH)) {
    return FALSE;
  }
  const auto *Wanted = reinterpret_cast<const HARDDRIVE_DEVICE_PATH *>(HardDriveNode);
  const auto *Found = reinterpret_cast<const HARDDRIVE_DEVICE_PATH *>(Node);
  if (Wanted->MBRType != Found->MBRType || Wanted->SignatureType != Found->SignatureType) {
    return FALSE;
  }
  switch (Wanted->SignatureType) {
    case SIGNATURE_TYPE_MBR:
      // The other 12 bytes of the signature field may differ.
      return CompareMem(Wanted->Signature, Found->Signature, sizeof(UINT32)) == 0;
    case SIGNATURE_TYPE_GUID:
      return CompareMem(Wanted->Signature, Found->Signature, sizeof(Wanted->Signature)) == 0;
    default:
      return FALSE;
  }
}

const EFI_DEVICE_PATH_PROTOCOL *FindDevicePathNode(const EFI_DEVICE_PATH_PROTOCOL *Path, UINT8 Type, UINT8 SubType) {
  if (Path == NULL) {
    return NULL;
  }
  for (const EFI_DEVICE_PATH_PROTOCOL *Node = Path; !IsDevicePathEndType(Node); Node = NextDevicePathNode(Node)) {
    if (IsNodeTooShort(Node)) {
      return NULL;
    }
    if (DevicePathType(Node) == Type && DevicePathSubType(Node) == SubType) {
      // The node is only known to hold its header; callers must check its length before casting to
      // a larger type.
      return Node;
    }
  }
  return NULL;
}

BOOLEAN DevicePathStartsWithNode(const EFI_DEVICE_PATH_PROTOCOL *Path, UINT8 Type, UINT8 SubType) {
  return Path != NULL && DevicePathType(Path) == Type && DevicePathSubType(Path) == SubType;
}

BOOLEAN DevicePathBeginsWithBytes(const EFI_DEVICE_PATH_PROTOCOL *Path, const VOID *Prefix, UINTN Length) {
  UINTN PathLength;
  if (Path == NULL || !PathLengthWithoutEnd(Path, &PathLength) || PathLength < Length) {
    return FALSE;
  }
  // Prefix is not read when Length is 0.
  return Length == 0 || CompareMem(Path, Prefix, Length) == 0;
}

BOOLEAN DevicePathBeginsWith(const EFI_DEVICE_PATH_PROTOCOL *Path, const EFI_DEVICE_PATH_PROTOCOL *Prefix) {
  UINTN PrefixLength;
  if (Prefix == NULL || !PathLengthWithoutEnd(Prefix, &PrefixLength)) {
    return FALSE;
  }
  // Prefix ends on a node boundary and its nodes carry their lengths, so equal bytes also end on a
  // node boundary in Path.
  return DevicePathBeginsWithBytes(Path, Prefix, PrefixLength);
}
