// The fixture of the boot routine's tests: the boot policy fixture's machine
// (vendor variables that allow the usual options) with the platform
// settings, the upper CMOS bank and Penlow's caller identifier, and a fixed
// GPT disk whose system partition holds the loader.
// The library keeps located interfaces and the registered legacy operation
// for the image's life; the test program is one image for all its tests, so
// each test starts and ends with that state cleared.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "BlockDevice.h"
#include "BootExecution.h"
#include "BootPolicySimTest.h"
#include "BootStatusCodes.h"
#include "Bytes.h"
#include "CallerId.h"
#include "DialogBracket.h"
#include "Disks.h"
#include "EncryptedDiskBootState.h"
#include "FileSystem.h"
#include "ImageGuids.h"
#include "LegacyBoot.h"
#include "MemoryAllocationLib.h"
#include "Pcd.h"
#include "PlatformVariables.h"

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

// The upper CMOS bank behind index port 0x72 and data port 0x73.
struct UpperCmos {
  std::array<uint8_t, 256> Bank{};
  uint8_t Index = 0;
  explicit UpperCmos(sim::Firmware &Fw) {
    Fw.Bus().AddPorts(0x72, 2,
                      {[this](UINT16 Port, unsigned) -> UINT32 { return Port == 0x73 ? Bank[Index] : Index; },
                       [this](UINT16 Port, unsigned, UINT32 Value) {
                         if (Port == 0x72) {
                           Index = (uint8_t)Value;
                         } else {
                           Bank[Index] = (uint8_t)Value;
                         }
                       }});
  }
};

// A fixed SATA disk with one GPT system partition that carries a file system.
struct GptBootDisk {
  static constexpr const char *kPartitionGuid = "4f510000-0000-4000-8000-0000000000b3";
  static constexpr EFI_LBA kFirst = 0x800;
  static constexpr UINT64 kBlocks = 0x800;
  static std::string Disk() { return std::string(kSataDisk); }
  static std::string Partition() {
    return std::string("HD(1,GPT,") + kPartitionGuid + ",0x800,0x800)";
  }

  std::unique_ptr<sim::BlockDevice> Whole;
  std::unique_ptr<sim::BlockDevice> Part;
  std::unique_ptr<sim::SimpleFileSystem> Files;

  explicit GptBootDisk(sim::Firmware &Fw) {
    sim::GptOptions Gpt;
    Gpt.DiskGuid = sim::GuidFromText("4f510000-0000-4000-8000-0000000000d1");
    sim::GptEntry System;
    System.Type = sim::kEspPartitionType;
    System.Unique = sim::GuidFromText(kPartitionGuid);
    System.FirstLba = kFirst;
    System.LastLba = kFirst + kBlocks - 1;
    System.Name = u"EFI system partition";
    Whole = std::make_unique<sim::BlockDevice>(Fw, P(Disk()), sim::GptDisk(0x1800, {System}, Gpt));
    Part = std::make_unique<sim::BlockDevice>(Fw, *Whole, kFirst, kBlocks, sim::DeviceNodeFromText(Partition()));
    Files = std::make_unique<sim::SimpleFileSystem>(Fw, *Part);
  }
};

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
  UpperCmos Cmos{fw};
};

}  // namespace oqtest
