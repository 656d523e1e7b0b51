// Pieces the seeds of several targets build alike.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Bytes.h"
#include "FuzzInput.h"
#include "FuzzMachine.h"
#include "Protocol/DevicePath.h"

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

}  // namespace seeds
