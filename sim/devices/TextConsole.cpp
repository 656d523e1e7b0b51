/*
 * Emulates a text screen and a keyboard behind the UEFI simple text protocols. Output strings go
 * character by character into a grid of cells and a parallel grid of attributes, while the cursor
 * lives in the mode structure that callers see. A key press first runs the matching notifications
 * and then joins one queue, which the simple and the extended input protocol share. Install resets
 * what belongs to a boot, publishes the protocols and can make the device the system console; the
 * destructor puts the former console back if this one is still current.
 */
#include "TextConsole.h"

#include <algorithm>
#include <stdexcept>

namespace sim {

// ---- Text output --------------------------------------------------------------------

TextOutput::TextOutput(Firmware &Fw, std::vector<uint8_t> Path, const Options &O) : Device(Fw), Options_(O) {
  // Mode 0 must have columns because each boot starts in it and Put stores a character before it
  // checks the width. Later modes may have zero columns, which makes QueryMode and SetMode report
  // them as unsupported.
  if (Options_.Modes.empty() || Options_.Modes[0].Columns == 0) {
    throw std::invalid_argument("a text console needs a usable mode 0");
  }
  SetPath(std::move(Path));
  Out_.Self = this;
  auto &P = Out_.Interface;
  P.Reset = ResetFn;
  P.OutputString = OutputStringFn;
  P.TestString = TestStringFn;
  P.QueryMode = QueryModeFn;
  P.SetMode = SetModeFn;
  P.SetAttribute = SetAttributeFn;
  P.ClearScreen = ClearScreenFn;
  P.SetCursorPosition = SetCursorPositionFn;
  P.EnableCursor = EnableCursorFn;
  // Callers read the cursor, mode and attribute straight through this pointer, so every change to
  // Mode_ is visible to them at once.
  P.Mode = &Mode_;
  Mode_.MaxMode = INT32(Options_.Modes.size());
  Mode_.Attribute = EFI_TEXT_ATTR(EFI_LIGHTGRAY, EFI_BLACK);
  Mode_.CursorVisible = TRUE;
  Clear();
  Attach();
}

void TextOutput::Install() {
  // A new boot starts in mode 0 with a clear screen.
  Mode_.Mode = 0;
  // Must come before Clear, which copies the attribute into the cells; otherwise the last boot's
  // colours would fill the new screen.
  Mode_.Attribute = EFI_TEXT_ATTR(EFI_LIGHTGRAY, EFI_BLACK);
  Clear();
  Publish({{&gEfiSimpleTextOutProtocolGuid, &Out_.Interface}});
  if (Options_.WireAsConOut) {
    PreviousHandle_ = Fw().SystemTable()->ConsoleOutHandle;
    Previous_ = Fw().SystemTable()->ConOut;
    Fw().SetConsoleOut(Handle(), &Out_.Interface);
  }
}

TextOutput::~TextOutput() {
  if (Fw().SystemTable()->ConOut == &Out_.Interface) {
    Fw().SetConsoleOut(PreviousHandle_, Previous_);
  }
}

void TextOutput::Record(ConsoleCall::Kind What, std::u16string Text, UINTN A, UINTN B) {
  Fw().Console().Record({What, std::move(Text), A, B});
}

// Rebuilds both grids at the current mode's size in the current attribute and homes the cursor, so
// callers set the mode and attribute first. An 80 by 25 mode gives 25 strings of 80 spaces.
void TextOutput::Clear() {
  const TextMode &M = Current();
  Cells_.assign(M.Rows, std::u16string(M.Columns, u' '));
  Attributes_.assign(M.Rows, std::vector<UINT8>(M.Columns, UINT8(Mode_.Attribute)));
  Mode_.CursorColumn = 0;
  Mode_.CursorRow = 0;
}

// Keeps the column, so text needs a carriage return as well to start at the left. On the last row
// the grid moves instead of the cursor: with 25 rows, the cursor stays on row 24 while row 0 is
// dropped and a blank row in the current attribute is added.
void TextOutput::NewLine() {
  if (UINTN(Mode_.CursorRow) + 1 < Current().Rows) {
    Mode_.CursorRow++;
    return;
  }
  // The bottom line scrolls the screen up.
  Cells_.erase(Cells_.begin());
  Cells_.push_back(std::u16string(Current().Columns, u' '));
  Attributes_.erase(Attributes_.begin());
  Attributes_.push_back(std::vector<UINT8>(Current().Columns, UINT8(Mode_.Attribute)));
}

void TextOutput::Put(char16_t C) {
  switch (C) {
    case u'\r':
      Mode_.CursorColumn = 0;
      return;
    case u'\n':
      NewLine();
      return;
    case u'\b':
      // Backspace moves the cursor without erasing the cell, and stops at column 0 rather than
      // going back up a row.
      if (Mode_.CursorColumn > 0) {
        Mode_.CursorColumn--;
      }
      return;
    default:
      break;
  }
  Cells_[Mode_.CursorRow][Mode_.CursorColumn] = C;
  Attributes_[Mode_.CursorRow][Mode_.CursorColumn] = UINT8(Mode_.Attribute);
  // Wraps at once, which keeps the cursor inside the grid for the next store. In 80 columns, a
  // character put at column 79 leaves the cursor at column 0 of the next row, so a carriage return
  // and line feed after it leave an empty line.
  if (UINTN(++Mode_.CursorColumn) >= Current().Columns) {
    Mode_.CursorColumn = 0;
    NewLine();
  }
}

std::vector<std::u16string> TextOutput::Screen() const { return Cells_; }

std::u16string TextOutput::Row(UINTN R) const { return R < Cells_.size() ? Cells_[R] : std::u16string(); }

// Gives 0 outside the grid, which is also the attribute for black on black, so 0 alone does not
// show that the cell exists.
UINTN TextOutput::AttributeAt(UINTN Column, UINTN R) const {
  return R < Attributes_.size() && Column < Attributes_[R].size() ? Attributes_[R][Column] : 0;
}

EFI_STATUS EFIAPI TextOutput::ResetFn(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN Extended) {
  return Firmware::Service([&] {
    TextOutput &Self = OwnerOf<TextOutput>(This);
    Self.Mode_.Attribute = EFI_TEXT_ATTR(EFI_LIGHTGRAY, EFI_BLACK);
    Self.Clear();
    Self.Record(ConsoleCall::Reset, {}, Extended);
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI TextOutput::OutputStringFn(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, CHAR16 *String) {
  return Firmware::Service([&] {
    if (String == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    TextOutput &Self = OwnerOf<TextOutput>(This);
    // A preset failure returns before anything is drawn or recorded.
    if (Self.OutputFailure_ != EFI_SUCCESS) {
      return Self.OutputFailure_;
    }
    std::u16string Text(String);
    for (char16_t C : Text) {
      Self.Put(C);
    }
    Self.Record(ConsoleCall::Output, Text);
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI TextOutput::TestStringFn(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, CHAR16 *String) {
  return String == nullptr ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextOutput::QueryModeFn(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN ModeNumber, UINTN *Columns,
                                          UINTN *Rows) {
  return Firmware::Service([&] {
    TextOutput &Self = OwnerOf<TextOutput>(This);
    if (Columns == nullptr || Rows == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    if (ModeNumber >= Self.Options_.Modes.size() || Self.Options_.Modes[ModeNumber].Columns == 0) {
      return EFI_UNSUPPORTED;
    }
    *Columns = Self.Options_.Modes[ModeNumber].Columns;
    *Rows = Self.Options_.Modes[ModeNumber].Rows;
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI TextOutput::SetModeFn(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN ModeNumber) {
  return Firmware::Service([&] {
    TextOutput &Self = OwnerOf<TextOutput>(This);
    // Recorded before the check, so refused requests show up in the log too; the attribute and
    // cursor calls do the same.
    Self.Record(ConsoleCall::Mode, {}, ModeNumber);
    if (ModeNumber >= Self.Options_.Modes.size() || Self.Options_.Modes[ModeNumber].Columns == 0) {
      return EFI_UNSUPPORTED;
    }
    Self.Mode_.Mode = INT32(ModeNumber);
    // Follows the mode change so that the grids take the new size. The old text is lost and the
    // cursor goes home, but the attribute stays.
    Self.Clear();
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI TextOutput::SetAttributeFn(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Attribute) {
  return Firmware::Service([&] {
    TextOutput &Self = OwnerOf<TextOutput>(This);
    Self.Record(ConsoleCall::Attribute, {}, Attribute);
    // Bits 0-3 are the foreground, 4-6 the background; nothing else is valid.
    if (Attribute > 0x7F) {
      return EFI_UNSUPPORTED;
    }
    // Affects characters put from now on; cells already drawn keep their own attribute. For
    // example 0x1F is accepted, while 0x80 was refused above and changes nothing.
    Self.Mode_.Attribute = INT32(Attribute);
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI TextOutput::ClearScreenFn(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This) {
  return Firmware::Service([&] {
    TextOutput &Self = OwnerOf<TextOutput>(This);
    Self.Clear();
    Self.Record(ConsoleCall::Clear);
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI TextOutput::SetCursorPositionFn(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Column, UINTN Row) {
  return Firmware::Service([&] {
    TextOutput &Self = OwnerOf<TextOutput>(This);
    Self.Record(ConsoleCall::Cursor, {}, Column, Row);
    // Positions count from zero: in an 80 by 25 mode, column 79 and row 24 are the last ones
    // accepted.
    if (Column >= Self.Current().Columns || Row >= Self.Current().Rows) {
      return EFI_UNSUPPORTED;
    }
    Self.Mode_.CursorColumn = INT32(Column);
    Self.Mode_.CursorRow = INT32(Row);
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI TextOutput::EnableCursorFn(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN Visible) {
  return Firmware::Service([&] {
    TextOutput &Self = OwnerOf<TextOutput>(This);
    Self.Record(ConsoleCall::EnableCursor, {}, Visible);
    Self.Mode_.CursorVisible = Visible;
    return EFI_SUCCESS;
  });
}

// ---- Text input ---------------------------------------------------------------------

TextInput::TextInput(Firmware &Fw, std::vector<uint8_t> Path, const Options &O) : Device(Fw), Options_(O) {
  SetPath(std::move(Path));
  In_.Self = this;
  In_.Interface.Reset = ResetFn;
  In_.Interface.ReadKeyStroke = ReadKeyStrokeFn;
  InEx_.Self = this;
  InEx_.Interface.Reset = ResetExFn;
  InEx_.Interface.ReadKeyStrokeEx = ReadKeyStrokeExFn;
  InEx_.Interface.SetState = SetStateFn;
  InEx_.Interface.RegisterKeyNotify = RegisterKeyNotifyFn;
  InEx_.Interface.UnregisterKeyNotify = UnregisterKeyNotifyFn;
  Attach();
}

void TextInput::Install() {
  // Keys, registrations and events die with the boot.
  Queue_.clear();
  // WhenWaiting_ is not cleared, so keys lined up before a boot are still delivered during it.
  Notifies_.clear();
  EventQueue &Events = Fw().Events();
  // Both wait events use the same notify function and context, because one queued key makes either
  // protocol ready.
  Events.Create(EVT_NOTIFY_WAIT, TPL_NOTIFY, WaitNotify, this, nullptr, &In_.Interface.WaitForKey);
  Events.Create(EVT_NOTIFY_WAIT, TPL_NOTIFY, WaitNotify, this, nullptr, &InEx_.Interface.WaitForKeyEx);
  std::weak_ptr<bool> Alive = Liveness();
  Events.OnIdle([this, Alive] {
    auto A = Alive.lock();
    if (!A || !*A || WhenWaiting_.empty()) {
      return false;
    }
    // Presses one key per idle call, so keys arrive one by one as the program waits. The key
    // leaves the list before Press runs outside callbacks.
    Key K = WhenWaiting_.front();
    WhenWaiting_.pop_front();
    Press(K);
    return true;
  });
  Publish({{&gEfiSimpleTextInProtocolGuid, &In_.Interface}, {&gEfiSimpleTextInputExProtocolGuid, &InEx_.Interface}});
  if (Options_.WireAsConIn) {
    PreviousHandle_ = Fw().SystemTable()->ConsoleInHandle;
    Previous_ = Fw().SystemTable()->ConIn;
    Fw().SetConsoleIn(Handle(), &In_.Interface);
  }
}

TextInput::~TextInput() {
  if (Fw().SystemTable()->ConIn == &In_.Interface) {
    Fw().SetConsoleIn(PreviousHandle_, Previous_);
  }
  // The wait events call back into this device.
  if (InCurrentBoot()) {
    for (EFI_EVENT E : {In_.Interface.WaitForKey, InEx_.Interface.WaitForKeyEx}) {
      if (Fw().Events().IsEvent(E)) {
        Fw().Events().Close(E);
      }
    }
  }
}

// Called when a key event is waited on or checked. It signals the event if a key is queued but
// leaves the key there, so the waiter still has to read it.
VOID EFIAPI TextInput::WaitNotify(EFI_EVENT Event, VOID *Context) {
  Firmware::Service([&] {
    auto *Self = static_cast<TextInput *>(Context);
    if (!Self->Queue_.empty()) {
      Self->Fw().Events().Signal(Event);
    }
  });
}

// R is the registration and P the pressed key. Shift and toggle states that count must be equal as
// a whole: a registration for left Control does not match left Control with left Shift, while one
// whose shift state is 0 matches both.
bool TextInput::Matches(const EFI_KEY_DATA &R, const EFI_KEY_DATA &P) {
  if (R.Key.ScanCode != P.Key.ScanCode || R.Key.UnicodeChar != P.Key.UnicodeChar) {
    return false;
  }
  // A registered state counts only when it says it is valid.
  if ((R.KeyState.KeyShiftState & EFI_SHIFT_STATE_VALID) && R.KeyState.KeyShiftState != P.KeyState.KeyShiftState) {
    return false;
  }
  if ((R.KeyState.KeyToggleState & EFI_TOGGLE_STATE_VALID) &&
      R.KeyState.KeyToggleState != P.KeyState.KeyToggleState) {
    return false;
  }
  return true;
}

void TextInput::Press(const Key &K) {
  EFI_KEY_DATA D{};
  D.Key.ScanCode = K.ScanCode;
  D.Key.UnicodeChar = K.UnicodeChar;
  // The valid bits are set on each key because Matches compares whole state values, that bit
  // included.
  D.KeyState.KeyShiftState = EFI_SHIFT_STATE_VALID | K.ShiftState;
  D.KeyState.KeyToggleState = UINT8(EFI_TOGGLE_STATE_VALID | K.ToggleState);
  // A notification may register or unregister others; walk a copy.
  std::vector<Notify> Current = Notifies_;
  // Because of the copy, a callback unregistered during this press still runs, and one registered
  // during it first sees the next key.
  for (const Notify &N : Current) {
    if (!Matches(N.Key, D)) {
      continue;
    }
    EFI_KEY_DATA Copy = D;
    EFI_TPL Old = Fw().Events().RaiseTpl(TPL_NOTIFY);
    Fw().CallOut([&] { N.Function(&Copy); });
    Fw().Events().RestoreTpl(Old);
  }
  // Queued whether or not a notification matched, so readers also see hot keys. Coming after the
  // callbacks, the key survives a Reset made by one of them.
  Queue_.push_back(D);
}

void TextInput::Type(const std::u16string &Text) {
  for (char16_t C : Text) {
    Press(Char(C));
  }
}

void TextInput::PressWhenWaiting(std::vector<Key> Keys) {
  WhenWaiting_.insert(WhenWaiting_.end(), Keys.begin(), Keys.end());
}

EFI_STATUS TextInput::Read(EFI_KEY_DATA *Out) {
  if (Queue_.empty()) {
    return EFI_NOT_READY;
  }
  *Out = Queue_.front();
  Queue_.pop_front();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextInput::ResetFn(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, BOOLEAN) {
  return Firmware::Service([&] {
    OwnerOf<TextInput>(This).Queue_.clear();
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI TextInput::ReadKeyStrokeFn(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, EFI_INPUT_KEY *Key) {
  return Firmware::Service([&] {
    if (Key == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    EFI_KEY_DATA D;
    EFI_STATUS S = OwnerOf<TextInput>(This).Read(&D);
    if (S == EFI_SUCCESS) {
      *Key = D.Key;
    }
    return S;
  });
}

EFI_STATUS EFIAPI TextInput::ResetExFn(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, BOOLEAN) {
  return Firmware::Service([&] {
    OwnerOf<TextInput>(This).Queue_.clear();
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI TextInput::ReadKeyStrokeExFn(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, EFI_KEY_DATA *KeyData) {
  return Firmware::Service([&] {
    if (KeyData == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    return OwnerOf<TextInput>(This).Read(KeyData);
  });
}

EFI_STATUS EFIAPI TextInput::SetStateFn(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, EFI_KEY_TOGGLE_STATE *State) {
  return Firmware::Service([&] {
    if (State == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    TextInput &Self = OwnerOf<TextInput>(This);
    // Only recorded: the state is kept even when it is refused below, and it does not alter the
    // toggle state of later keys.
    Self.StatesSet_.push_back(*State);
    return (*State & EFI_TOGGLE_STATE_VALID) ? EFI_SUCCESS : EFI_UNSUPPORTED;
  });
}

EFI_STATUS EFIAPI TextInput::RegisterKeyNotifyFn(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, EFI_KEY_DATA *KeyData,
                                                 EFI_KEY_NOTIFY_FUNCTION Function, VOID **NotifyHandle) {
  return Firmware::Service([&] {
    if (KeyData == nullptr || Function == nullptr || NotifyHandle == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    TextInput &Self = OwnerOf<TextInput>(This);
    if (Self.RegisterFailure_ != EFI_SUCCESS) {
      return Self.RegisterFailure_;
    }
    // The same key and function registered twice gives the first handle.
    for (const Notify &N : Self.Notifies_) {
      // States are compared literally here, unlike in Matches, so the same key with another shift
      // state gets its own handle.
      if (N.Function == Function && N.Key.Key.ScanCode == KeyData->Key.ScanCode &&
          N.Key.Key.UnicodeChar == KeyData->Key.UnicodeChar &&
          N.Key.KeyState.KeyShiftState == KeyData->KeyState.KeyShiftState &&
          N.Key.KeyState.KeyToggleState == KeyData->KeyState.KeyToggleState) {
        *NotifyHandle = reinterpret_cast<VOID *>(N.Id);
        return EFI_SUCCESS;
      }
    }
    // The handle is a counter value, not an address. Install does not restart the counter, so a
    // handle from an earlier boot does not match a new registration.
    Notify N{*KeyData, Function, Self.NextNotifyId_++};
    Self.Notifies_.push_back(N);
    *NotifyHandle = reinterpret_cast<VOID *>(N.Id);
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI TextInput::UnregisterKeyNotifyFn(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This,
                                                   VOID *NotificationHandle) {
  return Firmware::Service([&] {
    TextInput &Self = OwnerOf<TextInput>(This);
    auto Id = reinterpret_cast<uint64_t>(NotificationHandle);
    size_t Removed = std::erase_if(Self.Notifies_, [&](const Notify &N) { return N.Id == Id; });
    return Removed ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
  });
}

}  // namespace sim
