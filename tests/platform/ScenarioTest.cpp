// The scenario file format: what each kind of line sets, and the lines it
// refuses, with the number of the offending line.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PlatformSettings.h"
#include "Scenario.h"
#include "VendorVariables.h"

namespace {

struct Parsed {
  EFI_STATUS Status;
  UINTN ErrorLine;
  std::unique_ptr<Scenario> Out;
};

Parsed Parse(const std::string &Text) {
  Parsed P{0, 0, std::make_unique<Scenario>()};
  P.Status = ParseScenario(Text.data(), Text.size(), P.Out.get(), &P.ErrorLine);
  return P;
}

std::vector<UINT8> Data(const ScenarioVariable &Var) { return {Var.Data, Var.Data + Var.DataSize}; }

std::u16string Name(const ScenarioVariable &Var) { return Var.Name; }

TEST(Scenario, EmptyFileGivesTheDefaults) {
  Parsed P = Parse("# only a comment\n\n   \n");
  ASSERT_EQ(P.Status, EFI_SUCCESS);
  EXPECT_EQ(P.Out->CheckAccess, AccessAnswer::Allow);
  EXPECT_EQ(P.Out->CheckBootAccess, AccessAnswer::Allow);
  for (BOOLEAN Install : P.Out->Install) {
    EXPECT_TRUE(Install);
  }
  EXPECT_FALSE(P.Out->PowerOffAfterMenu);
  EXPECT_EQ(P.Out->VariableCount, 0u);
  EXPECT_EQ(P.Out->PcdCount, 0u);
}

TEST(Scenario, AccessProtocolsAndAfterMenu) {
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
  EXPECT_TRUE(P.Out->Install[(UINTN)PlatformProtocol::MenuDisplay]);
  EXPECT_TRUE(P.Out->PowerOffAfterMenu);
}

TEST(Scenario, VariablesInEveryDataForm) {
  Parsed P = Parse("variable oq NV+BS+RT OQ_SecurityOptions hex:000000000000000000000000000100\n"
                   "variable global NV+BS+RT PlatformLang ascii:de-DE\n"
                   "variable 8BE4DF61-93CA-11D2-AA0D-00E098032B8C BS Text utf16:Grüße ok\n"
                   "variable oq BS+RT Gpt_OS_Recovery_Handle u64:0x1234\n"
                   "variable oq BS Small u16:513\n");
  ASSERT_EQ(P.Status, EFI_SUCCESS) << P.ErrorLine;
  ASSERT_EQ(P.Out->VariableCount, 5u);
  const ScenarioVariable *V = P.Out->Variables;
  EXPECT_EQ(Name(V[0]), u"OQ_SecurityOptions");
  EXPECT_EQ(memcmp(&V[0].Guid, &gOqVariableGuid, sizeof(EFI_GUID)), 0);
  EXPECT_EQ(V[0].Attributes, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS);
  EXPECT_EQ(V[0].DataSize, 15u);
  EXPECT_EQ(V[0].Data[13], 1);
  EXPECT_EQ(memcmp(&V[1].Guid, &gEfiGlobalVariableGuid, sizeof(EFI_GUID)), 0);
  EXPECT_EQ(Data(V[1]), (std::vector<UINT8>{'d', 'e', '-', 'D', 'E', 0}));
  EXPECT_EQ(memcmp(&V[2].Guid, &gEfiGlobalVariableGuid, sizeof(EFI_GUID)), 0) << "GUID text in mixed case";
  EXPECT_EQ(V[2].Attributes, (UINT32)EFI_VARIABLE_BOOTSERVICE_ACCESS);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(V[2].Data)), u"Grüße ok");
  EXPECT_EQ(V[2].DataSize, (std::u16string(u"Grüße ok").size() + 1) * 2);
  EXPECT_EQ(Data(V[3]), (std::vector<UINT8>{0x34, 0x12, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Data(V[4]), (std::vector<UINT8>{0x01, 0x02}));
}

TEST(Scenario, PlatformSettingsByName) {
  Parsed P = Parse("pcd StartupMenuNoSetup TRUE\npcd Setting320 FALSE\npcd MeKeyboardLock 7\n");
  ASSERT_EQ(P.Status, EFI_SUCCESS) << P.ErrorLine;
  ASSERT_EQ(P.Out->PcdCount, 3u);
  const PlatformSetting *S = P.Out->Pcds[0].Setting;
  EXPECT_EQ(S->Token, PCD_STARTUP_MENU_NO_SETUP_TOKEN);
  EXPECT_EQ(memcmp(S->TokenSpace, &gPcdStartupMenuTokenSpaceGuid, sizeof(EFI_GUID)), 0);
  EXPECT_EQ(P.Out->Pcds[0].Value, 1u);
  EXPECT_EQ(P.Out->Pcds[1].Setting->TokenSpace, nullptr) << "EDK II default token space";
  EXPECT_EQ(P.Out->Pcds[1].Value, 0u);
  EXPECT_EQ(P.Out->Pcds[2].Value, 7u);
}

// Each broken line on line 2, after a good one.
TEST(Scenario, RefusesBrokenLinesWithTheirNumber) {
  const std::vector<std::string> Broken = {
    "acces CheckAccess deny",                                       // unknown keyword
    "access CheckAccess absent",                                    // the first slot cannot be NULL
    "access CheckAccess deny extra",                                // trailing word
    "protocol Mouse off",                                           // unknown protocol
    "protocol MenuDisplay maybe",                                   //
    "variable vendor NV+BS+RT X hex:00",                            // unknown vendor
    "variable 8BE4DF61-93CA-11D2-AA0D-00E098032B8 BS X hex:00",     // GUID one digit short
    "variable 8BE4DF61x93CA-11D2-AA0D-00E098032B8C BS X hex:00",    // GUID separator
    "variable oq NV X hex:00",                                      // no boot-service access
    "variable oq BS+ X hex:00",                                     // trailing '+'
    "variable oq BS+XX X hex:00",                                   // unknown attribute
    "variable oq BS X",                                             // no data
    "variable oq BS X hex:0",                                       // odd digit count
    "variable oq BS X hex:0g",                                      // not a digit
    "variable oq BS X hex:",                                        // empty data
    "variable oq BS X base64:AAAA",                                 // unknown form
    "variable oq BS X u8:256",                                      // too large for its width
    "variable oq BS X u64:18446744073709551616",                    // overflows 64 bits
    "variable oq BS X ascii:tab\there",                             // control character
    "variable oq BS X utf16:\xC3",                                  // cut UTF-8
    "variable oq BS X utf16:\xC0\x80",                              // overlong NUL
    "variable oq BS X utf16:\xF0\x9F\x98\x80",                      // beyond UCS-2
    "variable oq BS X utf16:\xED\xA0\x80",                          // a surrogate
    "variable oq BS " + std::string(64, 'N') + " hex:00",           // name without room for its NUL
    "variable oq BS X hex:" + std::string(2 * 513, '0'),           // data over the capacity
    "pcd NoSuchSetting TRUE",                                       //
    "pcd StartupMenuNoSetup yes",                                   //
    "after-menu reboot",                                            //
    "access CheckAccess " + std::string(2100, 'a'),                 // line over the limit
  };
  for (const std::string &Line : Broken) {
    Parsed P = Parse("after-menu continue\n" + Line + "\n");
    EXPECT_TRUE(EFI_ERROR(P.Status)) << Line;
    EXPECT_EQ(P.ErrorLine, 2u) << Line;
  }
}

TEST(Scenario, CapacitiesAreLimits) {
  std::string Variables, Settings;
  for (UINTN Index = 0; Index <= SCENARIO_MAX_VARIABLES; Index++) {
    Variables += "variable oq BS V" + std::to_string(Index) + " u8:1\n";
  }
  for (UINTN Index = 0; Index <= SCENARIO_MAX_PCDS; Index++) {
    Settings += "pcd Setting320 TRUE\n";
  }
  Parsed V = Parse(Variables);
  EXPECT_EQ(V.Status, EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(V.ErrorLine, SCENARIO_MAX_VARIABLES + 1);
  Parsed S = Parse(Settings);
  EXPECT_EQ(S.Status, EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(S.ErrorLine, SCENARIO_MAX_PCDS + 1);
  // The largest data that fits: 512 bytes, and 255 characters plus NUL.
  EXPECT_EQ(Parse("variable oq BS X hex:" + std::string(2 * 512, 'a') + "\n").Status, EFI_SUCCESS);
  EXPECT_EQ(Parse("variable oq BS X utf16:" + std::string(255, 'a') + "\n").Status, EFI_SUCCESS);
  EXPECT_TRUE(EFI_ERROR(Parse("variable oq BS X utf16:" + std::string(256, 'a') + "\n").Status));
}

}  // namespace
