// A minimal capturing console output: the system table's ConOut and StdErr
// until a device replaces them (Firmware::SetConsoleOut). It keeps every
// OutputString call and the text as one string, and a log of ClearScreen,
// SetAttribute and cursor calls, so a test sees what an image printed.
#pragma once

#include <string>
#include <vector>

#include "Protocol/SimpleTextOut.h"
#include "Uefi.h"

namespace sim {

struct ConsoleCall {
  enum Kind { Output, Clear, Attribute, Cursor, Mode, Reset, EnableCursor } What = Output;
  std::u16string Text;
  UINTN A = 0;
  UINTN B = 0;
};

class CapturedConsole {
 public:
  CapturedConsole();
  CapturedConsole(const CapturedConsole &) = delete;
  CapturedConsole &operator=(const CapturedConsole &) = delete;

  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Protocol() { return &Protocol_.Proto; }
  // Everything printed since the boot began (ClearScreen does not erase it).
  const std::u16string &Text() const { return Text_; }
  // Text as UTF-8, for messages and comparisons with plain strings.
  std::string Utf8() const;
  const std::vector<ConsoleCall> &Calls() const { return Calls_; }
  // Adds a call made on another console device wired as ConOut (the text
  // output device), so tests read every console in one place.
  void Record(const ConsoleCall &Call) {
    if (Call.What == ConsoleCall::Output) {
      Text_ += Call.Text;
    }
    Calls_.push_back(Call);
  }

 private:
  struct Wrapped {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL Proto;
    CapturedConsole *Self;
  };
  static CapturedConsole &From(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This);
  static EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, CHAR16 *String);
  static EFI_STATUS EFIAPI TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, CHAR16 *String);
  static EFI_STATUS EFIAPI ResetText(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN Extended);
  static EFI_STATUS EFIAPI QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Mode, UINTN *Columns, UINTN *Rows);
  static EFI_STATUS EFIAPI SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Mode);
  static EFI_STATUS EFIAPI SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Attribute);
  static EFI_STATUS EFIAPI ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This);
  static EFI_STATUS EFIAPI SetCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Column, UINTN Row);
  static EFI_STATUS EFIAPI EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN Visible);
  Wrapped Protocol_;
  SIMPLE_TEXT_OUTPUT_MODE Mode_{};
  std::u16string Text_;
  std::vector<ConsoleCall> Calls_;
};

// UTF-16 to UTF-8 and back, for messages and test data.
std::string Utf8(const std::u16string &Text);
std::u16string Utf16(const std::string &Text);

}  // namespace sim
