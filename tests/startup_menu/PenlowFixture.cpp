/*
 * Builds the simulated machine the menu tests run on and presets the variables, settings, packages
 * and boot options that decide what the menu shows. Scripted applications go into a volume that is
 * also made the load device of the running image, so starts from it lead back to the scripts.
 * Tests set state first and then call RunPenlow, which enters the menu code directly and shares
 * its globals with the test. Provider callbacks carry no argument, so a table with one live record
 * per slot leads each of them to its object.
 */
#include "PenlowFixture.h"

#include <cstring>
#include <span>

#include "Bytes.h"
#include "DevicePathFromText.h"
#include "HiiLib.h"
#include "HiiPackageBytes.h"
// The simulator fixture, not the boot manager header of the same name.
#include "fixtures/LoadOptions.h"
#include "PlatformSettings.h"
#include "Protocol/LoadedImage.h"
#include "StartupMenu.h"
#include "StartupMenuStrings.h"
#include "UefiBootServicesTableLib.h"
#include "VendorVariables.h"

namespace penlowtest {

using sim::kNvBsRt;

// ---- Applications ---------------------------------------------------------------

Applications::Applications(sim::Firmware &Fw, sim::FirmwareVolume &Volume) {
  // The stub bytes stored under the application's file GUID tie a load from the volume to the
  // scripted image, whose handle is kept so that tests can look at its starts.
  auto Add = [&](const char *Name, const EFI_GUID &File) {
    auto Image = Fw.Images().AddScripted(Name);
    Volume.AddImage(File, Fw.Images().StubBytes(Image), sim::Utf16(Name));
    return Image;
  };
  Setup = Add("setup", gSetupApplicationFileGuid);
  Diagnostics = Add("diagnostics", gDiagnosticsApplicationFileGuid);
  OptionRomManager = Add("option-rom-manager", gOptionRomManagerApplicationFileGuid);
  BootMenu = Add("boot-menu", gBootMenuApplicationFileGuid);
  FirmwareUpdate = Add("firmware-update", gFirmwareUpdateApplicationFileGuid);
}

// Copies the firmware's whole start record without a filter, so another scripted image a test has
// started appears here too.
std::vector<std::pair<std::string, std::vector<uint8_t>>> Applications::Started(sim::Firmware &Fw) const {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> Out;
  for (const auto &Start : Fw.Record().Starts) {
    Out.emplace_back(Start.Identity, Start.LoadOptions);
  }
  return Out;
}

// ---- Extension records -----------------------------------------------------------

namespace {
// Holds no ownership: the constructor enters the object, the destructor takes it out, and the
// callbacks look it up by slot.
std::array<ExtensionRecord *, STARTUP_MENU_EXTENSION_COUNT> gRecords{};
}

// Slot must be below STARTUP_MENU_EXTENSION_COUNT, as it indexes three tables without a check. The
// GUID comes by value and is kept in the object, because the record refers to it by address.
ExtensionRecord::ExtensionRecord(sim::Firmware &Fw, size_t Slot, EFI_GUID PackageListGuid, UINT16 StringId)
    : Guid_(PackageListGuid), Slot_(Slot) {
  static const STARTUP_MENU_EXTENSION_CALLBACK Callbacks[] = {Callback0, Callback1, Callback2, Callback3,
                                                              Callback4};
  Record.StringId = StringId;
  // Points into this object, so the object must not move or be copied while installed. That is why
  // Extensions holds pointers, not the records themselves.
  Record.PackageListGuid = &Guid_;
  Record.ExtensionCallback = Callbacks[Slot];
  Record.ExitMenu = 1;
  // A later record for the same slot takes over the callback from an earlier one.
  gRecords[Slot] = this;
  // Handle_ is null, so each record gets a new handle. The interface is Record itself, so a change
  // made by a callback is visible to the menu without reinstalling.
  EXPECT_EQ(gBS->InstallMultipleProtocolInterfaces(&Handle_, STARTUP_MENU_EXTENSION_SLOTS[Slot].Guid, &Record,
                                                   nullptr),
            EFI_SUCCESS);
}

ExtensionRecord::~ExtensionRecord() {
  // Clears the slot just when it still names this object; a newer record for the slot must keep
  // its callback.
  if (gRecords[Slot_] == this) {
    gRecords[Slot_] = nullptr;
  }
}

void ExtensionRecord::Called() {
  Calls++;
  // Without a value ExitMenu stays as it was, 1 from the constructor. With one, it changes during
  // the callback, before the menu code regains control.
  if (ExitMenuInCallback) {
    Record.ExitMenu = *ExitMenuInCallback;
  }
}

// One function per slot, because the slot number is the function's only way to know its record.
// The record must still be alive when it is called.
VOID EFIAPI ExtensionRecord::Callback0() { gRecords[0]->Called(); }
VOID EFIAPI ExtensionRecord::Callback1() { gRecords[1]->Called(); }
VOID EFIAPI ExtensionRecord::Callback2() { gRecords[2]->Called(); }
VOID EFIAPI ExtensionRecord::Callback3() { gRecords[3]->Called(); }
VOID EFIAPI ExtensionRecord::Callback4() { gRecords[4]->Called(); }

// ---- The machine --------------------------------------------------------------------

PenlowMachine::PenlowMachine(sim::Firmware &Machine)
    : Fw(Machine), Console(Machine, sim::DevicePathFromText("PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)")) {
  // Penlow was loaded from the volume that holds the applications.
  Fw.Images().LoadedImage(Fw.ImageHandle())->DeviceHandle = Volume.Handle();
  // A script that runs dry continues the boot instead of waiting for keys.
  Menu.Answers.Otherwise(sim::MenuAnswer::Choose(SELECTION_CODE_CONTINUE_BOOT));
  // Tests that call Penlow's parts without a start-up see no package list
  // handles a previous test's Penlow found on its own machine.
  gStartupMenu = {};
}

// An empty vector leaves the image's present load options in place; it does not clear options from
// an earlier call.
void PenlowMachine::GiveLoadOptions(std::vector<uint8_t> LoadOptions) {
  if (!LoadOptions.empty()) {
    Fw.Images().SetLoadOptions(Fw.ImageHandle(), std::move(LoadOptions));
  }
}

EFI_STATUS PenlowMachine::RunPenlow(std::vector<uint8_t> LoadOptions) {
  GiveLoadOptions(std::move(LoadOptions));
  return StartupMenuEntry(Fw.ImageHandle(), Fw.SystemTable());
}

// A count noted earlier can be passed as First to see just the later mode changes; a First at or
// past the end gives an empty list.
std::vector<UINT32> PenlowMachine::ModesSet(size_t First) const {
  std::vector<UINT32> Out;
  for (size_t I = First; I < Graphics.SetModes().size(); I++) {
    Out.push_back(Graphics.SetModes()[I].Mode);
  }
  return Out;
}

size_t PenlowMachine::NoSetupReads() const {
  size_t N = 0;
  for (const auto &Access : Pcd.Accesses()) {
    // Adds 1 for each access that is a read of this token in this token space. Both are compared
    // because token numbers are unique only within their space.
    N += !Access.Write && Access.Token == PCD_STARTUP_MENU_NO_SETUP_TOKEN &&
         sim::SameGuid(Access.TokenSpace, gPcdStartupMenuTokenSpaceGuid);
  }
  return N;
}

std::vector<UINT64> PenlowMachine::Codes(const sim::MenuDisplayCall &Call) {
  std::vector<UINT64> Out;
  for (const auto &Entry : Call.Entries) {
    Out.push_back(Entry.Code);
  }
  return Out;
}

// The first byte is the switch; the other five are the same for any Value.
void PenlowMachine::SetNetworkBootSwitch(UINT8 Value) {
  Fw.Variables().Preset(OQ_BOOT_OPTIONS_VARIABLE_NAME, gOqVariableGuid, kNvBsRt, {Value, 0, 0, 0, 1, 1});
}

void PenlowMachine::AllowUefiBoots() {
  for (const CHAR16 *Name : {OQ_UEFI_BOOT_ORDER_VARIABLE_NAME, OQ_LEGACY_BOOT_ORDER_VARIABLE_NAME}) {
    // Zero-initialised, so the fields not set here are stored as zero.
    VendorBootOrder Order{};
    Order.ClassEnabled = Name == OQ_UEFI_BOOT_ORDER_VARIABLE_NAME;
    const auto *OrderBytes = reinterpret_cast<const uint8_t *>(&Order);
    Fw.Variables().Preset(Name, gOqVariableGuid, OQ_VARIABLE_ATTRIBUTES,
                          std::vector<uint8_t>(OrderBytes, OrderBytes + sizeof(Order)));
  }
  // Overwrites the switch, so a test that wants network boot as well must turn it on after this
  // call.
  SetNetworkBootSwitch(0);
}

// Extends the order kept in the machine and stores it again as a whole, so options rank by call
// order: adding 1 and then 3 gives the order 1, 3.
void PenlowMachine::AddBootOption(UINT16 Number, const std::vector<uint8_t> &DevicePath) {
  sim::PresetLoadOption(Fw, Number, {.Description = u"Option", .FilePathList = DevicePath, .VendorFlags = 0});
  BootOrder.push_back(Number);
  sim::PresetOrder(Fw, u"BootOrder", BootOrder);
}

void PenlowMachine::MakeNetworkBootAvailable() {
  SetNetworkBootSwitch(VENDOR_NETWORK_BOOT_ENABLED);
  // A legacy network option: a BBS node of device type 6.
  AddBootOption(1, sim::ByteWriter()
                       .U8(BBS_DEVICE_PATH).U8(BBS_BBS_DP).U16(9).U16(BBS_TYPE_EMBEDDED_NETWORK).U16(0).U8(0)
                       .U8(END_DEVICE_PATH_TYPE).U8(END_ENTIRE_DEVICE_PATH_SUBTYPE).U16(4)
                       .Take());
}

void PenlowMachine::SetSecurityOption(size_t Offset, UINT8 Value, size_t Size) {
  std::vector<uint8_t> Data(Size, 0);
  // An Offset outside the variable drops Value and stores zeros: Offset 5 with Size 4 gives four
  // zero bytes.
  if (Offset < Size) {
    Data[Offset] = Value;
  }
  Fw.Variables().Preset(OQ_SECURITY_OPTIONS_VARIABLE_NAME, gOqVariableGuid, kNvBsRt, Data);
}

void PenlowMachine::SetRecoveryHandle(const std::u16string &Name, UINT64 Value) {
  Fw.Variables().Preset(Name, gOqVariableGuid, OS_RECOVERY_HANDLE_ATTRIBUTES, sim::ByteWriter().U64(Value).Take());
}

void PenlowMachine::SetNoSetup(BOOLEAN Value) {
  Pcd.SetBoolEx(gPcdStartupMenuTokenSpaceGuid, PCD_STARTUP_MENU_NO_SETUP_TOKEN, Value);
}

void PenlowMachine::SetPlatformLang(const std::string &Tag) {
  std::vector<uint8_t> Data(Tag.begin(), Tag.end());
  // PlatformLang holds a null-terminated ASCII tag, so "fr-FR" is stored as six bytes.
  Data.push_back(0);
  Fw.Variables().Preset(u"PlatformLang", gEfiGlobalVariableGuid, kNvBsRt, Data);
}

void PenlowMachine::RegisterProviderPackage() {
  auto Array = sim::BuildPackageArray({
      sim::BuildStringPackage("en-US", {u"English", u"Extension F4", u"Extension F5", u"Extension F6",
                                        u"Extension F7", u"Extension F8"}),
      sim::BuildStringPackage("de-DE", {u"Deutsch", u"Erweiterung F4", u"Erweiterung F5", u"Erweiterung F6",
                                        u"Erweiterung F7", u"Erweiterung F8"}),
  });
  // A failed ASSERT leaves this function but not its caller, so InstallAllExtensions would still
  // go on to install its records.
  ASSERT_NE(HiiAddPackages(&kProviderPackageGuid, nullptr, Array.data(), nullptr), nullptr) << Hii.LastRefusal();
}

void PenlowMachine::InstallAllExtensions() {
  RegisterProviderPackage();
  for (size_t Slot = 0; Slot < STARTUP_MENU_EXTENSION_COUNT; Slot++) {
    // String 1 is the language name, so slot 0 takes ID 2 and slot 2 takes ID 4, "Extension F6".
    Extensions.push_back(std::make_unique<ExtensionRecord>(Fw, Slot, kProviderPackageGuid, UINT16(2 + Slot)));
  }
}

// Reads the generated bytes directly instead of asking the HII database, so the expected text does
// not depend on the path under test.
std::u16string PenlowMachine::PenlowText(const std::string &Language, EFI_STRING_ID Id) {
  // The generated set: a UINT32 size, then the string packages back to back.
  std::span<const uint8_t> Set(gStartupMenuStrings, gStartupMenuStringsSize);
  size_t Offset = 4;
  while (Offset + 4 <= Set.size()) {
    // A package header starts with a 24-bit little-endian length that includes the header; the
    // fourth byte is the package type and stays out of it.
    size_t Length = Set[Offset] | (Set[Offset + 1] << 8) | (Set[Offset + 2] << 16);
    // A length below 4 is shorter than its own header, and 0 would keep the loop in place for
    // ever; one past the end would read outside the set.
    if (Length < 4 || Offset + Length > Set.size()) {
      break;
    }
    auto Package = sim::ParseStringPackage(Set.subspan(Offset, Length));
    if (Package && Package->Language == Language) {
      auto It = Package->Strings.find(Id);
      // An unknown ID yields a visible marker that then fails the caller's comparison.
      return It == Package->Strings.end() ? u"<missing>" : It->second;
    }
    Offset += Length;
  }
  ADD_FAILURE() << "no " << Language << " package in Penlow's set";
  return u"";
}

}  // namespace penlowtest
