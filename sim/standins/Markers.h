// Marker protocols: GUIDs installed without an interface, whose presence or
// installation is the message.
//
// MarkerStandIn is a marker another firmware component installs for the
// system to find or to be notified of: MebxReadyProtocol,
// FileSystemExclusionProtocol (on a file system's handle), WatchdogStopTrigger
// and ConsoleSetupTrigger. Publish() installs it again on a new handle, so
// each call is one more installation that notifications see.
//
// ProtocolWatch is the other side: a component that registered a protocol
// notification for a GUID the system installs (SolActiveProtocol,
// BootRefreshMarkerProtocol, BootMenuSignalGuid) and notes each installation
// when its notification runs, which catches markers that are uninstalled
// again at once.
#pragma once

#include <vector>

#include "StandIn.h"

namespace sim {

class MarkerStandIn : public StandIn {
 public:
  MarkerStandIn(Firmware &Fw, const EFI_GUID &Guid, Placement Where = Placement::Published);
  // On an existing handle, in this boot.
  MarkerStandIn(Firmware &Fw, const EFI_GUID &Guid, EFI_HANDLE On);
};

struct ProtocolInstallation : RecordStamp {
  EFI_HANDLE Handle = nullptr;
  void *Interface = nullptr;
};

class ProtocolWatch : public Device {
 public:
  ProtocolWatch(Firmware &Fw, const EFI_GUID &Guid);
  ~ProtocolWatch() override;

  // Installations seen, in order, over all boots.
  std::vector<ProtocolInstallation> Installations;
  // Those of the current boot.
  size_t InThisBoot() const;

 private:
  void Install() override;
  void Close();
  static VOID EFIAPI Notified(EFI_EVENT Event, VOID *Context);

  EFI_GUID Guid_;
  EFI_EVENT Event_ = nullptr;
  VOID *Registration_ = nullptr;
  unsigned EventBoot_ = 0;
};

}  // namespace sim
