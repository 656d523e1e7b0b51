/*
 * Replaces Tarvik's MeBootProtocol with a table that notes each call and returns answers chosen by
 * the test. The protocol's functions get no context argument, so the static slots reach the object
 * through Current, and only one instance can be in use at a time. Most slots go through Answer,
 * which logs the name with a firmware sequence number for Called and SeqOf to read back.
 */
#include "RecordingMeBoot.h"

#include <gtest/gtest.h>

#include "UefiBootServicesTableLib.h"

namespace tarviktest {

RecordingMeBoot *RecordingMeBoot::Current = nullptr;

RecordingMeBoot::RecordingMeBoot(sim::Firmware &Fw, EFI_HANDLE TarvikImage) : Fw_(Fw) {
  Current = this;
  VOID *Tarviks = nullptr;
  // Tarvik's own interface is removed first, so that a lookup finds only this table. If the image
  // has none, there is nothing to remove.
  if (!EFI_ERROR(gBS->HandleProtocol(TarvikImage, &gMeBootProtocolGuid, &Tarviks))) {
    EXPECT_EQ(gBS->UninstallProtocolInterface(TarvikImage, &gMeBootProtocolGuid, Tarviks), EFI_SUCCESS);
  }
  Table.Initialize = InitializeFn;
  Table.BootOptionsPresent = BootOptionsPresentFn;
  Table.MenuRequested = MenuRequestedFn;
  Table.PauseRequested = PauseRequestedFn;
  Table.RemoteBoot = RemoteBootFn;
  EXPECT_EQ(gBS->InstallProtocolInterface(&Handle_, &gMeBootProtocolGuid, EFI_NATIVE_INTERFACE, &Table), EFI_SUCCESS);
}

RecordingMeBoot::~RecordingMeBoot() {
  // Boot services may no longer be called once the boot has ended.
  if (!Fw_.BootHasEnded()) {
    gBS->UninstallProtocolInterface(Handle_, &gMeBootProtocolGuid, &Table);
  }
  Current = nullptr;
}

EFI_STATUS EFIAPI RecordingMeBoot::InitializeFn(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  Current->Answer("Initialize", TRUE);
  return EFI_SUCCESS;
}
BOOLEAN EFIAPI RecordingMeBoot::BootOptionsPresentFn() {
  return Current->Answer("BootOptionsPresent", Current->BootOptions);
}
BOOLEAN EFIAPI RecordingMeBoot::MenuRequestedFn() { return Current->Answer("MenuRequested", Current->Menu); }
BOOLEAN EFIAPI RecordingMeBoot::PauseRequestedFn() { return Current->Answer("PauseRequested", Current->Pause); }
EFI_STATUS EFIAPI RecordingMeBoot::RemoteBootFn() {
  Current->Answer("RemoteBoot", TRUE);
  return Current->RemoteBootStatus;
}

BOOLEAN RecordingMeBoot::Answer(const char *Function, BOOLEAN Value) {
  Calls.push_back({Function, Fw_.Record().Stamp().Seq});
  return Value;
}

std::vector<std::string> RecordingMeBoot::Called() const {
  std::vector<std::string> Out;
  for (const Call &C : Calls) {
    Out.push_back(C.Function);
  }
  return Out;
}

uint64_t RecordingMeBoot::SeqOf(const std::string &Function) const {
  for (const Call &C : Calls) {
    if (C.Function == Function) {
      return C.Seq;
    }
  }
  // Means never called; otherwise the first call's number is returned.
  return 0;
}

}  // namespace tarviktest
