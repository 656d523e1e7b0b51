// The fixture of the boot routine's tests: the boot policy fixture's machine
// (vendor variables that allow the usual options) with the platform
// settings, the upper CMOS bank and Penlow's caller identifier.
// The library keeps located interfaces and the registered legacy operation
// for the image's life; the test program is one image for all its tests, so
// each test starts and ends with that state cleared.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "BootPolicySimTest.h"
#include "Bytes.h"
#include "ImageGuids.h"
#include "MemoryAllocationLib.h"
#include "Pcd.h"
#include "PlatformVariables.h"
#include "PortDevices.h"
#include "boot/BootExecution.h"
#include "boot/BootStatusCodes.h"
#include "boot/DialogBracket.h"
#include "boot/EncryptedDiskBootState.h"
#include "image/CallerId.h"
#include "legacy/LegacyBoot.h"

namespace oqtest {

// A status code as the tests compare them: type and value.
struct Code {
  UINT32 Type;
  UINT32 Value;
  bool operator==(const Code &Other) const = default;
};
inline std::ostream &operator<<(std::ostream &Out, const Code &C) {
  return Out << std::hex << "{0x" << C.Type << ", 0x" << C.Value << "}" << std::dec;
}
inline constexpr Code kReadyToBoot{BOOT_PROGRESS_CODE, BOOT_CODE_READY_TO_BOOT};
inline constexpr Code kBeforeLoad{BOOT_PROGRESS_CODE, BOOT_CODE_BEFORE_LOAD_IMAGE};
inline constexpr Code kLoadError{BOOT_ERROR_CODE, BOOT_CODE_LOAD_ERROR};
inline constexpr Code kBeforeStart{BOOT_PROGRESS_CODE, BOOT_CODE_BEFORE_START_IMAGE};
inline constexpr Code kStartError{BOOT_ERROR_CODE, BOOT_CODE_START_ERROR};
inline constexpr Code kWriteError{VARIABLE_WRITE_ERROR_CODE, BOOT_CODE_VARIABLE_WRITE_ERROR};

// The status codes reported so far. Each must carry CallerId.
inline std::vector<Code> CodesOf(sim::Firmware &Fw, const EFI_GUID &CallerId = gPenlowFileGuid) {
  std::vector<Code> Out;
  for (const auto &R : Fw.Record().StatusCodes) {
    EXPECT_TRUE(R.HasCallerId && sim::SameGuid(R.CallerId, CallerId)) << "code 0x" << std::hex << R.Value;
    Out.push_back({R.Type, R.Value});
  }
  return Out;
}

// The path of the last node of a device path (without the end node), and a
// short form: that node followed by a file-path node.
inline PathBytes LastNode(const PathBytes &Path) {
  size_t Offset = 0, Last = 0;
  while (Offset + 4 <= Path.size() && Path[Offset] != 0x7F) {
    Last = Offset;
    Offset += Path[Offset + 2] | (Path[Offset + 3] << 8);
  }
  return PathBytes(Path.begin() + Last, Path.begin() + Offset);
}
inline PathBytes ShortForm(const PathBytes &PartitionPath, std::string_view File) {
  PathBytes Out = LastNode(PartitionPath);
  PathBytes Rest = P(File);
  Out.insert(Out.end(), Rest.begin(), Rest.end());
  return Out;
}

// The library state a test must not inherit from the one before.
inline void ClearBootLibraryState() {
  LegacyBootHook = nullptr;
  ForgetDisplayOwnership();
  ForgetBootStateProtocol();
  SetBootManagerCallerId(nullptr);
}

class BootExecutionTest : public BootPolicyTest {
 protected:
  BootExecutionTest() {
    ClearBootLibraryState();
    SetBootManagerCallerId(&gPenlowFileGuid);
  }
  void TearDown() override {
    ClearBootLibraryState();
    BootPolicyTest::TearDown();
  }

  // The variable's UINT16 value, if it holds one.
  std::optional<uint16_t> Word(const std::u16string &Name) const {
    auto Data = store.Get(Name);
    if (!Data || Data->size() != 2) {
      return std::nullopt;
    }
    return (uint16_t)((*Data)[0] | ((*Data)[1] << 8));
  }
  // The boot-order filter's runs so far: each announces the filter support.
  std::vector<const sim::VariableWrite *> FilterRuns() {
    std::vector<const sim::VariableWrite *> Out;
    for (const auto &W : fw.Record().VariableWrites) {
      if (W.Name == FILTER_BOOT_ORDER_SUPPORT_VARIABLE_NAME && sim::SameGuid(W.Guid, gPreBootAuthVariableGuid)) {
        Out.push_back(&W);
      }
    }
    return Out;
  }
  // The number of ClearScreen calls on ConOut so far.
  size_t Clears() {
    size_t Count = 0;
    for (const auto &Call : fw.Console().Calls()) {
      Count += Call.What == sim::ConsoleCall::Clear;
    }
    return Count;
  }
  // Releases what a boot handed to the entry.
  static void ReleaseExitData(BootOptionEntry *Entry) {
    FreePool(Entry->ExitData);
    Entry->ExitData = nullptr;
    Entry->ExitDataSize = 0;
  }

  sim::PcdDatabase Pcd{fw};
  sim::CmosUpperBank Cmos{fw};
};

}  // namespace oqtest
