#include "descriptions/NvmeName.h"

#include "BaseMemoryLib.h"

namespace {

// Copies up to Limit characters of Text (Length of them available, the copy
// ends at a NUL) into Out and turns the trailing spaces into NULs. Out holds
// Limit + 1 characters.
VOID CopyTrimmed(CHAR16 *Out, const CHAR16 *Text, UINTN Length, UINTN Limit) {
  UINTN Count = 0;
  while (Count < Length && Count < Limit && Text[Count] != 0) {
    Out[Count] = Text[Count];
    Count++;
  }
  Out[Count] = 0;
  while (Count > 0 && Out[Count - 1] == u' ') {
    Out[--Count] = 0;
  }
}

}  // namespace

BOOLEAN SplitNvmeControllerName(const CHAR16 *Name, UINTN Length, CHAR16 Model[NVME_MODEL_LENGTH + 1],
                                CHAR16 Serial[NVME_SERIAL_LENGTH + 1]) {
  ZeroMem(Model, (NVME_MODEL_LENGTH + 1) * sizeof(CHAR16));
  ZeroMem(Serial, (NVME_SERIAL_LENGTH + 1) * sizeof(CHAR16));
  if (Name == NULL) {
    return FALSE;
  }
  UINTN Dash = 0;
  while (Dash < Length && Name[Dash] != u'-' && Name[Dash] != 0) {
    Dash++;
  }
  if (Dash == Length || Name[Dash] != u'-') {
    return FALSE;
  }
  CopyTrimmed(Model, Name + Dash + 1, Length - Dash - 1, NVME_MODEL_LENGTH);
  CopyTrimmed(Serial, Name, Length, NVME_SERIAL_LENGTH);
  return TRUE;
}
