/*
 * Keeps the handles and the protocol interfaces installed on them, with a record of who has each
 * interface open and who wants to hear of new installs. A handle is the address of its HandleRec,
 * so requests usually go through FindHandle and then FindInterface. Installing queues the handle
 * on matching registrations and signals their events; Search later hands the queued handles out.
 * The open records decide whether an uninstall, a reinstall or an exclusive open may go ahead.
 * Those operations can stop and start drivers, which may change the database midway, so interfaces
 * are looked up again afterwards.
 */
#include "Handles.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "DevicePath.h"
#include "Firmware.h"
#include "HandleRecords.h"
#include "PathBytes.h"
#include "Protocol/DevicePath.h"

namespace sim {

HandleDatabase::HandleDatabase(Firmware &Fw) : Fw_(Fw) {}
// Defaulted here and not in the header, because destroying the owned records needs their full
// types from HandleRecords.h.
HandleDatabase::~HandleDatabase() = default;

// The value serves only as a lookup key and is not dereferenced, so a stale or made-up handle
// gives nullptr. Records parked in Removed_ are not found either.
HandleDatabase::HandleRec *HandleDatabase::FindHandle(EFI_HANDLE Handle) const {
  auto It = Handles_.find(Handle);
  return It == Handles_.end() ? nullptr : It->second.get();
}

// InstallOne refuses a second interface with the same GUID on one handle, so the first match is
// the only one.
HandleDatabase::Interface *HandleDatabase::FindInterface(HandleRec &H, const EFI_GUID &Protocol) const {
  for (auto &I : H.Protocols) {
    if (SameGuid(I->Guid, Protocol)) {
      return I.get();
    }
  }
  return nullptr;
}

bool HandleDatabase::IsHandle(EFI_HANDLE Handle) const { return FindHandle(Handle) != nullptr; }

// nullptr has three meanings here: unknown handle, protocol not installed, or protocol installed
// with a NULL interface. Code that must tell them apart needs FindInterface.
void *HandleDatabase::Find(EFI_HANDLE Handle, const EFI_GUID &Protocol) const {
  auto *H = FindHandle(Handle);
  if (H == nullptr) {
    return nullptr;
  }
  auto *I = FindInterface(*H, Protocol);
  return I == nullptr ? nullptr : I->Ptr;
}

std::vector<EFI_HANDLE> HandleDatabase::All() const {
  // Handles_ is keyed by address, so its own order says nothing about age. Sorting by Id gives the
  // order of creation, since InstallOne numbers new handles upwards.
  std::vector<std::pair<uint64_t, EFI_HANDLE>> Sorted;
  for (const auto &[Key, H] : Handles_) {
    Sorted.emplace_back(H->Id, H.get());
  }
  std::sort(Sorted.begin(), Sorted.end());
  std::vector<EFI_HANDLE> Out;
  for (auto &[Id, H] : Sorted) {
    Out.push_back(H);
  }
  return Out;
}

std::vector<EFI_HANDLE> HandleDatabase::With(const EFI_GUID &Protocol) const {
  // In the order the protocol was installed on each handle, as firmware
  // keeps its per-protocol lists.
  std::vector<std::pair<uint64_t, EFI_HANDLE>> Sorted;
  // InstallSeq is counted across the whole database. If handle B got the protocol as install 4 and
  // handle A as install 7, B comes first even when A is the older handle. Reinstall keeps the
  // number and so the place.
  for (const auto &[Key, H] : Handles_) {
    if (auto *I = FindInterface(*H, Protocol)) {
      Sorted.emplace_back(I->InstallSeq, H.get());
    }
  }
  std::sort(Sorted.begin(), Sorted.end());
  std::vector<EFI_HANDLE> Out;
  for (auto &[Seq, H] : Sorted) {
    Out.push_back(H);
  }
  return Out;
}

std::vector<EFI_GUID> HandleDatabase::ProtocolsOn(EFI_HANDLE Handle) const {
  std::vector<EFI_GUID> Out;
  if (auto *H = FindHandle(Handle)) {
    for (auto &I : H->Protocols) {
      Out.push_back(I->Guid);
    }
  }
  return Out;
}

// Returns copies, which stay usable after the opens are closed. An unknown handle or a missing
// protocol gives an empty list, the same as an interface nobody has open.
std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> HandleDatabase::Opens(EFI_HANDLE Handle,
                                                                       const EFI_GUID &Protocol) const {
  std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> Out;
  auto *H = FindHandle(Handle);
  auto *I = H == nullptr ? nullptr : FindInterface(*H, Protocol);
  if (I != nullptr) {
    for (auto &O : I->Opens) {
      Out.push_back({O.Agent, O.Controller, O.Attributes, O.OpenCount});
    }
  }
  return Out;
}

EFI_DEVICE_PATH_PROTOCOL *HandleDatabase::DevicePathOf(EFI_HANDLE Handle) const {
  return static_cast<EFI_DEVICE_PATH_PROTOCOL *>(Find(Handle, gEfiDevicePathProtocolGuid));
}

// A handle that has been removed reads as "invalid handle", because its Id is no longer reachable
// through FindHandle.
std::string HandleDatabase::Describe(EFI_HANDLE Handle) const {
  auto *H = FindHandle(Handle);
  if (H == nullptr) {
    return Handle == nullptr ? "NULL handle" : "invalid handle";
  }
  return "handle #" + std::to_string(H->Id);
}

// Stores the pointer only; the interface still belongs to the caller and is not freed when it is
// uninstalled.
EFI_HANDLE HandleDatabase::Add(const EFI_GUID &Protocol, void *Interface) {
  EFI_HANDLE Handle = nullptr;
  if (InstallOne(&Handle, Protocol, Interface, true) != EFI_SUCCESS) {
    ReportFault("could not install a protocol on a new handle");
  }
  return Handle;
}

// ---- Install, reinstall, uninstall -----------------------------------------------------

void HandleDatabase::NotifyInstalled(const EFI_GUID &Protocol, EFI_HANDLE Handle) {
  // Signalling runs notification functions, which may register more; take
  // the events first.
  std::vector<EFI_EVENT> ToSignal;
  // The handle is queued before any event is signalled, so a notification function that searches
  // with its key finds it. Reinstalling before the next lookup queues the same handle twice.
  for (auto &R : Registrations_) {
    if (!R->Dead && SameGuid(R->Protocol, Protocol)) {
      R->Queue.push_back(Handle);
      ToSignal.push_back(R->Event);
    }
  }
  for (EFI_EVENT E : ToSignal) {
    Fw_.Events().Signal(E);
  }
}

// Fails with EFI_INVALID_PARAMETER for an unknown handle or a GUID the handle already carries; a
// NULL Ptr is accepted. Notify is false only when UninstallMultiple puts interfaces back, which
// should not be announced as new.
EFI_STATUS HandleDatabase::InstallOne(EFI_HANDLE *Handle, const EFI_GUID &Protocol, VOID *Ptr, bool Notify) {
  HandleRec *H = nullptr;
  if (*Handle != nullptr) {
    H = FindHandle(*Handle);
    if (H == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    if (FindInterface(*H, Protocol) != nullptr) {
      return EFI_INVALID_PARAMETER;
    }
  } else {
    auto New = std::make_unique<HandleRec>();
    New->Id = NextId_++;
    H = New.get();
    // The record's address is both the map key and the handle value. It lives on the heap behind a
    // unique_ptr, so it stays put when Handles_ grows.
    Handles_[H] = std::move(New);
    *Handle = H;
  }
  H->Protocols.push_back(std::make_unique<Interface>(Interface{Protocol, Ptr, ++InstallSeq_, {}}));
  if (Notify) {
    NotifyInstalled(Protocol, H);
  }
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::Install(EFI_HANDLE *Handle, const EFI_GUID *Protocol, EFI_INTERFACE_TYPE Type,
                                   VOID *Ptr) {
  if (Handle == nullptr || Protocol == nullptr || Type != EFI_NATIVE_INTERFACE) {
    return EFI_INVALID_PARAMETER;
  }
  return InstallOne(Handle, *Protocol, Ptr, true);
}

bool HandleDatabase::DisconnectAgents(HandleRec &H, Interface &I) {
  std::vector<EFI_HANDLE> Agents;
  for (auto &O : I.Opens) {
    // The agents are collected first because Disconnect can remove entries from I.Opens, which
    // would upset this loop. A driver with several opens is listed once, and agents not in
    // Drivers_ are left to the caller's own checks.
    if ((O.Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0 && Drivers_.count(O.Agent) != 0 &&
        std::find(Agents.begin(), Agents.end(), O.Agent) == Agents.end()) {
      Agents.push_back(O.Agent);
    }
  }
  for (EFI_HANDLE Agent : Agents) {
    Disconnect(&H, Agent, nullptr);
  }
  return !Agents.empty();
}

EFI_STATUS HandleDatabase::UninstallOne(HandleRec &H, const EFI_GUID &Protocol, VOID *Ptr) {
  auto *I = FindInterface(H, Protocol);
  if (I == nullptr || I->Ptr != Ptr) {
    return EFI_NOT_FOUND;
  }
  // Drivers that manage the interface are asked to stop first; what they
  // leave open BY_DRIVER (or exclusively, or for a child) keeps it installed.
  bool Disconnected = DisconnectAgents(H, *I);
  // The old pointer must not be used after the drivers were stopped: if one of them uninstalled
  // this protocol, the Interface has been freed.
  I = FindInterface(H, Protocol);
  if (I == nullptr || I->Ptr != Ptr) {
    return EFI_NOT_FOUND;
  }
  // These opens only handed out a pointer and make no claim on the interface, so they never block
  // an uninstall. They are dropped even if the call then ends in EFI_ACCESS_DENIED.
  std::erase_if(I->Opens, [](const OpenEntry &O) {
    return (O.Attributes & (EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL | EFI_OPEN_PROTOCOL_GET_PROTOCOL |
                            EFI_OPEN_PROTOCOL_TEST_PROTOCOL)) != 0;
  });
  if (!I->Opens.empty()) {
    // The interface stays, so drivers that did stop get a chance to take it up again.
    if (Disconnected) {
      Connect(&H, nullptr, nullptr, TRUE);
    }
    return EFI_ACCESS_DENIED;
  }
  std::erase_if(H.Protocols, [&](const std::unique_ptr<Interface> &P) { return P.get() == I; });
  // A handle exists only while it carries a protocol. The record moves to Removed_ and is not
  // freed, because callers further up may still hold a reference to it, and because its address
  // cannot become a new handle's value while it is parked there.
  if (H.Protocols.empty()) {
    auto It = Handles_.find(&H);
    Removed_.push_back(std::move(It->second));
    Handles_.erase(It);
  }
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::Uninstall(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID *Ptr) {
  if (Protocol == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto *H = FindHandle(Handle);
  if (H == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return UninstallOne(*H, *Protocol, Ptr);
}

EFI_STATUS HandleDatabase::Reinstall(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID *OldInterface,
                                     VOID *NewInterface) {
  if (Protocol == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto *H = FindHandle(Handle);
  if (H == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto *I = FindInterface(*H, *Protocol);
  if (I == nullptr || I->Ptr != OldInterface) {
    return EFI_NOT_FOUND;
  }
  bool Disconnected = DisconnectAgents(*H, *I);
  I = FindInterface(*H, *Protocol);
  if (I == nullptr || I->Ptr != OldInterface) {
    return EFI_NOT_FOUND;
  }
  // Milder than UninstallOne: opens for child controllers and plain lookups do not block a
  // reinstall and stay on record, though their holders may still have the old pointer.
  for (auto &O : I->Opens) {
    if ((O.Attributes & (EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE)) != 0) {
      if (Disconnected) {
        Connect(H, nullptr, nullptr, TRUE);
      }
      return EFI_ACCESS_DENIED;
    }
  }
  // Only the pointer changes. The Interface object stays, and with it the GUID address given out
  // by ProtocolsPerHandle and the position in With.
  I->Ptr = NewInterface;
  NotifyInstalled(*Protocol, H);
  // Drivers that were stopped, and any that now support the new interface,
  // get their chance, as firmware does after a reinstall.
  if (IsHandle(H)) {
    // Notification functions may have removed the handle, hence the test above. The result of
    // Connect is ignored, as the reinstall itself has already succeeded.
    Connect(H, nullptr, nullptr, TRUE);
  }
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::InstallMultiple(EFI_HANDLE *Handle,
                                           const std::vector<std::pair<const EFI_GUID *, VOID *>> &Pairs) {
  if (Handle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // A device path that is already in the database is refused: two handles
  // for one device would confuse every LocateDevicePath.
  for (auto &[Guid, Ptr] : Pairs) {
    // Path is a local copy because LocateDevicePath moves it past the matched part; the pair's own
    // pointer must stay at the start. Only a full match leaves the end node. A new path below a
    // known parent still has a device node left and is let through.
    if (SameGuid(*Guid, gEfiDevicePathProtocolGuid) && Ptr != nullptr) {
      auto *Path = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(Ptr);
      EFI_HANDLE Existing = nullptr;
      if (LocateDevicePath(&gEfiDevicePathProtocolGuid, &Path, &Existing) == EFI_SUCCESS &&
          Path->Type == END_DEVICE_PATH_TYPE && Path->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
        return EFI_ALREADY_STARTED;
      }
    }
  }
  // Notifications run after all interfaces are in place.
  EFI_TPL Old = Fw_.Events().RaiseTpl(TPL_NOTIFY);
  // Noted before the loop, since the first InstallOne fills in *Handle.
  const bool NewHandle = *Handle == nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
  size_t Done = 0;
  for (; Done < Pairs.size(); Done++) {
    Status = InstallOne(Handle, *Pairs[Done].first, Pairs[Done].second, true);
    if (Status != EFI_SUCCESS) {
      break;
    }
  }
  if (Status != EFI_SUCCESS) {
    // Done is the index of the pair that failed, so those below it are undone, last first. With
    // three pairs where the third repeats the first GUID, Done is 2: K = 2 removes pair 1, K = 1
    // removes pair 0, and a new handle disappears with its last interface.
    for (size_t K = Done; K > 0; K--) {
      if (auto *H = FindHandle(*Handle)) {
        UninstallOne(*H, *Pairs[K - 1].first, Pairs[K - 1].second);
      }
    }
    if (NewHandle) {
      *Handle = nullptr;
    }
  }
  // Lowered after any rollback. Events signalled for undone installs still fire, but Search then
  // drops the queued handles that no longer carry the protocol.
  Fw_.Events().RestoreTpl(Old);
  return Status;
}

EFI_STATUS HandleDatabase::UninstallMultiple(EFI_HANDLE Handle,
                                             const std::vector<std::pair<const EFI_GUID *, VOID *>> &Pairs) {
  if (FindHandle(Handle) == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  size_t Done = 0;
  EFI_STATUS Status = EFI_SUCCESS;
  for (; Done < Pairs.size(); Done++) {
    // Looked up for every pair, because UninstallOne removes the handle along with its last
    // interface; a pair after that fails with EFI_INVALID_PARAMETER.
    auto *H = FindHandle(Handle);
    Status = H == nullptr ? EFI_INVALID_PARAMETER : UninstallOne(*H, *Pairs[Done].first, Pairs[Done].second);
    if (Status != EFI_SUCCESS) {
      break;
    }
  }
  if (Status != EFI_SUCCESS) {
    // All or none: put back what was removed. The handle itself may be gone
    // if the last interface went; it comes back as a new handle then, which
    // is why callers must not rely on a failed call leaving nothing changed.
    EFI_HANDLE Target = Handle;
    for (size_t K = Done; K > 0; K--) {
      if (!IsHandle(Target)) {
        Target = nullptr;
      }
      // If a new handle is needed, InstallOne stores it in Target and the remaining pairs join it.
      // Restored interfaces get fresh InstallSeq numbers, so they move to the end of With.
      InstallOne(&Target, *Pairs[K - 1].first, Pairs[K - 1].second, false);
    }
    // The same status for every failure, even when UninstallOne said EFI_ACCESS_DENIED or
    // EFI_NOT_FOUND.
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

// ---- Open and close --------------------------------------------------------------------

EFI_STATUS HandleDatabase::HandleProtocol(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Ptr) {
  // Recorded under the core image with no controller, so repeated calls on one interface just
  // raise OpenCount on a single entry, and UninstallOne discards that entry without objection.
  return Open(Handle, Protocol, Ptr, Fw_.CoreImage(), nullptr, EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
}

EFI_STATUS HandleDatabase::Open(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Ptr, EFI_HANDLE Agent,
                                EFI_HANDLE Controller, UINT32 Attributes) {
  if (Protocol == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // A test needs no place for the result and leaves Ptr alone. For the other modes the result is
  // cleared first, so later failures leave NULL, except EFI_ALREADY_STARTED, which still delivers
  // the interface.
  if (Attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) {
    if (Ptr == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    *Ptr = nullptr;
  }
  auto *H = FindHandle(Handle);
  if (H == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Matches the whole value and not single bits, so BY_DRIVER combined with GET_PROTOCOL, for
  // example, ends up in the default case.
  switch (Attributes) {
    case EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER:
      if (!IsHandle(Agent) || !IsHandle(Controller) || Handle == Controller) {
        return EFI_INVALID_PARAMETER;
      }
      break;
    case EFI_OPEN_PROTOCOL_BY_DRIVER:
    case EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE:
      if (!IsHandle(Agent) || !IsHandle(Controller)) {
        return EFI_INVALID_PARAMETER;
      }
      break;
    case EFI_OPEN_PROTOCOL_EXCLUSIVE:
      if (!IsHandle(Agent)) {
        return EFI_INVALID_PARAMETER;
      }
      break;
    case EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL:
    case EFI_OPEN_PROTOCOL_GET_PROTOCOL:
    case EFI_OPEN_PROTOCOL_TEST_PROTOCOL:
      break;
    default:
      return EFI_INVALID_PARAMETER;
  }
  auto *I = FindInterface(*H, *Protocol);
  if (I == nullptr) {
    return EFI_UNSUPPORTED;
  }
  // Answers before anything is recorded, so a test leaves no entry to close.
  if (Attributes == EFI_OPEN_PROTOCOL_TEST_PROTOCOL) {
    return EFI_SUCCESS;
  }

  const bool WantsDriver = (Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0;
  const bool WantsExclusive = (Attributes & EFI_OPEN_PROTOCOL_EXCLUSIVE) != 0;
  // Only driver and exclusive requests can conflict. Plain lookups and child opens skip this block
  // and succeed even while another agent holds the interface exclusively.
  if (WantsDriver || WantsExclusive) {
    for (auto &O : I->Opens) {
      const bool Same = O.Agent == Agent;
      if ((O.Attributes & EFI_OPEN_PROTOCOL_EXCLUSIVE) != 0) {
        // Only a driver's second BY_DRIVER|EXCLUSIVE open is "already
        // started"; a second plain EXCLUSIVE open is refused like any other.
        if (Same && O.Attributes == Attributes && WantsDriver) {
          *Ptr = I->Ptr;
          return EFI_ALREADY_STARTED;
        }
        return EFI_ACCESS_DENIED;
      }
      // A plain driver request gives way to a driver already there. An exclusive one passes this
      // test and tries to push the other drivers out below.
      if (!WantsExclusive && (O.Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0) {
        if (Same) {
          *Ptr = I->Ptr;
          return EFI_ALREADY_STARTED;
        }
        return EFI_ACCESS_DENIED;
      }
    }
    if (WantsExclusive) {
      // An exclusive open takes the interface from the drivers using it.
      std::vector<EFI_HANDLE> Others;
      for (auto &O : I->Opens) {
        if ((O.Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0 && O.Agent != Agent &&
            std::find(Others.begin(), Others.end(), O.Agent) == Others.end()) {
          Others.push_back(O.Agent);
        }
      }
      for (EFI_HANDLE Other : Others) {
        Disconnect(Handle, Other, nullptr);
      }
      // Stopping the drivers may have removed the protocol or the whole handle, so both pointers
      // are fetched again before use.
      H = FindHandle(Handle);
      I = H == nullptr ? nullptr : FindInterface(*H, *Protocol);
      if (I == nullptr) {
        return EFI_UNSUPPORTED;
      }
      // A driver that still has its BY_DRIVER open after being asked to stop wins, and the
      // exclusive open is refused.
      for (auto &O : I->Opens) {
        if ((O.Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0 && O.Agent != Agent) {
          return EFI_ACCESS_DENIED;
        }
      }
    }
  }

  for (auto &O : I->Opens) {
    if (O.Agent == Agent && O.Controller == Controller && O.Attributes == Attributes) {
      O.OpenCount++;
      *Ptr = I->Ptr;
      return EFI_SUCCESS;
    }
  }
  I->Opens.push_back({Agent, Controller, Attributes, 1});
  *Ptr = I->Ptr;
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::Close(EFI_HANDLE Handle, const EFI_GUID *Protocol, EFI_HANDLE Agent,
                                 EFI_HANDLE Controller) {
  if (Protocol == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto *H = FindHandle(Handle);
  if (H == nullptr || !IsHandle(Agent) || (Controller != nullptr && !IsHandle(Controller))) {
    return EFI_INVALID_PARAMETER;
  }
  auto *I = FindInterface(*H, *Protocol);
  if (I == nullptr) {
    return EFI_NOT_FOUND;
  }
  size_t Before = I->Opens.size();
  // One close ends everything this agent opened for this controller, whatever the attributes or
  // the count: an entry with OpenCount 3 is gone after a single call.
  std::erase_if(I->Opens, [&](const OpenEntry &O) { return O.Agent == Agent && O.Controller == Controller; });
  return I->Opens.size() == Before ? EFI_NOT_FOUND : EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::OpenInformation(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                           EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **Buffer, UINTN *Count) {
  if (Protocol == nullptr || Buffer == nullptr || Count == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto *H = FindHandle(Handle);
  if (H == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto *I = FindInterface(*H, *Protocol);
  if (I == nullptr) {
    return EFI_NOT_FOUND;
  }
  // Always a real block, even for no entries, so that the caller's FreePool
  // is valid.
  size_t N = I->Opens.size();
  auto *Out = static_cast<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *>(
      Fw_.Pool().Allocate(std::max<size_t>(N, 1) * sizeof(EFI_OPEN_PROTOCOL_INFORMATION_ENTRY)));
  if (Out == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  for (size_t K = 0; K < N; K++) {
    const auto &O = I->Opens[K];
    Out[K] = {O.Agent, O.Controller, O.Attributes, O.OpenCount};
  }
  *Buffer = Out;
  *Count = N;
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::ProtocolsPerHandle(EFI_HANDLE Handle, EFI_GUID ***Buffer, UINTN *Count) {
  if (Buffer == nullptr || Count == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto *H = FindHandle(Handle);
  if (H == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The size is never zero, since a handle without protocols does not stay in Handles_. The array
  // is the caller's, but the GUIDs it points to belong to the database and last only as long as
  // each protocol stays installed.
  auto *Out = static_cast<EFI_GUID **>(Fw_.Pool().Allocate(H->Protocols.size() * sizeof(EFI_GUID *)));
  if (Out == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  for (size_t K = 0; K < H->Protocols.size(); K++) {
    Out[K] = &H->Protocols[K]->Guid;
  }
  *Buffer = Out;
  *Count = H->Protocols.size();
  return EFI_SUCCESS;
}

// ---- Notifications and lookups ---------------------------------------------------------

EFI_STATUS HandleDatabase::RegisterNotify(const EFI_GUID *Protocol, EFI_EVENT Event, VOID **Key) {
  if (Protocol == nullptr || Key == nullptr || !Fw_.Events().IsEvent(Event)) {
    return EFI_INVALID_PARAMETER;
  }
  // The record's address is the key, and the unique_ptr keeps it fixed while Registrations_ grows.
  // Handles that already carry the protocol are not queued; only later installs and reinstalls
  // are.
  auto R = std::make_unique<Registration>();
  R->Protocol = *Protocol;
  R->Event = Event;
  *Key = R.get();
  Registrations_.push_back(std::move(R));
  return EFI_SUCCESS;
}

void HandleDatabase::EventClosed(EFI_EVENT Event) {
  for (auto &R : Registrations_) {
    if (R->Event == Event) {
      // Marked and not erased, so the address stays taken and a key the caller still holds cannot
      // match a newer registration.
      R->Dead = true;
      R->Queue.clear();
    }
  }
}

// Removes the entries where the handle is the agent, on every interface of every handle; entries
// that name it only as controller stay.
void HandleDatabase::CloseOpensOf(EFI_HANDLE Agent) {
  for (auto &[Key, H] : Handles_) {
    for (auto &I : H->Protocols) {
      std::erase_if(I->Opens, [&](const OpenEntry &O) { return O.Agent == Agent; });
    }
  }
}

// Status reports bad arguments only. Finding nothing is EFI_SUCCESS with an empty list, which the
// callers turn into EFI_NOT_FOUND. Consume matters only for ByRegisterNotify, which also ignores
// Protocol and goes by the registration's own GUID.
std::vector<EFI_HANDLE> HandleDatabase::Search(EFI_LOCATE_SEARCH_TYPE Type, const EFI_GUID *Protocol, VOID *Key,
                                               bool Consume, EFI_STATUS *Status) {
  *Status = EFI_SUCCESS;
  switch (Type) {
    case AllHandles:
      return All();
    case ByProtocol:
      if (Protocol == nullptr) {
        *Status = EFI_INVALID_PARAMETER;
        return {};
      }
      return With(*Protocol);
    case ByRegisterNotify: {
      if (Key == nullptr) {
        *Status = EFI_INVALID_PARAMETER;
        return {};
      }
      for (auto &R : Registrations_) {
        // The key is compared as an address and not dereferenced, so an unknown one simply finds
        // nothing.
        if (R.get() != Key || R->Dead) {
          continue;
        }
        // One handle per call: the oldest one not yet returned that still
        // carries the protocol.
        while (!R->Queue.empty()) {
          EFI_HANDLE H = R->Queue.front();
          auto *Rec = FindHandle(H);
          // The handle may have gone, or lost the protocol, since it was queued. Such entries are
          // dropped even when Consume is false.
          if (Rec == nullptr || FindInterface(*Rec, R->Protocol) == nullptr) {
            R->Queue.erase(R->Queue.begin());
            continue;
          }
          if (Consume) {
            R->Queue.erase(R->Queue.begin());
          }
          return {H};
        }
        return {};
      }
      return {};
    }
    default:
      *Status = EFI_INVALID_PARAMETER;
      return {};
  }
}

EFI_STATUS HandleDatabase::LocateHandle(EFI_LOCATE_SEARCH_TYPE Type, const EFI_GUID *Protocol, VOID *Key,
                                        UINTN *BufferSize, EFI_HANDLE *Buffer) {
  if (BufferSize == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS Status;
  // Looks without consuming, so a call that fails below, such as one that only asks for the size,
  // does not lose the queued handle.
  auto Found = Search(Type, Protocol, Key, false, &Status);
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  if (Found.empty()) {
    *BufferSize = 0;
    return EFI_NOT_FOUND;
  }
  UINTN Needed = Found.size() * sizeof(EFI_HANDLE);
  // With three handles of 8 bytes and a 16-byte buffer, Needed is 24: the caller gets that size
  // back and can retry. This test comes before the one on Buffer, so a size of zero with a NULL
  // Buffer works as a query.
  if (*BufferSize < Needed) {
    *BufferSize = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Type == ByRegisterNotify) {
    // Nothing has changed the queue since the first search, so this takes off the very handle that
    // Found holds.
    Search(Type, Protocol, Key, true, &Status);
  }
  std::memcpy(Buffer, Found.data(), Needed);
  *BufferSize = Needed;
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE Type, const EFI_GUID *Protocol, VOID *Key,
                                              UINTN *Count, EFI_HANDLE **Buffer) {
  if (Count == nullptr || Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Count = 0;
  *Buffer = nullptr;
  EFI_STATUS Status;
  auto Found = Search(Type, Protocol, Key, false, &Status);
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  if (Found.empty()) {
    return EFI_NOT_FOUND;
  }
  // Allocated before the queue is consumed, so running out of memory leaves the handle there for
  // another try.
  auto *Out = static_cast<EFI_HANDLE *>(Fw_.Pool().Allocate(Found.size() * sizeof(EFI_HANDLE)));
  if (Out == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (Type == ByRegisterNotify) {
    Search(Type, Protocol, Key, true, &Status);
  }
  std::memcpy(Out, Found.data(), Found.size() * sizeof(EFI_HANDLE));
  *Buffer = Out;
  *Count = Found.size();
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::LocateProtocol(const EFI_GUID *Protocol, VOID *Key, VOID **Ptr) {
  if (Protocol == nullptr || Ptr == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Ptr = nullptr;
  if (Key != nullptr) {
    EFI_STATUS Status;
    // Status needs no check: the key is not NULL here, so an empty result is the only way this
    // search can fail.
    auto Found = Search(ByRegisterNotify, Protocol, Key, true, &Status);
    if (Found.empty()) {
      return EFI_NOT_FOUND;
    }
    *Ptr = Find(Found.front(), *Protocol);
    return EFI_SUCCESS;
  }
  auto Found = With(*Protocol);
  if (Found.empty()) {
    return EFI_NOT_FOUND;
  }
  *Ptr = Find(Found.front(), *Protocol);
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::LocateDevicePath(const EFI_GUID *Protocol, EFI_DEVICE_PATH_PROTOCOL **DevicePath,
                                            EFI_HANDLE *Device) {
  if (Protocol == nullptr || DevicePath == nullptr || *DevicePath == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto Source = FirstInstance(*DevicePath);
  if (!Source) {
    return EFI_NOT_FOUND;
  }
  EFI_HANDLE Best = nullptr;
  size_t BestSize = 0;
  for (EFI_HANDLE H : With(*Protocol)) {
    auto *Path = DevicePathOf(H);
    if (Path == nullptr) {
      continue;
    }
    auto Own = FirstInstance(Path);
    // The length test must come before memcmp, which would otherwise read past the end of a
    // shorter source path.
    if (!Own || *Own > *Source || std::memcmp(Path, *DevicePath, *Own) != 0) {
      continue;
    }
    // The longest matching prefix wins: among matches of 12 and 18 bytes the second is taken and
    // *DevicePath moves on by 18. On equal lengths the handle that got the protocol first is kept.
    if (Best == nullptr || *Own > BestSize) {
      Best = H;
      BestSize = *Own;
    }
  }
  if (Best == nullptr) {
    return EFI_NOT_FOUND;
  }
  if (Device == nullptr) {
    return EFI_INVALID_PARAMETER;  // only a match needs somewhere to go
  }
  *Device = Best;
  *DevicePath = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(reinterpret_cast<uint8_t *>(*DevicePath) + BestSize);
  return EFI_SUCCESS;
}

}  // namespace sim
