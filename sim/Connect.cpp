// ConnectController / DisconnectController over simulated drivers of the
// UEFI driver model (UEFI 2.10, section 7.3.12 and chapter 11).
#include <algorithm>

#include "Firmware.h"
#include "HandleRecords.h"

namespace sim {

// The driver gets an image handle of its own, which is also its key in Drivers_. D.Name is read
// before D is moved into the map.
EFI_HANDLE HandleDatabase::AddDriver(Driver D) {
  EFI_HANDLE H = Fw_.Images().AddBuiltin(D.Name.empty() ? "simulated driver" : D.Name, Fw_.CoreImage());
  Drivers_[H] = std::move(D);
  return H;
}

// Worked out from the open records, with no list kept apart: a driver manages a handle while it
// has a protocol there open BY_DRIVER. A handle with several such opens is listed once.
std::vector<EFI_HANDLE> HandleDatabase::ControllersOf(EFI_HANDLE DriverHandle) const {
  std::vector<EFI_HANDLE> Out;
  for (EFI_HANDLE H : All()) {
    for (auto &I : FindHandle(H)->Protocols) {
      for (auto &O : I->Opens) {
        if ((O.Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0 && O.Agent == DriverHandle &&
            std::find(Out.begin(), Out.end(), H) == Out.end()) {
          Out.push_back(H);
        }
      }
    }
  }
  return Out;
}

// A child is the Controller of a BY_CHILD_CONTROLLER open on the parent's protocols. Records
// naming a handle that is gone are passed over, a null DriverHandle matches the opens of every
// agent, and an unknown parent has no children.
std::vector<EFI_HANDLE> HandleDatabase::ChildrenOf(EFI_HANDLE Controller, EFI_HANDLE DriverHandle) const {
  std::vector<EFI_HANDLE> Out;
  auto *H = FindHandle(Controller);
  if (H == nullptr) {
    return Out;
  }
  for (auto &I : H->Protocols) {
    for (auto &O : I->Opens) {
      if ((O.Attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) != 0 &&
          (DriverHandle == nullptr || O.Agent == DriverHandle) && IsHandle(O.Controller) &&
          std::find(Out.begin(), Out.end(), O.Controller) == Out.end()) {
        Out.push_back(O.Controller);
      }
    }
  }
  return Out;
}

EFI_STATUS HandleDatabase::ConnectOne(EFI_HANDLE Controller, EFI_HANDLE *DriverImages,
                                      EFI_DEVICE_PATH_PROTOCOL *Remaining) {
  // The caller's list first, in its order; otherwise every driver, higher
  // versions first, then in the order registered.
  std::vector<EFI_HANDLE> Candidates;
  if (DriverImages != nullptr) {
    // The list ends with a null handle; handles that are not registered drivers are skipped, so it
    // may leave no candidates at all.
    for (EFI_HANDLE *P = DriverImages; *P != nullptr; P++) {
      if (Drivers_.count(*P) != 0) {
        Candidates.push_back(*P);
      }
    }
  } else {
    for (EFI_HANDLE H : All()) {
      if (Drivers_.count(H) != 0) {
        Candidates.push_back(H);
      }
    }
    // The stable sort keeps equal versions in the order of All(): A, B, C with versions 1, 2, 1
    // are tried as B, A, C.
    std::stable_sort(Candidates.begin(), Candidates.end(), [&](EFI_HANDLE A, EFI_HANDLE B) {
      return Drivers_.at(A).Version > Drivers_.at(B).Version;
    });
  }
  std::vector<EFI_HANDLE> Started;
  // A started driver may make another one's Supported succeed (a bus driver
  // producing the protocol a device driver wants), so go round until none starts.
  bool Progress = true;
  // Ends because each further round needs a driver that was not in Started before, and Candidates
  // does not grow.
  while (Progress) {
    Progress = false;
    for (EFI_HANDLE DriverHandle : Candidates) {
      // Checked for each candidate, as a driver called earlier may have removed the controller.
      if (!IsHandle(Controller)) {
        break;
      }
      if (std::find(Started.begin(), Started.end(), DriverHandle) != Started.end() ||
          Drivers_.count(DriverHandle) == 0) {
        continue;
      }
      // A copy, so that the callbacks stay valid if the driver changes Drivers_ while it runs.
      Driver D = Drivers_.at(DriverHandle);
      EFI_STATUS Status = EFI_UNSUPPORTED;
      Fw_.CallOut([&] { Status = D.Supported ? D.Supported(DriverHandle, Controller, Remaining) : EFI_UNSUPPORTED; });
      if (Status != EFI_SUCCESS) {
        continue;
      }
      Fw_.CallOut([&] { Status = D.Start ? D.Start(DriverHandle, Controller, Remaining) : EFI_UNSUPPORTED; });
      if (Status == EFI_SUCCESS) {
        Started.push_back(DriverHandle);
        Progress = true;
        // Back to the top of the list, so a driver earlier in the order that said no before is
        // asked again ahead of the later ones.
        break;
      }
    }
  }
  return Started.empty() ? EFI_NOT_FOUND : EFI_SUCCESS;
}

// The status is that of Controller alone; what happens on its children is not reported. They are
// visited even when no driver started here, and are offered to every driver, without the caller's
// list or remaining path.
EFI_STATUS HandleDatabase::Connect(EFI_HANDLE Controller, EFI_HANDLE *DriverImages,
                                   EFI_DEVICE_PATH_PROTOCOL *Remaining, BOOLEAN Recursive) {
  if (!IsHandle(Controller)) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS Status = ConnectOne(Controller, DriverImages, Remaining);
  if (Recursive) {
    for (EFI_HANDLE Child : ChildrenOf(Controller)) {
      // The list of children was taken before the loop, and connecting one child may remove
      // another.
      if (IsHandle(Child)) {
        Connect(Child, nullptr, nullptr, TRUE);
      }
    }
  }
  return Status;
}

EFI_STATUS HandleDatabase::Disconnect(EFI_HANDLE Controller, EFI_HANDLE DriverImage, EFI_HANDLE Child) {
  auto *H = FindHandle(Controller);
  if (H == nullptr || (DriverImage != nullptr && !IsHandle(DriverImage)) || (Child != nullptr && !IsHandle(Child))) {
    return EFI_INVALID_PARAMETER;
  }
  // The agents are gathered before any Stop is called, because stopping a driver closes opens and
  // so changes the records walked here.
  std::vector<EFI_HANDLE> Agents;
  for (auto &I : H->Protocols) {
    for (auto &O : I->Opens) {
      if ((O.Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0 && (DriverImage == nullptr || O.Agent == DriverImage) &&
          std::find(Agents.begin(), Agents.end(), O.Agent) == Agents.end()) {
        Agents.push_back(O.Agent);
      }
    }
  }
  EFI_STATUS Result = EFI_SUCCESS;
  for (EFI_HANDLE Agent : Agents) {
    auto It = Drivers_.find(Agent);
    if (It == Drivers_.end() || !IsHandle(Controller)) {
      // Only drivers of the driver model can be asked to stop.
      continue;
    }
    Driver D = It->second;
    auto Children = ChildrenOf(Controller, Agent);
    if (Child != nullptr) {
      // A driver that did not produce this child is left alone, which does not count as an error.
      if (std::find(Children.begin(), Children.end(), Child) == Children.end()) {
        continue;
      }
      Children = {Child};
    }
    EFI_STATUS Status = EFI_SUCCESS;
    if (!Children.empty()) {
      Fw_.CallOut([&] {
        Status = D.Stop ? D.Stop(Agent, Controller, Children.size(), Children.data()) : EFI_UNSUPPORTED;
      });
      // The driver is not asked to release the controller while its children remain; the other
      // agents still get their turn.
      if (Status != EFI_SUCCESS) {
        Result = EFI_DEVICE_ERROR;
        continue;
      }
    }
    // Zero children asks the driver to let go of the controller itself, so this comes after the
    // children's Stop.
    if (Child == nullptr) {
      Fw_.CallOut([&] { Status = D.Stop ? D.Stop(Agent, Controller, 0, nullptr) : EFI_UNSUPPORTED; });
      if (Status != EFI_SUCCESS) {
        Result = EFI_DEVICE_ERROR;
      }
    }
  }
  // Success also when no driver was managing the controller.
  return Result;
}

}  // namespace sim
