// Private to the device-path text conversion: the node formatters and the
// helpers they share. A formatter sees the node only through a ByteReader of
// exactly the node's length, so a short or hostile node cannot make it read
// past the node; when a node is too short for its named form the formatter
// returns FALSE and the generic Path(...) form is printed instead.
#pragma once

#include "ByteReader.h"
#include "Cxx.h"
#include "DevicePathLib.h"
#include "PoolString.h"

namespace oq::dptext {

struct NodeText {
  PoolStringBuilder &Str;
  ByteReader Node;
  BOOLEAN DisplayOnly;
  BOOLEAN AllowShortcuts;

  // A zero-filled copy of the node as T. The node must hold at least MinSize
  // bytes; bytes of T past the node's end stay zero.
  template <class T> BOOLEAN Load(T *Out, UINTN MinSize = sizeof(T)) const {
    ZeroMem(Out, sizeof(T));
    if (Node.Size() < MinSize) {
      return FALSE;
    }
    return Node.ReadBytes(0, Out, oq::Min(Node.Size(), (UINTN)sizeof(T)));
  }

  // The node's bytes from Offset to its end.
  ByteReader Tail(UINTN Offset) const {
    ByteReader T;
    Node.Tail(Offset, &T);
    return T;
  }
};

typedef BOOLEAN (*NODE_TO_TEXT)(const NodeText &N);

// The common shape of a formatter: the node as T, printed by Print; FALSE
// (nothing printed) when the node is shorter than T.
template <class T, class F> BOOLEAN PrintAs(const NodeText &N, F Print) {
  T Node;
  if (!N.Load(&Node)) {
    return FALSE;
  }
  Print(Node);
  return TRUE;
}

struct NodeFormatter {
  UINT8 Type;
  UINT8 SubType;
  NODE_TO_TEXT ToText;
};

// Hexadecimal dump of Bytes, two upper-case digits per byte.
VOID AppendHexBytes(PoolStringBuilder &Str, const ByteReader &Bytes);
// ASCII bytes up to the first NUL or the end of Bytes.
VOID AppendAscii(PoolStringBuilder &Str, const ByteReader &Bytes);
// CHAR16 text up to the first NUL or the end of Bytes (read unaligned).
VOID AppendUcs2(PoolStringBuilder &Str, const ByteReader &Bytes);
// "Ven<Kind>(GUID[,data])" for the three vendor node kinds.
BOOLEAN VendorToText(const NodeText &N, const CHAR16 *Kind);

// The messaging (type 3) formatters.
const NodeFormatter *MessagingFormatters(UINTN *Count);

}  // namespace oq::dptext
