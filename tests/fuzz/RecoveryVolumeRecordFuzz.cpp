// The recovery partition's volume record over an arbitrary disk: the input is
// the volume boot record, a medium size and the bytes the record read would
// return. Invariants: a located record lies on the medium and within the
// size bound, its LBA arithmetic matches a 128-bit recomputation, and the
// label search agrees with a plain scan.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "recovery/RecoveryVolumeRecord.h"

namespace {

bool PlainScan(const uint8_t *Data, size_t Size) {
  for (size_t Offset = 0; Offset + RECOVERY_VOLUME_LABEL_SIZE <= Size; Offset++) {
    if (std::memcmp(Data + Offset, RECOVERY_VOLUME_LABEL, RECOVERY_VOLUME_LABEL_SIZE) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 16) {
    return 0;
  }
  // The first 16 bytes choose the partition start and the medium's last block.
  const EFI_LBA Partition = FuzzLe(Data, 8);
  const EFI_LBA LastBlock = FuzzLe(Data + 8, 8);
  const std::vector<uint8_t> Vbr(Data + 16, Data + Size);

  EFI_LBA Lba = 0;
  UINTN RecordSize = 0;
  EFI_STATUS Status = LocateVolumeRecord(Vbr.data(), Vbr.size(), Partition, LastBlock, &Lba, &RecordSize);
  if (Status == EFI_SUCCESS) {
    FUZZ_CHECK(Vbr.size() >= 0x42);
    FUZZ_CHECK(RecordSize > 0 && RecordSize <= VOLUME_RECORD_MAX_SIZE);
    FUZZ_CHECK(Lba <= LastBlock);
    const unsigned __int128 Spc = Vbr[0x0D];
    const unsigned __int128 Bps = FuzzLe(&Vbr[0x0B], 2);
    const uint64_t V = FuzzLe(&Vbr[0x40], 2);
    FUZZ_CHECK(V < 0x100);
    const unsigned __int128 Spr = V >= 0x80 ? RecordSize / Bps : V * Spc;
    FUZZ_CHECK(Lba == (unsigned __int128)Partition + FuzzLe(&Vbr[0x30], 8) * Spc + 3 * Spr);
  } else {
    FUZZ_CHECK(Status == EFI_NOT_FOUND || Status == EFI_INVALID_PARAMETER);
  }

  FUZZ_CHECK(HasRecoveryVolumeLabel(Vbr.data(), Vbr.size()) == PlainScan(Vbr.data(), Vbr.size()));
  return 0;
}
