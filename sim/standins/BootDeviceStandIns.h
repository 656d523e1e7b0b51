// Stand-ins for what other firmware components say about boot devices:
// BootDeviceFilterProtocol (asked for every device the enumeration finds)
// and DeviceDescriptionProtocol (a description installed on a device's
// handle, the interface being the text itself).
//
// The filter lets every device through (EFI_SUCCESS, *Include TRUE) unless
// scripted; LeaveOut() answers FALSE for the devices with the given paths.
//
//   sim::BootDeviceFilterStandIn Filter(fw);
//   Filter.Answers.Otherwise(sim::BootDeviceFilterStandIn::LeaveOut({UsbPath}));
//   sim::DeviceDescriptionStandIn Name(fw, u"Internal SSD", Disk);
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Protocol/BootDeviceFilterProtocol.h"
#include "Protocol/DeviceDescriptionProtocol.h"
#include "StandIn.h"

namespace sim {

struct BootDeviceFilterCall : RecordStamp {
  EFI_DEVICE_PATH_PROTOCOL *Path = nullptr;  // as passed
  std::vector<uint8_t> DevicePath;           // its bytes, end node included
  BOOLEAN *Include = nullptr;
  BOOLEAN IncludeBefore = FALSE;  // *Include when the call was made
  // What the call did.
  EFI_STATUS Status = EFI_SUCCESS;
  std::optional<BOOLEAN> Written;
};

struct FilterAnswer {
  EFI_STATUS Status = EFI_SUCCESS;
  std::optional<BOOLEAN> Include;  // written to *Include when set

  static FilterAnswer Decide(bool Include) { return {EFI_SUCCESS, BOOLEAN(Include ? TRUE : FALSE)}; }
  static FilterAnswer Fail(EFI_STATUS Status) { return {Status, std::nullopt}; }
};

class BootDeviceFilterStandIn : public StandIn {
 public:
  using Answer = Script<FilterAnswer, BootDeviceFilterCall>;

  explicit BootDeviceFilterStandIn(Firmware &Fw, Placement Where = Placement::Published);

  // FALSE for a device whose path is one of these (exact bytes), else TRUE.
  static Answer::Fn LeaveOut(std::vector<std::vector<uint8_t>> Paths);

  Answer Answers{FilterAnswer::Decide(true)};
  std::vector<BootDeviceFilterCall> Calls;

 private:
  static EFI_STATUS EFIAPI FilterBootDevice(EFI_DEVICE_PATH_PROTOCOL *DevicePath, BOOLEAN *Include);

  BootDeviceFilterProtocol Table_{};
};

class DeviceDescriptionStandIn : public StandIn {
 public:
  // On a handle of this boot, or on a device's handle in every boot.
  DeviceDescriptionStandIn(Firmware &Fw, std::u16string Text, EFI_HANDLE On);
  DeviceDescriptionStandIn(Firmware &Fw, std::u16string Text, const Device &On);

  const std::u16string &Text() const { return Text_; }

 private:
  std::u16string Text_;  // NUL-terminated by the string itself
};

}  // namespace sim
