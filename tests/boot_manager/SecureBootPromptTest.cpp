// The Secure Boot violation prompt and the display bracket around it.
#include "BootExecutionSimTest.h"
#include "DialogStandIns.h"
#include "boot/SecureBootPrompt.h"

using namespace oqtest;

namespace {

class SecureBootPromptTest : public BootExecutionTest {
 protected:
  // An empty optional removes the variable, which is a different case from a variable that holds
  // 0.
  void SetSecureBoot(std::optional<Bytes> Value) {
    if (Value) {
      fw.Variables().Preset(u"SecureBoot", gEfiGlobalVariableGuid,
                            EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, *Value);
    } else {
      fw.Variables().Remove(u"SecureBoot", gEfiGlobalVariableGuid);
    }
  }
};

// The first byte decides and must be exactly 1: a second byte does no harm, and 2 counts as not
// enforced.
TEST_F(SecureBootPromptTest, ShownOnlyWhileSecureBootIsEnforced) {
  struct {
    const char *Name;
    std::optional<Bytes> SecureBoot;
    bool Shown;
  } Cases[] = {
      {"enforced", Bytes{1}, true},
      {"enforced, longer variable", Bytes{1, 0}, true},
      {"not enforced", Bytes{0}, false},
      {"other value", Bytes{2}, false},
      {"missing", std::nullopt, false},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    sim::MessageDialogStandIn Dialog(fw);
    sim::DisplayOwnershipStandIn Display(fw);
    ForgetDisplayOwnership();
    SetSecureBoot(Case.SecureBoot);
    ShowSecureBootViolation();
    ASSERT_EQ(Dialog.Calls.size(), Case.Shown ? 1u : 0u);
    // A shown dialog makes two display calls, the acquire and the release.
    EXPECT_EQ(Display.Calls.size(), Case.Shown ? 2u : 0u);
  }
}

TEST_F(SecureBootPromptTest, DialogTextsKeyAndBracket) {
  SetSecureBoot(Bytes{1});
  sim::MessageDialogStandIn Dialog(fw);
  sim::DisplayOwnershipStandIn Display(fw);
  ShowSecureBootViolation();

  // This has to stop the test on failure, because the next line takes element 0.
  ASSERT_EQ(Dialog.Calls.size(), 1u);
  const auto &Call = Dialog.Calls[0];
  EXPECT_EQ(Call.Title, u"Secure Boot");
  EXPECT_EQ(Call.LineCount, 2u);
  EXPECT_EQ(Call.Texts(), (std::vector<std::u16string>{u"Selected boot image did not authenticate.",
                                                       u"Please press enter to attempt boot to next device."}));
  ASSERT_EQ(Call.AcceptedKeys.size(), 1u);
  EXPECT_EQ(Call.AcceptedKeys[0].ScanCode, 0);
  // 0x000D is the carriage return of the Enter key, a character key, so its scan code is 0.
  EXPECT_EQ(Call.AcceptedKeys[0].UnicodeChar, 0x000D);
  EXPECT_FALSE(Call.Option1);
  EXPECT_EQ(Call.Context, nullptr);
  EXPECT_NE(Call.KeyPressed, nullptr);
  EXPECT_TRUE(Call.Option2);

  // Acquired before the dialog and released after it, as Penlow.
  ASSERT_EQ(Display.Calls.size(), 2u);
  EXPECT_FALSE(Display.Calls[0].Release);
  EXPECT_TRUE(Display.Calls[1].Release);
  EXPECT_LT(Display.Calls[0].Seq, Call.Seq);
  EXPECT_LT(Call.Seq, Display.Calls[1].Seq);
  // The acquire and the release must both name the same caller.
  for (const auto &D : Display.Calls) {
    ASSERT_TRUE(D.Caller.has_value());
    EXPECT_TRUE(sim::SameGuid(*D.Caller, gPenlowFileGuid));
  }
  EXPECT_EQ(Display.Held(), 0u);
}

TEST_F(SecureBootPromptTest, WithoutDialogOrArbiterNothingHappens) {
  SetSecureBoot(Bytes{1});
  {
    // No dialog: no bracket either.
    sim::DisplayOwnershipStandIn Display(fw);
    // The empty call list shows that a missing dialog is noticed before the display is acquired.
    ShowSecureBootViolation();
    EXPECT_TRUE(Display.Calls.empty());
  }
  ForgetDisplayOwnership();
  // No arbiter: the dialog is still shown.
  sim::MessageDialogStandIn Dialog(fw);
  ShowSecureBootViolation();
  EXPECT_EQ(Dialog.Calls.size(), 1u);
}

// The first pair runs with no arbiter and must not remember that failure, or the second pair would
// not find the one installed in between.
TEST_F(SecureBootPromptTest, BracketFindsALateArbiterAndKeepsIt) {
  BeginDialog();
  EndDialog();
  sim::DisplayOwnershipStandIn Display(fw);
  BeginDialog();
  EndDialog();
  ASSERT_EQ(Display.Calls.size(), 2u);
  // Once found, the arbiter is not looked for again.
  Display.Withdraw();
  BeginDialog();
  EXPECT_EQ(Display.Calls.size(), 3u);
  EndDialog();
}

}  // namespace
