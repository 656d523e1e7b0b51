// Devices on the machine's port I/O bus, reached through lib's IoRead8 and
// IoWrite8. They belong to the machine, not to a boot: what they hold
// survives a reset, as battery-backed CMOS does. Once destroyed they stop
// answering (reads float high).
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <vector>

#include "Firmware.h"

namespace sim {

// The upper 128 bytes of CMOS RAM: index port 0x72, data port 0x73. Bit 7
// of the index is ignored, as on the chipsets that decode this bank.
class CmosUpperBank {
 public:
  explicit CmosUpperBank(Firmware &Fw, UINT16 IndexPort = 0x72);
  ~CmosUpperBank();
  CmosUpperBank(const CmosUpperBank &) = delete;
  CmosUpperBank &operator=(const CmosUpperBank &) = delete;

  UINT8 Get(UINT8 Index) const { return State_->Bytes[Index & 0x7F]; }
  void Set(UINT8 Index, UINT8 Value) { State_->Bytes[Index & 0x7F] = Value; }

 private:
  struct State {
    std::array<UINT8, 128> Bytes{};
    UINT8 Index = 0;
    bool Alive = true;
  };
  std::shared_ptr<State> State_;
};

// The i8042 keyboard controller: status and command port 0x64, data port
// 0x60. The status byte shows the output buffer (bit 0) and input buffer
// (bit 1); each write keeps the input buffer full for a number of status
// reads, and a test may make either buffer never drain. Commands understood:
// 0x20 (read command byte), 0x60 (write command byte), 0xAA (self test),
// 0xAD/0xAE (disable/enable keyboard), 0xD2 (write keyboard output buffer:
// the next data byte comes back as if the keyboard had sent it).
class KeyboardController {
 public:
  explicit KeyboardController(Firmware &Fw);
  ~KeyboardController();
  KeyboardController(const KeyboardController &) = delete;
  KeyboardController &operator=(const KeyboardController &) = delete;

  // A byte from the keyboard (fills the output buffer).
  void KeyboardSends(UINT8 Byte) { State_->Output.push_back(Byte); }
  void StuckOutputFull(bool Stuck) { State_->OutputStuck = Stuck; }
  void StuckInputFull(bool Stuck) { State_->InputStuck = Stuck; }
  // Status reads for which the input buffer stays full after a write.
  void InputBusyFor(unsigned Reads) { State_->BusyReads = Reads; }
  const std::vector<UINT8> &Commands() const { return State_->Commands; }
  // Data bytes written after a 0xD2 command: keys injected into the keyboard
  // stream.
  const std::vector<UINT8> &Injected() const { return State_->Injected; }
  UINT8 CommandByte() const { return State_->CommandByte; }
  size_t OutputQueued() const { return State_->Output.size(); }

 private:
  struct State {
    std::deque<UINT8> Output;
    std::vector<UINT8> Commands;
    std::vector<UINT8> Injected;
    UINT8 Pending = 0;  // the command waiting for its data byte
    UINT8 CommandByte = 0x45;
    unsigned BusyReads = 0;
    unsigned BusyLeft = 0;
    bool OutputStuck = false;
    bool InputStuck = false;
    bool Alive = true;
  };
  UINT8 Status();
  void Command(UINT8 Value);
  void Data(UINT8 Value);
  std::shared_ptr<State> State_;
};

}  // namespace sim
