// The DXE services table (PI 1.8, volume 2, chapter 7), published in the
// configuration table. Dispatch runs the drivers a test has made pending:
// host functions, or image bytes that it loads and starts as the DXE
// dispatcher would. Every other slot returns EFI_UNSUPPORTED until a device
// (the firmware-volume device's ProcessFirmwareVolume, say) fills it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "DxeServices.h"

namespace sim {

class Firmware;

class DxeDispatcher {
 public:
  explicit DxeDispatcher(Firmware &Fw);
  DxeDispatcher(const DxeDispatcher &) = delete;
  DxeDispatcher &operator=(const DxeDispatcher &) = delete;

  EFI_DXE_SERVICES *Table() { return &Table_; }
  // Re-computes the header CRC after a device changed a slot.
  void UpdateCrc();

  // Drivers the next Dispatch runs, in order.
  void AddPendingDriver(std::string Name, std::function<void()> Run);
  void AddPendingImage(std::string Name, std::vector<uint8_t> Bytes);
  // Names of the drivers dispatched so far in this boot, in order.
  const std::vector<std::string> &Dispatched() const { return Dispatched_; }

  // Dispatch's semantics: EFI_NOT_FOUND when nothing is pending,
  // EFI_ALREADY_STARTED when called from inside a dispatch.
  EFI_STATUS Dispatch();
  // Forgets what is pending (a new boot).
  void EndBoot();

 private:
  struct Pending {
    std::string Name;
    std::function<void()> Run;
    std::vector<uint8_t> Bytes;
  };
  Firmware &Fw_;
  EFI_DXE_SERVICES Table_{};
  std::vector<Pending> Pending_;
  std::vector<std::string> Dispatched_;
  bool Running_ = false;
};

}  // namespace sim
