// The serial terminals' type for the platform's run and back, over a
// simulated terminal driver: it makes one terminal per serial device, of the
// type the remaining path names (PC-ANSI without one), and a console driver
// takes every terminal.
#include <list>
#include <set>
#include <string>
#include <vector>

#include "DevicePathFromText.h"
#include "DevicePathLib.h"
#include "MemoryAllocationLib.h"
#include "PathBytes.h"
#include "PathNodes.h"
#include "Protocol/SerialIo.h"
#include "Protocol/SimpleTextOut.h"
#include "SimTest.h"
#include "Terminals.h"
#include "Trace.h"
#include "UefiBootServicesTableLib.h"
#include "platform/BootManager/BootManager.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Switches simulated serial terminals to VT-UTF8 with SetTerminalType, brings them back with
// RestoreTerminalTypes, and checks the terminals, the console variables and the trace after each
// step. AddSerial makes a serial device and connects it. The terminal driver then adds a child
// handle whose path ends in the type, and the console driver takes that child. Both drivers keep
// their state in the fixture, in Terminals and Consoles, where the tests read it. The console
// variables have to be preset before the switch, because the new names are written into them.
constexpr UINT32 kNvBsRt = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr const char *kCom1 = "PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)";
constexpr const char *kCom2 = "PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x1)/Uart(115200,8,N,1)";
// A console without a serial part. It stands between the terminals in ConOut to show that renaming
// them leaves other instances alone.
constexpr const char *kDisplay = "PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)";

Bytes P(const std::string &Text) { return sim::DevicePathFromText(Text); }

// A multi-instance path of the given paths.
Bytes Instances(const std::vector<std::string> &Texts) {
  Bytes Out;
  for (const std::string &Text : Texts) {
    Bytes Path = P(Text);
    if (!Out.empty()) {
      // A path ends in a four-byte node of type, subtype and length, so the subtype is the third
      // byte from the end: index 37 of 40 bytes. Changing it turns the end of the path into the
      // end of an instance, and the next path can follow. The last path keeps its own end node and
      // closes the whole.
      Out[Out.size() - 3] = END_INSTANCE_DEVICE_PATH_SUBTYPE;
    }
    Out.insert(Out.end(), Path.begin(), Path.end());
  }
  return Out;
}

class TerminalTypeTest : public sim::SimTest {
 protected:
  // The drivers are registered before a test adds its first device, because AddSerial connects at
  // once and needs them.
  TerminalTypeTest() {
    fw.Handles().AddDriver(TerminalDriver());
    fw.Handles().AddDriver(ConsoleDriver());
    fw.Bus().AddPorts(PLATFORM_TRACE_PORT, 1, {nullptr, [this](UINT16, unsigned, UINT32 V) { Trace += char(V); }});
  }

  // A serial device with a terminal of the type TypeNode names on it.
  EFI_HANDLE AddSerial(const std::string &Path, const std::string &TypeNode) {
    EFI_HANDLE Handle = nullptr;
    // The null handle asks for a new one. The second Install below gets the same handle, so path
    // and serial interface end up on one device.
    EXPECT_EQ(fw.Handles().Install(&Handle, &gEfiDevicePathProtocolGuid, EFI_NATIVE_INTERFACE, Keep(P(Path))),
              EFI_SUCCESS);
    EXPECT_EQ(fw.Handles().Install(&Handle, &gEfiSerialIoProtocolGuid, EFI_NATIVE_INTERFACE, &SerialIo), EFI_SUCCESS);
    Bytes Node = P(TypeNode);
    // The node with the type is passed as the remaining path, from which the terminal driver takes
    // its type. TRUE connects recursively, so the console driver also gets to the new terminal.
    EXPECT_EQ(gBS->ConnectController(Handle, nullptr, (EFI_DEVICE_PATH_PROTOCOL *)Node.data(), TRUE), EFI_SUCCESS);
    return Handle;
  }

  // The text of a path (instances joined by commas).
  static std::string Text(const Bytes &Path) {
    // The converter returns a buffer from the pool, which has to be freed here. Narrowing to char
    // loses nothing for the plain ASCII of these paths.
    CHAR16 *Converted = ConvertDevicePathToText((const EFI_DEVICE_PATH_PROTOCOL *)Path.data(), FALSE, FALSE);
    std::string Out;
    for (const CHAR16 *C = Converted; C != nullptr && *C != 0; C++) {
      Out += char(*C);
    }
    FreePool(Converted);
    return Out;
  }
  // Sends a written path through the same conversion as a real one, so that both sides of a
  // comparison have the converter's spelling.
  static std::string Text(const std::string &Path) { return Text(P(Path)); }

  // The path of the terminal on Serial; empty without one.
  std::string TerminalOn(EFI_HANDLE Serial) {
    for (auto &[Child, Parent] : Terminals) {
      // The first match is enough, since the terminal driver refuses a second terminal on the same
      // serial device.
      if (Parent == Serial) {
        return Text(sim::PathBytes(fw.Handles().DevicePathOf(Child)));
      }
    }
    return {};
  }

  void PresetConsoles(const std::vector<std::string> &ConOut, const std::vector<std::string> &ConIn,
                      const std::vector<std::string> &ErrOut) {
    fw.Variables().Preset(u"ConOut", gEfiGlobalVariableGuid, kNvBsRt, Instances(ConOut));
    fw.Variables().Preset(u"ConIn", gEfiGlobalVariableGuid, kNvBsRt, Instances(ConIn));
    fw.Variables().Preset(u"ErrOut", gEfiGlobalVariableGuid, kNvBsRt, Instances(ErrOut));
  }

  // The result of the read is used without a check, so the variable must have been preset.
  std::string Console(const char16_t *Name) { return Text(fw.Variables().Read(Name, gEfiGlobalVariableGuid)->Data); }

  // The lines the platform traced so far.
  std::vector<std::string> TraceLines() const {
    std::vector<std::string> Lines;
    size_t Start = 0;
    // Takes finished lines only: "a\nb\nc" gives a and b, and the rest waits for its line break.
    for (size_t End; (End = Trace.find('\n', Start)) != std::string::npos; Start = End + 1) {
      Lines.push_back(Trace.substr(Start, End - Start));
    }
    return Lines;
  }

  // Owns the bytes of the installed paths. The handles are given pointers to them, so they stay
  // here until the fixture goes, and entries of a list do not move when others are added.
  std::list<Bytes> Paths;
  std::vector<std::pair<EFI_HANDLE, EFI_HANDLE>> Terminals;  // terminal, its serial device
  // The handles the console driver runs on at the moment.
  std::set<EFI_HANDLE> Consoles;
  // Counts starts and is not lowered by a stop. A terminal that was removed and made again
  // therefore shows here even when everything else looks as before.
  unsigned TerminalsMade = 0;
  std::string Trace;

 private:
  VOID *Keep(Bytes Path) { return Paths.emplace_back(std::move(Path)).data(); }

  sim::Driver TerminalDriver() {
    sim::Driver D;
    D.Name = "terminal";
    D.Supported = [this](EFI_HANDLE, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *Remaining) -> EFI_STATUS {
      VOID *Serial = nullptr;
      if (gBS->HandleProtocol(Controller, &gEfiSerialIoProtocolGuid, &Serial) != EFI_SUCCESS) {
        return EFI_UNSUPPORTED;
      }
      // The remaining path may be missing or at its end, which leaves the type to Start. Otherwise
      // it has to begin with a messaging vendor node, the kind that names a terminal type.
      if (Remaining != nullptr && !IsDevicePathEnd(Remaining) &&
          (DevicePathType(Remaining) != MESSAGING_DEVICE_PATH || DevicePathSubType(Remaining) != MSG_VENDOR_DP)) {
        return EFI_UNSUPPORTED;
      }
      for (auto &[Child, Parent] : Terminals) {
        if (Parent == Controller) {
          return EFI_ALREADY_STARTED;
        }
      }
      return EFI_SUCCESS;
    };
    D.Start = [this](EFI_HANDLE Driver, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *Remaining) -> EFI_STATUS {
      VOID *Serial = nullptr;
      // Opening by driver claims the serial interface for this driver. The claim lasts until Stop
      // closes it in the call without children.
      if (gBS->OpenProtocol(Controller, &gEfiSerialIoProtocolGuid, &Serial, Driver, Controller,
                            EFI_OPEN_PROTOCOL_BY_DRIVER) != EFI_SUCCESS) {
        return EFI_DEVICE_ERROR;
      }
      Bytes Node = P("VenPcAnsi()");
      if (Remaining != nullptr && !IsDevicePathEnd(Remaining)) {
        // Takes just the first node of the remaining path and adds an end node, because the node
        // alone would not be a complete path to append.
        Node.assign((uint8_t *)Remaining, (uint8_t *)Remaining + DevicePathNodeLength(Remaining));
        Node.insert(Node.end(), {0x7F, 0xFF, 0x04, 0x00});
      }
      EFI_HANDLE Child = nullptr;
      fw.Handles().Install(&Child, &gEfiDevicePathProtocolGuid, EFI_NATIVE_INTERFACE,
                           Keep(sim::AppendPath(sim::PathBytes(fw.Handles().DevicePathOf(Controller)), Node)));
      fw.Handles().Install(&Child, &gEfiSimpleTextOutProtocolGuid, EFI_NATIVE_INTERFACE, &TextOut);
      // Records the terminal as a child of the serial device. A disconnect finds the child through
      // this entry and hands it to Stop.
      gBS->OpenProtocol(Controller, &gEfiSerialIoProtocolGuid, &Serial, Driver, Child,
                        EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
      Terminals.push_back({Child, Controller});
      TerminalsMade++;
      return EFI_SUCCESS;
    };
    D.Stop = [this](EFI_HANDLE Driver, EFI_HANDLE Controller, UINTN Count, EFI_HANDLE *Children) -> EFI_STATUS {
      // A disconnect stops the children first and then calls once more with a count of zero. Only
      // that last call gives up the driver's own claim on the serial device.
      if (Count == 0) {
        return gBS->CloseProtocol(Controller, &gEfiSerialIoProtocolGuid, Driver, Controller);
      }
      for (UINTN Index = 0; Index < Count; Index++) {
        EFI_HANDLE Child = Children[Index];
        gBS->CloseProtocol(Controller, &gEfiSerialIoProtocolGuid, Driver, Child);
        // The path is looked up before anything is uninstalled, since the uninstall needs the same
        // pointer that was installed.
        EFI_DEVICE_PATH_PROTOCOL *Path = fw.Handles().DevicePathOf(Child);
        fw.Handles().Uninstall(Child, &gEfiSimpleTextOutProtocolGuid, &TextOut);
        fw.Handles().Uninstall(Child, &gEfiDevicePathProtocolGuid, Path);
        // With the entry gone, Supported accepts the serial device again. Without this, the
        // reconnect with the new type would be answered with EFI_ALREADY_STARTED.
        std::erase_if(Terminals, [&](const auto &T) { return T.first == Child; });
      }
      return EFI_SUCCESS;
    };
    return D;
  }

  sim::Driver ConsoleDriver() {
    sim::Driver D;
    D.Name = "console";
    D.Supported = [this](EFI_HANDLE, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) -> EFI_STATUS {
      VOID *Out = nullptr;
      // Refuses a terminal that is already in use as a console, so connecting again does not start
      // the driver on it twice.
      return Consoles.count(Controller) == 0 &&
                     gBS->HandleProtocol(Controller, &gEfiSimpleTextOutProtocolGuid, &Out) == EFI_SUCCESS
                 ? EFI_SUCCESS
                 : EFI_UNSUPPORTED;
    };
    D.Start = [this](EFI_HANDLE Driver, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) -> EFI_STATUS {
      VOID *Out = nullptr;
      EFI_STATUS Status =
          gBS->OpenProtocol(Controller, &gEfiSimpleTextOutProtocolGuid, &Out, Driver, Controller,
                            EFI_OPEN_PROTOCOL_BY_DRIVER);
      if (Status == EFI_SUCCESS) {
        // Entered only after the open succeeded, so the size of the set is the number of terminals
        // really taken.
        Consoles.insert(Controller);
      }
      return Status;
    };
    D.Stop = [this](EFI_HANDLE Driver, EFI_HANDLE Controller, UINTN, EFI_HANDLE *) -> EFI_STATUS {
      Consoles.erase(Controller);
      return gBS->CloseProtocol(Controller, &gEfiSimpleTextOutProtocolGuid, Driver, Controller);
    };
    return D;
  }

  int SerialIo = 0;  // never called: only its presence counts
  // One empty interface serves all terminals. The drivers here use its address and call none of
  // its functions.
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL TextOut{};
};

// Two serial consoles of different types: both run as VT-UTF8, named so in
// the console variables, and each comes back with its own type and name.
TEST_F(TerminalTypeTest, EachTerminalComesBackWithItsOwnType) {
  // The two types differ, so a way back that remembered only one type for all terminals would
  // fail.
  EFI_HANDLE Com1 = AddSerial(kCom1, "VenPcAnsi()");
  EFI_HANDLE Com2 = AddSerial(kCom2, "VenVt100()");
  const std::string Com1Ansi = std::string(kCom1) + "/VenPcAnsi()";
  const std::string Com2Vt100 = std::string(kCom2) + "/VenVt100()";
  const std::string Com1Utf8 = std::string(kCom1) + "/VenUtf8()";
  const std::string Com2Utf8 = std::string(kCom2) + "/VenUtf8()";
  // The order differs between the variables and ErrOut names one terminal only. Each variable must
  // therefore be rewritten in place, not built anew from the list of terminals.
  PresetConsoles({Com1Ansi, kDisplay, Com2Vt100}, {Com2Vt100, Com1Ansi}, {Com1Ansi});

  TerminalTypes Previous;
  // Fills Previous with what the way back needs. The same record has to go to
  // RestoreTerminalTypes.
  SetTerminalType(&gEfiVTUTF8Guid, &Previous);
  EXPECT_EQ(TerminalOn(Com1), Text(Com1Utf8));
  EXPECT_EQ(TerminalOn(Com2), Text(Com2Utf8));
  EXPECT_EQ(Console(u"ConOut"), Text(Instances({Com1Utf8, kDisplay, Com2Utf8})));
  EXPECT_EQ(Console(u"ConIn"), Text(Instances({Com2Utf8, Com1Utf8})));
  EXPECT_EQ(Console(u"ErrOut"), Text(Instances({Com1Utf8})));
  // Both new terminals were taken by the console driver and the old ones were let go. A larger
  // number would mean that a removed terminal is still counted.
  EXPECT_EQ(Consoles.size(), 2u);
  // Each line names the terminal now on its own serial device.
  EXPECT_EQ(TraceLines(), (std::vector<std::string>{
                              "OQ terminal|path=" + Com1Ansi + "|now=" + Com1Utf8 + "|status=Success",
                              "OQ terminal|path=" + Com2Vt100 + "|now=" + Com2Utf8 + "|status=Success",
                          }));

  // From here on the trace is not compared, as it would also hold the lines written before.
  RestoreTerminalTypes(&Previous);
  EXPECT_EQ(TerminalOn(Com1), Text(Com1Ansi));
  EXPECT_EQ(TerminalOn(Com2), Text(Com2Vt100));
  EXPECT_EQ(Console(u"ConOut"), Text(Instances({Com1Ansi, kDisplay, Com2Vt100})));
  EXPECT_EQ(Console(u"ConIn"), Text(Instances({Com2Vt100, Com1Ansi})));
  EXPECT_EQ(Console(u"ErrOut"), Text(Instances({Com1Ansi})));
  EXPECT_EQ(Consoles.size(), 2u);
}

// A terminal whose new name cannot be written into every console variable
// is not switched (the console drivers would not take it), and the way back
// then changes nothing; a terminal already of the type is left connected.
TEST_F(TerminalTypeTest, ATerminalThatCannotBeRenamedOrIsOfTheTypeStays) {
  EFI_HANDLE Com1 = AddSerial(kCom1, "VenPcAnsi()");
  EFI_HANDLE Com2 = AddSerial(kCom2, "VenUtf8()");
  const std::string Com1Ansi = std::string(kCom1) + "/VenPcAnsi()";
  const std::string Com2Utf8 = std::string(kCom2) + "/VenUtf8()";
  PresetConsoles({Com1Ansi, Com2Utf8}, {Com1Ansi}, {Com1Ansi});
  // Writes to ConIn fail while ConOut can still be written, so the rename breaks off between the
  // variables. The preset comes first, so that ConIn already has its value.
  fw.Variables().FailWritesTo(u"ConIn");
  // Taken after both terminals were made, so a later change can only come from the calls under
  // test.
  unsigned Made = TerminalsMade;

  TerminalTypes Previous;
  SetTerminalType(&gEfiVTUTF8Guid, &Previous);
  RestoreTerminalTypes(&Previous);
  // The names alone would not tell whether Com1 was switched and then restored. The unchanged
  // count shows that neither terminal was made anew.
  EXPECT_EQ(TerminalsMade, Made);
  EXPECT_EQ(TerminalOn(Com1), Text(Com1Ansi));
  EXPECT_EQ(TerminalOn(Com2), Text(Com2Utf8));
  // ConOut must read as before although it accepts writes: a rename that fails in one variable may
  // not stay behind in another.
  EXPECT_EQ(Console(u"ConOut"), Text(Instances({Com1Ansi, Com2Utf8})));
  EXPECT_EQ(Console(u"ConIn"), Text(Instances({Com1Ansi})));
  EXPECT_EQ(Consoles.size(), 2u);
}

}  // namespace
