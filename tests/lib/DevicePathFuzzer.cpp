// Arbitrary bytes as a device path. Invariants: IsDevicePathValid bounded by
// the input size never reads past it; a path it accepts converts to text
// without reading past its size (ASan sees the input as an exact-size heap
// block), the text is NUL-terminated, the text of the path is the texts of
// its nodes joined as the text form joins them ('/' between nodes, ','
// ending an instance), and every pool block is given back.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DevicePathLib.h"
#include "MemoryAllocationLib.h"
#include "UefiBootServicesTableLib.h"

namespace {

long gOutstanding = 0;

EFI_STATUS EFIAPI FuzzAllocatePool(EFI_MEMORY_TYPE, UINTN Size, VOID **Buffer) {
  *Buffer = std::malloc(Size == 0 ? 1 : Size);
  if (*Buffer == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  gOutstanding++;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FuzzFreePool(VOID *Buffer) {
  gOutstanding--;
  std::free(Buffer);
  return EFI_SUCCESS;
}

EFI_BOOT_SERVICES gFuzzBootServices;

// The text, given back to the pool; aborts when it runs past MaxChars.
std::u16string TakeText(CHAR16 *Text, size_t MaxChars) {
  if (Text == nullptr) {
    return std::u16string();
  }
  size_t N = 0;
  while (Text[N] != 0) {
    N++;
    if (N > MaxChars) {
      std::abort();
    }
  }
  std::u16string Out(Text, N);
  FreePool(Text);
  return Out;
}

void CheckText(CHAR16 *Text, size_t MaxChars) { TakeText(Text, MaxChars); }

// The path's text from its nodes' texts, joined as the text form joins them.
std::u16string Joined(const EFI_DEVICE_PATH_PROTOCOL *Path, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts,
                      size_t MaxChars) {
  std::u16string Out;
  for (const EFI_DEVICE_PATH_PROTOCOL *Node = Path; !IsDevicePathEnd(Node); Node = NextDevicePathNode(Node)) {
    if (!Out.empty() && !IsDevicePathEndInstance(Node) && Out.back() != u',') {
      Out += u'/';
    }
    Out += TakeText(ConvertDeviceNodeToText(Node, DisplayOnly, AllowShortcuts), MaxChars);
  }
  return Out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  gFuzzBootServices.AllocatePool = FuzzAllocatePool;
  gFuzzBootServices.FreePool = FuzzFreePool;
  gBS = &gFuzzBootServices;

  // An exact-size copy, so any read past the end is caught.
  std::vector<uint8_t> Bytes(Data, Data + Size);
  auto *Path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Bytes.data());
  if (Size == 0 || !IsDevicePathValid(Path, Size)) {
    return 0;
  }
  UINTN PathSize = GetDevicePathSize(Path);
  if (PathSize == 0 || PathSize > Size) {
    std::abort();
  }
  // Every byte can at most become a handful of characters ("Path(255,255," for
  // a bare header, two hex digits per data byte).
  size_t MaxChars = 16 * Size + 16;
  for (int Mode = 0; Mode < 4; Mode++) {
    BOOLEAN DisplayOnly = (Mode & 1) != 0, AllowShortcuts = (Mode & 2) != 0;
    std::u16string Text = TakeText(ConvertDevicePathToText(Path, DisplayOnly, AllowShortcuts), MaxChars);
    if (Text != Joined(Path, DisplayOnly, AllowShortcuts, MaxChars)) {
      std::abort();
    }
  }
  CheckText(ConvertDeviceNodeToText(Path, FALSE, TRUE), MaxChars);

  EFI_DEVICE_PATH_PROTOCOL *Copy = DuplicateDevicePath(Path);
  if (Copy == nullptr || std::memcmp(Copy, Path, PathSize) != 0) {
    std::abort();
  }
  EFI_DEVICE_PATH_PROTOCOL *Walk = Copy;
  UINTN InstanceSize = 0;
  UINTN Total = 0;
  while (EFI_DEVICE_PATH_PROTOCOL *Instance = GetNextDevicePathInstance(&Walk, &InstanceSize)) {
    Total += InstanceSize;
    FreePool(Instance);
  }
  // Instances cover the path; an end-of-instance node longer than a header
  // contributes only its header to its instance.
  if (Total > PathSize) {
    std::abort();
  }
  FreePool(Copy);
  if (gOutstanding != 0) {
    std::abort();
  }
  return 0;
}
