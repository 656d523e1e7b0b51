#include "legacy/BbsDescriptionText.h"

#include "Cxx.h"
#include "Protocol/LegacyBios.h"

namespace {

// Appends to a buffer of Capacity characters, keeping room for the NUL.
class TextSink {
public:
  TextSink(CHAR16 *Buffer, UINTN BufferSize) : Buffer_(Buffer), Capacity_(Buffer ? BufferSize / sizeof(CHAR16) : 0) {
    Terminate();
  }

  VOID Put(CHAR16 Char) {
    if (Length_ + 1 < Capacity_) {
      Buffer_[Length_++] = Char;
      Terminate();
    }
  }
  VOID PutString(const CHAR16 *Text) {
    for (; *Text != 0; Text++) {
      Put(*Text);
    }
  }
  // One legacy string: up to its first 0 byte, at most BBS_STRING_CHARACTERS
  // characters, each byte sign-extended.
  VOID PutLegacyString(BbsStringBytes String) {
    UINTN Limit = oq::Min<UINTN>(String.Size, BBS_STRING_CHARACTERS);
    for (UINTN Index = 0; Index < Limit && String.Bytes[Index] != 0; Index++) {
      Put((CHAR16)(INT16)(INT8)String.Bytes[Index]);
    }
  }
  UINTN Length() const { return Length_; }

private:
  VOID Terminate() {
    if (Capacity_ != 0) {
      Buffer_[Length_] = 0;
    }
  }
  CHAR16 *Buffer_;
  UINTN Capacity_;
  UINTN Length_ = 0;
};

}  // namespace

const CHAR16 *BbsDeviceTypeName(UINT16 DeviceType) {
  switch (DeviceType) {
    case BBS_FLOPPY:
      return u"Floppy";
    case BBS_HARDDISK:
      return u"Harddisk";
    case BBS_CDROM:
      return u"CDROM";
    case BBS_PCMCIA:
      return u"PCMCIAe";
    case BBS_USB:
      return u"USB";
    case BBS_EMBED_NETWORK:
      return u"Network";
    case BBS_BEV_DEVICE:
      return u"BEVe";
    default:
      return u"Unknown";
  }
}

UINTN FormatBbsDescription(UINT16 DeviceType, BbsStringBytes Manufacturer, BbsStringBytes Description,
                           UINTN BufferSize, CHAR16 *Buffer) {
  TextSink Text(Buffer, BufferSize);
  if (Manufacturer.Bytes == NULL && Description.Bytes == NULL) {
    Text.PutString(BbsDeviceTypeName(DeviceType));
    return Text.Length();
  }
  if (Manufacturer.Bytes != NULL) {
    Text.PutLegacyString(Manufacturer);
  }
  if (Description.Bytes != NULL) {
    Text.PutString(u": ");
    Text.PutLegacyString(Description);
  }
  return Text.Length();
}
