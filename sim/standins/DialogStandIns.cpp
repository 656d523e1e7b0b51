/*
 * Plays the user at a dialog box and the arbiter of the screen. A dialog call is first turned into
 * a record of copied values, then Show asks the script, which sees only that record, and delivers
 * the chosen key to the caller and to the stored record. Display calls need no such second step,
 * since their whole outcome is a status.
 */
#include "DialogStandIns.h"

#include "CallCopies.h"

namespace sim {

// ---- MessageDialogProtocol ----------------------------------------------------

std::vector<std::u16string> MessageDialogCall::Texts() const {
  // Gives one entry for each recorded line, so positions match those in Lines even where a line
  // was NULL.
  std::vector<std::u16string> T;
  for (const auto &L : Lines) {
    T.push_back(L.value_or(u""));
  }
  return T;
}

MessageDialogStandIn::MessageDialogStandIn(Firmware &Fw, Placement Where)
    : StandIn(Fw, gMessageDialogProtocolGuid, &Table_),
      Answers([this](const MessageDialogCall &C) { return PressFirstAccepted(C); }) {
  Table_.ShowDialog = ShowDialog;
  Begin(Where);
}

// The default answer, bound to this instance by the constructor. The order of the caller's key
// array matters: with Enter before Escape, Enter is pressed.
DialogAnswer MessageDialogStandIn::PressFirstAccepted(const MessageDialogCall &C) {
  // Hang ends the boot, so front() is reached only when there is at least one key.
  if (C.AcceptedKeys.empty()) {
    Fw().Hang("a dialog accepts no key, so it never closes");
  }
  return DialogAnswer::Press(C.AcceptedKeys.front());
}

EFI_STATUS MessageDialogStandIn::Show(MessageDialogCall C) {
  auto [A, Index] = Ask(Answers, Calls, std::move(C));
  auto &R = Calls[Index];
  R.Status = A.Status;
  // An answer without a key, such as one from Fail, leaves the caller's variable untouched and
  // does not need one to be passed.
  if (A.Key) {
    if (R.KeyPressed == nullptr) {
      ReportFault("a dialog was shown without a key variable");
      return EFI_INVALID_PARAMETER;
    }
    *R.KeyPressed = *A.Key;
    R.KeyWritten = A.Key;
  }
  return A.Status;
}

EFI_STATUS EFIAPI MessageDialogStandIn::ShowDialog(CHAR16 *Title, CHAR16 **Lines, UINTN LineCount,
                                                   EFI_INPUT_KEY *AcceptedKeys, UINTN AcceptedKeyCount,
                                                   BOOLEAN Option1, VOID *Context, EFI_INPUT_KEY *KeyPressed,
                                                   BOOLEAN Option2) {
  return Firmware::Service([&] {
    MessageDialogCall C;
    C.Title = TextAt(Title);
    C.LineCount = LineCount;
    // A null array is accepted with a count of zero, since the loop then reads nothing; with any
    // other count it must not be indexed.
    if (Lines == nullptr && LineCount != 0) {
      ReportFault("a dialog was given lines without a line array");
    } else {
      for (UINTN I = 0; I < LineCount; I++) {
        C.Lines.push_back(TextAt(Lines[I]));
      }
    }
    // With a count of zero AcceptedKeys stays empty, the case the default answer treats as a
    // dialog that cannot close.
    if (AcceptedKeys == nullptr && AcceptedKeyCount != 0) {
      ReportFault("a dialog was given accepted keys without a key array");
    } else if (AcceptedKeyCount != 0) {
      C.AcceptedKeys.assign(AcceptedKeys, AcceptedKeys + AcceptedKeyCount);
    }
    C.Option1 = Option1;
    C.Context = Context;
    C.KeyPressed = KeyPressed;
    C.Option2 = Option2;
    return Located<MessageDialogStandIn>(gMessageDialogProtocolGuid).Show(std::move(C));
  });
}

// ---- DisplayOwnershipProtocol -------------------------------------------------

DisplayOwnershipStandIn::DisplayOwnershipStandIn(Firmware &Fw, Placement Where)
    : StandIn(Fw, gDisplayOwnershipProtocolGuid, &Table_) {
  Table_.AcquireDisplay = AcquireFn;
  Table_.ReleaseDisplay = ReleaseFn;
  Begin(Where);
}

size_t DisplayOwnershipStandIn::Held() const {
  size_t Acquired = 0;
  size_t Released = 0;
  for (const auto &C : Calls) {
    (C.Release ? Released : Acquired)++;
  }
  // The totals are unsigned, so surplus releases must give 0 instead of wrapping round: two
  // acquires and one release give 1, one acquire and two releases give 0.
  return Acquired > Released ? Acquired - Released : 0;
}

// Acquire and release have separate scripts but share Calls, which keeps the order between them.
// GuidAt turns a null caller into an empty optional, so it is recorded and not dereferenced.
EFI_STATUS DisplayOwnershipStandIn::Call(bool Release, EFI_GUID *Caller) {
  DisplayOwnershipCall C;
  C.Release = Release;
  C.Caller = GuidAt(Caller);
  return AskStatus(Release ? ReleaseDisplay : AcquireDisplay, Calls, C).first;
}

EFI_STATUS EFIAPI DisplayOwnershipStandIn::AcquireFn(EFI_GUID *Caller) {
  return Firmware::Service(
      [&] { return Located<DisplayOwnershipStandIn>(gDisplayOwnershipProtocolGuid).Call(false, Caller); });
}

EFI_STATUS EFIAPI DisplayOwnershipStandIn::ReleaseFn(EFI_GUID *Caller) {
  return Firmware::Service(
      [&] { return Located<DisplayOwnershipStandIn>(gDisplayOwnershipProtocolGuid).Call(true, Caller); });
}

}  // namespace sim
