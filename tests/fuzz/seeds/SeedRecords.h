// Pieces the seeds of several targets build alike.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Bytes.h"
#include "FuzzInput.h"
#include "FuzzMachine.h"
#include "FuzzVariables.h"
#include "Protocol/DevicePath.h"
#include "VendorVariables.h"

namespace seeds {

// A BBS option's path: its BBS node of the device type, and the end node.
inline std::vector<uint8_t> BbsPath(uint16_t DeviceType) {
  return sim::ByteWriter()
      .U8(BBS_DEVICE_PATH)
      .U8(BBS_BBS_DP)
      .U16(9)
      .U16(DeviceType)
      .U16(0)
      .U8(0)
      .U8(END_DEVICE_PATH_TYPE)
      .U8(END_ENTIRE_DEVICE_PATH_SUBTYPE)
      .U16(4)
      .Take();
}

// An order (BootOrder, DriverOrder, BootNext) of UINT16 numbers.
inline std::vector<uint8_t> Numbers(std::initializer_list<uint16_t> List) {
  sim::ByteWriter B;
  for (uint16_t N : List) {
    B.U16(N);
  }
  return B.Take();
}

// The shared variable record (FuzzMachine.h).
inline void Variable(fuzz::RecordWriter &W, uint8_t Selector, const std::vector<uint8_t> &Data, uint16_t Number = 0,
                     uint8_t Attributes = 7) {
  W.Add(fuzz::kTagVariable, fuzz::FieldWriter().U8(Selector).U16(Number).U8(Attributes).Bytes(Data));
}

// A vendor boot order listing Numbers in sequence; every option enabled, or
// every other one from the first.
inline std::vector<uint8_t> VendorOrder(std::initializer_list<uint16_t> Numbers, uint8_t ClassEnabled,
                                        bool AllEnabled = false) {
  VendorBootOrder R{};
  R.Count = uint16_t(Numbers.size());
  size_t I = 0;
  for (uint16_t N : Numbers) {
    R.OptionNumbers[I] = N;
    R.Sequence[I] = uint8_t(I + 1);
    R.OptionEnabled[I] = AllEnabled || I % 2 == 0;
    I++;
  }
  R.ClassEnabled = ClassEnabled;
  const auto *Bytes = reinterpret_cast<const uint8_t *>(&R);
  return std::vector<uint8_t>(Bytes, Bytes + sizeof(R));
}

// The vendor policy that lets UEFI options boot, or legacy ones: both
// classes' orders (each listing Numbers, all enabled) and every switch of
// OQ_BootOptions.
inline void AllowBoots(fuzz::RecordWriter &W, bool Uefi, bool Legacy, std::initializer_list<uint16_t> Numbers = {}) {
  Variable(W, fuzz::kVarUefiBootOrder, VendorOrder(Numbers, Uefi, true));
  Variable(W, fuzz::kVarLegacyBootOrder, VendorOrder(Numbers, Legacy, true));
  Variable(W, fuzz::kVarBootOptions, {0, 0, 0, 0, 1, 1});
}

}  // namespace seeds
