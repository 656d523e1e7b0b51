// The runtime-service entry points of the variable store.
#include "Firmware.h"

namespace sim {

namespace {
// Looked up on every call, so the entry points keep no state of their own and act on whichever
// machine is current at that moment.
VariableStore &Store() { return Firmware::Current().Variables(); }

EFI_STATUS EFIAPI GetVariable(CHAR16 *Name, EFI_GUID *Guid, UINT32 *Attributes, UINTN *DataSize, VOID *Data) {
  // The arguments are passed on as they came; the store itself does the NULL and size checks.
  return Firmware::Service([&] { return Store().Get(Name, Guid, Attributes, DataSize, Data); });
}
EFI_STATUS EFIAPI GetNextVariableName(UINTN *NameSize, CHAR16 *Name, EFI_GUID *Guid) {
  return Firmware::Service([&] { return Store().GetNextName(NameSize, Name, Guid); });
}
EFI_STATUS EFIAPI SetVariable(CHAR16 *Name, EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize, VOID *Data) {
  // Goes through Set rather than Preset, so the call is counted, can be made to fail and reaches
  // the write log.
  return Firmware::Service([&] { return Store().Set(Name, Guid, Attributes, DataSize, Data); });
}
EFI_STATUS EFIAPI QueryVariableInfo(UINT32 Attributes, UINT64 *MaximumStorage, UINT64 *RemainingStorage,
                                    UINT64 *MaximumVariableSize) {
  return Firmware::Service(
      [&] { return Store().QueryInfo(Attributes, MaximumStorage, RemainingStorage, MaximumVariableSize); });
}
}  // namespace

void InstallVariableServices(EFI_RUNTIME_SERVICES &Rt) {
  Rt.GetVariable = GetVariable;
  Rt.GetNextVariableName = GetNextVariableName;
  Rt.SetVariable = SetVariable;
  Rt.QueryVariableInfo = QueryVariableInfo;
}

}  // namespace sim
