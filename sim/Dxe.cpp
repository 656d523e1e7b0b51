/*
 * Provides a DXE services table in which only Dispatch does real work, and the queue behind it.
 * Drivers are queued either as a function or as image bytes; Dispatch takes them in order, runs
 * each and notes its name. The table's checksum is computed through the boot services, so these
 * must work before the dispatcher is built.
 */
#include "Dxe.h"

#include "Firmware.h"

namespace sim {

namespace {
// One function per slot type that answers EFI_UNSUPPORTED.
template <class F> struct Unsupported;
// Takes the argument types from the slot's own type, so each stub has exactly the signature its
// slot needs.
template <class... A> struct Unsupported<EFI_STATUS(EFIAPI *)(A...)> {
  static EFI_STATUS EFIAPI Call(A...) { return EFI_UNSUPPORTED; }
};
template <class F> void Fill(F &Slot) { Slot = &Unsupported<F>::Call; }

// The slot passes no context, so the dispatcher is found through the current firmware.
EFI_STATUS EFIAPI DispatchService() {
  return Firmware::Service([] { return Firmware::Current().Dxe().Dispatch(); });
}
}  // namespace

DxeDispatcher::DxeDispatcher(Firmware &Fw) : Fw_(Fw) {
  Table_.Hdr.Signature = DXE_SERVICES_SIGNATURE;
  Table_.Hdr.Revision = (1 << 16) | 80;
  Table_.Hdr.HeaderSize = sizeof(Table_);
  Fill(Table_.AddMemorySpace);
  Fill(Table_.AllocateMemorySpace);
  Fill(Table_.FreeMemorySpace);
  Fill(Table_.RemoveMemorySpace);
  Fill(Table_.GetMemorySpaceDescriptor);
  Fill(Table_.SetMemorySpaceAttributes);
  Fill(Table_.GetMemorySpaceMap);
  Fill(Table_.AddIoSpace);
  Fill(Table_.AllocateIoSpace);
  Fill(Table_.FreeIoSpace);
  Fill(Table_.RemoveIoSpace);
  Fill(Table_.GetIoSpaceDescriptor);
  Fill(Table_.GetIoSpaceMap);
  Table_.Dispatch = DispatchService;
  Fill(Table_.Schedule);
  Fill(Table_.Trust);
  Fill(Table_.ProcessFirmwareVolume);
  Fill(Table_.SetMemorySpaceCapabilities);
  UpdateCrc();
}

void DxeDispatcher::UpdateCrc() {
  // The checksum covers its own field, which must be zero while it is computed. Any later change
  // to the table needs this again.
  Table_.Hdr.CRC32 = 0;
  UINT32 Crc = 0;
  Fw_.BootServices()->CalculateCrc32(&Table_, sizeof(Table_), &Crc);
  Table_.Hdr.CRC32 = Crc;
}

void DxeDispatcher::AddPendingDriver(std::string Name, std::function<void()> Run) {
  Pending_.push_back({std::move(Name), std::move(Run), {}});
}

void DxeDispatcher::AddPendingImage(std::string Name, std::vector<uint8_t> Bytes) {
  Pending_.push_back({std::move(Name), {}, std::move(Bytes)});
}

EFI_STATUS DxeDispatcher::Dispatch() {
  if (Running_) {
    return EFI_ALREADY_STARTED;
  }
  if (Pending_.empty()) {
    return EFI_NOT_FOUND;
  }
  Running_ = true;
  try {
    // Drivers that a dispatched driver makes pending run in the same call.
    while (!Pending_.empty()) {
      // Taken out of the queue before it runs, since the driver may add to Pending_ and move its
      // elements.
      Pending Next = std::move(Pending_.front());
      Pending_.erase(Pending_.begin());
      Dispatched_.push_back(Next.Name);
      if (Next.Run) {
        Fw_.CallOut(Next.Run);
      } else if (EFI_HANDLE Image = Fw_.Images().LoadBytes(Next.Bytes)) {
        Fw_.Images().Start(Image, nullptr, nullptr);
      }
    }
  } catch (...) {
    // Without this, each later Dispatch would return EFI_ALREADY_STARTED. Drivers not yet reached
    // stay queued.
    Running_ = false;
    throw;
  }
  Running_ = false;
  return EFI_SUCCESS;
}

void DxeDispatcher::EndBoot() {
  Pending_.clear();
  Dispatched_.clear();
  Running_ = false;
}

}  // namespace sim
