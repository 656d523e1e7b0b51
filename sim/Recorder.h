// What a test reads back after the code under test ran: every call that
// leaves a trace outside the module (variable writes, status codes, image
// loads and starts, port and MMIO accesses, resets, the watchdog), in the
// order it happened. Every record carries the boot it happened in, the
// virtual time and a sequence number shared by all kinds, so a test can
// check the order of two different kinds of calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Uefi.h"

namespace sim {

struct RecordStamp {
  uint64_t Seq = 0;   // order across all kinds of records
  unsigned Boot = 0;  // 1 for the first boot, counting NextBoot()
  uint64_t Time = 0;  // virtual time in 100 ns units since the boot began
};

struct VariableWrite : RecordStamp {
  std::u16string Name;
  EFI_GUID Guid{};
  UINT32 Attributes = 0;
  std::vector<uint8_t> Data;
  EFI_STATUS Status = EFI_SUCCESS;
};

struct StatusCodeRecord : RecordStamp {
  UINT32 Type = 0;
  UINT32 Value = 0;
  UINT32 Instance = 0;
  bool HasCallerId = false;
  EFI_GUID CallerId{};
  bool HasData = false;
  EFI_GUID DataType{};          // EFI_STATUS_CODE_DATA.Type
  std::vector<uint8_t> Data;    // the bytes after the EFI_STATUS_CODE_DATA header
};

struct ImageLoadRecord : RecordStamp {
  BOOLEAN BootPolicy = FALSE;
  EFI_HANDLE Parent = nullptr;
  std::vector<uint8_t> DevicePath;  // as passed, including the end node; empty for NULL
  bool FromBuffer = false;
  size_t SourceSize = 0;
  EFI_STATUS Status = EFI_SUCCESS;
  EFI_HANDLE Image = nullptr;       // the handle created, if any
  std::string Identity;             // host module path or stand-in name, if resolved
};

struct ImageStartRecord : RecordStamp {
  EFI_HANDLE Image = nullptr;
  EFI_HANDLE Parent = nullptr;
  std::string Identity;
  std::vector<uint8_t> FilePath;     // the loaded image's FilePath
  std::vector<uint8_t> DevicePath;   // the full path it was loaded from
  std::vector<uint8_t> LoadOptions;  // as set in the loaded image record at StartImage
  EFI_STATUS Status = EFI_SUCCESS;   // what StartImage returned
  std::u16string ExitData;
  bool Exited = false;               // ended through Exit() rather than by returning
};

enum class AccessKind { PortRead, PortWrite, MmioRead, MmioWrite, MemoryRead, MemoryWrite };

struct AccessRecord : RecordStamp {
  AccessKind Kind = AccessKind::PortRead;
  uint64_t Address = 0;
  unsigned Width = 0;   // bytes; the length for memory accesses
  uint64_t Value = 0;   // read or written value; 0 for memory accesses
  bool Handled = false; // a registered handler or region answered
};

struct ResetRecord : RecordStamp {
  EFI_RESET_TYPE Type = EfiResetCold;
  EFI_STATUS Status = EFI_SUCCESS;
  std::vector<uint8_t> Data;
  bool ByWatchdog = false;
};

struct WatchdogRecord : RecordStamp {
  UINTN Timeout = 0;  // seconds; 0 disarms
  UINT64 Code = 0;
  std::u16string Data;
};

class Recorder {
 public:
  std::vector<VariableWrite> VariableWrites;  // every SetVariable call, including failed ones
  std::vector<StatusCodeRecord> StatusCodes;
  std::vector<ImageLoadRecord> Loads;
  std::vector<ImageStartRecord> Starts;
  std::vector<AccessRecord> Accesses;
  std::vector<ResetRecord> Resets;
  std::vector<WatchdogRecord> Watchdog;

  // Fills the stamp of a new record.
  RecordStamp Stamp();

  // Port or MMIO accesses of one kind at one address, in order.
  std::vector<AccessRecord> AccessesTo(AccessKind Kind, uint64_t Address) const;

 private:
  friend class Firmware;
  uint64_t NextSeq_ = 1;
  unsigned Boot_ = 1;
  const uint64_t *Clock_ = nullptr;
};

}  // namespace sim
