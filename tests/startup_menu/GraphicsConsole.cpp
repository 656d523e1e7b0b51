/*
 * Answers graphics-output and PCD calls from tables that a test fills in. The protocol functions
 * are static, so the graphics ones find their object through the owner bound to the interface,
 * while the PCD one has no such argument and goes through a file-wide pointer. Each constructor
 * fills in its interface before it attaches the device, and Install publishes it. SetMode calls
 * and PCD reads are recorded for the test to check.
 */
#include "GraphicsConsole.h"

#include <cstring>

#include "Protocol/SimpleTextOut.h"

namespace penlowtest {

GraphicsConsole::GraphicsConsole(sim::Firmware &Fw, std::vector<Resolution> ModeList, UINT32 Current)
    : Device(Fw), Modes(std::move(ModeList)) {
  Gop_.Self = this;
  Gop_.Interface.QueryMode = QueryModeFn;
  Gop_.Interface.SetMode = SetModeFn;
  Gop_.Interface.Mode = &Mode_;
  // MaxMode is taken once, while QueryMode and SetMode check the live list; resizing Modes later
  // does not change this count.
  Mode_.MaxMode = UINT32(Modes.size());
  Mode_.Mode = Current;
  Mode_.Info = &Info_;
  Mode_.SizeOfInfo = sizeof(Info_);
  Attach();
}

void GraphicsConsole::Install() {
  Publish({{&gEfiGraphicsOutputProtocolGuid, &Gop_.Interface},
           {&gEfiSimpleTextOutProtocolGuid, Fw().Console().Protocol()}});
  Fw().SetConsoleOut(Handle(), Fw().Console().Protocol());
}

EFI_STATUS EFIAPI GraphicsConsole::QueryModeFn(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber,
                                               UINTN *SizeOfInfo, EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **Info) {
  return sim::Firmware::Service([&]() -> EFI_STATUS {
    auto &Self = sim::OwnerOf<GraphicsConsole>(This);
    if (SizeOfInfo == nullptr || Info == nullptr || ModeNumber >= Self.Modes.size()) {
      return EFI_INVALID_PARAMETER;
    }
    // Checked after the range, so a failing entry beyond the list still gives
    // EFI_INVALID_PARAMETER.
    if (Self.FailingQueries.count(ModeNumber) != 0) {
      return EFI_DEVICE_ERROR;
    }
    // The caller releases the information with FreePool.
    auto *Out = static_cast<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *>(Self.Fw().Pool().Allocate(sizeof(**Info)));
    if (Out == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    std::memset(Out, 0, sizeof(*Out));
    Out->HorizontalResolution = Self.Modes[ModeNumber].Width;
    Out->VerticalResolution = Self.Modes[ModeNumber].Height;
    Out->PixelFormat = PixelBlueGreenRedReserved8BitPerColor;
    Out->PixelsPerScanLine = Out->HorizontalResolution;
    *SizeOfInfo = sizeof(*Out);
    *Info = Out;
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI GraphicsConsole::SetModeFn(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber) {
  return sim::Firmware::Service([&]() -> EFI_STATUS {
    auto &Self = sim::OwnerOf<GraphicsConsole>(This);
    // Recorded before the range check, so refused mode numbers appear in the list too.
    Self.SetModeCalls.push_back(ModeNumber);
    if (ModeNumber >= Self.Modes.size()) {
      return EFI_UNSUPPORTED;
    }
    Self.Mode_.Mode = ModeNumber;
    Self.Info_.HorizontalResolution = Self.Modes[ModeNumber].Width;
    Self.Info_.VerticalResolution = Self.Modes[ModeNumber].Height;
    return EFI_SUCCESS;
  });
}

// ---- PCD ----------------------------------------------------------------------

namespace {
PcdSettings *gPcd = nullptr;  // the protocol has no This pointer
}

PcdSettings::PcdSettings(sim::Firmware &Fw) : Device(Fw) {
  Pcd_.GetBool = GetBoolFn;
  gPcd = this;
  Attach();
}

PcdSettings::~PcdSettings() {
  // Only the object still registered clears the pointer; destroying an older one leaves a newer
  // one in service.
  if (gPcd == this) {
    gPcd = nullptr;
  }
}

PcdSettings::Key PcdSettings::KeyOf(const EFI_GUID &Space, UINTN Token) {
  // EFI_GUID has no ordering of its own; its bytes in a vector give the maps one.
  const auto *P = reinterpret_cast<const uint8_t *>(&Space);
  return {std::vector<uint8_t>(P, P + sizeof(Space)), Token};
}

void PcdSettings::SetBool(const EFI_GUID &Space, UINTN Token, BOOLEAN Value) { Bools_[KeyOf(Space, Token)] = Value; }

unsigned PcdSettings::Reads(const EFI_GUID &Space, UINTN Token) const {
  auto It = Reads_.find(KeyOf(Space, Token));
  return It == Reads_.end() ? 0 : It->second;
}

void PcdSettings::Install() { Publish({{&gEfiPcdProtocolGuid, &Pcd_}}); }

BOOLEAN EFIAPI PcdSettings::GetBoolFn(const EFI_GUID *Guid, UINTN TokenNumber) {
  return sim::Firmware::Service([&]() -> BOOLEAN {
    if (gPcd == nullptr || Guid == nullptr) {
      return FALSE;
    }
    Key K = KeyOf(*Guid, TokenNumber);
    // Counted before the lookup, so reads of unknown tokens count as well; a null GUID returns
    // earlier and does not.
    gPcd->Reads_[K]++;
    auto It = gPcd->Bools_.find(K);
    return It == gPcd->Bools_.end() ? FALSE : It->second;
  });
}

}  // namespace penlowtest
