/*
 * Stands in for a text console by recording what is asked of it. The constructor fills a protocol
 * table with static functions; each finds its object again through From, changes the mode data
 * where the call has an effect there, and adds an entry to the call log, from which tests read.
 * The queries and refused arguments leave no entry, apart from SetMode. The two converters at the
 * top turn the recorded UTF-16 into UTF-8 and back.
 */
#include "Console.h"

namespace sim {

std::string Utf8(const std::u16string &Text) {
  std::string Out;
  for (size_t I = 0; I < Text.size(); I++) {
    uint32_t C = Text[I];
    // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written
    // below as F0 9F 98 80. A surrogate without its partner stays as it is and takes the
    // three-byte form.
    if (C >= 0xD800 && C < 0xDC00 && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 && Text[I + 1] < 0xE000) {
      C = 0x10000 + ((C - 0xD800) << 10) + (Text[I + 1] - 0xDC00);
      I++;
    }
    if (C < 0x80) {
      Out += static_cast<char>(C);
    } else if (C < 0x800) {
      Out += static_cast<char>(0xC0 | (C >> 6));
      Out += static_cast<char>(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
      Out += static_cast<char>(0xE0 | (C >> 12));
      Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
      Out += static_cast<char>(0x80 | (C & 0x3F));
    } else {
      Out += static_cast<char>(0xF0 | (C >> 18));
      Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
      Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
      Out += static_cast<char>(0x80 | (C & 0x3F));
    }
  }
  return Out;
}

std::u16string Utf16(const std::string &Text) {
  std::u16string Out;
  for (size_t I = 0; I < Text.size();) {
    auto B = static_cast<unsigned char>(Text[I]);
    uint32_t C = B;
    size_t N = 1;
    // The lead byte gives the length, and a sequence is decoded only if its bytes are there: E2 82
    // AC gives 0x20AC. A lead byte cut off by the end of the text falls through and becomes one
    // unit with its own value. Continuation bytes are masked, not checked.
    if (B >= 0xF0 && I + 3 < Text.size()) {
      C = ((B & 0x07) << 18) | ((Text[I + 1] & 0x3F) << 12) | ((Text[I + 2] & 0x3F) << 6) | (Text[I + 3] & 0x3F);
      N = 4;
    } else if (B >= 0xE0 && I + 2 < Text.size()) {
      C = ((B & 0x0F) << 12) | ((Text[I + 1] & 0x3F) << 6) | (Text[I + 2] & 0x3F);
      N = 3;
    } else if (B >= 0xC0 && I + 1 < Text.size()) {
      C = ((B & 0x1F) << 6) | (Text[I + 1] & 0x3F);
      N = 2;
    }
    // The reverse of the joining in Utf8: 0x1F600 less 0x10000 is 0xF600, which splits into D83D
    // and DE00.
    if (C >= 0x10000) {
      C -= 0x10000;
      Out += static_cast<char16_t>(0xD800 + (C >> 10));
      Out += static_cast<char16_t>(0xDC00 + (C & 0x3FF));
    } else {
      Out += static_cast<char16_t>(C);
    }
    I += N;
  }
  return Out;
}

// Self must be set before the protocol is handed out, since From reads it on the calls. The table
// points into this object, which therefore has to outlive its users. MaxMode 1 means that mode 0
// is the only one, as QueryMode and SetMode have it.
CapturedConsole::CapturedConsole() {
  Protocol_.Self = this;
  auto &P = Protocol_.Proto;
  P.Reset = ResetText;
  P.OutputString = OutputString;
  P.TestString = TestString;
  P.QueryMode = QueryMode;
  P.SetMode = SetMode;
  P.SetAttribute = SetAttribute;
  P.ClearScreen = ClearScreen;
  P.SetCursorPosition = SetCursor;
  P.EnableCursor = EnableCursor;
  P.Mode = &Mode_;
  Mode_.MaxMode = 1;
  Mode_.Attribute = EFI_TEXT_ATTR(EFI_LIGHTGRAY, EFI_BLACK);
  Mode_.CursorVisible = TRUE;
}

std::string CapturedConsole::Utf8() const { return sim::Utf8(Text_); }

CapturedConsole &CapturedConsole::From(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This) {
  // The protocol is the first member of Wrapped, so the pointer converts back.
  return *reinterpret_cast<Wrapped *>(This)->Self;
}

// The text is kept twice: joined to Text_ and as a call of its own, so a test can check either the
// whole output or its order among the other calls. The cursor in Mode_ does not move with the
// text.
EFI_STATUS EFIAPI CapturedConsole::OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, CHAR16 *String) {
  if (This == nullptr || String == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto &C = From(This);
  std::u16string Text(String);
  C.Text_ += Text;
  C.Calls_.push_back({ConsoleCall::Output, Text, 0, 0});
  return EFI_SUCCESS;
}

// Any text counts as printable; only null pointers are refused.
EFI_STATUS EFIAPI CapturedConsole::TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, CHAR16 *String) {
  return This != nullptr && String != nullptr ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI CapturedConsole::ResetText(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN Extended) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto &C = From(This);
  C.Mode_.CursorColumn = 0;
  C.Mode_.CursorRow = 0;
  C.Calls_.push_back({ConsoleCall::Reset, {}, Extended, 0});
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CapturedConsole::QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Mode, UINTN *Columns,
                                             UINTN *Rows) {
  if (This == nullptr || Columns == nullptr || Rows == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Mode != 0) {
    return EFI_UNSUPPORTED;
  }
  *Columns = 80;
  *Rows = 25;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CapturedConsole::SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Mode) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Logged before the mode is judged, so a refused mode shows in the log too, unlike a refused
  // cursor position.
  From(This).Calls_.push_back({ConsoleCall::Mode, {}, Mode, 0});
  return Mode == 0 ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI CapturedConsole::SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Attribute) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto &C = From(This);
  C.Mode_.Attribute = static_cast<INT32>(Attribute);
  C.Calls_.push_back({ConsoleCall::Attribute, {}, Attribute, 0});
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CapturedConsole::ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto &C = From(This);
  C.Mode_.CursorColumn = 0;
  C.Mode_.CursorRow = 0;
  C.Calls_.push_back({ConsoleCall::Clear, {}, 0, 0});
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CapturedConsole::SetCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Column, UINTN Row) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The grid is the 80 x 25 of QueryMode, counted from zero: column 79, row 24 is the last cell. A
  // refused position leaves the cursor and the log alone.
  if (Column >= 80 || Row >= 25) {
    return EFI_UNSUPPORTED;
  }
  auto &C = From(This);
  C.Mode_.CursorColumn = static_cast<INT32>(Column);
  C.Mode_.CursorRow = static_cast<INT32>(Row);
  C.Calls_.push_back({ConsoleCall::Cursor, {}, Column, Row});
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CapturedConsole::EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN Visible) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto &C = From(This);
  C.Mode_.CursorVisible = Visible;
  C.Calls_.push_back({ConsoleCall::EnableCursor, {}, Visible, 0});
  return EFI_SUCCESS;
}

}  // namespace sim
