#include "options/LoadOptionParse.h"

#include "ByteReader.h"
#include "DevicePath.h"
#include "DevicePathLib.h"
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
  // The nodes must close with an end-entire node inside FilePathListLength;
  // bytes between that node and FilePathListLength are allowed. The library
  // check also refuses nodes shorter than their header, an end node of other
  // than four bytes and file-path nodes whose name is not terminated: the
  // copy the entry keeps is made by the same library, which takes no such path.
  const auto *FilePath = (const EFI_DEVICE_PATH_PROTOCOL *)List.Data();
  if (!IsDevicePathValid(FilePath, List.Size())) {
    return FALSE;
  }
  Layout->Attributes = Header.Attributes;
  Layout->FilePathListLength = Header.FilePathListLength;
  Layout->DescriptionSize = DescriptionSize;
  Layout->FilePathOffset = FilePathOffset;
  Layout->FilePathSize = GetDevicePathSize(FilePath);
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
