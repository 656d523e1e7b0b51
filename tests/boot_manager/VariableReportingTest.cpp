// SetVariableReportingErrors: a failed write goes out as status code
// 0x03058002 with the set-variable status record; a good write sends nothing.
#include <cstring>

#include "BootExecutionSimTest.h"
#include "options/BootVariables.h"
#include "options/VariableReporting.h"

using namespace oqtest;

namespace {

class VariableReportingTest : public BootExecutionTest {};

// The record's fixed part, read from the extended data's bytes.
EDKII_SET_VARIABLE_STATUS FixedPart(const Bytes &Data) {
  EDKII_SET_VARIABLE_STATUS Fixed{};
  EXPECT_GE(Data.size(), sizeof(Fixed));
  memcpy(&Fixed, Data.data(), std::min(Data.size(), sizeof(Fixed)));
  return Fixed;
}

TEST_F(VariableReportingTest, FailedWriteIsReportedWithNameAndData) {
  const EFI_GUID Vendor = sim::GuidFromText("4f510000-0000-4000-8000-00000000f00d");
  const Bytes Data = {1, 2, 3, 4, 5};
  fw.Variables().FailWritesTo(u"Sample", EFI_WRITE_PROTECTED);
  EXPECT_EQ(SetVariableReportingErrors(u"Sample", &Vendor, 3, Data.size(), Data.data()), EFI_WRITE_PROTECTED);

  ASSERT_EQ(CodesOf(fw), std::vector<Code>{kWriteError});
  const auto &R = fw.Record().StatusCodes[0];
  ASSERT_TRUE(R.HasData);
  EXPECT_TRUE(sim::SameGuid(R.DataType, gEdkiiStatusCodeDataTypeVariableGuid));
  ASSERT_EQ(R.Data.size(), 48u + sizeof(u"Sample") + Data.size());
  EDKII_SET_VARIABLE_STATUS Fixed = FixedPart(R.Data);
  EXPECT_TRUE(sim::SameGuid(Fixed.Guid, Vendor));
  EXPECT_EQ(Fixed.NameSize, sizeof(u"Sample"));
  EXPECT_EQ(Fixed.DataSize, Data.size());
  EXPECT_EQ(Fixed.SetStatus, EFI_WRITE_PROTECTED);
  EXPECT_EQ(Fixed.Attributes, 3u);
  EXPECT_EQ(memcmp(R.Data.data() + 48, u"Sample", sizeof(u"Sample")), 0);
  EXPECT_EQ(Bytes(R.Data.begin() + 48 + sizeof(u"Sample"), R.Data.end()), Data);
}

TEST_F(VariableReportingTest, GoodWritesAndDeletionsSendNothing) {
  const Bytes Data = {7};
  EXPECT_EQ(SetVariableReportingErrors(u"Sample", &gOqVariableGuid, NV_BS_RT, 1, Data.data()), EFI_SUCCESS);
  EXPECT_EQ(SetVariableReportingErrors(u"Sample", &gOqVariableGuid, NV_BS_RT, 0, nullptr), EFI_SUCCESS);
  EXPECT_TRUE(fw.Record().StatusCodes.empty());
}

// Deleting what is already gone leaves the store as the caller wants it.
TEST_F(VariableReportingTest, DeletingAMissingVariableIsNoFailure) {
  EXPECT_EQ(SetVariableReportingErrors(u"Gone", &gOqVariableGuid, NV_BS_RT, 0, nullptr), EFI_SUCCESS);
  EXPECT_EQ(SetVariableReportingErrors(u"Gone", &gOqVariableGuid, 0, 0, nullptr), EFI_SUCCESS);
  EXPECT_TRUE(fw.Record().StatusCodes.empty());
  // A refused delete of a variable that is there is still a failure.
  fw.Variables().Preset(u"Kept", gOqVariableGuid, NV_BS_RT, {1});
  fw.Variables().FailWritesTo(u"Kept", EFI_WRITE_PROTECTED);
  EXPECT_EQ(SetVariableReportingErrors(u"Kept", &gOqVariableGuid, NV_BS_RT, 0, nullptr), EFI_WRITE_PROTECTED);
  EXPECT_EQ(CodesOf(fw), std::vector<Code>{kWriteError});
}

TEST_F(VariableReportingTest, RecordOfAVariableTooLargeForAStatusCodeIsCut) {
  // The extended data of a status code has a 16-bit size.
  const Bytes Data(70000, 0xA5);
  EFI_STATUS Status = SetVariableReportingErrors(u"Big", &gOqVariableGuid, NV_BS_RT, Data.size(), Data.data());
  EXPECT_TRUE(EFI_ERROR(Status));
  ASSERT_EQ(fw.Record().StatusCodes.size(), 1u);
  const auto &R = fw.Record().StatusCodes[0];
  EDKII_SET_VARIABLE_STATUS Fixed = FixedPart(R.Data);
  EXPECT_EQ(Fixed.NameSize, sizeof(u"Big"));
  EXPECT_EQ(R.Data.size(), 48u + Fixed.NameSize + Fixed.DataSize);
  EXPECT_LE(R.Data.size() + sizeof(EFI_STATUS_CODE_DATA), 0xFFFFu);
  EXPECT_EQ(Fixed.SetStatus, Status);
  EXPECT_GT(Fixed.DataSize, 60000u);
}

TEST_F(VariableReportingTest, BootVariableWritesReportTheirFailures) {
  // The load option store writes through the same function: a failed
  // BootOrder write is reported under the image's caller identifier, and the
  // caller still gets the SetVariable status.
  fw.Variables().FailWritesTo(u"BootOrder", EFI_DEVICE_ERROR);
  EXPECT_EQ(AppendToOptionOrder(u"BootOrder", 4), EFI_DEVICE_ERROR);
  ASSERT_EQ(CodesOf(fw), std::vector<Code>{kWriteError});
  EXPECT_EQ(FixedPart(fw.Record().StatusCodes[0].Data).Attributes, NV_BS_RT);
}

}  // namespace
