/*
 * Installs GUIDs that carry no interface and, on the other side, logs installations of a watched
 * GUID. The watch registers an event for its GUID, and the notification collects the new handles
 * and stamps a record for each. Event and registration belong to one boot while the records span
 * boots, so the boot number is kept beside the event.
 */
#include "Markers.h"

namespace sim {

MarkerStandIn::MarkerStandIn(Firmware &Fw, const EFI_GUID &Guid, Placement Where) : StandIn(Fw, Guid, nullptr) {
  Begin(Where);
}

MarkerStandIn::MarkerStandIn(Firmware &Fw, const EFI_GUID &Guid, EFI_HANDLE On) : StandIn(Fw, Guid, nullptr) {
  Begin(Placement::Deferred);
  PublishOn(On);
}

ProtocolWatch::ProtocolWatch(Firmware &Fw, const EFI_GUID &Guid) : Device(Fw), Guid_(Guid) { Attach(); }

ProtocolWatch::~ProtocolWatch() { Close(); }

size_t ProtocolWatch::InThisBoot() const {
  size_t N = 0;
  for (const auto &I : Installations) {
    N += I.Boot == Fw().BootNumber();
  }
  return N;
}

void ProtocolWatch::Install() {
  // Forgets any event of an earlier boot, so a failed creation leaves Close nothing to act on.
  Event_ = nullptr;
  if (EFI_ERROR(Fw().Events().Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Notified, this, nullptr, &Event_)) ||
      EFI_ERROR(Fw().Handles().RegisterNotify(&Guid_, Event_, &Registration_))) {
    ReportFault("a protocol watch could not register its notification");
    return;
  }
  EventBoot_ = Fw().BootNumber();
}

void ProtocolWatch::Close() {
  // An event is closed only in the boot that created it: one made in boot 1 is merely forgotten if
  // the watch is destroyed in boot 2.
  if (Event_ != nullptr && EventBoot_ == Fw().BootNumber() && !Fw().BootHasEnded() && Fw().Events().IsEvent(Event_)) {
    Fw().Events().Close(Event_);
  }
  Event_ = nullptr;
}

VOID EFIAPI ProtocolWatch::Notified(EFI_EVENT, VOID *Context) {
  Firmware::Service([&] {
    auto &W = *static_cast<ProtocolWatch *>(Context);
    auto &Handles = W.Fw().Handles();
    // One signal can stand for several installations. A search by registration yields one new
    // handle at a time, so it repeats until it fails, with Size set afresh for each round.
    for (;;) {
      EFI_HANDLE Handle = nullptr;
      UINTN Size = sizeof(Handle);
      if (EFI_ERROR(Handles.LocateHandle(ByRegisterNotify, nullptr, W.Registration_, &Size, &Handle))) {
        break;
      }
      ProtocolInstallation I;
      static_cast<RecordStamp &>(I) = W.Fw().Record().Stamp();
      I.Handle = Handle;
      I.Interface = Handles.Find(Handle, W.Guid_);
      W.Installations.push_back(I);
    }
  });
}

}  // namespace sim
