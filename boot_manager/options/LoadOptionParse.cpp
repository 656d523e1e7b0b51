#include "options/LoadOptionParse.h"

#include "ByteReader.h"
#include "DevicePath.h"
#include "options/LoadOptions.h"

namespace {

constexpr UINTN DescriptionOffset = sizeof(EFI_LOAD_OPTION);

// The first NUL CHAR16 from offset 6 on; DescriptionSize counts it. Only
// whole characters are looked at: an odd last byte cannot hold the NUL.
BOOLEAN FindDescriptionEnd(const ByteReader &Option, UINTN *DescriptionSize) {
  for (UINTN Offset = DescriptionOffset;; Offset += sizeof(CHAR16)) {
    UINT16 Char;
    if (!Option.Read(Offset, &Char)) {
      return FALSE;
    }
    if (Char == 0) {
      *DescriptionSize = Offset + sizeof(CHAR16) - DescriptionOffset;
      return TRUE;
    }
  }
}

// One node of a stored file path list.
struct StoredNode {
  UINTN Offset;  // in the list
  UINTN Length;
  UINT8 Type;
  UINT8 SubType;
  BOOLEAN IsEnd() const { return Type == END_DEVICE_PATH_TYPE && SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE; }
  BOOLEAN IsFile() const { return Type == MEDIA_DEVICE_PATH && SubType == MEDIA_FILEPATH_DP; }
};

// Calls Visit for each node from the start of the list up to and including
// the first end-entire node. FALSE when a node cannot hold its own header,
// runs past the list, or the list ends before an end-entire node. End-instance
// nodes are ordinary nodes here, as in any multi-instance path.
template <class Visitor> BOOLEAN WalkFilePath(const ByteReader &List, Visitor &&Visit) {
  for (UINTN Offset = 0;;) {
    EFI_DEVICE_PATH_PROTOCOL Header;
    if (!List.Read(Offset, &Header)) {
      return FALSE;
    }
    StoredNode Node = {Offset, (UINTN)Header.Length[0] | ((UINTN)Header.Length[1] << 8), Header.Type,
                       Header.SubType};
    if (Node.Length < sizeof(Header) || !List.Fits(Offset, Node.Length)) {
      return FALSE;
    }
    Visit(Node);
    if (Node.IsEnd()) {
      return TRUE;
    }
    Offset += Node.Length;  // within the list, which is at most 64 KiB
  }
}

// The library takes a file node whose last CHAR16 is the NUL.
BOOLEAN NameIsTerminated(const ByteReader &List, const StoredNode &Node) {
  UINT16 Last;
  return Node.Length >= SIZE_OF_FILEPATH_DEVICE_PATH + sizeof(CHAR16) &&
         List.Read(Node.Offset + Node.Length - sizeof(CHAR16), &Last) && Last == 0;
}

// The whole characters of a file node's name; a stray odd byte is no
// character.
UINTN NameBytes(const StoredNode &Node) { return (Node.Length - SIZE_OF_FILEPATH_DEVICE_PATH) & ~(UINTN)1; }

BOOLEAN NeedsTerminator(const ByteReader &List, const StoredNode &Node) {
  return Node.IsFile() && !NameIsTerminated(List, Node);
}

// The node's length in the entry's copy. A file node stands before the end
// node inside a list of at most 0xFFFF bytes, so its longer copy still fits
// the 16-bit length.
UINTN CopiedLength(const ByteReader &List, const StoredNode &Node) {
  if (Node.IsEnd()) {
    return END_DEVICE_PATH_LENGTH;
  }
  if (NeedsTerminator(List, Node)) {
    return SIZE_OF_FILEPATH_DEVICE_PATH + NameBytes(Node) + sizeof(CHAR16);
  }
  return Node.Length;
}

BOOLEAN FilePathList(const VOID *Data, UINTN Size, const LOAD_OPTION_LAYOUT &Layout, ByteReader *List) {
  return ByteReader(Data, Size).Sub(Layout.FilePathOffset, Layout.FilePathListLength, List);
}

// What a stored list comes to in the library's form.
struct PathForm {
  UINTN StoredSize = 0;  // up to and including the end-entire node
  UINTN CopySize = 0;    // of the copy
  BOOLEAN AsStored = TRUE;
};

// Walks the list and measures its copy; with Out, writes the copy there too,
// as long as it fits in OutSize bytes. FALSE when the list does not end in an
// end-entire node or the copy does not fit.
BOOLEAN ConvertFilePath(const ByteReader &List, UINT8 *Out, UINTN OutSize, PathForm *Form) {
  BOOLEAN Fits = TRUE;
  BOOLEAN Closed = WalkFilePath(List, [&](const StoredNode &Node) {
    UINTN Length = CopiedLength(List, Node);
    Form->StoredSize = Node.Offset + Node.Length;
    Form->AsStored = Form->AsStored && Length == Node.Length;
    if (Out != NULL) {
      if (!Fits || Length > OutSize - Form->CopySize) {
        Fits = FALSE;  // not the layout of these bytes
        return;
      }
      UINT8 *Target = Out + Form->CopySize;
      if (Node.IsEnd() || NeedsTerminator(List, Node)) {
        UINTN Kept = Node.IsEnd() ? 0 : NameBytes(Node);
        Target[0] = Node.Type;
        Target[1] = Node.SubType;
        Target[2] = (UINT8)Length;
        Target[3] = (UINT8)(Length >> 8);
        List.ReadBytes(Node.Offset + sizeof(EFI_DEVICE_PATH_PROTOCOL), Target + sizeof(EFI_DEVICE_PATH_PROTOCOL),
                       Kept);
        ZeroMem(Target + sizeof(EFI_DEVICE_PATH_PROTOCOL) + Kept, Length - sizeof(EFI_DEVICE_PATH_PROTOCOL) - Kept);
      } else {
        List.ReadBytes(Node.Offset, Target, Length);
      }
    }
    Form->CopySize += Length;
  });
  return Closed && Fits;
}

BOOLEAN CheckLayout(const VOID *Data, UINTN Size, LOAD_OPTION_LAYOUT *Layout) {
  ByteReader Option(Data, Size);
  EFI_LOAD_OPTION Header;
  if (Size <= sizeof(Header) || !Option.Read(0, &Header)) {
    return FALSE;
  }
  UINTN DescriptionSize;
  if (!FindDescriptionEnd(Option, &DescriptionSize)) {
    return FALSE;
  }
  UINTN FilePathOffset = DescriptionOffset + DescriptionSize;
  ByteReader List;
  if (Header.FilePathListLength == 0 || !Option.Sub(FilePathOffset, Header.FilePathListLength, &List)) {
    return FALSE;
  }
  // Bytes between the end-entire node and FilePathListLength are allowed.
  PathForm Form;
  if (!ConvertFilePath(List, NULL, 0, &Form)) {
    return FALSE;
  }
  Layout->Attributes = Header.Attributes;
  Layout->FilePathListLength = Header.FilePathListLength;
  Layout->DescriptionSize = DescriptionSize;
  Layout->FilePathOffset = FilePathOffset;
  Layout->FilePathSize = Form.StoredSize;
  Layout->FilePathCopySize = Form.CopySize;
  Layout->FilePathAsStored = Form.AsStored;
  Layout->OptionalDataOffset = FilePathOffset + Header.FilePathListLength;
  return TRUE;
}

UINT8 HexDigitValue(CHAR16 Char) {
  if (Char >= u'0' && Char <= u'9') {
    return (UINT8)(Char - u'0');
  }
  if (Char >= u'A' && Char <= u'F') {
    return (UINT8)(Char - u'A' + 10);
  }
  return 0;
}

}  // namespace

BOOLEAN ValidateLoadOptionVariable(const VOID *Data, UINTN Size) {
  LOAD_OPTION_LAYOUT Layout;
  return CheckLayout(Data, Size, &Layout);
}

BOOLEAN ParseLoadOptionVariable(const VOID *Data, UINTN Size, LOAD_OPTION_LAYOUT *Layout) {
  if (Layout == NULL || !CheckLayout(Data, Size, Layout)) {
    return FALSE;
  }
  // CheckLayout guarantees OptionalDataOffset <= Size.
  UINTN Rest = Size - Layout->OptionalDataOffset;
  ByteReader Option(Data, Size);
  UINT32 LastFour = 0;
  Layout->HasTrailer =
      Rest >= sizeof(LoadOptionTrailer) && Option.Read(Size - sizeof(UINT32), &LastFour) && LastFour == LOAD_OPTION_SIGNATURE;
  if (Layout->HasTrailer) {
    Rest -= sizeof(LoadOptionTrailer);
    Layout->TrailerOffset = Size - sizeof(LoadOptionTrailer);
  } else {
    Layout->TrailerOffset = 0;
  }
  // The entry keeps the optional data size in 32 bits; a larger tail cannot
  // be represented faithfully and no variable store holds one.
  if (Rest > MAX_UINT32) {
    return FALSE;
  }
  Layout->OptionalDataSize = (UINT32)Rest;
  return TRUE;
}

BOOLEAN CopyLoadOptionFilePath(const VOID *Data, UINTN Size, const LOAD_OPTION_LAYOUT *Layout, VOID *Copy,
                               UINTN CopySize) {
  ByteReader List;
  if (Layout == NULL || Copy == NULL || CopySize != Layout->FilePathCopySize ||
      !FilePathList(Data, Size, *Layout, &List)) {
    return FALSE;
  }
  PathForm Form;
  return ConvertFilePath(List, static_cast<UINT8 *>(Copy), CopySize, &Form) && Form.CopySize == CopySize;
}

VOID ParseLoadOptionName(const CHAR16 *Name, UINTN Length, UINTN *OptionNumber, UINT32 *OptionType) {
  BOOLEAN IsBoot = Name != NULL && Length > 0 && Name[0] == u'B';
  UINTN First = IsBoot ? 4 : 6;
  // Characters after the terminator are not part of the name.
  UINTN Limit = Length < First + 4 ? Length : First + 4;
  UINTN End = 0;
  while (Name != NULL && End < Limit && Name[End] != 0) {
    End++;
  }
  UINTN Number = 0;
  for (UINTN Index = First; Index < First + 4; Index++) {
    Number = (Number << 4) | (Index < End ? HexDigitValue(Name[Index]) : 0);
  }
  if (OptionNumber != NULL) {
    *OptionNumber = Number;
  }
  if (OptionType != NULL) {
    *OptionType = IsBoot ? OptionTypeBoot : OptionTypeDriver;
  }
}
