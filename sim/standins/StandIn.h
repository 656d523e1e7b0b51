// The base of every stand-in for an outside (vendor) protocol: a simulated
// platform component that owns a real interface table, publishes it under
// the protocol's GUID, records every call with copies of what its arguments
// point to, and answers from a per-test script.
//
// A stand-in is a Device: it belongs to one machine, is published again at
// every later boot (on a new handle of its own, or on the handle of a target
// device), and removes what it published when it is destroyed. The
// interface tables are members (host memory), so they are no leak.
//
// Functions of a protocol with a This pointer find their stand-in from it.
// Functions without one find it from the interface that LocateProtocol gives
// for the GUID, as their caller did; when that interface is not a stand-in's
// (the caller kept an interface that has been withdrawn since), the newest
// live stand-in of the type answers.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Device.h"
#include "Firmware.h"
#include "Recorder.h"
#include "Script.h"
#include "Uefi.h"

namespace sim {

// Whether a stand-in is published when it is constructed.
enum class Placement { Published, Deferred };

class StandIn : public Device {
 public:
  ~StandIn() override;

  // Publishes the interface now on a new handle, and again at every later
  // boot. Installation runs the protocol notifications of the boot.
  void Publish();
  // Publishes it on Handle, in this boot only (handles die with the boot).
  void PublishOn(EFI_HANDLE Handle);
  // Publishes it on the target's main handle, now and at every later boot.
  // The target must have been constructed first, so its handle exists.
  void PublishOn(const Device &Target);
  // Uninstalls it now; it stays absent in later boots until published again.
  void Withdraw();

  bool IsPublished() const { return Wanted_; }
  // The handle carrying the interface in this boot, or NULL.
  EFI_HANDLE PublishedOn() const;
  const EFI_GUID &Protocol() const { return Guid_; }
  // The interface as modules see it.
  void *Interface() const { return Interface_; }

 protected:
  // Interface is the stand-in's table (or record) that is installed under
  // Guid; it must live as long as the stand-in.
  StandIn(Firmware &Fw, const EFI_GUID &Guid, void *Interface);
  // The concrete constructor calls it last, once its tables are complete.
  void Begin(Placement Where);

  // Changes the interface published from now on (an interface that is data,
  // rebuilt by the test). Republishes when published.
  void SetInterface(void *Interface);

  // Runs after each publication (in every boot it is published in).
  virtual void AfterPublish() {}

  RecordStamp Stamp() { return Fw().Record().Stamp(); }

  // Runs Fn under a trap, so that a service which ends the boot (a scripted
  // answer calling ResetSystem, a wait that can never end) unwinds through
  // the stand-in's frames as an exception instead of jumping over them.
  void Guarded(const std::function<void()> &Fn) { Fw().CallOut(Fn); }

  // Stamps and records a call that is answered without the script (one
  // the component refuses on its own); returns the record's index.
  template <class Call> size_t Note(std::vector<Call> &Log, Call C) {
    static_cast<RecordStamp &>(C) = Stamp();
    Log.push_back(std::move(C));
    return Log.size() - 1;
  }

  // Records a call the component refuses on its own, with that status.
  template <class Call> EFI_STATUS Refuse(std::vector<Call> &Log, Call C, EFI_STATUS Status) {
    C.Status = Status;
    Note(Log, std::move(C));
    return Status;
  }

  // Stamps and records a call, then answers it from the script under a
  // trap. Returns the answer and the index of the record, which the caller
  // completes with what the call returned (by index: a nested call made
  // while the answer runs may move the records).
  template <class Answer, class Call>
  std::pair<Answer, size_t> Ask(Script<Answer, Call> &S, std::vector<Call> &Log, Call C) {
    size_t Index = Note(Log, C);
    auto F = S.Take();
    std::optional<Answer> A;
    Guarded([&] { A = F(C); });
    return {std::move(*A), Index};
  }

  // Ask for a call whose answer is its status, kept in the record.
  template <class Call>
  std::pair<EFI_STATUS, size_t> AskStatus(Script<EFI_STATUS, Call> &S, std::vector<Call> &Log, Call C) {
    auto [Status, Index] = Ask(S, Log, std::move(C));
    Log[Index].Status = Status;
    return {Status, Index};
  }

  // The stand-in behind a This pointer; throws when it is none (the service
  // wrapper turns that into a fault).
  template <class T> static T &FromThis(const void *This);
  // The stand-in that answers a protocol without This pointer.
  template <class T> static T &Located(const EFI_GUID &Guid);

 private:
  void Install() override;
  static const std::vector<StandIn *> &Live();
  static StandIn *ByInterface(const void *Interface);
  static std::vector<StandIn *> OfMachine(Firmware &Fw);
  static void *LocatedInterface(Firmware &Fw, const EFI_GUID &Guid);
  [[noreturn]] static void NoStandIn(const char *What);

  EFI_GUID Guid_;
  void *Interface_;
  bool Wanted_ = false;
  EFI_HANDLE Target_ = nullptr;        // PublishOn(Handle): this boot only
  unsigned TargetBoot_ = 0;
  const Device *TargetDevice_ = nullptr;
  EFI_HANDLE Handle_ = nullptr;
  unsigned HandleBoot_ = 0;
};

template <class T> T &StandIn::FromThis(const void *This) {
  if (auto *Found = dynamic_cast<T *>(ByInterface(This))) {
    return *Found;
  }
  NoStandIn("a stand-in function was called with a This pointer that is not its interface");
}

template <class T> T &StandIn::Located(const EFI_GUID &Guid) {
  Firmware &Fw = Firmware::Current();
  if (auto *Found = dynamic_cast<T *>(ByInterface(LocatedInterface(Fw, Guid)))) {
    return *Found;
  }
  auto Mine = OfMachine(Fw);
  for (auto It = Mine.rbegin(); It != Mine.rend(); ++It) {
    if (auto *Found = dynamic_cast<T *>(*It)) {
      return *Found;
    }
  }
  NoStandIn("a stand-in function was called after its stand-in was destroyed");
}

}  // namespace sim
