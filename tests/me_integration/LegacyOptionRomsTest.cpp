// The legacy option ROM hooks over a simulated legacy BIOS that records its
// CheckPciRom and InstallPciRom calls: stored ROM images from raw sections of
// firmware files in Tarvik's own volume and in others, and the add-in
// devices' own ROMs on several buses and classes. Only the simulator has a
// legacy BIOS; OVMF has none.
#include <memory>
#include <set>
#include <string>

#include "HookTableMachine.h"
#include "ImageGuids.h"
#include "Legacy.h"
#include "OptionRomBytes.h"
#include "Sweep.h"
#include "VendorVariables.h"

namespace tarviktest {
namespace {

constexpr UINT16 kIntel = 0x8086;
constexpr UINT16 kNic = 0x1533;
constexpr UINT16 kSecondNic = 0x1539;

sim::FvFile RomFile(const EFI_GUID &Name, std::vector<sim::FvSection> Sections) {
  sim::FvFile File;
  File.Name = Name;
  File.Type = EFI_FV_FILETYPE_FREEFORM;
  File.Sections = std::move(Sections);
  return File;
}

// Wraps one image in a single raw section. The case with an empty section spells out
// std::vector<uint8_t>{} so that this overload is chosen; a bare {} would not say which one is
// meant.
sim::FvFile RomFile(const EFI_GUID &Name, const std::vector<uint8_t> &Image) {
  return RomFile(Name, {{EFI_SECTION_RAW, Image}});
}

// A machine with a legacy BIOS, Tarvik's own volume, a second volume and
// PCI functions, on the firmware given (one per case of a table).
struct RomMachine {
  explicit RomMachine(sim::Firmware &F) : Fw(F), Tarvik(F) {}

  // The caller must keep the returned pointer for as long as the function should exist, since
  // dropping it destroys the simulated device.
  std::unique_ptr<sim::PciDevice> Add(UINT8 Bus, UINT8 Device, UINT16 Vendor, UINT16 Id, UINT8 Base, UINT8 Sub,
                                      std::vector<uint8_t> Rom = {}) {
    return std::make_unique<sim::PciDevice>(
        Fw, Tarvik.Root, sim::PciConfig::Endpoint(Vendor, Id, Base, Sub),
        sim::PciDevice::Options{.Bus = Bus, .Device = Device, .RomImage = std::move(Rom)});
  }
  // Tarvik is loaded from Own, which is what makes that volume its own in the cases below. Files
  // must be added before this call if they are to be present during start-up. A failed ASSERT
  // leaves only this method, not the calling test.
  void Start() {
    ASSERT_NE(Tarvik.LoadTarvikFrom(Own), nullptr);
    ASSERT_EQ(Tarvik.StartTarvik(), EFI_SUCCESS);
    ASSERT_NE(Bds.Table()->InstallStoredOptionRoms, nullptr);
  }
  BdsHookTable &Hooks() { return *Bds.Table(); }
  // The calls made from the First-th on.
  std::vector<sim::OptionRomCall> Calls(size_t First = 0) const {
    // First must not exceed the number of recorded calls, or the range would start past its end.
    return {Bios.RomCalls().begin() + First, Bios.RomCalls().end()};
  }

  // Members are built from top to bottom, and those below take this reference, so it has to stay
  // first.
  sim::Firmware &Fw;
  sim::BdsHookTableStandIn Bds{Fw};
  TarvikMachine Tarvik;
  sim::LegacyBios Bios{Fw};
  sim::FirmwareVolume Own{Fw};
  sim::FirmwareVolume Other{Fw, {.Base = 0xFF000000}};
};

// ---- Stored images ----------------------------------------------------------

// An installation as a test reads it: the device and the image's tag byte.
struct Installed {
  std::string Device;
  UINT8 Tag;
  bool operator==(const Installed &) const = default;
};
// Lets a failed comparison print readable entries; the tag is cast because a UINT8 would be
// written as a character.
std::ostream &operator<<(std::ostream &Out, const Installed &I) {
  return Out << "{" << I.Device << ", 0x" << std::hex << unsigned(I.Tag) << "}";
}

struct StoredCase {
  std::string Name;
  std::function<void(RomMachine &)> Arrange;
  std::vector<Installed> Expected;
};

// The tag tells otherwise equal images apart; the test reads it back from offset 0x1FF, the last
// byte of the first 512.
const std::vector<uint8_t> kNicRom = OptionRom(kIntel, kNic, {.Tag = 0xA1});

// Each case puts files into one or both volumes, starts Tarvik and calls the hook once. The
// recorded installations are then reduced to device name and image tag, and compared in order.
TEST(LegacyOptionRomsTest, StoredImagesAreInstalledForTheDevicesTheyName) {
  const std::vector<StoredCase> Cases = {
      {"file 0 in Tarvik's volume names the device",
       [](RomMachine &M) { M.Own.AddFile(RomFile(gOptionRomFile0Guid, kNicRom)); },
       {{"nic", 0xA1}}},
      {"file 0 only in another volume",
       [](RomMachine &M) { M.Other.AddFile(RomFile(gOptionRomFile0Guid, kNicRom)); },
       {{"nic", 0xA1}}},
      {"file 0 in both volumes: Tarvik's own first",
       [](RomMachine &M) {
         // The other volume is filled first and its image has a different tag, so the expected
         // 0xA1 can come neither from the order of adding nor from the wrong volume.
         M.Other.AddFile(RomFile(gOptionRomFile0Guid, OptionRom(kIntel, kNic, {.Tag = 0xB2})));
         M.Own.AddFile(RomFile(gOptionRomFile0Guid, kNicRom));
       },
       {{"nic", 0xA1}}},
      {"a revision 3 list names both network controllers, each gets its own copy",
       [](RomMachine &M) {
         // No device here has the ID 0x15B7, so both matches must come from the list. The list
         // names the second controller first, yet the installations are expected in the order of
         // the devices.
         M.Own.AddFile(
             RomFile(gOptionRomFile0Guid, OptionRom(kIntel, 0x15B7, {.DeviceList = {kSecondNic, kNic}, .Tag = 0xC3})));
       },
       {{"nic", 0xC3}, {"second nic", 0xC3}}},
      {"an EFI image (code type 3) with matching IDs",
       [](RomMachine &M) { M.Own.AddFile(RomFile(gOptionRomFile0Guid, OptionRom(kIntel, kNic, {.CodeType = 3}))); },
       {}},
      {"another vendor's image",
       [](RomMachine &M) { M.Own.AddFile(RomFile(gOptionRomFile0Guid, OptionRom(0x10EC, kNic))); },
       {}},
      {"file 1 is off from the start", [](RomMachine &M) { M.Own.AddFile(RomFile(gOptionRomFile1Guid, kNicRom)); }, {}},
      {"the image is not the file's first raw section",
       [](RomMachine &M) {
         // The matching image sits in the second raw section. Only the first one counts, and that
         // names another vendor, so nothing is installed.
         M.Own.AddFile(
             RomFile(gOptionRomFile0Guid, {{EFI_SECTION_RAW, OptionRom(0x10EC, 0x8168)}, {EFI_SECTION_RAW, kNicRom}}));
       },
       {}},
      {"no raw section",
       [](RomMachine &M) {
         // The bytes would match, but they are in a section of another type.
         M.Own.AddFile(RomFile(gOptionRomFile0Guid, {{EFI_SECTION_PE32, kNicRom}}));
       },
       {}},
      {"an empty raw section",
       [](RomMachine &M) { M.Own.AddFile(RomFile(gOptionRomFile0Guid, std::vector<uint8_t>{})); },
       {}},
      {"an unreadable file in Tarvik's volume, a good one in the other",
       [](RomMachine &M) {
         // The unreadable copy is tagged 0xB2 and the good one 0xA1, so the result proves that the
         // search went on to the other volume after the read error.
         M.Own.AddFile(RomFile(gOptionRomFile0Guid, OptionRom(kIntel, kNic, {.Tag = 0xB2})));
         M.Own.FailReadsOf(gOptionRomFile0Guid, EFI_DEVICE_ERROR);
         M.Other.AddFile(RomFile(gOptionRomFile0Guid, kNicRom));
       },
       {{"nic", 0xA1}}},
  };
  for (const StoredCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each case needs its own firmware, because files, devices and recorded calls would otherwise
    // carry over into the next one.
    OnFreshMachine([&](sim::Firmware &Fw) {
      RomMachine M(Fw);
      auto Nic = M.Add(3, 0x00, kIntel, kNic, 0x02, 0x00);
      auto SecondNic = M.Add(4, 0x01, kIntel, kSecondNic, 0x02, 0x00);
      // No case's image matches this controller; an installation for it would show up as "other"
      // and fail the comparison.
      auto Sata = M.Add(0, 0x17, kIntel, 0xA352, 0x01, 0x06);
      C.Arrange(M);
      M.Start();
      ASSERT_EQ(M.Hooks().InstallStoredOptionRoms(TRUE), EFI_SUCCESS);
      std::vector<Installed> Seen;
      for (const sim::OptionRomCall &Call : M.Calls()) {
        // An ASSERT inside the lambda ends only this case; the loop goes on with the next.
        ASSERT_TRUE(Call.Install) << "stored images are installed without a check";
        EXPECT_EQ(Call.Flags, 0u);
        ASSERT_NE(Call.RomImage, nullptr);
        // The image stays with the legacy BIOS, whole.
        Fw.Pool().Keep(const_cast<void *>(Call.RomImage));
        // Reads the header and tag through the recorded pointer: 0x55 is the first byte of the
        // option ROM signature, and the tag is at 0x1FF.
        const auto *Bytes = static_cast<const uint8_t *>(Call.RomImage);
        EXPECT_EQ(Bytes[0], 0x55);
        Seen.push_back({Call.PciHandle == Nic->Handle()         ? "nic"
                        : Call.PciHandle == SecondNic->Handle() ? "second nic"
                                                                : "other",
                        Bytes[0x1FF]});
      }
      EXPECT_EQ(Seen, C.Expected);
      if (Seen.size() == 2) {
        // One file serves two devices here, and each must get a buffer of its own.
        EXPECT_NE(M.Calls()[0].RomImage, M.Calls()[1].RomImage);
      }
    });
  }
}

TEST(LegacyOptionRomsTest, SwitchedOffTheFilesStayOffAndOnAgainEachCallInstallsAnew) {
  OnFreshMachine([](sim::Firmware &Fw) {
    RomMachine M(Fw);
    auto Nic = M.Add(3, 0x00, kIntel, kNic, 0x02, 0x00);
    M.Own.AddFile(RomFile(gOptionRomFile0Guid, kNicRom));
    M.Start();
    // Installed matching images stay installed; a second call installs again.
    ASSERT_EQ(M.Hooks().InstallStoredOptionRoms(TRUE), EFI_SUCCESS);
    ASSERT_EQ(M.Hooks().InstallStoredOptionRoms(TRUE), EFI_SUCCESS);
    ASSERT_EQ(M.Calls().size(), 2u);
    for (const auto &Call : M.Calls()) {
      Fw.Pool().Keep(const_cast<void *>(Call.RomImage));
    }
    EXPECT_NE(M.Calls()[0].RomImage, M.Calls()[1].RomImage) << "each from a fresh read of the file";
  });
  OnFreshMachine([](sim::Firmware &Fw) {
    RomMachine M(Fw);
    auto Nic = M.Add(3, 0x00, kIntel, kNic, 0x02, 0x00);
    M.Own.AddFile(RomFile(gOptionRomFile0Guid, kNicRom));
    M.Own.AddFile(RomFile(gOptionRomFile1Guid, kNicRom));
    M.Start();
    // Switching off comes first, and the later call with TRUE must not undo it. Both files are
    // present, so an empty call list cannot be due to missing images.
    EXPECT_EQ(M.Hooks().InstallStoredOptionRoms(FALSE), EFI_SUCCESS);
    EXPECT_EQ(M.Hooks().InstallStoredOptionRoms(TRUE), EFI_SUCCESS);
    EXPECT_TRUE(M.Calls().empty());
    // Only raw sections are ruled out, as Tarvik itself was loaded from this volume and other
    // reads may be recorded.
    for (const sim::FvRead &Read : M.Own.Reads()) {
      EXPECT_NE(Read.SectionType, EFI_SECTION_RAW) << "no image is even read";
    }
  });
}

// ---- The add-in devices' own ROMs --------------------------------------------

struct AddInCase {
  std::string Name;
  BOOLEAN StorageAllowed;
  BOOLEAN OthersAllowed;
  // Without a value the variable is removed, which is a different case from one that is present
  // but too short.
  std::optional<std::vector<uint8_t>> DeviceOptions;
  // A set, so the cases fix which devices are served but not in what order.
  std::set<std::string> Installed;
  bool Unreadable = false;  // OQ_DeviceOptions fails its read
};

class AddInOptionRomsTest : public HookTableTest {
 protected:
  AddInOptionRomsTest() {
    // One image serves every device although their IDs start at 0x1000, so the expected choice
    // rests on class, bus and the presence of a ROM, not on a match with the image's IDs.
    const std::vector<uint8_t> Rom = OptionRom(kIntel, kNic);
    struct Spec {
      std::string Name;
      UINT8 Bus, Device, Base, Sub;
      bool Rom;
    };
    // Device numbers differ, so that every function has a path of its own.
    const std::vector<Spec> Specs = {
        {"vga", 1, 0x01, 0x03, 0x00, true},
        {"xga", 1, 0x02, 0x03, 0x02, true},
        {"other display", 1, 0x03, 0x03, 0x80, true},
        {"3d display", 1, 0x04, 0x03, 0x82, true},
        {"pre-2.0 vga", 1, 0x05, 0x00, 0x01, true},
        {"sata", 2, 0x06, 0x01, 0x06, true},
        {"sata without rom", 2, 0x07, 0x01, 0x06, false},
        {"ethernet", 3, 0x08, 0x02, 0x00, true},
        {"wireless", 3, 0x09, 0x02, 0x80, true},
        {"i2o", 4, 0x0A, 0x0E, 0x00, true},
        {"usb", 5, 0x0B, 0x0C, 0x03, true},
        {"on-board sata", 0, 0x17, 0x01, 0x06, true},
        {"on-board ethernet", 0, 0x19, 0x02, 0x00, true},
    };
    for (const Spec &S : Specs) {
      // The device ID is 0x1000 plus the position in the list. That position matters elsewhere
      // too: a later test takes "sata" from index 5, so new entries belong after it.
      Devices.push_back(std::make_unique<sim::PciDevice>(
          fw, Root, sim::PciConfig::Endpoint(kIntel, 0x1000 + UINT16(Devices.size()), S.Base, S.Sub),
          sim::PciDevice::Options{.Bus = S.Bus, .Device = S.Device, .RomImage = S.Rom ? Rom : std::vector<uint8_t>{}}));
      Names[Devices.back()->Handle()] = S.Name;
    }
  }

  // The devices that got CheckPciRom then InstallPciRom (with the check's
  // flags, the device's own image) from the First-th call on; fails on any
  // other pattern.
  std::set<std::string> InstalledSince(size_t First) {
    std::set<std::string> Out;
    const auto &Calls = Bios.RomCalls();
    // Calls come in pairs, the check at an even offset from First and its installation right after
    // it; First must therefore lie on a pair boundary.
    for (size_t I = First; I < Calls.size(); I += 2) {
      EXPECT_FALSE(Calls[I].Install);
      if (I + 1 >= Calls.size()) {
        // ASSERT macros need a function returning void, so the failure is added by hand and the
        // loop left before it reads past the end.
        ADD_FAILURE() << "a check without its installation";
        break;
      }
      EXPECT_TRUE(Calls[I + 1].Install);
      EXPECT_EQ(Calls[I + 1].PciHandle, Calls[I].PciHandle);
      EXPECT_EQ(Calls[I].RomImage, nullptr);
      EXPECT_EQ(Calls[I + 1].RomImage, nullptr) << "the device's own ROM";
      // The flags reported by the check must be handed on unchanged to the installation.
      EXPECT_EQ(Calls[I + 1].Flags, Calls[I].Flags);
      Out.insert(Names[Calls[I].PciHandle]);
    }
    return Out;
  }
  // Devices whose decoding was switched on, and with what.
  std::set<std::string> Enabled() {
    // Attribute calls accumulate over the whole test, so this is the union of all dispatches so
    // far, not the result of the last one.
    std::set<std::string> Out;
    for (const auto &D : Devices) {
      for (const auto &Call : D->AttributeCalls()) {
        EXPECT_EQ(Call.Operation, EfiPciIoAttributeOperationEnable);
        EXPECT_EQ(Call.Attributes, 0x700u);
        Out.insert(Names[D->Handle()]);
      }
    }
    return Out;
  }

  sim::LegacyBios Bios{fw};
  std::vector<std::unique_ptr<sim::PciDevice>> Devices;
  std::map<EFI_HANDLE, std::string> Names;
};

// Storage here means "sata" and "i2o". Devices on bus 0, the one without a ROM, and the VGA, XGA,
// other-display and pre-2.0 VGA functions are never chosen. The byte at index 3 of
// OQ_DeviceOptions bars Ethernet when it is not zero: {0, 0, 0, 1} drops "ethernet" but keeps
// "wireless", {1, 1, 1, 0, 1} bars nothing, and {1, 1, 1} has no such byte.
TEST_F(AddInOptionRomsTest, TheClassAndTheSwitchesChooseTheAddInDevices) {
  StartWithHooks();
  const std::vector<AddInCase> Cases = {
      {"nothing allowed", FALSE, FALSE, std::nullopt, {}},
      {"storage only", TRUE, FALSE, std::nullopt, {"sata", "i2o"}},
      {"the others, OQ_DeviceOptions absent", FALSE, TRUE, std::nullopt, {"3d display", "ethernet", "wireless", "usb"}},
      {"the others, Ethernet barred", FALSE, TRUE, std::vector<uint8_t>{0, 0, 0, 1}, {"3d display", "wireless", "usb"}},
      {"the others, Ethernet not barred",
       FALSE,
       TRUE,
       std::vector<uint8_t>{1, 1, 1, 0, 1},
       {"3d display", "ethernet", "wireless", "usb"}},
      {"a variable too short for the bar",
       FALSE,
       TRUE,
       std::vector<uint8_t>{1, 1, 1},
       {"3d display", "ethernet", "wireless", "usb"}},
      {"everything, Ethernet barred",
       TRUE,
       TRUE,
       std::vector<uint8_t>{0, 0, 0, 0xFF},
       {"sata", "i2o", "3d display", "wireless", "usb"}},
      {"an unreadable bar bars nothing",
       FALSE,
       TRUE,
       std::vector<uint8_t>{0, 0, 0, 1},
       {"3d display", "ethernet", "wireless", "usb"},
       true},
  };
  for (const AddInCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    // All cases share one machine, so a read failure set by one case must be cleared before the
    // next.
    fw.Variables().ClearReadFailures();
    if (C.DeviceOptions) {
      SetVariable(OQ_DEVICE_OPTIONS_VARIABLE_NAME, gOqVariableGuid, *C.DeviceOptions);
    } else {
      // Removes the value an earlier case may have stored; otherwise "absent" would not be tested.
      fw.Variables().Remove(OQ_DEVICE_OPTIONS_VARIABLE_NAME, gOqVariableGuid);
    }
    if (C.Unreadable) {
      fw.Variables().FailReadsOf(OQ_DEVICE_OPTIONS_VARIABLE_NAME);
    }
    // Earlier cases' calls stay in the record, so only those from here on belong to this case.
    size_t First = Bios.RomCalls().size();
    EXPECT_EQ(Hooks().DispatchAddInOptionRoms(C.StorageAllowed, C.OthersAllowed), EFI_SUCCESS);
    EXPECT_EQ(InstalledSince(First), C.Installed);
  }
  // Decoding is switched on for the chosen devices only.
  EXPECT_EQ(Enabled(), (std::set<std::string>{"sata", "i2o", "3d display", "ethernet", "wireless", "usb"}));
}

TEST_F(AddInOptionRomsTest, AFailingCheckOrInstallationDoesNotStopTheNextDevice) {
  StartWithHooks();
  EFI_HANDLE Sata = Devices[5]->Handle();
  // Guards the fixed index 5 against a change in the order of the device list.
  ASSERT_EQ(Names[Sata], "sata");
  Bios.OnCheckPciRom = [&](EFI_HANDLE H) -> std::pair<UINTN, EFI_STATUS> {
    if (H == Sata) {
      // The check fails for this one device and reports NO_ROM; the installation is still
      // expected, with those same flags.
      return {NO_ROM, EFI_UNSUPPORTED};
    }
    return {ROM_FOUND | VALID_LEGACY_ROM, EFI_SUCCESS};
  };
  EXPECT_EQ(Hooks().DispatchAddInOptionRoms(TRUE, FALSE), EFI_SUCCESS);
  EXPECT_EQ(InstalledSince(0), (std::set<std::string>{"sata", "i2o"})) << "the refusal is the legacy BIOS's to act on";
  // Index 0 is the check of "sata" and index 1 its installation, as that device is served before
  // "i2o".
  EXPECT_EQ(Bios.RomCalls()[1].Flags, UINTN(NO_ROM));
}

TEST_F(HookTableTest, WithoutALegacyBiosBothHooksReturnTheLookupFailureAtOnce) {
  // The plain hook fixture is used because AddInOptionRomsTest brings a legacy BIOS. This
  // controller has a ROM and would be a candidate, so the absence of accesses is not for want of a
  // device.
  sim::PciDevice Nic(fw, Root, sim::PciConfig::Endpoint(kIntel, kNic, 0x02, 0x00),
                     {.Bus = 3, .RomImage = OptionRom(kIntel, kNic)});
  StartWithHooks();
  // Counted after start-up, so that only accesses made by the two hooks can change the number.
  size_t Accesses = Root.Accesses().size();
  EXPECT_EQ(Hooks().InstallStoredOptionRoms(FALSE), EFI_NOT_FOUND);
  EXPECT_EQ(Hooks().DispatchAddInOptionRoms(TRUE, TRUE), EFI_NOT_FOUND);
  EXPECT_EQ(Root.Accesses().size(), Accesses) << "no device is looked at";
  EXPECT_TRUE(Nic.AttributeCalls().empty());
}

}  // namespace
}  // namespace tarviktest
