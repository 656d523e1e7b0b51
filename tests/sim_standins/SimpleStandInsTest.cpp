// The stand-ins whose functions only answer a status: each answers
// EFI_SUCCESS by default, a scripted answer once, and records every call;
// and the publication life cycle they share.
#include <functional>
#include <memory>

#include "AccessCheckStandIn.h"
#include "BootHookStandIns.h"
#include "DialogStandIns.h"
#include "LanguageSelectStandIn.h"
#include "SimTest.h"
#include "UefiBootServicesTableLib.h"

namespace {

using sim::StandIn;

struct Row {
  const char *Name;
  std::function<std::unique_ptr<StandIn>(sim::Firmware &)> Make;
  std::function<void(StandIn &, EFI_STATUS)> ScriptOnce;
  // The pointer arrives untyped from LocateProtocol, so each lambda must cast it to the protocol
  // its own row's Make publishes; the compiler cannot catch a mismatch.
  std::function<EFI_STATUS(void *Interface)> Call;  // one call through the located interface
  std::function<std::vector<EFI_STATUS>(StandIn &)> Recorded;
};

template <class T> T &As(StandIn &S) { return dynamic_cast<T &>(S); }
// Reduces any call record that has a Status member to its statuses, in call order, so rows with
// different record types compare against one vector.
template <class C> std::vector<EFI_STATUS> Statuses(const std::vector<C> &Calls) {
  std::vector<EFI_STATUS> V;
  for (const auto &Call : Calls) {
    V.push_back(Call.Status);
  }
  return V;
}

EFI_GUID kCaller = {0x9d8243e8, 0x8381, 0x453d, {0xac, 0xeb, 0xc3, 0x50, 0xee, 0x77, 0x57, 0xca}};

const Row kRows[] = {
    {"CheckAccess", [](sim::Firmware &Fw) { return std::make_unique<sim::AccessCheckStandIn>(Fw); },
     [](StandIn &S, EFI_STATUS St) { As<sim::AccessCheckStandIn>(S).CheckAccess.Then(St); },
     [](void *I) { return static_cast<AccessCheckProtocol *>(I)->CheckAccess(); },
     [](StandIn &S) { return Statuses(As<sim::AccessCheckStandIn>(S).Calls); }},
    {"CheckBootAccess", [](sim::Firmware &Fw) { return std::make_unique<sim::AccessCheckStandIn>(Fw); },
     [](StandIn &S, EFI_STATUS St) { As<sim::AccessCheckStandIn>(S).CheckBootAccess.Then(St); },
     [](void *I) { return static_cast<AccessCheckProtocol *>(I)->CheckBootAccess(); },
     [](StandIn &S) { return Statuses(As<sim::AccessCheckStandIn>(S).Calls); }},
    {"ReentryNotify", [](sim::Firmware &Fw) { return std::make_unique<sim::ReentryNotifyStandIn>(Fw); },
     [](StandIn &S, EFI_STATUS St) { As<sim::ReentryNotifyStandIn>(S).Answers.Then(St); },
     [](void *I) {
       auto *P = static_cast<ReentryNotifyProtocol *>(I);
       return P->Notify(P, 0, 0, 0, 0, 0);
     },
     [](StandIn &S) { return Statuses(As<sim::ReentryNotifyStandIn>(S).Calls); }},
    {"NetworkBootPrepare", [](sim::Firmware &Fw) { return std::make_unique<sim::NetworkBootPrepareStandIn>(Fw); },
     [](StandIn &S, EFI_STATUS St) { As<sim::NetworkBootPrepareStandIn>(S).Answers.Then(St); },
     [](void *I) { return static_cast<NetworkBootPrepareProtocol *>(I)->PrepareNetworkBoot(); },
     [](StandIn &S) { return Statuses(As<sim::NetworkBootPrepareStandIn>(S).Calls); }},
    {"AcquireDisplay", [](sim::Firmware &Fw) { return std::make_unique<sim::DisplayOwnershipStandIn>(Fw); },
     [](StandIn &S, EFI_STATUS St) { As<sim::DisplayOwnershipStandIn>(S).AcquireDisplay.Then(St); },
     [](void *I) { return static_cast<DisplayOwnershipProtocol *>(I)->AcquireDisplay(&kCaller); },
     [](StandIn &S) { return Statuses(As<sim::DisplayOwnershipStandIn>(S).Calls); }},
    {"GetState", [](sim::Firmware &Fw) { return std::make_unique<sim::BootStateStandIn>(Fw); },
     [](StandIn &S, EFI_STATUS St) { As<sim::BootStateStandIn>(S).GetState.Then(St); },
     [](void *I) {
       // GetState needs somewhere to write, but the value is dropped because this table checks
       // nothing but statuses.
       UINT32 State = 0;
       return static_cast<BootStateProtocol *>(I)->GetState(&State);
     },
     [](StandIn &S) { return Statuses(As<sim::BootStateStandIn>(S).Calls); }},
    {"GetLanguage", [](sim::Firmware &Fw) { return std::make_unique<sim::LanguageSelectStandIn>(Fw); },
     [](StandIn &S, EFI_STATUS St) { As<sim::LanguageSelectStandIn>(S).GetLanguage.Then(St); },
     [](void *I) {
       UINT8 Index = 0;
       return static_cast<LanguageSelectProtocol *>(I)->GetLanguage(&Index);
     },
     [](StandIn &S) { return Statuses(As<sim::LanguageSelectStandIn>(S).Calls); }},
};

class SimpleStandInsTest : public sim::SimTest {
 protected:
  // Returns null when the protocol is not found, which lets tests compare presence directly. The
  // const_cast is needed because LocateProtocol takes a non-const GUID pointer.
  void *Located(const EFI_GUID &Guid) {
    void *P = nullptr;
    return EFI_ERROR(gBS->LocateProtocol(const_cast<EFI_GUID *>(&Guid), nullptr, &P)) ? nullptr : P;
  }
};

TEST_F(SimpleStandInsTest, DefaultThenScriptedThenDefaultAgain) {
  for (const auto &R : kRows) {
    SCOPED_TRACE(R.Name);
    auto S = R.Make(fw);
    void *Interface = Located(S->Protocol());
    ASSERT_EQ(Interface, S->Interface());
    EXPECT_EQ(R.Call(Interface), EFI_SUCCESS);
    // Scripted after the first call, so the three calls give success, denied, success: the second
    // uses up the script and the third falls back to the default.
    R.ScriptOnce(*S, EFI_ACCESS_DENIED);
    EXPECT_EQ(R.Call(Interface), EFI_ACCESS_DENIED);
    EXPECT_EQ(R.Call(Interface), EFI_SUCCESS);
    EXPECT_EQ(R.Recorded(*S), (std::vector<EFI_STATUS>{EFI_SUCCESS, EFI_ACCESS_DENIED, EFI_SUCCESS}));
  }
}

TEST_F(SimpleStandInsTest, PublicationFollowsTheTestAcrossBoots) {
  // A lambda without captures converts to the plain function pointer CreateEvent wants, and it can
  // still reach a static. The static outlives the test body, hence the explicit reset.
  static unsigned Notified;
  Notified = 0;
  EFI_EVENT Event = nullptr;
  VOID *Registration = nullptr;
  ASSERT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, [](EFI_EVENT, VOID *) EFIAPI { Notified++; }, nullptr,
                             &Event),
            EFI_SUCCESS);
  // Registered before anything is published, because the event is signalled for installations that
  // happen after registration.
  ASSERT_EQ(gBS->RegisterProtocolNotify(&gAccessCheckProtocolGuid, Event, &Registration), EFI_SUCCESS);

  // Deferred placement leaves the protocol unpublished after construction, so the lookup below
  // fails until Publish is called.
  sim::AccessCheckStandIn Access(fw, sim::Placement::Deferred);
  EXPECT_EQ(Located(gAccessCheckProtocolGuid), nullptr);
  Access.Publish();
  EXPECT_EQ(Notified, 1u);
  auto *Kept = static_cast<AccessCheckProtocol *>(Located(gAccessCheckProtocolGuid));
  ASSERT_NE(Kept, nullptr);
  EXPECT_NE(Access.PublishedOn(), nullptr);

  Access.Withdraw();
  EXPECT_EQ(Located(gAccessCheckProtocolGuid), nullptr);
  // A caller that kept the interface still reaches the stand-in.
  Access.CheckAccess.Then(EFI_ACCESS_DENIED);
  // Access is still in scope, so the kept pointer stays valid after the withdrawal, and the call
  // uses up the answer scripted just above.
  EXPECT_EQ(Kept->CheckAccess(), EFI_ACCESS_DENIED);
  gBS->CloseEvent(Event);

  fw.NextBoot();
  EXPECT_EQ(Located(gAccessCheckProtocolGuid), nullptr) << "withdrawn stays withdrawn";
  Access.Publish();
  fw.NextBoot();
  EXPECT_EQ(Located(gAccessCheckProtocolGuid), Access.Interface()) << "published again in the next boot";

  // On a platform without a boot access check, slot 5 is NULL.
  Access.RemoveBootAccessCheck();
  EXPECT_EQ(static_cast<AccessCheckProtocol *>(Located(gAccessCheckProtocolGuid))->CheckBootAccess, nullptr);
}

TEST_F(SimpleStandInsTest, LanguageSelectChangesPlatformLangOnlyForAKnownCode) {
  sim::LanguageSelectStandIn Language(fw);
  auto *P = static_cast<LanguageSelectProtocol *>(Located(gLanguageSelectProtocolGuid));
  EXPECT_EQ(P->SetLanguage(2, TRUE), EFI_SUCCESS);
  UINT8 Index = 0;
  EXPECT_EQ(P->GetLanguage(&Index), EFI_SUCCESS);
  EXPECT_EQ(Index, 2);
  auto Lang = fw.Variables().Read(u"PlatformLang", gEfiGlobalVariableGuid);
  ASSERT_TRUE(Lang.has_value());
  // The stored value includes its terminating NUL: five characters plus one make 6 bytes. Without
  // the explicit length the expected string would hold 5 and the comparison would fail.
  EXPECT_EQ(std::string(Lang->Data.begin(), Lang->Data.end()), std::string("de-DE", 6));
  EXPECT_EQ(Lang->Attributes,
            EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS);

  // Counted after the accepted change, so an unchanged count shows that the refused index 15 wrote
  // no variable at all. Current must also stay at 2, yet the refused call is still recorded.
  size_t Writes = fw.Record().VariableWrites.size();
  EXPECT_EQ(P->SetLanguage(15, TRUE), EFI_INVALID_PARAMETER);
  EXPECT_EQ(fw.Record().VariableWrites.size(), Writes);
  EXPECT_EQ(Language.Current, 2);
  EXPECT_EQ(Language.Calls.back().Option, TRUE);
}

TEST_F(SimpleStandInsTest, DialogPressesTheFirstAcceptedKeyAndRecordsItsLines) {
  sim::MessageDialogStandIn Dialog(fw);
  sim::DisplayOwnershipStandIn Display(fw);
  auto *D = static_cast<MessageDialogProtocol *>(Located(gMessageDialogProtocolGuid));
  auto *O = static_cast<DisplayOwnershipProtocol *>(Located(gDisplayOwnershipProtocolGuid));
  CHAR16 Line1[] = u"Secure Boot Violation";
  // The second line is a null pointer. The record keeps it as an absent value, while Texts() turns
  // it into an empty string; both views are checked below.
  CHAR16 *Lines[] = {Line1, nullptr};
  EFI_INPUT_KEY Accepted[] = {{SCAN_NULL, CHAR_CARRIAGE_RETURN}, {SCAN_ESC, 0}};
  EFI_INPUT_KEY Pressed{};
  CHAR16 Title[] = u"Secure Boot";
  O->AcquireDisplay(&kCaller);
  EXPECT_EQ(D->ShowDialog(Title, Lines, 2, Accepted, 2, FALSE, nullptr, &Pressed, TRUE), EFI_SUCCESS);
  EXPECT_EQ(Display.Held(), 1u);
  O->ReleaseDisplay(&kCaller);
  EXPECT_EQ(Pressed.UnicodeChar, CHAR_CARRIAGE_RETURN);

  Dialog.Answers.Then(sim::DialogAnswer::Press({SCAN_ESC, 0}));
  EXPECT_EQ(D->ShowDialog(Title, Lines, 2, Accepted, 2, FALSE, nullptr, &Pressed, TRUE), EFI_SUCCESS);
  EXPECT_EQ(Pressed.ScanCode, SCAN_ESC);

  ASSERT_EQ(Dialog.Calls.size(), 2u);
  const auto &C = Dialog.Calls[0];
  EXPECT_EQ(C.Title, u"Secure Boot");
  EXPECT_EQ(C.Texts(), (std::vector<std::u16string>{u"Secure Boot Violation", u""}));
  EXPECT_FALSE(C.Lines[1].has_value());
  ASSERT_EQ(C.AcceptedKeys.size(), 2u);
  EXPECT_EQ(C.AcceptedKeys[1].ScanCode, SCAN_ESC);
  EXPECT_EQ(C.Option2, TRUE);
  EXPECT_EQ(Display.Held(), 0u);
  ASSERT_EQ(Display.Calls.size(), 2u);
  EXPECT_TRUE(Display.Calls[1].Release);
  EXPECT_TRUE(sim::SameGuid(*Display.Calls[1].Caller, kCaller));
  EXPECT_LT(Display.Calls[0].Seq, C.Seq);
  EXPECT_LT(C.Seq, Display.Calls[1].Seq);
}

}  // namespace
