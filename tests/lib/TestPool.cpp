/*
 * Backs gBS with malloc so that library code can allocate without firmware. Install fills the
 * table and points gBS at it; from then on each allocation is entered in gBlocks and each free
 * removes it, which makes leaks and wrong frees visible. Uninstall releases what is left and
 * clears gBS. The state is global, so only one test can use it at a time.
 */
#include "TestPool.h"

#include <cstdlib>
#include <cstring>
#include <set>

#include "UefiBootServicesTableLib.h"

namespace {

std::set<void *> gBlocks;
// Negative means no limit, zero fails every request, and a positive value counts down: after
// FailAfter(2) two requests succeed and the third fails.
int gAllowed = -1;
EFI_BOOT_SERVICES gTestBootServices;

EFI_STATUS EFIAPI TestAllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer) {
  if (Buffer == nullptr || Type != EfiBootServicesData) {
    return EFI_INVALID_PARAMETER;
  }
  if (gAllowed == 0) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (gAllowed > 0) {
    gAllowed--;
  }
  // malloc(0) may return null, which would be mistaken for exhausted memory.
  void *P = std::malloc(Size == 0 ? 1 : Size);
  if (P == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Fresh pool is not zeroed; make reliance on that visible.
  std::memset(P, 0xAF, Size);
  gBlocks.insert(P);
  *Buffer = P;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TestFreePool(VOID *Buffer) {
  // Looking the block up first turns a double free into a test failure instead of undefined
  // behaviour.
  auto It = gBlocks.find(Buffer);
  if (It == gBlocks.end()) {
    ADD_FAILURE() << "FreePool of a block that is not allocated";
    return EFI_INVALID_PARAMETER;
  }
  gBlocks.erase(It);
  std::free(Buffer);
  return EFI_SUCCESS;
}

// Nothing is installed on this machine.
EFI_STATUS EFIAPI TestLocateProtocol(EFI_GUID *, VOID *, VOID **Interface) {
  *Interface = nullptr;
  return EFI_NOT_FOUND;
}

}  // namespace

namespace testpool {

size_t Outstanding() { return gBlocks.size(); }
EFI_BOOT_SERVICES *BootServices() { return &gTestBootServices; }
void FailAfter(int N) { gAllowed = N; }

void Install() {
  gTestBootServices = {};
  gTestBootServices.AllocatePool = TestAllocatePool;
  gTestBootServices.FreePool = TestFreePool;
  gTestBootServices.LocateProtocol = TestLocateProtocol;
  gBS = &gTestBootServices;
  gAllowed = -1;
}

void Uninstall() {
  // Leaked blocks are released here so that they do not count against the next test.
  for (void *P : gBlocks) {
    std::free(P);
  }
  gBlocks.clear();
  gBS = nullptr;
  gAllowed = -1;
}

}  // namespace testpool

std::string Utf8(const CHAR16 *Text) {
  if (Text == nullptr) {
    return "<NULL>";
  }
  std::string Out;
  for (; *Text != 0; Text++) {
    char32_t C = *Text;
    if (C < 0x80) {
      Out += (char)C;
    } else if (C < 0x800) {
      Out += (char)(0xC0 | (C >> 6));
      Out += (char)(0x80 | (C & 0x3F));
    } else {
      Out += (char)(0xE0 | (C >> 12));
      Out += (char)(0x80 | ((C >> 6) & 0x3F));
      Out += (char)(0x80 | (C & 0x3F));
    }
  }
  return Out;
}
