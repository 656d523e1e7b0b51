// A text written into a fixed CHAR16 buffer, cut where the buffer ends: what
// does not fit is dropped, and the buffer always holds a NUL-terminated text
// (when it holds a CHAR16 at all), as UnicodeSPrint leaves it. For texts put
// together from pieces, without carrying the formatter for them.
#pragma once

#include "Uefi.h"

class TextSink {
 public:
  // BufferSize in bytes; a NULL buffer takes nothing.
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
