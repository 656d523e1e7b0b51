// The variable store keeps UEFI's rules, logs every write and fails writes on demand.
#include "SimTest.h"
#include "UefiBootServicesTableLib.h"

namespace {

// Drives the simulated firmware's variable services through gRT, as a boot module would, and
// checks the results from both sides of the store. fw.Variables() reaches the same store directly:
// Preset plants a variable, Read looks behind the services, and the Fail calls make chosen
// accesses go wrong. SetVariable calls also end up in fw.Record().VariableWrites, which Preset
// leaves alone. Within a test the calls build on one another, so an expectation usually depends on
// what earlier calls left in the store.
constexpr UINT32 NV_BS = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT32 BS = EFI_VARIABLE_BOOTSERVICE_ACCESS;
// Built on NV_BS because runtime access is valid only together with boot-service access.
constexpr UINT32 NV_BS_RT = NV_BS | EFI_VARIABLE_RUNTIME_ACCESS;
EFI_GUID gTestGuid = {0xfb3b9ece, 0x4aba, 0x4933, {0xb4, 0x9d, 0xb4, 0xd6, 0x7d, 0x89, 0x23, 0x51}};

class VariablesTest : public sim::SimTest {
 protected:
  // Writes under gTestGuid and hands back the raw status, so callers can expect failures as well
  // as success. Data is taken by value because SetVariable wants a non-const pointer. An empty
  // vector becomes size 0 with a null pointer, which asks for deletion, or for an append of
  // nothing when the append attribute is set.
  EFI_STATUS Set(const char16_t *Name, UINT32 Attributes, std::vector<uint8_t> Data) {
    return gRT->SetVariable(const_cast<CHAR16 *>(Name), &gTestGuid, Attributes, Data.size(),
                            Data.empty() ? nullptr : Data.data());
  }
};

// Size is input and output at once: it goes in as the buffer's capacity and comes back as the
// variable's size. That is why it is set again before a call that needs another capacity.
TEST_F(VariablesTest, GetReportsTheNeededSizeAndAttributes) {
  fw.Variables().Preset(u"Var", gTestGuid, NV_BS, {1, 2, 3});
  UINT32 Attributes = 0;
  // Capacity 0 with a null buffer is the usual way to ask for the size. It has to give
  // EFI_BUFFER_TOO_SMALL, not a complaint about the null pointer.
  UINTN Size = 0;
  EXPECT_EQ(gRT->GetVariable(const_cast<CHAR16 *>(u"Var"), &gTestGuid, &Attributes, &Size, nullptr),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Size, 3u);
  uint8_t Buffer[8] = {};
  // One byte short of the 3 stored, this time with a real buffer.
  Size = 2;
  EXPECT_EQ(gRT->GetVariable(const_cast<CHAR16 *>(u"Var"), &gTestGuid, nullptr, &Size, Buffer),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Size, 3u);
  // The capacity is 8, yet the call must report the 3 bytes it delivered.
  Size = sizeof(Buffer);
  EXPECT_EQ(gRT->GetVariable(const_cast<CHAR16 *>(u"Var"), &gTestGuid, &Attributes, &Size, Buffer), EFI_SUCCESS);
  EXPECT_EQ(Size, 3u);
  EXPECT_EQ(Attributes, NV_BS);
  EXPECT_EQ(Buffer[2], 3);
  // Size is still 3 and the buffer is large enough, so the failure can come only from the lookup
  // of the name.
  EXPECT_EQ(gRT->GetVariable(const_cast<CHAR16 *>(u"Other"), &gTestGuid, nullptr, &Size, Buffer), EFI_NOT_FOUND);
  // A variable is identified by name and GUID together; the right name under another GUID is a
  // different variable.
  EXPECT_EQ(gRT->GetVariable(const_cast<CHAR16 *>(u"Var"), &gEfiGlobalVariableGuid, nullptr, &Size, Buffer),
            EFI_NOT_FOUND);
  EXPECT_EQ(gRT->GetVariable(const_cast<CHAR16 *>(u"Var"), &gTestGuid, nullptr, nullptr, Buffer),
            EFI_INVALID_PARAMETER);
}

// The rows share one store, so a row's expected status depends on the rows above it. "Gone", for
// example, gives EFI_INVALID_PARAMETER for a bad attribute set while it exists and EFI_NOT_FOUND
// for the same call once it is deleted.
TEST_F(VariablesTest, SetFollowsTheAttributeAndDeletionRules) {
  // What labels a failure and also picks out the row after which the contents of "Old" are
  // checked.
  struct Case {
    const char *What;
    const char16_t *Name;
    UINT32 Attributes;
    std::vector<uint8_t> Data;
    EFI_STATUS Expected;
  };
  // Run in order against one store holding "Old" (NV+BS, {1}) and "Runtime"
  // (NV+BS+RT, {1}).
  const Case Cases[] = {
      {"new variable", u"New", BS, {5}, EFI_SUCCESS},
      {"another new variable", u"Gone", NV_BS, {6}, EFI_SUCCESS},
      {"no access attributes other than 0 delete nothing", u"Gone", EFI_VARIABLE_NON_VOLATILE, {6},
       EFI_INVALID_PARAMETER},
      {"delete by attributes 0 with data", u"Gone", 0, {6}, EFI_SUCCESS},
      {"no access attributes create nothing", u"Gone", EFI_VARIABLE_NON_VOLATILE, {6}, EFI_NOT_FOUND},
      {"delete by size 0 with fewer attributes", u"Runtime", NV_BS, {}, EFI_INVALID_PARAMETER},
      {"delete by attributes 0 and size 0, whatever the attributes", u"Runtime", 0, {}, EFI_SUCCESS},
      {"hardware error record outside its GUID", u"HwErrRec0001", NV_BS_RT | EFI_VARIABLE_HARDWARE_ERROR_RECORD, {1},
       EFI_INVALID_PARAMETER},
      {"rewrite with the same attributes", u"Old", NV_BS, {2, 2}, EFI_SUCCESS},
      {"rewrite with other attributes", u"Old", NV_BS_RT, {3}, EFI_INVALID_PARAMETER},
      {"runtime without boot-service access", u"Rt", EFI_VARIABLE_RUNTIME_ACCESS, {1}, EFI_INVALID_PARAMETER},
      {"unknown attribute bit", u"Odd", BS | 0x1000, {1}, EFI_INVALID_PARAMETER},
      {"authenticated write", u"Auth", NV_BS | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS, {1},
       EFI_UNSUPPORTED},
      {"append", u"Old", NV_BS | EFI_VARIABLE_APPEND_WRITE, {9}, EFI_SUCCESS},
      {"append nothing keeps it", u"Old", NV_BS | EFI_VARIABLE_APPEND_WRITE, {}, EFI_SUCCESS},
      {"delete by size 0 with other attributes", u"Old", BS, {}, EFI_INVALID_PARAMETER},
      {"delete by attributes 0", u"New", 0, {7}, EFI_SUCCESS},
      {"delete a missing variable", u"New", BS, {}, EFI_NOT_FOUND},
      {"delete by size 0", u"Old", NV_BS, {}, EFI_SUCCESS},
  };
  fw.Variables().Preset(u"Old", gTestGuid, NV_BS, {1});
  fw.Variables().Preset(u"Runtime", gTestGuid, NV_BS_RT, {1});
  for (const auto &C : Cases) {
    EXPECT_EQ(Set(C.Name, C.Attributes, C.Data), C.Expected) << C.What;
    // The comparison goes through std::string because == on two char pointers would compare
    // addresses. The text must match the table's row exactly; if one is reworded alone, the check
    // below is silently skipped.
    if (std::string(C.What) == "append nothing keeps it") {
      auto Old = fw.Variables().Read(u"Old", gTestGuid);
      ASSERT_TRUE(Old.has_value());
      // The rewrite replaced {1} by {2, 2} and the append added 9. The empty append then left all
      // three bytes, although size 0 without the append attribute would have deleted the variable.
      EXPECT_EQ(Old->Data, (std::vector<uint8_t>{2, 2, 9}));
    }
  }
  // The rows delete all four variables that ever existed: Old, Runtime, New and Gone. Anything
  // left here was created by a call that should have failed.
  EXPECT_TRUE(fw.Variables().All().empty());
  // Four bytes are announced but no data pointer is given.
  EXPECT_EQ(gRT->SetVariable(const_cast<CHAR16 *>(u"X"), &gTestGuid, BS, 4, nullptr), EFI_INVALID_PARAMETER);
  // An empty name is refused as such. Treated as an ordinary delete by size 0, it would give
  // EFI_NOT_FOUND instead.
  EXPECT_EQ(gRT->SetVariable(const_cast<CHAR16 *>(u""), &gTestGuid, BS, 0, nullptr), EFI_INVALID_PARAMETER);

  // Hardware error records: HwErrRec#### under their own GUID only.
  constexpr UINT32 HwErr = NV_BS_RT | EFI_VARIABLE_HARDWARE_ERROR_RECORD;
  uint8_t Record = 1;
  EXPECT_EQ(gRT->SetVariable(const_cast<CHAR16 *>(u"HwErrRec00A1"), &gEfiHardwareErrorVariableGuid, HwErr, 1, &Record), EFI_SUCCESS);
  // One digit follows the prefix where four are required.
  EXPECT_EQ(gRT->SetVariable(const_cast<CHAR16 *>(u"HwErrRec1"), &gEfiHardwareErrorVariableGuid, HwErr, 1, &Record),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(gRT->SetVariable(const_cast<CHAR16 *>(u"HwErrRec00A1"), &gEfiHardwareErrorVariableGuid, 0, 0, nullptr), EFI_SUCCESS);
}

// Three SetVariable calls must leave three entries, whether they succeeded or not.
TEST_F(VariablesTest, WriteLogKeepsEveryCallInOrder) {
  ASSERT_EQ(Set(u"A", BS, {1}), EFI_SUCCESS);
  // "A" exists with BS alone, so the differing attributes are refused. The call still becomes
  // Log[1], with the attributes it asked for and the status it got.
  ASSERT_EQ(Set(u"A", NV_BS, {2}), EFI_INVALID_PARAMETER);
  fw.Variables().Preset(u"Quiet", gTestGuid, BS, {3});  // test helpers are not logged
  ASSERT_EQ(Set(u"A", 0, {}), EFI_SUCCESS);
  const auto &Log = fw.Record().VariableWrites;
  ASSERT_EQ(Log.size(), 3u);
  EXPECT_EQ(Log[0].Name, u"A");
  EXPECT_EQ(Log[0].Data, (std::vector<uint8_t>{1}));
  EXPECT_EQ(Log[1].Attributes, NV_BS);
  EXPECT_EQ(Log[1].Status, EFI_INVALID_PARAMETER);
  EXPECT_EQ(Log[2].Attributes, 0u);
  EXPECT_TRUE(sim::SameGuid(Log[2].Guid, gTestGuid));
  // Seq has to rise from one call to the next, so entries can be put in order by it.
  EXPECT_LT(Log[1].Seq, Log[2].Seq);
}

// Two kinds of injected failure are combined: one tied to a name, one tied to a position in the
// sequence of writes.
TEST_F(VariablesTest, InjectedWriteFailuresChangeNothing) {
  fw.Variables().FailWritesTo(u"Broken");
  // The position counts from the store's own write counter, so + 2 means the second write from
  // here. The first write of "Fine" passes, the second fails, and the third write gets the name's
  // own error instead.
  fw.Variables().FailNthWrite(fw.Variables().WriteCount() + 2, EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Set(u"Fine", BS, {1}), EFI_SUCCESS);
  EXPECT_EQ(Set(u"Fine", BS, {2}), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Set(u"Broken", BS, {1}), EFI_DEVICE_ERROR);
  EXPECT_EQ(Set(u"Broken", NV_BS | 0x1000, {1}), EFI_INVALID_PARAMETER);  // checks come first
  // The failed second write must leave the first value, not {2} and not an empty variable.
  EXPECT_EQ(fw.Variables().Read(u"Fine", gTestGuid)->Data, (std::vector<uint8_t>{1}));
  EXPECT_FALSE(fw.Variables().Read(u"Broken", gTestGuid).has_value());
  EXPECT_EQ(fw.Record().VariableWrites.back().Status, EFI_INVALID_PARAMETER);
  // The same write that failed above succeeds once the injection is lifted.
  fw.Variables().ClearWriteFailures();
  EXPECT_EQ(Set(u"Broken", BS, {1}), EFI_SUCCESS);
}

TEST_F(VariablesTest, InjectedReadFailuresHitPresentAndMissingVariables) {
  fw.Variables().Preset(u"Kept", gTestGuid, BS, {7});
  fw.Variables().FailReadsOf(u"Kept");
  // No such variable exists. The injected status has to replace the EFI_NOT_FOUND that the lookup
  // would otherwise give.
  fw.Variables().FailReadsOf(u"Absent", EFI_OUT_OF_RESOURCES);
  // Differs from the stored 7, so a Byte that is still 0 after the failures shows that they copied
  // nothing out.
  UINT8 Byte = 0;
  UINTN Size = sizeof(Byte);
  EXPECT_EQ(gRT->GetVariable(const_cast<CHAR16 *>(u"Kept"), &gTestGuid, nullptr, &Size, &Byte), EFI_DEVICE_ERROR);
  EXPECT_EQ(gRT->GetVariable(const_cast<CHAR16 *>(u"Absent"), &gTestGuid, nullptr, &Size, &Byte),
            EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(gRT->GetVariable(const_cast<CHAR16 *>(u"Kept"), &gTestGuid, nullptr, nullptr, &Byte),
            EFI_INVALID_PARAMETER);  // checks come first
  EXPECT_EQ(Byte, 0);
  fw.Variables().ClearReadFailures();
  // Size is not set again, so this also needs the failed reads to have left it at 1 or more.
  EXPECT_EQ(gRT->GetVariable(const_cast<CHAR16 *>(u"Kept"), &gTestGuid, nullptr, &Size, &Byte), EFI_SUCCESS);
  EXPECT_EQ(Byte, 7);
}

// Walks the store by feeding each returned name and GUID back in, until EFI_NOT_FOUND marks the
// end.
TEST_F(VariablesTest, GetNextVariableNameWalksEveryVariableOnce) {
  // Holds no data at all, and the walk must still report it.
  fw.Variables().Preset(u"First", gTestGuid, BS, {});
  fw.Variables().Preset(u"LongerSecondName", gEfiGlobalVariableGuid, BS, {1});
  // An empty name asks for the first variable.
  CHAR16 Name[64] = {0};
  EFI_GUID Guid{};
  std::vector<std::u16string> Seen;
  for (;;) {
    // The buffer holds the current name; too small for a longer next one,
    // so the needed size comes back first.
    UINTN Size = (std::u16string(Name).size() + 1) * sizeof(CHAR16);
    EFI_STATUS Status = gRT->GetNextVariableName(&Size, Name, &Guid);
    if (Status == EFI_NOT_FOUND) {
      break;
    }
    // This holds only while each name is longer than the one before. "First" needs 12 bytes where
    // the empty name offers 2, and "LongerSecondName" needs 34 where "First" offers 12. A shorter
    // name added after a longer one would succeed at once and stop the test here.
    ASSERT_EQ(Status, EFI_BUFFER_TOO_SMALL);
    // Checked before the second call, which is told it may write Size bytes into Name.
    ASSERT_LE(Size, sizeof(Name));
    ASSERT_EQ(gRT->GetNextVariableName(&Size, Name, &Guid), EFI_SUCCESS);
    Seen.push_back(Name);
  }
  EXPECT_EQ(Seen, (std::vector<std::u16string>{u"First", u"LongerSecondName"}));
  UINTN Size = sizeof(Name);
  std::u16string Missing = u"Nope";
  std::copy(Missing.begin(), Missing.end() + 1, Name);
  // A name that is not in the store gives no place to continue from. EFI_NOT_FOUND would be wrong
  // here, since a caller would take it for the end of the walk.
  EXPECT_EQ(gRT->GetNextVariableName(&Size, Name, &Guid), EFI_INVALID_PARAMETER);
  // These two characters fill the 4 bytes announced below. The terminator left by "Nope" lies
  // beyond them and must not be looked at.
  Name[0] = u'X';
  Name[1] = u'Y';
  Size = 4;  // no terminator within the buffer
  EXPECT_EQ(gRT->GetNextVariableName(&Size, Name, &Guid), EFI_INVALID_PARAMETER);
}

TEST_F(VariablesTest, QueryVariableInfoAccountsForStoredVariables) {
  // The first number is the capacity that the NV_BS queries below report.
  fw.Variables().SetCapacity(4096, 2048, 1024);
  UINT64 Max = 0, Remaining = 0, MaxVar = 0;
  ASSERT_EQ(gRT->QueryVariableInfo(NV_BS, &Max, &Remaining, &MaxVar), EFI_SUCCESS);
  EXPECT_EQ(Max, 4096u);
  EXPECT_EQ(Remaining, 4096u);
  ASSERT_EQ(Set(u"A", NV_BS, std::vector<uint8_t>(100)), EFI_SUCCESS);
  ASSERT_EQ(gRT->QueryVariableInfo(NV_BS, &Max, &Remaining, &MaxVar), EFI_SUCCESS);
  // A variable costs a fixed header, its name with terminator and its data. "A" takes two CHAR16,
  // so 4 bytes, plus 100 of data.
  EXPECT_EQ(Remaining, 4096u - (sim::VariableStore::kHeaderBytes + 4 + 100));
  EXPECT_EQ(gRT->QueryVariableInfo(EFI_VARIABLE_RUNTIME_ACCESS, &Max, &Remaining, &MaxVar), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Set(u"Big", NV_BS, std::vector<uint8_t>(2000)), EFI_INVALID_PARAMETER);  // over the variable limit
  // Uses the space up. The names Fill0 to Fill3 differ, so these are new variables and not
  // rewrites. Their statuses are left unchecked, as only the full store matters.
  for (int I = 0; I < 4; I++) {
    Set((u"Fill" + std::u16string(1, char16_t(u'0' + I))).c_str(), NV_BS, std::vector<uint8_t>(900));
  }
  // With all four stored, the data alone comes to 100 + 4 * 900 = 3700 bytes; another 900 makes
  // 4600, over the 4096 available.
  EXPECT_EQ(Set(u"Last", NV_BS, std::vector<uint8_t>(900)), EFI_OUT_OF_RESOURCES);
}

// The two variables differ in the non-volatile attribute, and that alone decides which one is
// still there after NextBoot.
TEST_F(VariablesTest, OnlyNonVolatileVariablesSurviveAReset) {
  ASSERT_EQ(Set(u"Kept", NV_BS, {1}), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Gone", BS, {2}), EFI_SUCCESS);
  // ResetSystem ends the boot from inside the callback, and RunBoot hands the reset back as an
  // outcome, so the test goes on after it.
  auto Outcome = fw.RunBoot([] { gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr); });
  ASSERT_TRUE(Outcome.WasReset());
  // Until the next boot starts the store is as the reset left it.
  EXPECT_TRUE(fw.Variables().Read(u"Gone", gTestGuid).has_value());
  fw.NextBoot();
  EXPECT_TRUE(fw.Variables().Read(u"Kept", gTestGuid).has_value());
  EXPECT_FALSE(fw.Variables().Read(u"Gone", gTestGuid).has_value());
  UINTN Size = 1;
  uint8_t Byte = 0;
  // Reads through gRT again, so the service of the new boot is shown to work on the kept data.
  EXPECT_EQ(gRT->GetVariable(const_cast<CHAR16 *>(u"Kept"), &gTestGuid, nullptr, &Size, &Byte), EFI_SUCCESS);
  EXPECT_EQ(Byte, 1);
}

}  // namespace
