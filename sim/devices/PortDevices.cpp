/*
 * Answers port reads and writes for a banked CMOS memory and an i8042 keyboard controller. Each
 * constructor registers port handlers that hold a weak reference to the device's state; the
 * destructor clears Alive, after which reads give 0xFF and writes are dropped. On the keyboard
 * controller, a command written to 0x64 decides what the next data byte on 0x60 means, and replies
 * queue up until 0x60 is read.
 */
#include "PortDevices.h"

namespace sim {

CmosUpperBank::CmosUpperBank(Firmware &Fw, UINT16 IndexPort) : State_(std::make_shared<State>()) {
  std::weak_ptr<State> W = State_;
  PortHandler H;
  H.Read = [W, IndexPort](UINT16 Port, unsigned) -> UINT32 {
    auto S = W.lock();
    if (!S || !S->Alive) return 0xFF;
    // The index reads back as written, but data accesses use its low seven bits: after 0x85 is
    // written, the data port reaches byte 5.
    return Port == IndexPort ? S->Index : S->Bytes[S->Index & 0x7F];
  };
  H.Write = [W, IndexPort](UINT16 Port, unsigned, UINT32 Value) {
    auto S = W.lock();
    if (!S || !S->Alive) return;
    if (Port == IndexPort) {
      S->Index = UINT8(Value);
    } else {
      S->Bytes[S->Index & 0x7F] = UINT8(Value);
    }
  };
  Fw.Bus().AddPorts(IndexPort, 2, std::move(H));
}

CmosUpperBank::~CmosUpperBank() { State_->Alive = false; }

namespace {
constexpr UINT8 kOutputFull = 0x01;
constexpr UINT8 kInputFull = 0x02;
constexpr UINT8 kSystemFlag = 0x04;
constexpr UINT8 kLastWasCommand = 0x08;
}  // namespace

KeyboardController::KeyboardController(Firmware &Fw) : State_(std::make_shared<State>()) {
  std::weak_ptr<State> W = State_;
  auto Live = [W]() -> std::shared_ptr<State> {
    auto S = W.lock();
    return S && S->Alive ? S : nullptr;
  };
  // Each port is one byte wide; a wider access reaches the first port only.
  PortHandler Data;
  Data.Read = [Live](UINT16, unsigned) -> UINT32 {
    auto S = Live();
    if (!S) return 0xFF;
    if (S->Output.empty()) return 0x00;
    UINT8 B = S->Output.front();
    // A stuck buffer keeps its front byte, so draining it repeats that byte.
    if (!S->OutputStuck) S->Output.pop_front();
    return B;
  };
  Data.Write = [this, Live](UINT16, unsigned, UINT32 Value) {
    if (Live()) this->Data(UINT8(Value));
  };
  PortHandler Control;
  Control.Read = [this, Live](UINT16, unsigned) -> UINT32 { return Live() ? Status() : 0xFF; };
  Control.Write = [this, Live](UINT16, unsigned, UINT32 Value) {
    if (Live()) Command(UINT8(Value));
  };
  Fw.Bus().AddPorts(0x60, 1, std::move(Data));
  Fw.Bus().AddPorts(0x64, 1, std::move(Control));
}

KeyboardController::~KeyboardController() { State_->Alive = false; }

UINT8 KeyboardController::Status() {
  State &S = *State_;
  UINT8 B = kSystemFlag;
  if (!S.Output.empty() || S.OutputStuck) B |= kOutputFull;
  if (S.InputStuck || S.BusyLeft > 0) B |= kInputFull;
  if (S.Pending == 0 && !S.Commands.empty()) B |= kLastWasCommand;
  // Counts down after the bit is worked out: with BusyReads at 2, two status reads after a write
  // show the input buffer full and the third does not.
  if (S.BusyLeft > 0) S.BusyLeft--;
  return B;
}

void KeyboardController::Command(UINT8 Value) {
  State &S = *State_;
  S.Commands.push_back(Value);
  S.BusyLeft = S.BusyReads;
  // A new command cancels one still waiting for its data byte.
  S.Pending = 0;
  switch (Value) {
    case 0x20:
      S.Output.push_back(S.CommandByte);
      break;
    case 0xAA:
      S.Output.push_back(0x55);
      break;
    case 0xAD:
      S.CommandByte |= 0x10;
      break;
    case 0xAE:
      S.CommandByte &= UINT8(~0x10);
      break;
    case 0x60:
    case 0xD2:
      S.Pending = Value;
      break;
    default:
      break;
  }
}

void KeyboardController::Data(UINT8 Value) {
  State &S = *State_;
  S.BusyLeft = S.BusyReads;
  if (S.Pending == 0x60) {
    S.CommandByte = Value;
  } else if (S.Pending == 0xD2) {
    S.Injected.push_back(Value);
    S.Output.push_back(Value);
  }
  S.Pending = 0;
}

}  // namespace sim
