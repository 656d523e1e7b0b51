// Device paths as bytes for tests: nodes are appended in order and the
// result is a byte vector, so tests can also corrupt it freely.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "DevicePathLib.h"

class PathBuilder {
public:
  // The length is a little-endian 16-bit value that includes the four header bytes: a Pci node
  // with two data bytes starts 01 01 06 00. Data must stay within 65531 bytes to fit.
  PathBuilder &Node(UINT8 Type, UINT8 SubType, std::vector<UINT8> Data) {
    size_t Length = 4 + Data.size();
    Bytes_.insert(Bytes_.end(), {Type, SubType, (UINT8)Length, (UINT8)(Length >> 8)});
    Bytes_.insert(Bytes_.end(), Data.begin(), Data.end());
    return *this;
  }
  PathBuilder &PciRoot(UINT32 Uid) { return Acpi(0x0A0341D0, Uid); }
  PathBuilder &Acpi(UINT32 Hid, UINT32 Uid) {
    std::vector<UINT8> D;
    Le(D, Hid, 4);
    Le(D, Uid, 4);
    return Node(2, 1, D);
  }
  // The function number is stored before the device number, the reverse of the argument order.
  PathBuilder &Pci(UINT8 Device, UINT8 Function) { return Node(1, 1, {Function, Device}); }
  PathBuilder &Usb(UINT8 Port, UINT8 Interface) { return Node(3, 5, {Port, Interface}); }
  PathBuilder &File(const std::u16string &Name) {
    std::vector<UINT8> D;
    for (char16_t C : Name) Le(D, C, 2);
    Le(D, 0, 2);
    return Node(4, 4, D);
  }
  PathBuilder &EndInstance() { return Node(0x7F, 0x01, {}); }
  PathBuilder &End() { return Node(0x7F, 0xFF, {}); }

  std::vector<UINT8> Bytes() const { return Bytes_; }

  static void Le(std::vector<UINT8> &D, UINT64 V, int N) {
    for (int I = 0; I < N; I++) D.push_back(I < 8 ? (UINT8)(V >> (8 * I)) : 0);
  }

private:
  std::vector<UINT8> Bytes_;
};

// The result points into the vector, which must outlive it and must not grow meanwhile.
inline const EFI_DEVICE_PATH_PROTOCOL *AsPath(const std::vector<UINT8> &Bytes) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Bytes.data());
}

inline std::vector<UINT8> PathBytes(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  UINTN Size = GetDevicePathSize(Path);
  auto *P = reinterpret_cast<const UINT8 *>(Path);
  return std::vector<UINT8>(P, P + Size);
}
