// The machine itself: its tables, the configuration table, the console.
#include <cstring>

#include "HostSeam.h"
#include "Protocol/StatusCode.h"
#include "SimTest.h"
#include "UefiBootServicesTableLib.h"

namespace {

// Checks what a module finds when it starts on the simulated machine: complete service tables with
// valid checksums, counters, configuration tables, a console and a status code protocol. Calls go
// in through the firmware interfaces gBS, gRT and gST, and the results are read back through fw,
// so both views of the same state are compared.
class FirmwareTest : public sim::SimTest {};

TEST_F(FirmwareTest, EverySlotOfTheTablesIsFilled) {
  auto Check = [](const void *Table, size_t Size, const char *Name) {
    auto *Slots = reinterpret_cast<void *const *>(static_cast<const uint8_t *>(Table) + sizeof(EFI_TABLE_HEADER));
    // Slots are counted from behind the 24-byte table header, which takes the room of three
    // pointers. A member's slot is therefore its byte offset divided by 8, minus 3.
    for (size_t I = 0; I < (Size - sizeof(EFI_TABLE_HEADER)) / sizeof(void *); I++) {
      // The boot services' Reserved slot stays NULL by definition.
      if (std::strcmp(Name, "boot") == 0 && I == offsetof(EFI_BOOT_SERVICES, Reserved) / 8 - 3) {
        continue;
      }
      EXPECT_NE(Slots[I], nullptr) << Name << " services slot " << I;
    }
  };
  Check(fw.BootServices(), sizeof(EFI_BOOT_SERVICES), "boot");
  Check(fw.RuntimeServices(), sizeof(EFI_RUNTIME_SERVICES), "runtime");
  EXPECT_EQ(fw.SystemTable()->Hdr.Signature, EFI_SYSTEM_TABLE_SIGNATURE);
  EXPECT_EQ(fw.SystemTable()->BootServices, gBS);
  EXPECT_EQ(fw.SystemTable()->RuntimeServices, gRT);
  EXPECT_EQ(gImageHandle, fw.ImageHandle());

  // The header CRCs are what a module checking them computes.
  UINT32 Crc = 0;
  EFI_SYSTEM_TABLE Copy = *fw.SystemTable();
  // The checksum is defined over the table with its own CRC32 field set to zero, so the field is
  // cleared in a copy and the live table stays untouched.
  Copy.Hdr.CRC32 = 0;
  ASSERT_EQ(gBS->CalculateCrc32(&Copy, sizeof(Copy), &Crc), EFI_SUCCESS);
  EXPECT_EQ(Crc, fw.SystemTable()->Hdr.CRC32);

  EXPECT_EQ(gBS->ExitBootServices(gImageHandle, 0), EFI_UNSUPPORTED);
  EXPECT_EQ(gRT->SetVirtualAddressMap(0, 0, 0, nullptr), EFI_UNSUPPORTED);
}

TEST_F(FirmwareTest, MonotonicCountTakesTheHighHalfGetNextHighMonotonicCountMovedTo) {
  UINT64 Before = 0, After = 0;
  UINT32 High = 0;
  ASSERT_EQ(gBS->GetNextMonotonicCount(&Before), EFI_SUCCESS);
  // This raises the high 32 bits and returns them. From a high half of 0 it yields 1, and the next
  // count is at least 0x100000000, above Before whatever its low half was.
  ASSERT_EQ(gRT->GetNextHighMonotonicCount(&High), EFI_SUCCESS);
  ASSERT_EQ(gBS->GetNextMonotonicCount(&After), EFI_SUCCESS);
  EXPECT_GT(After, Before);
  EXPECT_EQ(After >> 32, High);
}

TEST_F(FirmwareTest, ConfigurationTableHoldsTheSeamAndSignalsItsGroup) {
  EXPECT_NE(fw.FindConfigurationTable(gOqHostSeamGuid), nullptr);

  // Both are static because the notification lambda must convert to a plain function pointer and
  // so cannot capture locals. The counter is set to zero separately, since a static keeps its
  // value if the test runs again in the same process.
  static EFI_GUID TableGuid = {0x1234, 0x5678, 0x9abc, {1, 2, 3, 4, 5, 6, 7, 8}};
  static int Signalled;
  Signalled = 0;
  EFI_EVENT Event = nullptr;
  ASSERT_EQ(gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, [](EFI_EVENT, VOID *) EFIAPI { Signalled++; },
                               nullptr, &TableGuid, &Event),
            EFI_SUCCESS);
  int Table1 = 1, Table2 = 2;
  EXPECT_EQ(gBS->InstallConfigurationTable(&TableGuid, &Table1), EFI_SUCCESS);
  EXPECT_EQ(gBS->InstallConfigurationTable(&TableGuid, &Table2), EFI_SUCCESS);
  EXPECT_EQ(fw.FindConfigurationTable(TableGuid), &Table2);
  size_t Found = 0;
  for (UINTN I = 0; I < gST->NumberOfTableEntries; I++) {
    Found += sim::SameGuid(gST->ConfigurationTable[I].VendorGuid, TableGuid) ? 1 : 0;
  }
  // The second install replaced the pointer in the existing entry instead of adding a duplicate
  // GUID.
  EXPECT_EQ(Found, 1u);
  EXPECT_EQ(gBS->InstallConfigurationTable(&TableGuid, nullptr), EFI_SUCCESS);
  EXPECT_EQ(gBS->InstallConfigurationTable(&TableGuid, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(fw.FindConfigurationTable(TableGuid), nullptr);
  // Adding, replacing and removing each signal the group named by the table's GUID; the failed
  // second removal does not.
  EXPECT_EQ(Signalled, 3);
  gBS->CloseEvent(Event);
}

TEST_F(FirmwareTest, ConsoleOutCapturesText) {
  gST->ConOut->OutputString(gST->ConOut, const_cast<CHAR16 *>(u"Hello "));
  gST->ConOut->ClearScreen(gST->ConOut);
  gST->ConOut->OutputString(gST->ConOut, const_cast<CHAR16 *>(u"world"));
  // Clearing the screen does not erase the captured text; it is kept as a call of its own between
  // the two outputs.
  EXPECT_EQ(fw.Console().Utf8(), "Hello world");
  ASSERT_EQ(fw.Console().Calls().size(), 3u);
  EXPECT_EQ(fw.Console().Calls()[1].What, sim::ConsoleCall::Clear);
}

TEST_F(FirmwareTest, StatusCodesAreRecordedWithTheirData) {
  EFI_STATUS_CODE_PROTOCOL *StatusCode = nullptr;
  ASSERT_EQ(gBS->LocateProtocol(&gEfiStatusCodeRuntimeProtocolGuid, nullptr, (VOID **)&StatusCode), EFI_SUCCESS);
  // The payload has to follow the header directly in memory. The header gives its own size first
  // and then the 3 payload bytes, and only those 3 appear in the recorded Data.
  struct {
    EFI_STATUS_CODE_DATA Header;
    UINT8 Payload[3];
  } Data = {{sizeof(EFI_STATUS_CODE_DATA), 3, gEfiStatusCodeSpecificDataGuid}, {7, 8, 9}};
  static const EFI_GUID Caller = {0xd77c900d, 0xa1c7, 0x41c5, {0xb9, 0x89, 0x0c, 0x3d, 0x37, 0xfc, 0xa4, 0x32}};
  EXPECT_EQ(StatusCode->ReportStatusCode(0x80000002, 0x03058004, 1, &Caller, &Data.Header), EFI_SUCCESS);
  EXPECT_EQ(StatusCode->ReportStatusCode(1, 2, 0, nullptr, nullptr), EFI_SUCCESS);
  auto &Codes = fw.Record().StatusCodes;
  ASSERT_EQ(Codes.size(), 2u);
  EXPECT_EQ(Codes[0].Type, 0x80000002u);
  EXPECT_EQ(Codes[0].Value, 0x03058004u);
  EXPECT_EQ(Codes[0].Instance, 1u);
  EXPECT_TRUE(Codes[0].HasCallerId && sim::SameGuid(Codes[0].CallerId, Caller));
  EXPECT_TRUE(sim::SameGuid(Codes[0].DataType, gEfiStatusCodeSpecificDataGuid));
  EXPECT_EQ(Codes[0].Data, (std::vector<uint8_t>{7, 8, 9}));
  EXPECT_FALSE(Codes[1].HasCallerId || Codes[1].HasData);
  EXPECT_LT(Codes[0].Seq, Codes[1].Seq);
}

}  // namespace
