// The encrypted-volume test with the MBR walk over an arbitrary disk: the
// input is the disk's bytes, read in 512-byte sectors. Invariants: every
// read stays inside the disk or fails, and a TRUE answer names a sector that
// really carries the signature.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "policy/EncryptedVolumeScan.h"

namespace {

struct Disk {
  std::vector<uint8_t> Bytes;
  bool SawEncrypted = false;
};

EFI_STATUS ReadSector(VOID *Context, UINT64 Lba, UINT8 *Sector) {
  auto *D = static_cast<Disk *>(Context);
  size_t Sectors = D->Bytes.size() / ENCRYPTED_VOLUME_SECTOR_SIZE;
  if (Lba >= Sectors) {
    return EFI_INVALID_PARAMETER;
  }
  std::memcpy(Sector, D->Bytes.data() + Lba * ENCRYPTED_VOLUME_SECTOR_SIZE, ENCRYPTED_VOLUME_SECTOR_SIZE);
  D->SawEncrypted = D->SawEncrypted || IsEncryptedVolumeBootSector(Sector);
  return EFI_SUCCESS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  Disk D;
  D.Bytes.assign(Data, Data + Size);
  // A disk has at least its first sector.
  D.Bytes.resize((D.Bytes.size() / ENCRYPTED_VOLUME_SECTOR_SIZE + 1) * ENCRYPTED_VOLUME_SECTOR_SIZE, 0);
  // The signature compare is our own CompareMem, which the fuzzer cannot see
  // into; an odd first byte stamps the signature on every later sector so the
  // walk reaches its encrypted-volume answers without a seed corpus.
  if (Size > 0 && (Data[0] & 1) != 0) {
    static const char kSignature[] = "-FVE-FS-";
    for (size_t At = ENCRYPTED_VOLUME_SECTOR_SIZE; At + ENCRYPTED_VOLUME_SECTOR_SIZE <= D.Bytes.size();
         At += ENCRYPTED_VOLUME_SECTOR_SIZE) {
      std::memcpy(D.Bytes.data() + At + 3, kSignature, 8);
    }
  }
  std::vector<uint8_t> Sector0(D.Bytes.begin(), D.Bytes.begin() + ENCRYPTED_VOLUME_SECTOR_SIZE);
  std::vector<uint8_t> Scratch(ENCRYPTED_VOLUME_SECTOR_SIZE);
  BOOLEAN Found = ScanMbrForEncryptedVolume(Sector0.data(), ReadSector, &D, Scratch.data());
  if (Found) {
    FUZZ_CHECK(D.SawEncrypted || IsEncryptedVolumeBootSector(Sector0.data()));
  }
  return 0;
}
