/*
 * Keeps a simulated protocol installed across the boots of a machine and leads from an interface
 * pointer back to the object that owns it. The publishing calls first take down the present
 * installation, then store the wish and the target; Install acts on them and notes the handle with
 * its boot number. A registry shared by all machines, filled by the constructor and emptied by the
 * destructor, serves the lookups.
 */
#include "StandIn.h"

#include <algorithm>

namespace sim {

namespace {
// Every live stand-in of every machine, oldest first.
std::vector<StandIn *> &Registry() {
  static std::vector<StandIn *> Live;
  return Live;
}
}  // namespace

StandIn::StandIn(Firmware &Fw, const EFI_GUID &Guid, void *Interface) : Device(Fw), Guid_(Guid), Interface_(Interface) {
  Registry().push_back(this);
}

StandIn::~StandIn() {
  auto &R = Registry();
  // Removal keeps the order of the others, which the newest-first searches depend on.
  R.erase(std::remove(R.begin(), R.end(), this), R.end());
}

void StandIn::Begin(Placement Where) {
  Wanted_ = Where == Placement::Published;
  Attach();
}

void StandIn::Install() {
  // Cleared first, so that each early return leaves PublishedOn with no handle to report.
  Handle_ = nullptr;
  if (!Wanted_) {
    return;
  }
  EFI_HANDLE On = nullptr;
  if (TargetDevice_ != nullptr) {
    On = TargetDevice_->Handle();
    if (On == nullptr) {
      ReportFault("a stand-in's target device has no handle in this boot");
      return;
    }
  } else if (Target_ != nullptr) {
    if (TargetBoot_ != Fw().BootNumber()) {
      return;  // the handle died with its boot
    }
    On = Target_;
  }
  Device::PublishOn(On, {{&Guid_, Interface_}});
  Handle_ = On;
  HandleBoot_ = Fw().BootNumber();
  AfterPublish();
}

void StandIn::Publish() {
  Detach();
  Target_ = nullptr;
  TargetDevice_ = nullptr;
  Wanted_ = true;
  Install();
}

void StandIn::PublishOn(EFI_HANDLE Handle) {
  Detach();
  Target_ = Handle;
  TargetBoot_ = Fw().BootNumber();
  TargetDevice_ = nullptr;
  Wanted_ = true;
  Install();
}

void StandIn::PublishOn(const Device &Target) {
  Detach();
  Target_ = nullptr;
  TargetDevice_ = &Target;
  Wanted_ = true;
  Install();
}

void StandIn::Withdraw() {
  Wanted_ = false;
  Detach();
  Handle_ = nullptr;
}

void StandIn::SetInterface(void *Interface) {
  if (Interface == Interface_) {
    return;
  }
  // Asks for a handle in this boot, not for Wanted_: with none there is nothing to take down, and
  // the new pointer waits for the next Install.
  bool Republish = PublishedOn() != nullptr;
  if (Republish) {
    Detach();
  }
  Interface_ = Interface;
  if (Republish) {
    Install();
  }
}

EFI_HANDLE StandIn::PublishedOn() const {
  // A handle noted in boot 1 reads as NULL in boot 2 until Install has noted a new one.
  return HandleBoot_ == Fw().BootNumber() && !Fw().BootHasEnded() ? Handle_ : nullptr;
}

const std::vector<StandIn *> &StandIn::Live() { return Registry(); }

StandIn *StandIn::ByInterface(const void *Interface) {
  if (Interface == nullptr) {
    return nullptr;
  }
  const auto &R = Live();
  for (auto It = R.rbegin(); It != R.rend(); ++It) {
    if ((*It)->Interface_ == Interface) {
      return *It;
    }
  }
  return nullptr;
}

std::vector<StandIn *> StandIn::OfMachine(Firmware &Fw) {
  std::vector<StandIn *> Mine;
  for (auto *S : Live()) {
    if (&S->Fw() == &Fw) {
      Mine.push_back(S);
    }
  }
  return Mine;
}

void *StandIn::LocatedInterface(Firmware &Fw, const EFI_GUID &Guid) {
  void *Interface = nullptr;
  if (EFI_ERROR(Fw.Handles().LocateProtocol(&Guid, nullptr, &Interface))) {
    return nullptr;
  }
  return Interface;
}

void StandIn::NoStandIn(const char *What) { throw std::logic_error(What); }

}  // namespace sim
