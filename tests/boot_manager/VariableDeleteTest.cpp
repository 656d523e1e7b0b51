// Deletions of the library: each removes the variable whatever attributes it
// was stored with. Any program with runtime access can store one of these
// variables with attributes other than the ones the library writes, and
// firmware refuses a deletion with attributes that differ from the stored
// ones; only attributes 0 delete whatever the variable holds.
#include <functional>

#include "BootExecutionSimTest.h"
#include "options/BootVariables.h"
#include "consoles/ConInBackup.h"
#include "legacy/LegacyOptions.h"
#include "PlatformVariables.h"
#include "recovery/Recovery.h"
#include "VendorVariables.h"

using namespace oqtest;

namespace {

constexpr UINT32 NV_BS = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

class VariableDeleteTest : public BootExecutionTest {};

TEST_F(VariableDeleteTest, DeletionsRemoveAVariableStoredWithOtherAttributes) {
  struct Stored {
    std::u16string Name;
    EFI_GUID Guid;
    UINT32 Attributes;
    Bytes Data;
  };
  struct {
    const char *Name;
    std::vector<Stored> Variables;  // all gone afterwards
    std::function<void()> Delete;
  } Cases[] = {
      {"BootNext, when its option boots",
       {{u"BootNext", gEfiGlobalVariableGuid, NV_BS, OrderBytes({1})}},
       [this] {
         store.SetOption(1, OptionImage{.Description = u"Nowhere"});
         UINTN Count = 0;
         BootOptionEntry *Entries = GetBootOptionEntries(&Count);
         ASSERT_EQ(Count, 1u);
         ASSERT_TRUE(Entries[0].IsBootNext);
         BootLoadOption(&Entries[0]);
         FreeBootOptionEntries(Entries, Count);
       }},
      {"a legacy option",
       {{BootName(7), gEfiGlobalVariableGuid, NV_BS, OptionImage{.Description = u"Legacy"}.Build()}},
       [] { DeleteLegacyOption(7, nullptr, nullptr); }},
      {"the console-input backup, when it is put back",
       {{u"ConInModify", gKeyboardLockVariableGuid, NV_BS, {0x01}},
        {u"ConInBackup", gKeyboardLockVariableGuid, NV_BS, P("PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)")}},
       [] { BackupAndModifyConIn(&gKeyboardLockVariableGuid, nullptr); }},
      {"the record of the cold reset, after the reset",
       {{F11_COLD_RESET_VARIABLE_NAME, gOqVariableGuid, NV_BS_RT, {0}}},
       [] { ColdResetForLockedDrives(); }},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    for (const auto &V : Case.Variables) {
      fw.Variables().Preset(V.Name, V.Guid, V.Attributes, V.Data);
    }
    Case.Delete();
    for (const auto &V : Case.Variables) {
      EXPECT_FALSE(fw.Variables().Read(V.Name, V.Guid)) << std::string(V.Name.begin(), V.Name.end());
    }
  }
}

}  // namespace
