// The base of every simulated device. A device belongs to one machine and
// lives across its boots: it installs its protocols when it is attached and
// again at the start of every later boot (handles die with a boot, the device
// does not). Destroying a device during a boot removes what it installed in
// that boot. A device must not outlive its machine.
//
// Protocol interfaces are members of the device (host memory, never pool),
// so they are no leak; what a protocol hands to its caller (a buffer the
// caller frees) comes from the boot's pool and is counted like any other.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Firmware.h"
#include "Protocol/DevicePath.h"
#include "Uefi.h"

namespace sim {

class Device {
 public:
  explicit Device(Firmware &Fw);
  virtual ~Device();
  Device(const Device &) = delete;
  Device &operator=(const Device &) = delete;

  Firmware &Fw() const { return Fw_; }
  // The device's main handle in the current boot (NULL before Attach).
  EFI_HANDLE Handle() const { return Host_ ? Host_->Handle() : Handle_; }
  // The device path installed on the main handle (empty when none).
  const std::vector<uint8_t> &Path() const { return Host_ ? Host_->Path() : Path_; }

 protected:
  // Installs the device's protocols now and at every later boot start. The
  // derived constructor calls it last, once the interfaces are complete.
  void Attach();
  // Removes what this boot's Install() published. A derived destructor calls
  // it first when its Stop-time state matters; ~Device calls it otherwise.
  void Detach();
  // Publishes the device's interfaces for one boot.
  virtual void Install() = 0;
  // Expires when the device is destroyed: callbacks the device leaves with
  // the firmware (an idle hook) check it before touching the device.
  std::weak_ptr<bool> Liveness() const { return Alive_; }
  // True while the boot the device last installed in is running: what it
  // made in that boot (events, handles) is still that boot's.
  bool InCurrentBoot() const { return Boot_ == Fw_.BootNumber() && !Fw_.BootHasEnded(); }

  // Sets the device path that Publish installs on the main handle.
  void SetPath(std::vector<uint8_t> Path) { Path_ = std::move(Path); }
  // Makes the main handle that of another device (a file system on a
  // partition's handle): Publish adds to Host's handle, and Path() is Host's.
  // Host must be attached before this device and live as long.
  void ShareHandleWith(Device &Host) { Host_ = &Host; }
  using Interfaces = std::vector<std::pair<const EFI_GUID *, void *>>;
  // Installs protocols on the main handle in one InstallMultiple call, so
  // protocol notifications see the handle complete. The first call of a boot
  // creates the handle and installs the device path with them.
  void Publish(const Interfaces &Pairs);
  // The same on another handle the device owns (a child); a NULL Handle
  // makes a new one.
  void PublishOn(EFI_HANDLE &Handle, const Interfaces &Pairs);

 private:
  struct Installed {
    EFI_HANDLE Handle;
    const EFI_GUID *Protocol;
    void *Interface;
  };
  Firmware &Fw_;
  std::shared_ptr<bool> Alive_;
  std::vector<Installed> Installed_;
  std::vector<uint8_t> Path_;
  EFI_HANDLE Handle_ = nullptr;
  Device *Host_ = nullptr;
  unsigned Boot_ = 0;
  bool Attached_ = false;
};

// The usual size protocol of a service that fills a caller's buffer: *Size
// becomes the size of Data; a buffer too small for it gets nothing and
// EFI_BUFFER_TOO_SMALL. The caller has checked that a nonzero *Size comes
// with a buffer.
template <class N> EFI_STATUS GiveToCaller(const std::vector<uint8_t> &Data, N *Size, VOID *Buffer) {
  bool Fits = *Size >= Data.size();
  *Size = N(Data.size());
  if (!Fits) {
    return EFI_BUFFER_TOO_SMALL;
  }
  if (!Data.empty()) {
    std::memcpy(Buffer, Data.data(), Data.size());
  }
  return EFI_SUCCESS;
}

// For services whose functions take no This pointer (the PCD protocols,
// ProcessFirmwareVolume): the one instance of T on each machine, found from
// the machine the call is made on. Machines nest in sweeps, so it is kept
// per machine.
template <class T> class PerMachine {
 public:
  static void Register(Firmware &Fw, T *Instance) {
    if (!Map().emplace(&Fw, Instance).second) {
      throw std::logic_error("a machine has only one of this device");
    }
  }
  static void Unregister(Firmware &Fw) { Map().erase(&Fw); }
  // Throws (a fault inside a service) when the machine has none.
  static T &Current() {
    auto It = Map().find(&Firmware::Current());
    if (It == Map().end()) {
      throw std::logic_error("a service was called on a machine without its device");
    }
    return *It->second;
  }

 private:
  static std::map<const Firmware *, T *> &Map() {
    static std::map<const Firmware *, T *> M;
    return M;
  }
};

// A protocol interface with a pointer back to the device that serves it, so
// the EFIAPI functions find their object from the This pointer.
template <class Proto, class Owner> struct Bound {
  Proto Interface{};
  Owner *Self = nullptr;
};

template <class Owner, class Proto> Owner &OwnerOf(const Proto *This) {
  using B = Bound<Proto, Owner>;
  static_assert(offsetof(B, Interface) == 0);
  return *reinterpret_cast<const Bound<Proto, Owner> *>(This)->Self;
}

}  // namespace sim
