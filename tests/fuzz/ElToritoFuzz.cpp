// The El Torito checks over one block of arbitrary bytes and size: a boot
// record volume descriptor, a boot catalog. Invariants: nothing is read past
// the block, and an accepted block really carries the fields.
#include <cstdint>
#include <cstring>
#include <memory>

#include "FuzzCheck.h"
#include "legacy/ElToritoCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  // Exactly Size bytes, so that a read one byte past the block is caught.
  std::unique_ptr<uint8_t[]> Block(new uint8_t[Size]);
  memcpy(Block.get(), Data, Size);
  UINT32 Lba = 0;
  if (ElToritoBootCatalogLba(Block.get(), Size, &Lba)) {
    FUZZ_CHECK(Size >= 75);
    FUZZ_CHECK(memcmp(Block.get() + 1, "CD001", 5) == 0);
    FUZZ_CHECK(memcmp(Block.get() + 7, "EL TORITO SPECIFICATION", 23) == 0);
    UINT32 Stored;
    memcpy(&Stored, Block.get() + 71, sizeof(Stored));
    FUZZ_CHECK(Lba == Stored);
  }
  if (IsBootableBootCatalog(Block.get(), Size)) {
    FUZZ_CHECK(Size >= 33);
    FUZZ_CHECK(Block[0] == 1 && Block[30] == 0x55 && Block[31] == 0xAA && Block[32] == 0x88);
  }
  return 0;
}
