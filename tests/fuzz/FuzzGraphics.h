// A graphics output for the fuzzers: the mode list comes from the input
// (any sizes, queries that fail, mode information shorter than the
// structure, as an old or careless driver hands it over) and no frame
// buffer is kept, so a mode change costs nothing. Each mode's information
// is handed out in a pool block of exactly the size the mode reports.
#pragma once

#include <vector>

#include "Device.h"
#include "Protocol/GraphicsOutput.h"

namespace fuzz {

struct FuzzMode {
  UINT32 Width = 0;
  UINT32 Height = 0;
  bool QueryFails = false;
  UINTN InfoSize = sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION);
};

class FuzzGraphics : public sim::Device {
 public:
  FuzzGraphics(sim::Firmware &Fw, sim::Device &Console, std::vector<FuzzMode> Modes, UINT32 Current);
  ~FuzzGraphics() override;

 private:
  void Install() override;
  static EFI_STATUS EFIAPI QueryModeFn(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber, UINTN *SizeOfInfo,
                                       EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **Info);
  static EFI_STATUS EFIAPI SetModeFn(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber);
  static EFI_STATUS EFIAPI BltFn(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, EFI_GRAPHICS_OUTPUT_BLT_PIXEL *BltBuffer,
                                 EFI_GRAPHICS_OUTPUT_BLT_OPERATION BltOperation, UINTN SourceX, UINTN SourceY,
                                 UINTN DestinationX, UINTN DestinationY, UINTN Width, UINTN Height, UINTN Delta);
  void Select(UINT32 Mode);

  std::vector<FuzzMode> Modes_;
  sim::Bound<EFI_GRAPHICS_OUTPUT_PROTOCOL, FuzzGraphics> Gop_;
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE Mode_{};
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION Info_{};
};

}  // namespace fuzz
