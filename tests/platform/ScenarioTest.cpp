// The scenario file format: what each kind of line sets, and the lines it
// refuses, with the number of the offending line.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PlatformSettings.h"
#include "Protocol/AsfBootOptionsProtocol.h"
#include "Scenario.h"
#include "VendorVariables.h"

namespace {

// Runs short scenario texts through ParseScenario and compares the filled Scenario, the returned
// status and the number of the refused line with what the text should give. Parse is the way in
// for the tests: it takes a text and a boot number, makes a fresh Scenario and returns it in a
// Parsed together with the result. The tests share no state and can run in any order. Accepted
// texts are checked field by field, broken ones by status and line number, and the size limits by
// going one step past them. The Scenario belongs to the Parsed, so pointers into it are good only
// while that Parsed lives.
struct Parsed {
  EFI_STATUS Status;
  UINTN ErrorLine;
  std::unique_ptr<Scenario> Out;
};

// Boot defaults to 1, so a test that names no boot sees the lines outside sections and those meant
// for the first boot.
Parsed Parse(const std::string &Text, UINT32 Boot = 1) {
  Parsed P{0, 0, std::make_unique<Scenario>()};
  // The text goes in as pointer and length, so its end is the end of the string and the last line
  // needs no line break. ErrorLine starts at 0, a number no line has, because lines count from 1.
  P.Status = ParseScenario(Text.data(), Text.size(), Boot, P.Out.get(), &P.ErrorLine);
  return P;
}

// Copies exactly DataSize bytes, so comparing the result catches a wrong size as well as a wrong
// byte. The braces pick the iterator-range constructor, since two pointers cannot be elements of a
// UINT8 vector.
std::vector<UINT8> Data(const ScenarioVariable &Var) { return {Var.Data, Var.Data + Var.DataSize}; }

// Reads up to the terminating NUL, so the parser has to store one after the name.
std::u16string Name(const ScenarioVariable &Var) { return Var.Name; }

TEST(Scenario, EmptyFileGivesTheDefaults) {
  // A comment, an empty line and a line of blanks: none of them may count as an unknown keyword.
  Parsed P = Parse("# only a comment\n\n   \n");
  ASSERT_EQ(P.Status, EFI_SUCCESS);
  EXPECT_EQ(P.Out->CheckAccess, AccessAnswer::Allow);
  EXPECT_EQ(P.Out->CheckBootAccess, AccessAnswer::Allow);
  // Walks every slot of the array, so a protocol added later has to be on by default too.
  for (BOOLEAN Install : P.Out->Install) {
    EXPECT_TRUE(Install);
  }
  EXPECT_EQ(P.Out->AfterMenu, AfterMenuAction::Continue);
  EXPECT_EQ(P.Out->VariableCount, 0u);
  EXPECT_EQ(P.Out->PcdCount, 0u);
}

TEST(Scenario, AccessProtocolsAndAfterMenu) {
  // The text starts with a UTF-8 byte order mark, which must not become part of the first keyword.
  // It stands in a literal of its own because a hex escape takes all hex digits that follow:
  // joined to "access", the escape would swallow "acce". The lines also mix CRLF with LF, put
  // blanks around a line and leave the last one without a line break.
  Parsed P = Parse("\xEF\xBB\xBF" "access CheckAccess deny\r\n"
                   "access CheckBootAccess absent\r\n"
                   "  protocol StringProvider off  \n"
                   "protocol Pcd off\n"
                   "after-menu poweroff");
  ASSERT_EQ(P.Status, EFI_SUCCESS) << P.ErrorLine;
  EXPECT_EQ(P.Out->CheckAccess, AccessAnswer::Deny);
  EXPECT_EQ(P.Out->CheckBootAccess, AccessAnswer::Absent);
  EXPECT_FALSE(P.Out->Install[(UINTN)PlatformProtocol::StringProvider]);
  EXPECT_FALSE(P.Out->Install[(UINTN)PlatformProtocol::Pcd]);
  // No line mentions this protocol, so it must keep its default while its neighbours are switched
  // off.
  EXPECT_TRUE(P.Out->Install[(UINTN)PlatformProtocol::MenuDisplay]);
  EXPECT_EQ(P.Out->AfterMenu, AfterMenuAction::PowerOff);
  EXPECT_EQ(Parse("after-menu reset\n").Out->AfterMenu, AfterMenuAction::Reset);
}

// One file for the boots of a machine: the lines before the first section
// and after "boot all" in every boot, a section's lines in its boots only.
TEST(Scenario, BootSectionsGiveLinesToSomeBoots) {
  // Sections may overlap. Boot 3 belongs to both "boot 2-" and "boot 3" and gets the lines of
  // both, while "boot all" ends the last section so that prompt-seconds reaches every boot.
  const std::string Text =
      "tarvik on\n"
      "boot 1\n"
      "variable oq BS First u8:1\n"
      "after-menu reset\n"
      "boot 2-\n"
      "me-state UsbrBootRequested TRUE\n"
      "boot 3\n"
      "after-menu poweroff\n"
      "boot all\n"
      "prompt-seconds 0\n";
  struct Case {
    UINT32 Boot;
    UINTN Variables;
    BOOLEAN Usbr;
    AfterMenuAction After;
  };
  // Boot 1 gets the variable and the reset, but not the query answer. Boot 2 gets only the answer
  // and keeps the default Continue. Boot 3 adds the power-off. The highest boot shows that the
  // open range "2-" has no earlier end and that "boot 3" means that boot alone.
  const Case Cases[] = {
      {1, 1, FALSE, AfterMenuAction::Reset},
      {2, 0, TRUE, AfterMenuAction::Continue},
      {3, 0, TRUE, AfterMenuAction::PowerOff},
      {SCENARIO_MAX_BOOT, 0, TRUE, AfterMenuAction::Continue},
  };
  for (const Case &C : Cases) {
    Parsed P = Parse(Text, C.Boot);
    ASSERT_EQ(P.Status, EFI_SUCCESS) << C.Boot << " line " << P.ErrorLine;
    EXPECT_TRUE(P.Out->Tarvik) << C.Boot;
    EXPECT_EQ(P.Out->PromptSeconds, 0u) << C.Boot;
    EXPECT_EQ(P.Out->VariableCount, C.Variables) << C.Boot;
    EXPECT_EQ(P.Out->Me.Engine.Answers[(UINTN)AmtQuery::UsbrBootRequested], C.Usbr) << C.Boot;
    EXPECT_EQ(P.Out->AfterMenu, C.After) << C.Boot;
  }
  // A broken line of another boot's section is found in its boot only; a
  // broken section line in every boot.
  EXPECT_EQ(Parse("boot 2\nafter-menu later\n", 1).Status, EFI_SUCCESS);
  EXPECT_EQ(Parse("boot 2\nafter-menu later\n", 2).ErrorLine, 2u);
  EXPECT_EQ(Parse("boot 2\nafter-menu later\nboot 0\n", 1).ErrorLine, 3u);
}

TEST(Scenario, VariablesInEveryDataForm) {
  // One variable for each way of writing data, with both vendor words and a GUID spelled out. The
  // entries are checked by index below, so the parser must keep them in the order of the lines.
  Parsed P = Parse("variable oq NV+BS+RT OQ_SecurityOptions hex:000000000000000000000000000100\n"
                   "variable global NV+BS+RT PlatformLang ascii:de-DE\n"
                   "variable 8BE4DF61-93CA-11D2-AA0D-00E098032B8C BS Text utf16:Grüße ok\n"
                   "variable oq BS+RT Gpt_OS_Recovery_Handle u64:0x1234\n"
                   "variable oq BS Small u16:513\n");
  ASSERT_EQ(P.Status, EFI_SUCCESS) << P.ErrorLine;
  // Stops the test on a wrong count, because the checks below read five entries.
  ASSERT_EQ(P.Out->VariableCount, 5u);
  const ScenarioVariable *V = P.Out->Variables;
  EXPECT_EQ(Name(V[0]), u"OQ_SecurityOptions");
  EXPECT_EQ(memcmp(&V[0].Guid, &gOqVariableGuid, sizeof(EFI_GUID)), 0);
  EXPECT_EQ(V[0].Attributes, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS);
  // The 30 hex digits make 15 bytes. The last four digits, 0100, are bytes 13 and 14, so the
  // single 1 lands at index 13.
  EXPECT_EQ(V[0].DataSize, 15u);
  EXPECT_EQ(V[0].Data[13], 1);
  EXPECT_EQ(memcmp(&V[1].Guid, &gEfiGlobalVariableGuid, sizeof(EFI_GUID)), 0);
  // The ascii form appends a NUL: five characters give six bytes.
  EXPECT_EQ(Data(V[1]), (std::vector<UINT8>{'d', 'e', '-', 'D', 'E', 0}));
  // The spelled-out GUID is the one the word "global" stands for, so both ways of naming the
  // vendor must give the same 16 bytes.
  EXPECT_EQ(memcmp(&V[2].Guid, &gEfiGlobalVariableGuid, sizeof(EFI_GUID)), 0) << "GUID text in mixed case";
  EXPECT_EQ(V[2].Attributes, (UINT32)EFI_VARIABLE_BOOTSERVICE_ACCESS);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(V[2].Data)), u"Grüße ok");
  // The value runs to the end of the line, inner blank included: 8 characters and a NUL, at two
  // bytes each, make 18 bytes. The two bytes that ü and ß each take in UTF-8 count as one
  // character here.
  EXPECT_EQ(V[2].DataSize, (std::u16string(u"Grüße ok").size() + 1) * 2);
  // Numbers are stored little-endian and filled up to the width of their form: 0x1234 as u64 is 34
  // 12 and six zero bytes.
  EXPECT_EQ(Data(V[3]), (std::vector<UINT8>{0x34, 0x12, 0, 0, 0, 0, 0, 0}));
  // 513 is 0x0201, so the low byte 01 comes first. The two bytes differ, which would show a
  // swapped order.
  EXPECT_EQ(Data(V[4]), (std::vector<UINT8>{0x01, 0x02}));
}

TEST(Scenario, PlatformSettingsByName) {
  Parsed P = Parse("pcd StartupMenuNoSetup TRUE\npcd Setting320 FALSE\npcd MeKeyboardLock 7\n");
  ASSERT_EQ(P.Status, EFI_SUCCESS) << P.ErrorLine;
  // Has to hold before the entries are read, since the lines below follow the Setting pointer of
  // each.
  ASSERT_EQ(P.Out->PcdCount, 3u);
  const PlatformSetting *S = P.Out->Pcds[0].Setting;
  EXPECT_EQ(S->Token, PCD_STARTUP_MENU_NO_SETUP_TOKEN);
  // Compares the GUID bytes and not the pointer, so it does not matter which copy of the GUID the
  // settings table refers to.
  EXPECT_EQ(memcmp(S->TokenSpace, &gPcdStartupMenuTokenSpaceGuid, sizeof(EFI_GUID)), 0);
  EXPECT_EQ(P.Out->Pcds[0].Value, 1u);
  // A null token space is a valid value here, so code that uses a setting has to test the pointer
  // before reading a GUID through it.
  EXPECT_EQ(P.Out->Pcds[1].Setting->TokenSpace, nullptr) << "EDK II default token space";
  // TRUE and FALSE become 1 and 0, while a plain number such as 7 is stored as it is.
  EXPECT_EQ(P.Out->Pcds[1].Value, 0u);
  EXPECT_EQ(P.Out->Pcds[2].Value, 7u);
}

TEST(Scenario, WithoutTarvikLinesTheEngineHasNoRequest) {
  // An empty text is valid input and gives the same record as one without any tarvik or me lines.
  Parsed P = Parse("");
  ASSERT_EQ(P.Status, EFI_SUCCESS);
  EXPECT_FALSE(P.Out->Tarvik);
  const ScenarioMe &Me = P.Out->Me;
  EXPECT_FALSE(Me.Present);
  EXPECT_EQ(Me.Engine.Size, sizeof(MeEngineSettings)) << "the engine driver refuses a record of another size";
  // The protocols are on although the engine itself is not present, so a scenario needs
  // me-protocol lines only for those it wants to take away.
  EXPECT_TRUE(Me.Engine.AmtState && Me.Engine.AsfBootOptions && Me.Engine.MeMessage && Me.Policy &&
              Me.UnlockPolicy && Me.UsbPortFilter);
  for (BOOLEAN Answer : Me.Engine.Answers) {
    EXPECT_FALSE(Answer);
  }
  // The first byte of the record is its sub command. Any value other than this one means that no
  // boot options were returned.
  EXPECT_NE(Me.Engine.BootOptions[0], ASF_RETURN_BOOT_OPTIONS);
  EXPECT_TRUE(Me.PlatformHob && Me.InfoHob);
  // Unlike the other two, this HOB is off by default and appears only when a me-hob status line
  // gives its value.
  EXPECT_FALSE(Me.StatusHob);
  EXPECT_EQ(P.Out->InstallationCount, 0u);
  EXPECT_EQ(P.Out->PromptSeconds, 3u);
  EXPECT_FALSE(P.Out->ScreenTextModeSet) << "the platform's own text mode";
}

TEST(Scenario, TarvikAndTheEngine) {
  // One text sets nearly everything the engine and the vendor lines can set. The values differ
  // from the defaults and mostly from each other, so a number stored in the wrong field shows up.
  // Lines for the same item come in two kinds: a repeated me-state replaces the earlier answer,
  // while repeated install and protected-description lines add entries.
  Parsed P = Parse(
      "tarvik on\nme on\n"
      "me-protocol AmtState off\nme-protocol UsbPortFilter off\n"
      "me-state MenuRequested TRUE\nme-state SolRequested TRUE\nme-state MenuRequested FALSE\n"
      "me-boot-options request 0x05 1 0x8001\n"
      "me-mode 2\nme-status 0x180\nme-policy-flags 0x1818\nme-unlock deny\n"
      "me-hob platform 0x06 0x0258 0x012C\nme-hob info 3\nme-hob status 0x00050000\n"
      "install MebxReady after-menu\ninstall WatchdogStopTrigger start\n"
      "install WatchdogStopTrigger before-menu\n"
      "protected-description Windows Boot Manager  \nprotected-description Grüße\n"
      "prompt-seconds 0\nconnect-all on\ntrace-devices on\n"
      "boot-after-menu UEFI PXEv4\nscreen-text-mode 2\n"
      "vendor-boot-order on\ntrace-runtime on\ntrace-consoles on\n"
      "me-pci-function 0xFFFF 0x00040010\n"
      "console-append ErrOut hex:7FFF0400\n");
  ASSERT_EQ(P.Status, EFI_SUCCESS) << P.ErrorLine;
  const Scenario &S = *P.Out;
  const ScenarioMe &Me = S.Me;
  EXPECT_TRUE(S.Tarvik && Me.Present && S.ConnectAll && S.TraceDevices);
  EXPECT_TRUE(S.VendorBootOrder && S.TraceRuntime && S.TraceConsoles);
  ASSERT_EQ(S.ConsoleAppendCount, 1u);
  EXPECT_EQ(S.ConsoleAppends[0].Variable, ConsoleVariable::ErrOut);
  // The four bytes are an end-of-path node: type 7F, subtype FF and the length 4 in two
  // little-endian bytes. It is the shortest complete device path.
  EXPECT_EQ(std::vector<UINT8>(S.ConsoleAppends[0].Path, S.ConsoleAppends[0].Path + S.ConsoleAppends[0].Size),
            (std::vector<UINT8>{0x7F, 0xFF, 0x04, 0x00}));
  EXPECT_FALSE(Me.Engine.AmtState);
  EXPECT_FALSE(Me.UsbPortFilter);
  // Switching off two protocols must leave the others of the engine in place.
  EXPECT_TRUE(Me.Engine.MeMessage);
  EXPECT_FALSE(Me.Engine.Answers[(UINTN)AmtQuery::MenuRequested]) << "the last line wins";
  EXPECT_TRUE(Me.Engine.Answers[(UINTN)AmtQuery::SolRequested]);
  // The settings hold the record as plain bytes. Copying them into the struct avoids reading
  // through a pointer that may not be aligned for it.
  AsfBootOptions Record;
  memcpy(&Record, Me.Engine.BootOptions, sizeof(Record));
  EXPECT_EQ(Record.SubCommand, ASF_RETURN_BOOT_OPTIONS);
  EXPECT_EQ(Record.SpecialCommand, ASF_SPECIAL_COMMAND_FORCE_CD_DVD);
  // The three numbers after "request" are the special command, its parameter and the mask. The 1
  // in the middle ends up in the second parameter byte.
  EXPECT_EQ(Record.SpecialCommandParam2, 1);
  // The mask 0x8001 fills bytes 9 and 10, low byte first: 01, then 80.
  EXPECT_EQ(Me.Engine.BootOptions[9], 0x01) << "the mask is little-endian";
  EXPECT_EQ(Me.Engine.BootOptions[10], 0x80);
  EXPECT_EQ(Me.Engine.Mode, 2u);
  EXPECT_EQ(Me.Engine.Status, 0x180u);
  EXPECT_EQ(Me.PolicyFlags, 0x1818u);
  EXPECT_FALSE(Me.UnlockPermitted);
  // The numbers after "me-hob platform" are the flags, the OS timeout and the BIOS timeout, in
  // this order. The two timeouts, 0x0258 and 0x012C, differ so that an exchange is noticed.
  EXPECT_EQ(Me.BiosWatchdogTimeout, 0x012C);
  EXPECT_EQ(Me.PlatformFlags, 0x06);
  EXPECT_EQ(Me.OsWatchdogTimeout, 0x0258);
  EXPECT_EQ(Me.Availability, 3);
  EXPECT_TRUE(Me.StatusHob);
  EXPECT_EQ(Me.FirmwareStatus, 0x00050000u);
  EXPECT_TRUE(Me.PciFunction);
  EXPECT_EQ(Me.PciDeviceId, 0xFFFF);
  EXPECT_EQ(Me.PciFirmwareStatus, 0x00040010u);
  ASSERT_EQ(S.InstallationCount, 3u);
  EXPECT_EQ(S.Installations[0].Protocol, PointProtocol::MebxReady);
  EXPECT_EQ(S.Installations[0].Point, PlatformPoint::AfterMenu);
  // The third install line names the same protocol as the second but another point. It must become
  // an entry of its own and not move the earlier one.
  EXPECT_EQ(S.Installations[2].Protocol, PointProtocol::WatchdogStopTrigger);
  EXPECT_EQ(S.Installations[2].Point, PlatformPoint::BeforeMenu);
  ASSERT_EQ(S.ProtectedDescriptionCount, 2u);
  // Blanks inside a description belong to it, while the two at the end of the line are dropped.
  EXPECT_EQ(std::u16string(S.ProtectedDescriptions[0]), u"Windows Boot Manager");
  EXPECT_EQ(std::u16string(S.ProtectedDescriptions[1]), u"Grüße");
  EXPECT_EQ(S.PromptSeconds, 0u);
  // A separate flag tells a chosen mode from none. Mode 0 is a legal number, so the value alone
  // could not say that the line was missing.
  EXPECT_TRUE(S.ScreenTextModeSet);
  EXPECT_EQ(S.ScreenTextMode, 2);
  ASSERT_EQ(S.BootAfterMenuCount, 1u);
  EXPECT_EQ(std::u16string(S.BootsAfterMenu[0]), u"UEFI PXEv4");
}

TEST(Scenario, BootOptionsRecordForms) {
  Parsed Raw = Parse("me-boot-options hex:16100000000002000100000000\n");
  ASSERT_EQ(Raw.Status, EFI_SUCCESS);
  // 26 digits give the 13 bytes of the record, taken over unchanged: the 02 at index 6 and the 01
  // at index 8 must stay where they were written.
  EXPECT_EQ(std::vector<UINT8>(Raw.Out->Me.Engine.BootOptions, Raw.Out->Me.Engine.BootOptions + 13),
            (std::vector<UINT8>{0x16, 0x10, 0, 0, 0, 0, 0x02, 0, 0x01, 0, 0, 0, 0}));
  // "none" after a request has to clear the whole record, sub command included, or the request
  // before it would still count.
  Parsed None = Parse("me-boot-options request 1 0 0\nme-boot-options none\n");
  ASSERT_EQ(None.Status, EFI_SUCCESS);
  EXPECT_EQ(std::vector<UINT8>(None.Out->Me.Engine.BootOptions, None.Out->Me.Engine.BootOptions + 13),
            std::vector<UINT8>(13, 0));
  // "absent" also works after a line that gave a value: the status HOB is first switched on with
  // 1, then removed again.
  Parsed Hobs = Parse("me-hob platform absent\nme-hob info absent\nme-hob status 1\nme-hob status absent\n");
  ASSERT_EQ(Hobs.Status, EFI_SUCCESS);
  EXPECT_FALSE(Hobs.Out->Me.PlatformHob || Hobs.Out->Me.InfoHob || Hobs.Out->Me.StatusHob);
}

// Each broken line on line 2, after a good one.
TEST(Scenario, RefusesBrokenLinesWithTheirNumber) {
  // Several entries sit one step past a limit: 256 for a u8, 513 bytes of variable data where 512
  // fit, 129 bytes for a console path, and 64 characters in a name that needs one place for its
  // NUL. When a limit changes, these have to move with it, or they would become valid lines and
  // fail the test.
  const std::vector<std::string> Broken = {
      "acces CheckAccess deny",                                     // unknown keyword
      "access CheckAccess absent",                                  // the first slot cannot be NULL
      "access CheckAccess deny extra",                              // trailing word
      "protocol Mouse off",                                         // unknown protocol
      "protocol MenuDisplay maybe",                                 //
      "variable vendor NV+BS+RT X hex:00",                          // unknown vendor
      "variable 8BE4DF61-93CA-11D2-AA0D-00E098032B8 BS X hex:00",   // GUID one digit short
      "variable 8BE4DF61x93CA-11D2-AA0D-00E098032B8C BS X hex:00",  // GUID separator
      "variable oq NV X hex:00",                                    // no boot-service access
      "variable oq BS+ X hex:00",                                   // trailing '+'
      "variable oq BS+XX X hex:00",                                 // unknown attribute
      "variable oq BS X",                                           // no data
      "variable oq BS X hex:0",                                     // odd digit count
      "variable oq BS X hex:0g",                                    // not a digit
      "variable oq BS X hex:",                                      // empty data
      "variable oq BS X base64:AAAA",                               // unknown form
      "variable oq BS X u8:256",                                    // too large for its width
      "variable oq BS X u64:18446744073709551616",                  // overflows 64 bits
      "variable oq BS X ascii:tab\there",                           // control character
      "variable oq BS X utf16:\xC3",                                // cut UTF-8
      "variable oq BS X utf16:\xC0\x80",                            // overlong NUL
      "variable oq BS X utf16:\xF0\x9F\x98\x80",                    // beyond UCS-2
      "variable oq BS X utf16:\xED\xA0\x80",                        // a surrogate
      "variable oq BS " + std::string(64, 'N') + " hex:00",         // name without room for its NUL
      "variable oq BS X hex:" + std::string(2 * 513, '0'),          // data over the capacity
      "pcd NoSuchSetting TRUE",                                     //
      "pcd StartupMenuNoSetup yes",                                 //
      "after-menu reboot",                                          //
      "boot 0",                                                     // boots count from 1
      "boot 100",                                                   // over the highest
      "boot -",                                                     //
      "boot 2--",                                                   //
      "boot 2 3",                                                   // trailing word
      "boot",                                                       //
      "vendor-boot-order yes",                                      //
      "trace-runtime",                                              //
      "trace-consoles on off",                                      //
      "console-append StdIn hex:7FFF0400",                          // no such variable
      "console-append ConIn 7FFF0400",                              // hex: only
      "console-append ConIn hex:" + std::string(2 * 129, '0'),      // over an instance's capacity
      "access CheckAccess " + std::string(2100, 'a'),               // line over the limit
      "tarvik yes",                                                 //
      "me on off",                                                  // trailing word
      "me-protocol MenuDisplay off",                                // not one of the engine's
      "me-state MenuRequested 1",                                   // TRUE or FALSE only
      "me-state Reserved0 TRUE",                                    // no such query
      "me-boot-options request 0x100 0 0",                          // special command over a byte
      "me-boot-options request 1 0 0x10000",                        // mask over 16 bits
      "me-boot-options request 1 0",                                // no mask
      "me-boot-options hex:16100000000002000100000000AA",           // 14 bytes
      "me-boot-options hex:161000",                                 // 3 bytes
      "me-boot-options maybe",                                      //
      "me-mode 0x100000000",                                        // over 32 bits
      "me-unlock absent",                                           // absence is me-protocol's
      "me-hob platform 7 1",                                        // a timeout short
      "me-hob platform 0x100 1 1",                                  // flags over a byte
      "me-hob info 16",                                             // over four bits
      "me-hob status absent now",                                   // trailing word
      "me-hob power 1",                                             // no such HOB
      "me-pci-function 0x10000 0",                                  // device ID over 16 bits
      "me-pci-function 0xFFFF",                                     // no firmware status
      "install MebxReady sometime",                                 // no such point
      "install AmtState start",                                     // not a presence protocol
      "protected-description ",                                     // empty
      "protected-description " + std::string(64, 'd'),              // no room for the NUL
      "prompt-seconds 61",                                          // over the limit
      "screen-text-mode 256",                                       // over a byte
      "connect-all maybe",                                          //
  };
  for (const std::string &Line : Broken) {
    // The good line in front makes 2 the right answer, so a parser that stopped at the first line
    // or never set the number would be noticed.
    Parsed P = Parse("after-menu continue\n" + Line + "\n");
    // Any error status will do here. Only the capacity test below asks for a particular one.
    EXPECT_TRUE(EFI_ERROR(P.Status)) << Line;
    EXPECT_EQ(P.ErrorLine, 2u) << Line;
  }
}

TEST(Scenario, CapacitiesAreLimits) {
  std::string Variables, Settings;
  // The loop runs up to and including the limit and so writes one line too many. The numbered
  // names keep the variables distinct.
  for (UINTN Index = 0; Index <= SCENARIO_MAX_VARIABLES; Index++) {
    Variables += "variable oq BS V" + std::to_string(Index) + " u8:1\n";
  }
  for (UINTN Index = 0; Index <= SCENARIO_MAX_PCDS; Index++) {
    // The same setting each time: a repeated pcd line takes a new slot instead of replacing the
    // earlier one, so repeats use up the capacity as well.
    Settings += "pcd Setting320 TRUE\n";
  }
  Parsed V = Parse(Variables);
  EXPECT_EQ(V.Status, EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(V.ErrorLine, SCENARIO_MAX_VARIABLES + 1);
  Parsed S = Parse(Settings);
  EXPECT_EQ(S.Status, EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(S.ErrorLine, SCENARIO_MAX_PCDS + 1);
  // One line more than each list holds.
  const std::vector<std::pair<std::string, UINTN>> Lists = {
    {"install ConsoleSetupTrigger after-consoles\n", SCENARIO_MAX_INSTALLATIONS},
    {"protected-description D\n", SCENARIO_MAX_PROTECTED_DESCRIPTIONS},
    {"boot-after-menu UEFI\n", SCENARIO_MAX_BOOTS_AFTER_MENU},
    {"console-append ConOut hex:7FFF0400\n", SCENARIO_MAX_CONSOLE_APPENDS},
  };
  for (const auto &[Line, Capacity] : Lists) {
    std::string Text;
    for (UINTN Index = 0; Index <= Capacity; Index++) {
      Text += Line;
    }
    Parsed P = Parse(Text);
    EXPECT_EQ(P.Status, EFI_OUT_OF_RESOURCES) << Line;
    EXPECT_EQ(P.ErrorLine, Capacity + 1) << Line;
  }
  // The largest data that fits: 512 bytes, and 255 characters plus NUL.
  EXPECT_EQ(Parse("variable oq BS X hex:" + std::string(2 * 512, 'a') + "\n").Status, EFI_SUCCESS);
  // 255 characters and the NUL are 256 units of two bytes, exactly the 512 that fit. One character
  // more makes 514 bytes and must fail, which shows that the NUL is counted against the capacity.
  EXPECT_EQ(Parse("variable oq BS X utf16:" + std::string(255, 'a') + "\n").Status, EFI_SUCCESS);
  EXPECT_TRUE(EFI_ERROR(Parse("variable oq BS X utf16:" + std::string(256, 'a') + "\n").Status));
}

}  // namespace
