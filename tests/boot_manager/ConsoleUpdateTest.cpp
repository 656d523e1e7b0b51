// The console variable update: instances added and removed in ConIn, ConOut,
// ErrOut and their Dev forms.
#include <optional>
#include <string>

#include "DevicePathFromText.h"
#include "Firmware.h"
#include "LoadOptionSimTest.h"
#include "PathText.h"
#include "consoles/ConsoleVariables.h"

using namespace oqtest;

namespace {

// The keyboard paths differ from the second node on, so neither is a prefix of the other and they
// count as separate instances.
constexpr const char *kKeyboard = "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)";
constexpr const char *kUsbKeyboard = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)";
constexpr const char *kSerial = "PciRoot(0x0)/Pci(0x16,0x3)/Uart(115200,8,N,1)";
// This is kSerial plus one terminal node. The pair gives the cases below a shorter and a longer
// instance that agree up to the end of the shorter one.
constexpr const char *kSolTerminal = "PciRoot(0x0)/Pci(0x16,0x3)/Uart(115200,8,N,1)/VenVt100Plus()";

// Counts GetVariable calls and can make the reads of one variable fail.
struct ReadWatch {
  // The members are static because the services table holds a plain function pointer, which cannot
  // carry an object.
  static inline uint64_t Reads = 0;
  static inline const char16_t *FailName = nullptr;
  static inline EFI_GET_VARIABLE Real = nullptr;
  static EFI_STATUS EFIAPI Get(CHAR16 *Name, EFI_GUID *Guid, UINT32 *Attributes, UINTN *Size, VOID *Data) {
    Reads++;
    // The GUID is not compared, so a variable of that name fails in any namespace. The call has
    // been counted by then, so failed reads show up in Reads too.
    if (FailName != nullptr && std::u16string(Name) == FailName) {
      return EFI_DEVICE_ERROR;
    }
    return Real(Name, Guid, Attributes, Size, Data);
  }
  sim::Firmware &Fw;
  // Saves the real service before replacing it and clears FailName, so a test has to set FailName
  // after constructing the watch. Two watches must not overlap: the second would save Get itself
  // as Real, and Get would then call itself without end.
  explicit ReadWatch(sim::Firmware &F) : Fw(F) {
    Real = Fw.RuntimeServices()->GetVariable;
    Fw.RuntimeServices()->GetVariable = Get;
    Reads = 0;
    FailName = nullptr;
  }
  // Puts the service back at scope end, also when an ASSERT leaves the test early.
  ~ReadWatch() { Fw.RuntimeServices()->GetVariable = Real; }
};

class ConsoleUpdateTest : public LoadOptionTest {
 protected:
  // Tests that expect zero writes call this first, so they rely on the fixture's store not
  // counting these presets as writes.
  void SetConsole(const std::u16string &Name, const std::string &Text) { store.SetGlobal(Name, P(Text)); }
  std::optional<Bytes> Console(const std::u16string &Name) { return store.Get(Name); }
};

// An instance agrees with the given path when one of the two begins with the other. An exact match
// keeps its place, while a shorter or longer one is dropped and the new path goes to the end. With
// kSolTerminal,kKeyboard stored, adding kSerial drops the terminal instance and yields
// kKeyboard,kSerial.
TEST_F(ConsoleUpdateTest, AddsAndRemovesInstances) {
  struct {
    const char *Name;
    std::optional<std::string> Before;  // nullopt: the variable does not exist
    const char *Add;
    const char *Remove;
    std::optional<std::string> After;  // nullopt: deleted
  } Cases[] = {
      {"add to a missing variable", std::nullopt, kUsbKeyboard, nullptr, std::string(kUsbKeyboard)},
      {"add behind the others", std::string(kKeyboard), kUsbKeyboard, nullptr,
       std::string(kKeyboard) + "," + kUsbKeyboard},
      {"already there: unchanged", std::string(kKeyboard) + "," + kUsbKeyboard, kKeyboard, nullptr,
       std::string(kKeyboard) + "," + kUsbKeyboard},
      // A longer instance that begins with the added path's nodes agrees with it.
      {"a longer instance is replaced", std::string(kSolTerminal) + "," + kKeyboard, kSerial, nullptr,
       std::string(kKeyboard) + "," + kSerial},
      {"a shorter instance is replaced", std::string(kSerial) + "," + kKeyboard, kSolTerminal, nullptr,
       std::string(kKeyboard) + "," + kSolTerminal},
      {"remove one of two", std::string(kKeyboard) + "," + kSolTerminal, nullptr, kSolTerminal,
       std::string(kKeyboard)},
      {"remove what a longer instance begins with", std::string(kKeyboard) + "," + kSolTerminal, nullptr, kSerial,
       std::string(kKeyboard)},
      {"remove the only instance: deleted", std::string(kSolTerminal), nullptr, kSolTerminal, std::nullopt},
      {"remove what is not there: unchanged", std::string(kKeyboard), nullptr, kSolTerminal, std::string(kKeyboard)},
      {"remove and add in one step", std::string(kKeyboard) + "," + kSolTerminal, kUsbKeyboard, kSolTerminal,
       std::string(kKeyboard) + "," + kUsbKeyboard},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The cases share one variable, so the last result has to go first, or the missing-variable
    // case would start with a value.
    fw.Variables().Remove(u"ConIn", gEfiGlobalVariableGuid);
    if (Case.Before) {
      SetConsole(u"ConIn", *Case.Before);
    }
    // The bytes stay in locals because the path pointers handed to the update below refer to them.
    PathBytes Add = Case.Add ? P(Case.Add) : PathBytes{};
    PathBytes Remove = Case.Remove ? P(Case.Remove) : PathBytes{};
    // Taken after the preset, so the difference is what the update alone wrote. Deleting the
    // variable counts as one write too.
    size_t Writes = store.Writes();
    // Absent arguments go in as null and not as an empty path, which the update refuses for a
    // removal.
    EXPECT_EQ(UpdateConsoleVariable(ConsoleConIn, Case.Add ? AsPath(Add) : nullptr,
                                    Case.Remove ? AsPath(Remove) : nullptr),
              EFI_SUCCESS);
    EXPECT_EQ(store.Writes(), Writes + 1);  // written even when nothing changed
    if (Case.After) {
      EXPECT_EQ(Console(u"ConIn"), P(*Case.After));
    } else {
      EXPECT_FALSE(Console(u"ConIn").has_value());
    }
  }
}

TEST_F(ConsoleUpdateTest, EachIndexWithItsAttributes) {
  // The order must follow the console index, since the loop uses Index both for the call and for
  // the expected name.
  const std::u16string Names[] = {u"ConIn", u"ConOut", u"ErrOut", u"ConInDev", u"ConOutDev", u"ErrOutDev"};
  PathBytes Serial = P(kSerial);
  for (UINTN Index = 0; Index < 6; Index++) {
    SCOPED_TRACE(Index);
    ASSERT_EQ(UpdateConsoleVariable(Index, AsPath(Serial), nullptr), EFI_SUCCESS);
    auto Stored = fw.Variables().Read(Names[Index], gEfiGlobalVariableGuid);
    ASSERT_TRUE(Stored.has_value());
    // The stored data is the added path alone, end node included, so each variable must start out
    // without instances.
    EXPECT_EQ(Stored->Data, Serial);
    // Indexes 0 to 2 are the non-volatile console variables. Indexes 3 to 5, the Dev forms, must
    // lack the non-volatile attribute and so are gone after a reset.
    EXPECT_EQ(Stored->Attributes, Index < 3 ? NV_BS_RT : UINT32(EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                                                    EFI_VARIABLE_RUNTIME_ACCESS));
  }
}

TEST_F(ConsoleUpdateTest, RefusedArguments) {
  ReadWatch Watch(fw);
  PathBytes Serial = P(kSerial);
  PathBytes EndOnly = P("");
  // Index 6 is one past the last variable, ErrOutDev at 5.
  EXPECT_EQ(UpdateConsoleVariable(6, AsPath(Serial), nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(UpdateConsoleVariable(ConsoleConIn, nullptr, nullptr), EFI_UNSUPPORTED);
  // Adding and removing in one call is allowed for different paths, as the last case of the first
  // test shows. The same path for both is refused.
  EXPECT_EQ(UpdateConsoleVariable(ConsoleConIn, AsPath(Serial), AsPath(Serial)), EFI_UNSUPPORTED);
  // An empty path agrees with every instance: removing it would delete all.
  EXPECT_EQ(UpdateConsoleVariable(ConsoleConIn, nullptr, AsPath(EndOnly)), EFI_INVALID_PARAMETER);
  // All four refusals come from the arguments alone, before the variable is read. The check stands
  // before the next call, which does have to read.
  EXPECT_EQ(ReadWatch::Reads, 0u);
  EXPECT_EQ(store.Writes(), 0u);
  // Removing from a variable that does not exist deletes nothing.
  EXPECT_EQ(UpdateConsoleVariable(ConsoleErrOut, nullptr, AsPath(Serial)), EFI_NOT_FOUND);
  EXPECT_EQ(store.Writes(), 0u);
}

// A stored value that is no well-formed multi-instance path is never walked
// past its end and never rewritten: the user's console stays as it is.
TEST_F(ConsoleUpdateTest, CorruptValuesAreLeftAlone) {
  // The good path is 34 bytes: nodes of 12, 6 and 12 bytes and a 4-byte end node. Each corrupt
  // value below changes it in one way.
  Bytes Keyboard = P(kKeyboard);
  Bytes ShortNode = WithoutEnd(Keyboard);
  // The type bytes are those of an end node, but the length is 2, less than the 4-byte header, so
  // stepping by it would land inside the node.
  Append(ShortNode, Bytes{0x7F, 0xFF, 0x02, 0x00});
  Bytes NoEnd = WithoutEnd(Keyboard);
  Bytes OddSize = Keyboard;
  // One stray byte after a complete path: 34 bytes become 35.
  OddSize.push_back(0);
  Bytes LongNode = Keyboard;
  // Byte 2 is the low byte of the length, so the node's 12 bytes turn into 240 in a 34-byte value.
  LongNode[2] = 0xF0;  // the first node claims more bytes than there are
  struct {
    const char *Name;
    Bytes Value;
  } Cases[] = {{"a node shorter than its header", ShortNode},
               {"no end node", NoEnd},
               {"odd size", OddSize},
               {"a node past the end", LongNode}};
  PathBytes Serial = P(kSerial);
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    store.SetGlobal(u"ConOut", Case.Value);
    // Adding and removing run on the same stored value, so the first call must leave it intact for
    // the second to meet the same corruption.
    EXPECT_EQ(UpdateConsoleVariable(ConsoleConOut, AsPath(Serial), nullptr), EFI_VOLUME_CORRUPTED);
    EXPECT_EQ(UpdateConsoleVariable(ConsoleConOut, nullptr, AsPath(Serial)), EFI_VOLUME_CORRUPTED);
    EXPECT_EQ(Console(u"ConOut"), Case.Value);
  }
  EXPECT_EQ(store.Writes(), 0u);
}

// If the failed read were taken for a missing variable, the update would write kSerial alone and
// the stored keyboard would be lost.
TEST_F(ConsoleUpdateTest, AFailedReadIsNotAMissingVariable) {
  SetConsole(u"ConIn", kKeyboard);
  ReadWatch Watch(fw);
  // Set after the watch is constructed, because its constructor clears the name.
  ReadWatch::FailName = u"ConIn";
  PathBytes Serial = P(kSerial);
  EXPECT_EQ(UpdateConsoleVariable(ConsoleConIn, AsPath(Serial), nullptr), EFI_DEVICE_ERROR);
  EXPECT_EQ(store.Writes(), 0u);
  // FailName is still set here, so this read-back has to go to the store directly and not through
  // the replaced service.
  EXPECT_EQ(Console(u"ConIn"), P(kKeyboard));
}

// The status of the failed write reaches the caller unchanged, and the old value survives because
// the variable was not deleted ahead of the write.
TEST_F(ConsoleUpdateTest, AFailedWriteIsReturned) {
  SetConsole(u"ConIn", kKeyboard);
  fw.Variables().FailWritesTo(u"ConIn", EFI_OUT_OF_RESOURCES);
  PathBytes Serial = P(kSerial);
  EXPECT_EQ(UpdateConsoleVariable(ConsoleConIn, AsPath(Serial), nullptr), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Console(u"ConIn"), P(kKeyboard));
}

}  // namespace
