// Booting an option on a disk that carries a BitLocker volume: the boot
// state switched around the start (or the legacy hand-off) and put back, and
// the USB host controllers connected once for such a disk.
#include "BlockDevice.h"
#include "BootExecutionSimTest.h"
#include "BootHookStandIns.h"
#include "Disks.h"
#include "FileSystem.h"
#include "Pci.h"
#include "PlatformSettings.h"
#include "boot/BootMode.h"

using namespace oqtest;

namespace {

constexpr const char16_t *kLoaderName = u"\\EFI\\Microsoft\\Boot\\bootmgfw.efi";
// Has to differ from BOOT_STATE_ENCRYPTED_DISK_BOOT, or a switch and its undoing could not be
// seen.
constexpr UINT32 kPlatformState = 7;

// The port goes in as decimal digits behind 0x, so Port has to be 0 to 9: a 10 would be read as
// 16.
std::string SataPort(int Port) {
  return "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x" + std::to_string(Port) + ",0xFFFF,0x0)";
}
// Number, signature, start and size repeat the second partition of the disk built below, and must
// change with it.
constexpr const char *kSystemPartition = "HD(2,MBR,0x4F510001,0x1000,0x800)";

// A fixed disk with two MBR partitions; the second holds the loader's file
// system and, on an encrypted disk, a BitLocker volume boot sector.
struct MbrDiskWithLoader {
  // Members are destroyed in reverse order: the file system goes before the partition, and the
  // partition before the disk it was built on.
  std::unique_ptr<sim::BlockDevice> Whole, Part;
  std::unique_ptr<sim::SimpleFileSystem> Files;
  MbrDiskWithLoader(sim::Firmware &Fw, int Port, bool Encrypted, const std::vector<uint8_t> &Loader) {
    // Of the 8192 blocks, the partitions take 0x800 to 0xFFF and 0x1000 to 0x17FF.
    sim::DiskImage Image = sim::MbrDisk(8192, {{0x07, 0x800, 0x800}, {0x07, 0x1000, 0x800}}, 0x4F510001);
    Image.Write(0x800, sim::NtfsBootSector({}));
    // The first sector of the second partition is the one difference between an encrypted and a
    // plain disk here. The loader is added to the simulated file system separately, so it can be
    // read in both cases.
    if (Encrypted) {
      Image.Write(0x1000, sim::EncryptedVolumeBootSector());
    }
    // The image is moved away, so all sectors have to be written before this.
    Whole = std::make_unique<sim::BlockDevice>(Fw, P(SataPort(Port)), std::move(Image));
    Part = std::make_unique<sim::BlockDevice>(Fw, *Whole, 0x1000, 0x800, sim::DeviceNodeFromText(kSystemPartition));
    Files = std::make_unique<sim::SimpleFileSystem>(Fw, *Part);
    Files->AddFile(kLoaderName, Loader);
  }
};

class EncryptedDiskBootTest : public BootExecutionTest {
 protected:
  EncryptedDiskBootTest() {
    Loader = fw.Images().AddScripted("bootmgfw", [this](const sim::ScriptedStart &) {
      StateDuringBoot = State ? std::optional<UINT32>(State->State) : std::nullopt;
      return sim::ScriptedResult{};
    });
    // The defaults meet the setting and factory-flag conditions for a switch, so a test changes
    // just the one it is about.
    Pcd.SetBool(PCD_ENCRYPTED_DISK_STATE_SWITCH_TOKEN, true);
    Pcd.SetBool(PCD_ENCRYPTED_DISK_USB_CONNECTED_TOKEN, false);
    SetFactoryFlags(20, 1);
  }
  // The flag is byte 19, so 20 bytes is the shortest variable that holds it. With 19 bytes the
  // Flag argument is dropped.
  void SetFactoryFlags(size_t Size, uint8_t Flag) {
    Bytes Flags(Size, 0);
    if (Size > 19) {
      Flags[19] = Flag;
    }
    fw.Variables().Preset(FACTORY_CONFIG_FLAGS_VARIABLE_NAME, gFactoryConfigFlagsVariableGuid, NV_BS_RT, Flags);
  }
  // The disks are held by pointer, so the returned reference survives later additions. It ends
  // when Disks is cleared.
  MbrDiskWithLoader &AddDisk(int Port, bool Encrypted) {
    // The stub bytes tie the file on the disk to the scripted loader, so booting the file runs the
    // script above.
    Disks.push_back(std::make_unique<MbrDiskWithLoader>(fw, Port, Encrypted, fw.Images().StubBytes(Loader)));
    return *Disks.back();
  }
  Option DiskOption(int Port) {
    Option O(1, SataPort(Port) + "/" + kSystemPartition + "/\\EFI\\Microsoft\\Boot\\bootmgfw.efi", LOAD_OPTION_ACTIVE,
             VENDOR_DEVICE_CLASS_FIXED);
    return O;
  }
  // A legacy option of the disk on Port: the BBS node, then the disk's path.
  Option LegacyOption(int Port) {
    Option O(0x10, "BBS(HD,Disk,0x0)/" + SataPort(Port), LOAD_OPTION_ACTIVE, VENDOR_DEVICE_CLASS_FIXED);
    O.BbsIndex(2);
    return O;
  }

  std::shared_ptr<sim::ScriptedImage> Loader;
  std::vector<std::unique_ptr<MbrDiskWithLoader>> Disks;
  // Holds a value while the protocol is present; an empty optional stands for a platform without
  // it.
  std::optional<sim::BootStateStandIn> State;
  std::optional<UINT32> StateDuringBoot;
};

// The first case meets every condition, and each further case takes one away. The boot itself has
// to succeed in all of them.
TEST_F(EncryptedDiskBootTest, StateIsSwitchedForTheBootAndPutBack) {
  struct {
    const char *Name;
    bool Encrypted;
    size_t FlagsSize;
    uint8_t Flag;
    bool Setting;
    bool Protocol;
    bool Switched;
  } Cases[] = {
      {"encrypted disk, factory flag, setting on", true, 20, 1, true, true, true},
      {"plain disk", false, 20, 1, true, true, false},
      {"factory flag clear", true, 20, 0, true, true, false},
      {"factory variable too short for the flag", true, 19, 1, true, true, false},
      {"setting off", true, 20, 1, false, true, false},
      {"no boot state protocol", true, 20, 1, true, false, false},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The old disk goes first, as the new one uses the same port and therefore the same device
    // path.
    Disks.clear();
    AddDisk(1, Case.Encrypted);
    SetFactoryFlags(Case.FlagsSize, Case.Flag);
    Pcd.SetBool(PCD_ENCRYPTED_DISK_STATE_SWITCH_TOKEN, Case.Setting);
    ForgetBootStateProtocol();
    State.reset();
    if (Case.Protocol) {
      State.emplace(fw, kPlatformState);
    }
    // Cleared so that a loader that did not run cannot pass with the state noted in the previous
    // case.
    StateDuringBoot.reset();

    Option Entry = DiskOption(1);
    BootLoadOption(Entry.Get());

    EXPECT_EQ(Entry.Entry.BootStatus, EFI_SUCCESS);
    // Without the protocol there is no state to compare; the successful boot above is the whole
    // expectation.
    if (!Case.Protocol) {
      continue;
    }
    // An empty optional equals neither value, so this also proves that the loader ran.
    EXPECT_EQ(StateDuringBoot, Case.Switched ? BOOT_STATE_ENCRYPTED_DISK_BOOT : kPlatformState);
    EXPECT_EQ(State->State, kPlatformState);
    const std::vector<UINT32> Switch = {BOOT_STATE_ENCRYPTED_DISK_BOOT, kPlatformState};
    // The list is compared in full: one switch and one return in that order, or no call that sets
    // a state at all.
    EXPECT_EQ(State->StatesSet(), Case.Switched ? Switch : std::vector<UINT32>());
  }
}

TEST_F(EncryptedDiskBootTest, NoSwitchWhenTheLoadFailsOrTheStateCannotBeRead) {
  MbrDiskWithLoader &Disk = AddDisk(1, true);
  State.emplace(fw, kPlatformState);
  Disk.Files->Remove(kLoaderName);
  Option Missing = DiskOption(1);
  BootLoadOption(Missing.Get());
  EXPECT_EQ(Missing.Entry.BootStatus, EFI_NOT_FOUND);
  // No call of any kind: the protocol is not even asked for the state until the image has been
  // loaded.
  EXPECT_TRUE(State->Calls.empty());

  // A state that cannot be read could not be put back: it is not switched.
  Disk.Files->AddFile(kLoaderName, fw.Images().StubBytes(Loader));
  State->GetState.Otherwise(EFI_DEVICE_ERROR);
  Option Entry = DiskOption(1);
  BootLoadOption(Entry.Get());
  EXPECT_EQ(Entry.Entry.BootStatus, EFI_SUCCESS);
  // Here the failed read is expected among the calls, so only the states set are checked.
  EXPECT_TRUE(State->StatesSet().empty());
}

TEST_F(EncryptedDiskBootTest, LegacyBootOfTheDiskIsBracketedToo) {
  // Static because the hook captures nothing and can reach only variables that outlive the stack
  // frame.
  static sim::BootStateStandIn *Seen;
  static std::optional<UINT32> DuringHook;
  AddDisk(1, true);
  State.emplace(fw, kPlatformState);
  Seen = &*State;
  // Cleared by hand, since a static keeps its value when the test is repeated in one process.
  DuringHook.reset();

  // Even without a legacy boot operation the switched state is put back.
  Option Unsupported = LegacyOption(1);
  BootLoadOption(Unsupported.Get());
  EXPECT_EQ(Unsupported.Entry.BootStatus, EFI_UNSUPPORTED);
  EXPECT_EQ(State->StatesSet(), (std::vector<UINT32>{BOOT_STATE_ENCRYPTED_DISK_BOOT, kPlatformState}));

  LegacyBootHook = [](BootOptionEntry *Entry) {
    DuringHook = Seen->State;
    // An error on purpose: it shows that the state is put back after a failed hand-off, and that
    // the hook's status is what the option ends up with.
    Entry->BootStatus = EFI_NOT_FOUND;
  };
  Option Entry = LegacyOption(1);
  BootLoadOption(Entry.Get());
  EXPECT_EQ(DuringHook, BOOT_STATE_ENCRYPTED_DISK_BOOT);
  EXPECT_EQ(State->State, kPlatformState);
  EXPECT_EQ(Entry.Entry.BootStatus, EFI_NOT_FOUND);
}

// A USB host controller with a bus driver that starts on it at every
// connect. The driver stays with the boot's handle database, so the
// controller lives as long as the test.
struct UsbHost {
  std::unique_ptr<sim::PciRootBridge> Root;
  // A pointer so that a test can take the controller away while the driver stays registered.
  std::unique_ptr<sim::PciDevice> Xhci;
  unsigned Starts = 0;
  explicit UsbHost(sim::Firmware &Fw) {
    Root = std::make_unique<sim::PciRootBridge>(Fw);
    sim::PciDevice::Options O;
    O.Device = 0x14;
    // Class 0x0C, subclass 0x03 and interface 0x30 mark the device as an xHCI USB controller.
    Xhci = std::make_unique<sim::PciDevice>(Fw, *Root, sim::PciConfig::Endpoint(0x8086, 0xA36D, 0x0C, 0x03, 0x30), O);
    sim::Driver D;
    D.Name = "usb bus";
    // Both callbacks hold this object's address, so it must stay where it is while the driver is
    // registered. The null test covers a controller that has been taken away.
    D.Supported = [this](EFI_HANDLE, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
      return Xhci && Controller == Xhci->Handle() ? EFI_SUCCESS : EFI_UNSUPPORTED;
    };
    D.Start = [this](EFI_HANDLE, EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL *) {
      // Counts the connects that reached the driver, since it accepts a start each time.
      Starts++;
      return EFI_SUCCESS;
    };
    Fw.Handles().AddDriver(D);
  }
};

TEST_F(EncryptedDiskBootTest, UsbHostControllersAreConnectedOnceForAnEncryptedDisk) {
  struct {
    const char *Name;
    bool Encrypted;
    uint8_t CmosByte;
    bool AlreadySet;
    bool UsbHostPresent;  // the last case takes the controller away
    bool Connected;       // the controllers were connected and the setting is set
  } Cases[] = {
      {"encrypted disk, boot-mode flag set", true, 0x01, false, true, true},
      {"plain disk", false, 0x01, false, true, false},
      {"boot-mode flag clear", true, 0x00, false, true, false},
      {"setting already set", true, 0x01, true, true, false},
      {"no USB host controller to connect", true, 0x01, false, false, false},
  };
  // One host serves all cases. The case without a controller destroys it for good, so it has to
  // stay last.
  UsbHost Usb(fw);
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Disks.clear();
    AddDisk(1, Case.Encrypted);
    Cmos.Set(BOOT_MODE_CMOS_INDEX, Case.CmosByte);
    Pcd.SetBool(PCD_ENCRYPTED_DISK_USB_CONNECTED_TOKEN, Case.AlreadySet);
    if (!Case.UsbHostPresent) {
      Usb.Xhci.reset();
    }
    // Cleared just before the boot, so that starts caused by the setup do not count.
    Usb.Starts = 0;

    Option Entry = DiskOption(1);
    BootLoadOption(Entry.Get());

    EXPECT_EQ(Entry.Entry.BootStatus, EFI_SUCCESS);
    // When no controller was there to connect, the setting stays clear even though disk and flag
    // ask for it. When it was set before, it stays set.
    EXPECT_EQ(Pcd.Bool(PCD_ENCRYPTED_DISK_USB_CONNECTED_TOKEN), Case.Connected || Case.AlreadySet);
    // Exactly one start per boot that connects, and none when the setting says it was already
    // done.
    EXPECT_EQ(Usb.Starts, Case.Connected ? 1u : 0u);
  }
}

}  // namespace
