/*
 * Ties a device's protocols to the boots of its machine. Attach installs them and leaves a hook
 * that installs them again at each boot start; Publish and PublishOn record what was installed,
 * and Detach works through those records.
 */
#include "Device.h"

#include <string>

namespace sim {

Device::Device(Firmware &Fw) : Fw_(Fw), Alive_(std::make_shared<bool>(true)) {}

Device::~Device() {
  *Alive_ = false;
  Detach();
}

void Device::Attach() {
  if (Attached_) {
    return;
  }
  Attached_ = true;
  Boot_ = Fw_.BootNumber();
  Install();
  std::weak_ptr<bool> Alive = Alive_;
  Fw_.OnBootStart([this, Alive](Firmware &) {
    auto A = Alive.lock();
    if (!A || !*A) {
      return;
    }
    // The previous boot's handles are gone with it.
    Installed_.clear();
    Handle_ = nullptr;
    Boot_ = Fw_.BootNumber();
    Install();
  });
}

void Device::Detach() {
  // Records from an ended boot are only forgotten, since their handles went with that boot.
  if (Installed_.empty() || !InCurrentBoot()) {
    Installed_.clear();
    return;
  }
  // Newest first, so children go before their parents.
  for (auto It = Installed_.rbegin(); It != Installed_.rend(); ++It) {
    if (Fw_.Handles().IsHandle(It->Handle)) {
      Fw_.Handles().Uninstall(It->Handle, It->Protocol, It->Interface);
    }
  }
  Installed_.clear();
  Handle_ = nullptr;
}

void Device::Publish(const Interfaces &Pairs) {
  if (Host_ != nullptr) {
    // PublishOn may write to its handle argument, so it gets a local copy of the host's handle.
    EFI_HANDLE H = Host_->Handle();
    PublishOn(H, Pairs);
    return;
  }
  if (Handle_ == nullptr && !Path_.empty()) {
    Interfaces WithPath = Pairs;
    WithPath.insert(WithPath.begin(), {&gEfiDevicePathProtocolGuid, Path_.data()});
    PublishOn(Handle_, WithPath);
    return;
  }
  PublishOn(Handle_, Pairs);
}

void Device::PublishOn(EFI_HANDLE &Handle, const Interfaces &Pairs) {
  EFI_STATUS Status = Fw_.Handles().InstallMultiple(&Handle, Pairs);
  if (EFI_ERROR(Status)) {
    // Masking off the error bit leaves the short code: EFI_INVALID_PARAMETER prints as 2.
    ReportFault("a device could not install its protocols (status " + std::to_string(Status & ~MAX_BIT) + ")");
    return;
  }
  for (const auto &[Guid, Interface] : Pairs) {
    Installed_.push_back({Handle, Guid, Interface});
  }
}

}  // namespace sim
