/*
 * Offers a fixed list of modes through a protocol whose mode data lives in this object. Select
 * changes the mode number, the mode information and the frame buffer together, and both Install
 * and SetModeFn go through it. QueryModeFn only reads the list and leaves the current mode alone.
 */
#include "GraphicsOutput.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace sim {
namespace {

// A scan line is exactly as wide as the picture, which matches the unpadded buffer Select
// allocates.
EFI_GRAPHICS_OUTPUT_MODE_INFORMATION InfoOf(const GraphicsMode &M) {
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION I{};
  I.Version = 0;
  I.HorizontalResolution = M.Width;
  I.VerticalResolution = M.Height;
  I.PixelFormat = M.Format;
  I.PixelsPerScanLine = M.Width;
  return I;
}

}  // namespace

GraphicsOutput::GraphicsOutput(Firmware &Fw, Device &Host, const Options &O) : Device(Fw), Options_(O) {
  // Select indexes the list without a check, so the initial mode is proved valid here and later
  // ones in SetModeFn.
  if (Options_.Modes.empty() || Options_.InitialMode >= Options_.Modes.size()) {
    throw std::invalid_argument("graphics output needs its modes and a valid initial mode");
  }
  ShareHandleWith(Host);
  Gop_.Self = this;
  Gop_.Interface.QueryMode = QueryModeFn;
  Gop_.Interface.SetMode = SetModeFn;
  Gop_.Interface.Blt = BltFn;
  // The interface points at Mode_, and Mode_ at Info_, so this object must stay at one address and
  // Select must update both in place.
  Gop_.Interface.Mode = &Mode_;
  Mode_.MaxMode = UINT32(Options_.Modes.size());
  Mode_.Info = &Info_;
  Mode_.SizeOfInfo = sizeof(Info_);
  Attach();
}

void GraphicsOutput::Install() {
  // Runs before Publish, so whoever finds the protocol sees a complete mode.
  Select(Options_.InitialMode);
  Publish({{&gEfiGraphicsOutputProtocolGuid, &Gop_.Interface}});
}

void GraphicsOutput::Select(UINT32 Mode) {
  const GraphicsMode &M = Options_.Modes[Mode];
  Mode_.Mode = Mode;
  Info_ = InfoOf(M);
  // assign may move the storage, so the base address is taken again afterwards. 1024 by 768 gives
  // 786432 pixels, or 3145728 bytes.
  FrameBuffer_.assign(size_t(M.Width) * M.Height, 0);
  Mode_.FrameBufferBase = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(FrameBuffer_.data());
  Mode_.FrameBufferSize = FrameBuffer_.size() * sizeof(uint32_t);
}

EFI_STATUS EFIAPI GraphicsOutput::QueryModeFn(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber,
                                              UINTN *SizeOfInfo, EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **Info) {
  return Firmware::Service([&] {
    GraphicsOutput &Self = OwnerOf<GraphicsOutput>(This);
    if (SizeOfInfo == nullptr || Info == nullptr || ModeNumber >= Self.Options_.Modes.size()) {
      return EFI_INVALID_PARAMETER;
    }
    // Affects the query alone; SetModeFn still accepts such a mode.
    if (std::count(Self.FailQuery_.begin(), Self.FailQuery_.end(), ModeNumber)) {
      return EFI_DEVICE_ERROR;
    }
    auto *Copy = static_cast<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *>(
        Self.Fw().Pool().Allocate(sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION)));
    if (Copy == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    *Copy = InfoOf(Self.Options_.Modes[ModeNumber]);
    *Info = Copy;
    *SizeOfInfo = sizeof(*Copy);
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI GraphicsOutput::SetModeFn(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber) {
  return Firmware::Service([&] {
    GraphicsOutput &Self = OwnerOf<GraphicsOutput>(This);
    EFI_STATUS Status = ModeNumber < Self.Options_.Modes.size() ? EFI_SUCCESS : EFI_UNSUPPORTED;
    // Refused modes are recorded too, with their status.
    Self.SetModes_.push_back({ModeNumber, Status, Self.Fw().BootNumber()});
    if (Status == EFI_SUCCESS) {
      Self.Select(ModeNumber);
    }
    return Status;
  });
}

EFI_STATUS EFIAPI GraphicsOutput::BltFn(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, EFI_GRAPHICS_OUTPUT_BLT_PIXEL *,
                                        EFI_GRAPHICS_OUTPUT_BLT_OPERATION BltOperation, UINTN, UINTN, UINTN, UINTN,
                                        UINTN, UINTN, UINTN) {
  return Firmware::Service([&] {
    if (BltOperation >= EfiGraphicsOutputBltOperationMax) {
      return EFI_INVALID_PARAMETER;
    }
    // Only calls with a valid operation are counted; the remaining arguments are ignored.
    OwnerOf<GraphicsOutput>(This).Blts_++;
    return EFI_SUCCESS;
  });
}

}  // namespace sim
