/*
 * Simulates a graphics output whose modes come from a caller's list and which draws nothing. The
 * constructor fills the protocol and its mode record before it attaches the device, and Install
 * publishes the protocol. The query and mode-set entry points recover their object from the
 * interface pointer they receive. A query hands out a new pool copy, while a mode change rewrites
 * the one Info_ in place.
 */
#include "FuzzGraphics.h"

#include <cstring>

namespace fuzz {

namespace {

EFI_GRAPHICS_OUTPUT_MODE_INFORMATION InfoOf(const FuzzMode &M) {
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION I{};
  I.HorizontalResolution = M.Width;
  I.VerticalResolution = M.Height;
  I.PixelFormat = PixelBlueGreenRedReserved8BitPerColor;
  I.PixelsPerScanLine = M.Width;
  return I;
}

}  // namespace

FuzzGraphics::FuzzGraphics(sim::Firmware &Fw, sim::Device &Console, std::vector<FuzzMode> Modes, UINT32 Current)
    : Device(Fw), Modes_(std::move(Modes)) {
  ShareHandleWith(Console);
  Gop_.Self = this;
  Gop_.Interface.QueryMode = QueryModeFn;
  Gop_.Interface.SetMode = SetModeFn;
  Gop_.Interface.Blt = BltFn;
  Gop_.Interface.Mode = &Mode_;
  Mode_.MaxMode = UINT32(Modes_.size());
  Mode_.Info = &Info_;
  Mode_.SizeOfInfo = sizeof(Info_);
  Mode_.Mode = Current;
  // An out-of-range Current, as with an empty list, is still reported as the mode, but Info_ then
  // stays all zero.
  if (Current < Modes_.size()) {
    Info_ = InfoOf(Modes_[Current]);
  }
  Attach();
}

FuzzGraphics::~FuzzGraphics() { Detach(); }

void FuzzGraphics::Install() { Publish({{&gEfiGraphicsOutputProtocolGuid, &Gop_.Interface}}); }

// Mode must be below Modes_.size(), which SetModeFn checks first. Mode_.Info keeps pointing at
// Info_, so the new sizes show through the same pointer.
void FuzzGraphics::Select(UINT32 Mode) {
  Mode_.Mode = Mode;
  Info_ = InfoOf(Modes_[Mode]);
}

EFI_STATUS EFIAPI FuzzGraphics::QueryModeFn(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber, UINTN *SizeOfInfo,
                                            EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **Info) {
  return sim::Firmware::Service([&] {
    FuzzGraphics &Self = sim::OwnerOf<FuzzGraphics>(This);
    if (SizeOfInfo == nullptr || Info == nullptr || ModeNumber >= Self.Modes_.size()) {
      return EFI_INVALID_PARAMETER;
    }
    const FuzzMode &M = Self.Modes_[ModeNumber];
    // Only the query fails for such a mode; SetModeFn does not look at this flag and still selects
    // it.
    if (M.QueryFails) {
      return EFI_DEVICE_ERROR;
    }
    auto *Copy = static_cast<uint8_t *>(Self.Fw().Pool().Allocate(M.InfoSize));
    if (Copy == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION Full = InfoOf(M);
    // The smaller size bounds the copy: an InfoSize of 8 writes just the first 8 bytes, and one
    // above the structure's size does not read past Full.
    std::memcpy(Copy, &Full, M.InfoSize < sizeof(Full) ? M.InfoSize : sizeof(Full));
    *Info = reinterpret_cast<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *>(Copy);
    *SizeOfInfo = M.InfoSize;
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI FuzzGraphics::SetModeFn(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber) {
  return sim::Firmware::Service([&] {
    FuzzGraphics &Self = sim::OwnerOf<FuzzGraphics>(This);
    if (ModeNumber >= Self.Modes_.size()) {
      return EFI_UNSUPPORTED;
    }
    Self.Select(ModeNumber);
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI FuzzGraphics::BltFn(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, EFI_GRAPHICS_OUTPUT_BLT_PIXEL *BltBuffer,
                                      EFI_GRAPHICS_OUTPUT_BLT_OPERATION BltOperation, UINTN SourceX, UINTN SourceY,
                                      UINTN DestinationX, UINTN DestinationY, UINTN Width, UINTN Height, UINTN Delta) {
  return EFI_SUCCESS;
}

}  // namespace fuzz
