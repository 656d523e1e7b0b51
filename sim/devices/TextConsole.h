// Text consoles (UEFI 2.10, sections 12.2-12.4).
//
// TextOutput is EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL with a list of modes
// (QueryMode/SetMode), a screen of character cells with their attributes,
// and the cursor as the protocol moves it. Every call is also recorded in
// the boot's console capture (Firmware::Console()), so a test reads what was
// printed in one place whichever console the module wrote to.
//
// TextInput is EFI_SIMPLE_TEXT_INPUT_PROTOCOL and ..._EX_PROTOCOL over one
// queue of keys that the test injects. WaitForKey and WaitForKeyEx are
// EVT_NOTIFY_WAIT events that are signalled while a key is queued. Keys
// meant to arrive while a module waits are held back until its wait finds
// nothing to do. RegisterKeyNotify functions run at TPL_NOTIFY when a
// matching key arrives (the key is queued as well, as a keyboard driver
// does).
//
// Either can be wired into the system table (ConOut/StdErr, ConIn) at every
// boot.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "Device.h"
#include "Protocol/SimpleTextIn.h"
#include "Protocol/SimpleTextInEx.h"
#include "Protocol/SimpleTextOut.h"

namespace sim {

struct TextMode {
  UINTN Columns = 0;  // 0 x 0: the mode number exists but is not supported
  UINTN Rows = 0;
};

class TextOutput : public Device {
 public:
  struct Options {
    std::vector<TextMode> Modes = {{80, 25}, {80, 50}, {100, 31}};
    bool WireAsConOut = true;
  };
  TextOutput(Firmware &Fw, std::vector<uint8_t> Path, const Options &O);
  TextOutput(Firmware &Fw, std::vector<uint8_t> Path) : TextOutput(Fw, std::move(Path), Options{}) {}
  // Gives ConOut back to what it was, so nothing prints into a gone device.
  ~TextOutput() override;

  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Protocol() { return &Out_.Interface; }
  const SIMPLE_TEXT_OUTPUT_MODE &Mode() const { return Mode_; }

  // ---- Test side --------------------------------------------------------------
  // The screen's rows as text (trailing blanks kept), and one cell's attribute.
  std::vector<std::u16string> Screen() const;
  std::u16string Row(UINTN Row) const;
  UINTN AttributeAt(UINTN Column, UINTN Row) const;
  // Makes OutputString fail with Status (EFI_DEVICE_ERROR ...); EFI_SUCCESS clears.
  void FailOutput(EFI_STATUS Status) { OutputFailure_ = Status; }

 private:
  void Install() override;
  void Record(ConsoleCall::Kind What, std::u16string Text = {}, UINTN A = 0, UINTN B = 0);
  void Clear();
  void Put(char16_t C);
  void NewLine();
  const TextMode &Current() const { return Options_.Modes[Mode_.Mode]; }

  static EFI_STATUS EFIAPI ResetFn(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN Extended);
  static EFI_STATUS EFIAPI OutputStringFn(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, CHAR16 *String);
  static EFI_STATUS EFIAPI TestStringFn(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, CHAR16 *String);
  static EFI_STATUS EFIAPI QueryModeFn(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN ModeNumber, UINTN *Columns,
                                       UINTN *Rows);
  static EFI_STATUS EFIAPI SetModeFn(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN ModeNumber);
  static EFI_STATUS EFIAPI SetAttributeFn(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Attribute);
  static EFI_STATUS EFIAPI ClearScreenFn(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This);
  static EFI_STATUS EFIAPI SetCursorPositionFn(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Column, UINTN Row);
  static EFI_STATUS EFIAPI EnableCursorFn(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN Visible);

  Options Options_;
  Bound<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, TextOutput> Out_;
  SIMPLE_TEXT_OUTPUT_MODE Mode_{};
  std::vector<std::u16string> Cells_;
  std::vector<std::vector<UINT8>> Attributes_;
  EFI_STATUS OutputFailure_ = EFI_SUCCESS;
  EFI_HANDLE PreviousHandle_ = nullptr;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Previous_ = nullptr;
};

// A key as a test writes it.
struct Key {
  UINT16 ScanCode = SCAN_NULL;
  CHAR16 UnicodeChar = 0;
  UINT32 ShiftState = 0;   // EFI_SHIFT_STATE_VALID is added when nonzero
  UINT8 ToggleState = 0;   // EFI_TOGGLE_STATE_VALID is added when nonzero
};
inline Key Char(CHAR16 C) { return Key{SCAN_NULL, C, 0, 0}; }
inline Key Scan(UINT16 S) { return Key{S, 0, 0, 0}; }

class TextInput : public Device {
 public:
  struct Options {
    bool WireAsConIn = true;
  };
  TextInput(Firmware &Fw, std::vector<uint8_t> Path, const Options &O);
  TextInput(Firmware &Fw, std::vector<uint8_t> Path) : TextInput(Fw, std::move(Path), Options{}) {}
  ~TextInput() override;

  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *Protocol() { return &In_.Interface; }
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *ProtocolEx() { return &InEx_.Interface; }

  // ---- Test side --------------------------------------------------------------
  // A key arrives now: key notifications run, then it is queued.
  void Press(const Key &K);
  void Type(const std::u16string &Text);
  // Keys that arrive one by one whenever a module waits with nothing to do.
  void PressWhenWaiting(std::vector<Key> Keys);
  size_t Queued() const { return Queue_.size(); }
  size_t Notifications() const { return Notifies_.size(); }
  const std::vector<EFI_KEY_TOGGLE_STATE> &StatesSet() const { return StatesSet_; }
  // Makes RegisterKeyNotify fail with Status; EFI_SUCCESS clears.
  void FailRegisterKeyNotify(EFI_STATUS Status) { RegisterFailure_ = Status; }

 private:
  struct Notify {
    EFI_KEY_DATA Key;
    EFI_KEY_NOTIFY_FUNCTION Function;
    uint64_t Id;
  };
  void Install() override;
  void UpdateEvents();
  EFI_STATUS Read(EFI_KEY_DATA *Out);
  static bool Matches(const EFI_KEY_DATA &Registered, const EFI_KEY_DATA &Pressed);
  static VOID EFIAPI WaitNotify(EFI_EVENT Event, VOID *Context);

  static EFI_STATUS EFIAPI ResetFn(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, BOOLEAN Extended);
  static EFI_STATUS EFIAPI ReadKeyStrokeFn(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, EFI_INPUT_KEY *Key);
  static EFI_STATUS EFIAPI ResetExFn(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, BOOLEAN Extended);
  static EFI_STATUS EFIAPI ReadKeyStrokeExFn(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, EFI_KEY_DATA *KeyData);
  static EFI_STATUS EFIAPI SetStateFn(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, EFI_KEY_TOGGLE_STATE *State);
  static EFI_STATUS EFIAPI RegisterKeyNotifyFn(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, EFI_KEY_DATA *KeyData,
                                               EFI_KEY_NOTIFY_FUNCTION Function, VOID **NotifyHandle);
  static EFI_STATUS EFIAPI UnregisterKeyNotifyFn(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, VOID *NotificationHandle);

  Options Options_;
  Bound<EFI_SIMPLE_TEXT_INPUT_PROTOCOL, TextInput> In_;
  Bound<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL, TextInput> InEx_;
  std::deque<EFI_KEY_DATA> Queue_;
  std::deque<Key> WhenWaiting_;
  std::vector<Notify> Notifies_;
  std::vector<EFI_KEY_TOGGLE_STATE> StatesSet_;
  uint64_t NextNotifyId_ = 1;
  EFI_STATUS RegisterFailure_ = EFI_SUCCESS;
  EFI_HANDLE PreviousHandle_ = nullptr;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *Previous_ = nullptr;
};

}  // namespace sim
