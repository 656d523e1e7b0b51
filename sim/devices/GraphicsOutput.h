// Graphics output (UEFI 2.10, section 12.9): a list of modes with their
// resolutions, QueryMode handing a pool copy of the mode information to the
// caller (who frees it), SetMode recorded in order with a frame buffer of the
// mode's size. Blt fills and copies are counted, not drawn. Firmware puts it
// on the console output handle, which is where modules look for it, so it is
// usually made on a TextOutput's handle.
#pragma once

#include <vector>

#include "Device.h"
#include "Protocol/GraphicsOutput.h"

namespace sim {

struct GraphicsMode {
  UINT32 Width = 0;
  UINT32 Height = 0;
  EFI_GRAPHICS_PIXEL_FORMAT Format = PixelBlueGreenRedReserved8BitPerColor;
};

struct GraphicsSetMode {
  UINT32 Mode = 0;
  EFI_STATUS Status = EFI_SUCCESS;
  unsigned Boot = 0;
};

class GraphicsOutput : public Device {
 public:
  struct Options {
    std::vector<GraphicsMode> Modes = {{800, 600}, {1024, 768}, {1280, 1024}, {1920, 1080}};
    UINT32 InitialMode = 0;
  };
  // On another device's handle (the console output's).
  GraphicsOutput(Firmware &Fw, Device &Host, const Options &O);
  GraphicsOutput(Firmware &Fw, Device &Host) : GraphicsOutput(Fw, Host, Options{}) {}

  EFI_GRAPHICS_OUTPUT_PROTOCOL *Protocol() { return &Gop_.Interface; }
  UINT32 CurrentMode() const { return Mode_.Mode; }
  // Every SetMode call, over all boots.
  const std::vector<GraphicsSetMode> &SetModes() const { return SetModes_; }
  size_t Blts() const { return Blts_; }
  // Makes QueryMode of one mode fail (a mode the monitor cannot show).
  void FailQueryOf(UINT32 Mode) { FailQuery_.push_back(Mode); }

 private:
  void Install() override;
  void Select(UINT32 Mode);
  static EFI_STATUS EFIAPI QueryModeFn(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber, UINTN *SizeOfInfo,
                                       EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **Info);
  static EFI_STATUS EFIAPI SetModeFn(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber);
  static EFI_STATUS EFIAPI BltFn(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, EFI_GRAPHICS_OUTPUT_BLT_PIXEL *BltBuffer,
                                 EFI_GRAPHICS_OUTPUT_BLT_OPERATION BltOperation, UINTN SourceX, UINTN SourceY,
                                 UINTN DestinationX, UINTN DestinationY, UINTN Width, UINTN Height, UINTN Delta);

  Options Options_;
  Bound<EFI_GRAPHICS_OUTPUT_PROTOCOL, GraphicsOutput> Gop_;
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE Mode_{};
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION Info_{};
  std::vector<uint32_t> FrameBuffer_;
  std::vector<GraphicsSetMode> SetModes_;
  std::vector<UINT32> FailQuery_;
  size_t Blts_ = 0;
};

}  // namespace sim
