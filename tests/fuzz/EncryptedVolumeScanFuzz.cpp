// The encrypted-volume test with the MBR walk over an arbitrary disk: the
// input is the disk's bytes, held in an exact-size copy and read in 512-byte
// sectors; the first sector is given to the walk in a block of exactly 512
// bytes, and each sector read goes into the walk's own 512-byte scratch
// block. Invariants: the walk reads only the sectors its four MBR entries
// name, into its scratch block, and nothing past any 512-byte block (a
// sector the disk holds only in part is a failed read, never a padded one);
// the answer is the one a plain reference of the rules gives: TRUE exactly
// when a whole sector an entry names (or the first sector, when no entry
// names LBA 0) carries the signature with the FAT fields zero.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzCheck.h"
#include "policy/EncryptedVolumeScan.h"

namespace {

struct Disk {
  const uint8_t *Bytes;
  size_t Size;
  const uint8_t *Sector0;
  const uint8_t *Scratch;
  unsigned Reads = 0;
};

// The reference of an encrypted volume's boot sector: "-FVE-FS-" at byte 3,
// bytes 14 to 20, the UINT16 at 22 and the UINT32 at 32 zero.
bool CarriesSignature(const uint8_t *Sector) {
  if (std::memcmp(Sector + 3, "-FVE-FS-", 8) != 0) {
    return false;
  }
  for (size_t At = 14; At <= 20; At++) {
    if (Sector[At] != 0) {
      return false;
    }
  }
  return FuzzLe(Sector + 22, 2) == 0 && FuzzLe(Sector + 32, 4) == 0;
}

EFI_STATUS ReadSector(VOID *Context, UINT64 Lba, UINT8 *Sector) {
  auto *D = static_cast<Disk *>(Context);
  FUZZ_CHECK(Sector == D->Scratch);
  bool Named = false;
  for (size_t Entry = 0; Entry < 4; Entry++) {
    Named = Named || FuzzLe(D->Sector0 + 0x1C6 + 16 * Entry, 4) == Lba;
  }
  FUZZ_CHECK(Named && ++D->Reads <= 4);
  if (Lba >= D->Size / ENCRYPTED_VOLUME_SECTOR_SIZE) {
    return EFI_DEVICE_ERROR;
  }
  std::memcpy(Sector, D->Bytes + Lba * ENCRYPTED_VOLUME_SECTOR_SIZE, ENCRYPTED_VOLUME_SECTOR_SIZE);
  return EFI_SUCCESS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::vector<uint8_t> Bytes(Data, Data + Size);
  // The signature compare is our own CompareMem, which the fuzzer cannot see
  // into; an odd first byte stamps the signature on every later whole
  // sector so the walk reaches its encrypted-volume answers without a seed.
  if (Size > 0 && (Data[0] & 1) != 0) {
    static const char kSignature[] = "-FVE-FS-";
    for (size_t At = ENCRYPTED_VOLUME_SECTOR_SIZE; At + ENCRYPTED_VOLUME_SECTOR_SIZE <= Bytes.size();
         At += ENCRYPTED_VOLUME_SECTOR_SIZE) {
      std::memcpy(Bytes.data() + At + 3, kSignature, 8);
    }
  }
  std::unique_ptr<uint8_t[]> Copy(new uint8_t[Bytes.size() + (Bytes.empty() ? 1 : 0)]);
  // The first sector is the disk's, zeros where the input ends before it.
  std::unique_ptr<uint8_t[]> Sector0(new uint8_t[ENCRYPTED_VOLUME_SECTOR_SIZE]());
  if (!Bytes.empty()) {
    std::memcpy(Copy.get(), Bytes.data(), Bytes.size());
    std::memcpy(Sector0.get(), Bytes.data(), std::min<size_t>(Bytes.size(), ENCRYPTED_VOLUME_SECTOR_SIZE));
  }
  std::unique_ptr<uint8_t[]> Scratch(new uint8_t[ENCRYPTED_VOLUME_SECTOR_SIZE]);
  Disk D{Copy.get(), Bytes.size(), Sector0.get(), Scratch.get()};
  BOOLEAN Found = ScanMbrForEncryptedVolume(Sector0.get(), ReadSector, &D, Scratch.get());
  bool Expected = false, AnyAtZero = false;
  for (size_t Entry = 0; Entry < 4; Entry++) {
    uint64_t Lba = FuzzLe(Sector0.get() + 0x1C6 + 16 * Entry, 4);
    AnyAtZero = AnyAtZero || Lba == 0;
    Expected = Expected || (Lba < Bytes.size() / ENCRYPTED_VOLUME_SECTOR_SIZE &&
                            CarriesSignature(Bytes.data() + Lba * ENCRYPTED_VOLUME_SECTOR_SIZE));
  }
  Expected = Expected || (!AnyAtZero && CarriesSignature(Sector0.get()));
  FUZZ_CHECK(bool(Found) == Expected);
  return 0;
}
