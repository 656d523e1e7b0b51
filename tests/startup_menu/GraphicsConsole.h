// Test-local stand-ins for the two platform pieces Penlow reads that the
// simulator has no device for yet: graphics output on the console-out handle
// (its modes, QueryMode failures, SetMode calls) and the PI PCD protocol's
// BOOLEAN settings.
#pragma once

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Device.h"
#include "Protocol/GraphicsOutput.h"
#include "Protocol/PiPcd.h"

namespace penlowtest {

struct Resolution {
  UINT32 Width = 0;
  UINT32 Height = 0;
};

// EFI_GRAPHICS_OUTPUT_PROTOCOL on a handle that also carries the captured
// console, made the system table's console output.
class GraphicsConsole : public sim::Device {
 public:
  GraphicsConsole(sim::Firmware &Fw, std::vector<Resolution> Modes, UINT32 Current = 0);

  std::vector<Resolution> Modes;
  std::set<UINT32> FailingQueries;   // QueryMode of these modes fails
  std::vector<UINT32> SetModeCalls;  // in call order
  UINT32 Current() const { return Mode_.Mode; }

 private:
  void Install() override;
  static EFI_STATUS EFIAPI QueryModeFn(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber, UINTN *SizeOfInfo,
                                       EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **Info);
  static EFI_STATUS EFIAPI SetModeFn(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber);

  sim::Bound<EFI_GRAPHICS_OUTPUT_PROTOCOL, GraphicsConsole> Gop_;
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE Mode_{};
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION Info_{};
};

// EFI_PCD_PROTOCOL answering GetBool from a table (FALSE for unknown tokens,
// as the PCD database does for a token it does not hold); every read counts.
class PcdSettings : public sim::Device {
 public:
  explicit PcdSettings(sim::Firmware &Fw);
  ~PcdSettings() override;

  void SetBool(const EFI_GUID &Space, UINTN Token, BOOLEAN Value);
  unsigned Reads(const EFI_GUID &Space, UINTN Token) const;

 private:
  using Key = std::pair<std::vector<uint8_t>, UINTN>;
  static Key KeyOf(const EFI_GUID &Space, UINTN Token);
  void Install() override;
  static BOOLEAN EFIAPI GetBoolFn(const EFI_GUID *Guid, UINTN TokenNumber);

  EFI_PCD_PROTOCOL Pcd_{};
  std::map<Key, BOOLEAN> Bools_;
  std::map<Key, unsigned> Reads_;
};

}  // namespace penlowtest
