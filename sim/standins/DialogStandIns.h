// Stand-ins for the platform's dialog box (MessageDialogProtocol) and for
// the arbiter of the screen (DisplayOwnershipProtocol).
//
// The dialog records the title, the lines, the accepted keys, the options
// and the key pointer of every call; unless scripted otherwise the user
// presses the first accepted key at once, and the call returns EFI_SUCCESS
// with that key (a dialog that accepts no key never returns: the boot ends
// as hung). The display arbiter records each acquire and release with the
// caller's GUID and answers EFI_SUCCESS.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Protocol/DisplayOwnershipProtocol.h"
#include "Protocol/MessageDialogProtocol.h"
#include "Protocol/SimpleTextIn.h"
#include "StandIn.h"

namespace sim {

struct MessageDialogCall : RecordStamp {
  std::optional<std::u16string> Title;
  std::vector<std::optional<std::u16string>> Lines;  // LineCount of them
  UINTN LineCount = 0;
  std::vector<EFI_INPUT_KEY> AcceptedKeys;
  BOOLEAN Option1 = FALSE;
  VOID *Context = nullptr;
  EFI_INPUT_KEY *KeyPressed = nullptr;
  BOOLEAN Option2 = FALSE;
  // What the call did.
  EFI_STATUS Status = EFI_SUCCESS;
  std::optional<EFI_INPUT_KEY> KeyWritten;

  // The lines as texts (a NULL line gives "").
  std::vector<std::u16string> Texts() const;
};

struct DialogAnswer {
  EFI_STATUS Status = EFI_SUCCESS;
  std::optional<EFI_INPUT_KEY> Key;  // written to *KeyPressed when set

  static DialogAnswer Press(EFI_INPUT_KEY Key) { return {EFI_SUCCESS, Key}; }
  static DialogAnswer Fail(EFI_STATUS Status) { return {Status, std::nullopt}; }
};

class MessageDialogStandIn : public StandIn {
 public:
  using Answer = Script<DialogAnswer, MessageDialogCall>;

  explicit MessageDialogStandIn(Firmware &Fw, Placement Where = Placement::Published);

  Answer Answers;
  std::vector<MessageDialogCall> Calls;

 private:
  static EFI_STATUS EFIAPI ShowDialog(CHAR16 *Title, CHAR16 **Lines, UINTN LineCount, EFI_INPUT_KEY *AcceptedKeys,
                                      UINTN AcceptedKeyCount, BOOLEAN Option1, VOID *Context,
                                      EFI_INPUT_KEY *KeyPressed, BOOLEAN Option2);
  EFI_STATUS Show(MessageDialogCall C);
  DialogAnswer PressFirstAccepted(const MessageDialogCall &C);

  MessageDialogProtocol Table_{};
};

struct DisplayOwnershipCall : RecordStamp {
  bool Release = false;  // ReleaseDisplay rather than AcquireDisplay
  std::optional<EFI_GUID> Caller;
  EFI_STATUS Status = EFI_SUCCESS;
};

class DisplayOwnershipStandIn : public StandIn {
 public:
  using Answer = Script<EFI_STATUS, DisplayOwnershipCall>;

  explicit DisplayOwnershipStandIn(Firmware &Fw, Placement Where = Placement::Published);

  Answer AcquireDisplay{EFI_SUCCESS};
  Answer ReleaseDisplay{EFI_SUCCESS};
  std::vector<DisplayOwnershipCall> Calls;

  // Acquisitions not yet released.
  size_t Held() const;

 private:
  static EFI_STATUS EFIAPI AcquireFn(EFI_GUID *Caller);
  static EFI_STATUS EFIAPI ReleaseFn(EFI_GUID *Caller);
  EFI_STATUS Call(bool Release, EFI_GUID *Caller);

  DisplayOwnershipProtocol Table_{};
};

}  // namespace sim
