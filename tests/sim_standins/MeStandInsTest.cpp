// The management engine's stand-ins: messages kept as the bytes sent, the
// AMT queries wired to their own slots, the ASF record and the policy table
// as Tarvik reads them, and the USB filter calling back.
#include <cstring>

#include "AsfMessages.h"
#include "MeMessageStandIn.h"
#include "MePlatformStandIns.h"
#include "MePolicyStandIn.h"
#include "MeStateStandIns.h"
#include "SimTest.h"
#include "UefiBootServicesTableLib.h"

namespace {

class MeStandInsTest : public sim::SimTest {
 protected:
  // The requested type is not checked against the GUID, so the two must be paired correctly at
  // each call.
  template <class T> T *Located(const EFI_GUID &Guid) {
    void *P = nullptr;
    EXPECT_EQ(gBS->LocateProtocol(const_cast<EFI_GUID *>(&Guid), nullptr, &P), EFI_SUCCESS);
    return static_cast<T *>(P);
  }
};

TEST_F(MeStandInsTest, MessagesAreRecordedAsTheBytesSentAndQueriesAnswerTheEngineState) {
  sim::MeMessageStandIn Me(fw);
  auto *P = Located<MeMessageProtocol>(gMeMessageProtocolGuid);
  AsfStopWatchdogMessage Stop = {ASF_COMMAND_MANAGEMENT_CONTROL, ASF_STOP_WATCHDOG_BYTE_COUNT,
                                 ASF_SUBCOMMAND_STOP_WATCHDOG, ASF_VERSION_NUMBER};
  EXPECT_EQ(P->SendMessage(0, &Stop, sizeof(Stop), ME_MESSAGE_ROUTE_ASF_1, ME_MESSAGE_ROUTE_ASF_2), EFI_SUCCESS);
  std::memset(&Stop, 0xEE, sizeof(Stop));  // the caller reuses its buffer
  Me.SendMessage.Then(EFI_DEVICE_ERROR);
  UINT8 Other[3] = {1, 2, 3};
  // Sends two bytes of a three-byte array, with route values unlike those of the first message, so
  // a mix-up of length or routes would show in the record.
  EXPECT_EQ(P->SendMessage(7, Other, 2, 9, 8), EFI_DEVICE_ERROR);

  ASSERT_EQ(Me.Sent.size(), 2u);
  // The four bytes are the message's fields in order: command, byte count, subcommand and version.
  EXPECT_EQ(Me.Sent[0].Bytes, (std::vector<uint8_t>{0x02, 0x02, 0x14, 0x10}));
  EXPECT_EQ(Me.Sent[0].Reserved, 0u);
  EXPECT_EQ(Me.Sent[0].Route1, ME_MESSAGE_ROUTE_ASF_1);
  EXPECT_EQ(Me.Sent[0].Route2, ME_MESSAGE_ROUTE_ASF_2);
  EXPECT_EQ(Me.Sent[1].Bytes, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(Me.Sent[1].Status, EFI_DEVICE_ERROR);

  Me.MeStatus = 0x180;
  UINT32 Mode = 3;
  UINT32 Status = 0;
  EXPECT_EQ(P->GetMeMode(&Mode), EFI_SUCCESS);
  EXPECT_EQ(Mode, ME_MODE_NORMAL);
  EXPECT_EQ(P->GetMeStatus(&Status), EFI_SUCCESS);
  EXPECT_EQ(Status, 0x180u);
  // Queued after one good mode query, so the failure hits the next one. Mode is set back to 3
  // first to make an unwanted write visible.
  Me.GetMeMode.Then(EFI_NOT_READY);
  Mode = 3;
  EXPECT_EQ(P->GetMeMode(&Mode), EFI_NOT_READY);
  EXPECT_EQ(Mode, 3u) << "a failed query leaves the caller's preset";
  // The list holds mode and status queries together, in call order, and includes the one that
  // failed.
  ASSERT_EQ(Me.Queries.size(), 3u);
  EXPECT_TRUE(Me.Queries[0].Mode);
  EXPECT_FALSE(Me.Queries[1].Mode);
  // Sends and queries live in separate lists but share one sequence, which lets a test check the
  // order between them.
  EXPECT_LT(Me.Sent[1].Seq, Me.Queries[0].Seq);
}

TEST_F(MeStandInsTest, EachAmtQueryAnswersFromItsOwnSlot) {
  using Q = sim::AmtQuery;
  // Pairs each query's name with a pointer to the protocol member that should answer it. A slot
  // can then be called through P without naming it, and a new query needs one more row here.
  const std::pair<Q, AMT_STATE_QUERY AmtStateProtocol::*> Slots[] = {
      {Q::UsbrBootRequested, &AmtStateProtocol::UsbrBootRequested},
      {Q::SecureBootEnforced, &AmtStateProtocol::SecureBootEnforced},
      {Q::MenuRequested, &AmtStateProtocol::MenuRequested},
      {Q::PauseRequested, &AmtStateProtocol::PauseRequested},
      {Q::HotkeysSuppressed, &AmtStateProtocol::HotkeysSuppressed},
      {Q::StateQuery9, &AmtStateProtocol::StateQuery9},
      {Q::KeyboardLockRequested, &AmtStateProtocol::KeyboardLockRequested},
      {Q::SolRequested, &AmtStateProtocol::SolRequested},
  };
  sim::AmtStateStandIn Amt(fw);
  auto *P = Located<AmtStateProtocol>(gAmtStateProtocolGuid);
  // Turns on one state at a time and asks all eight slots, 64 calls in total. A slot wired to a
  // neighbour's state would answer TRUE in the wrong round.
  for (const auto &[Set, Unused] : Slots) {
    Amt.Set(Set, true);
    for (const auto &[Query, Slot] : Slots) {
      BOOLEAN Result = FALSE;
      EXPECT_EQ((P->*Slot)(P, &Result), EFI_SUCCESS);
      EXPECT_EQ(Result, Query == Set ? TRUE : FALSE) << int(Set) << " set, " << int(Query) << " asked";
    }
    // Cleared before the next round, otherwise earlier states would still answer TRUE.
    Amt.Set(Set, false);
  }
  // The inner loop asks this slot once in each of the eight rounds.
  EXPECT_EQ(Amt.Count(Q::SolRequested), 8u);
  EXPECT_EQ(Amt.Calls.back().This, P);

  // A failing query leaves the caller's preset.
  Amt.Set(Q::MenuRequested, true);
  // The state was just set to true, so a Result that remains FALSE proves the failing call didn't
  // store it.
  Amt.Answers(Q::MenuRequested).Then(sim::AmtAnswer::Fail(EFI_DEVICE_ERROR));
  BOOLEAN Result = FALSE;
  EXPECT_EQ(P->MenuRequested(P, &Result), EFI_DEVICE_ERROR);
  EXPECT_EQ(Result, FALSE);
  // An empty optional means nothing was written, which a stored FALSE could not express.
  EXPECT_FALSE(Amt.Calls.back().Written.has_value());
}

TEST_F(MeStandInsTest, AsfRecordStaysTheStandInsAndCarriesTheRequest) {
  sim::AsfBootOptionsStandIn Asf(fw);
  auto *P = Located<AsfBootOptionsProtocol>(gAsfBootOptionsProtocolGuid);
  AsfBootOptions *Record = nullptr;
  ASSERT_EQ(P->GetBootOptions(P, &Record), EFI_SUCCESS);
  // Even with no request pending the call succeeds and hands out a record. A reader must look at
  // the subcommand to learn whether boot options are present.
  EXPECT_NE(Record->SubCommand, ASF_RETURN_BOOT_OPTIONS);

  Asf.RequestBoot(ASF_SPECIAL_COMMAND_FORCE_CD_DVD, ASF_USBR_INTERFACE_MASK, 0x1234);
  ASSERT_EQ(P->GetBootOptions(P, &Record), EFI_SUCCESS);
  EXPECT_EQ(Record, &Asf.Record);
  // Checked as raw bytes because the layout is what counts. The 16-bit value 0x1234 starts at the
  // odd offset 9, low byte first, so the record must be packed.
  auto *Bytes = reinterpret_cast<const uint8_t *>(Record);
  EXPECT_EQ(Bytes[0], 0x16);
  EXPECT_EQ(Bytes[6], ASF_SPECIAL_COMMAND_FORCE_CD_DVD);
  EXPECT_EQ(Bytes[8], 1);
  EXPECT_EQ(Bytes[9], 0x34);
  EXPECT_EQ(Bytes[10], 0x12);

  Asf.Answers.Then(EFI_NOT_READY);
  Record = nullptr;
  EXPECT_EQ(P->GetBootOptions(P, &Record), EFI_NOT_READY);
  EXPECT_EQ(Record, nullptr);
  EXPECT_EQ(Asf.Calls.size(), 3u);
}

TEST_F(MeStandInsTest, PolicyTableIsLaidOutAsTheEngineDriverPublishesIt) {
  // An unrelated block goes first, so the AMT block is not at the start of the list and can be
  // found only by stepping over the size of the block before it.
  EFI_GUID Other = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
  sim::MePolicyStandIn Policy(fw, ME_POLICY_FLAG_WATCHDOG);
  Policy.SetTable(sim::MePolicyStandIn::Table(
      {sim::MePolicyStandIn::OtherBlock(Other, 40), sim::MePolicyStandIn::AmtBlock(ME_POLICY_FLAG_WATCHDOG)}));
  auto *T = Located<uint8_t>(gMePolicyProtocolGuid);
  ASSERT_EQ(T, Policy.Bytes());
  UINT16 TableSize, Count, FirstSize;
  // The table is read at fixed offsets: its size at 2, the block count at 30 and the first block
  // at 36, whose own size is 2 bytes in. Copying with memcpy avoids assumptions about alignment.
  std::memcpy(&TableSize, T + 2, 2);
  std::memcpy(&Count, T + 30, 2);
  std::memcpy(&FirstSize, T + 36 + 2, 2);
  // A 36-byte header, the 40-byte foreign block and the 32-byte AMT block make 108.
  EXPECT_EQ(TableSize, 36 + 40 + 32);
  EXPECT_EQ(Count, 2);
  EXPECT_EQ(FirstSize, 40);
  // The AMT block starts at 36 + 40 = 76, and its GUID lies 8 bytes in, at 84.
  EXPECT_TRUE(sim::SameGuid(*reinterpret_cast<const EFI_GUID *>(T + 36 + 40 + 8), gAmtPolicyBlockGuid));
  // A module sets a flag in place; the owner reads it.
  UINT32 Flags;
  std::memcpy(&Flags, T + 36 + 40 + 28, 4);
  // Uses OR so that the watchdog flag already in the table survives. The flags are at 76 + 28 =
  // 104, the last four bytes of the table.
  Flags |= ME_POLICY_FLAG_CIRA_REQUEST;
  std::memcpy(T + 36 + 40 + 28, &Flags, 4);
  EXPECT_EQ(Policy.Flags(), ME_POLICY_FLAG_WATCHDOG | ME_POLICY_FLAG_CIRA_REQUEST);
}

// What one callback call was given. The pointers are reduced to whether they were set, and the
// descriptor is copied so the test can compare it after the call.
struct Admission {
  bool HadContext, HadDevice;
  std::vector<uint8_t> Descriptor;
  UINT8 Port;
};
// The callback is a plain function pointer with no captured state, so its records go into a
// global. A test that uses it must clear it first.
std::vector<Admission> gAdmissions;

// Logs the call, then admits a device only if its interface class, byte 5 of the descriptor, is
// 0x08 for mass storage. A missing descriptor is refused. A descriptor that is passed must have at
// least nine bytes, as that many are copied.
BOOLEAN EFIAPI AdmitMassStorageOnly(VOID *Context, UINT8 *InterfaceDescriptor, VOID *Device, UINT8 Port) {
  Admission A{Context != nullptr, Device != nullptr, {}, Port};
  if (InterfaceDescriptor != nullptr) {
    A.Descriptor.assign(InterfaceDescriptor, InterfaceDescriptor + 9);
  }
  gAdmissions.push_back(A);
  return InterfaceDescriptor != nullptr && InterfaceDescriptor[5] == 0x08;
}

TEST_F(MeStandInsTest, UsbFilterAsksTheRegisteredCallback) {
  gAdmissions.clear();
  sim::UsbPortFilterStandIn Filter(fw);
  // With no callback registered there is no decision at all, which is kept distinct from a
  // refusal.
  EXPECT_FALSE(Filter.Admit(std::nullopt, 1).has_value());
  auto *P = Located<UsbPortFilterProtocol>(gUsbPortFilterProtocolGuid);
  EXPECT_EQ(P->RegisterAdmissionCallback(AdmitMassStorageOnly), EFI_SUCCESS);
  EXPECT_EQ(Filter.Callback(), AdmitMassStorageOnly);

  // A nine-byte interface descriptor with class 0x08 at index 5, the byte the callback tests.
  const std::vector<uint8_t> MassStorage = {9, 4, 0, 0, 2, 0x08, 0x06, 0x50, 0};
  EXPECT_EQ(Filter.Admit(MassStorage, 3), true);
  // Withholds the descriptor and, with the two false arguments, the context and the device as
  // well. The callback must still be called and recorded.
  EXPECT_EQ(Filter.Admit(std::nullopt, 4, false, false), false);
  ASSERT_EQ(gAdmissions.size(), 2u);
  EXPECT_EQ(gAdmissions[0].Descriptor, MassStorage);
  EXPECT_EQ(gAdmissions[0].Port, 3);
  EXPECT_TRUE(gAdmissions[0].HadContext && gAdmissions[0].HadDevice);
  EXPECT_FALSE(gAdmissions[1].HadContext || gAdmissions[1].HadDevice);
}

}  // namespace
