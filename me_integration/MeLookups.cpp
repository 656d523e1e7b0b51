// The cached lookups of the engine's HOBs, policy block, MEBx setup and PCH
// class, and the status HOB, which is read afresh.
#include "BaseMemoryLib.h"
#include "ByteReader.h"
#include "FixedVariable.h"
#include "HobLib.h"
#include "IoLib.h"
#include "MeRecordReaders.h"
#include "MeState.h"
#include "PciExpressConfig.h"
#include "ProtocolLookup.h"

namespace {

// The data of the first GUID HOB named Guid, as far as the HOB's length
// says; empty when there is none.
ByteReader GuidHobData(const EFI_GUID &Guid) {
  const VOID *Hob = GetFirstGuidHob(&Guid);
  if (Hob == NULL) {
    return ByteReader();
  }
  return ByteReader(GET_GUID_HOB_DATA(Hob), GET_GUID_HOB_DATA_SIZE(Hob));
}

}  // namespace

VOID ReadMeAvailability() {
  gMe.MeAvailability = ME_AVAILABILITY_NONE;
  UINT8 Availability;
  if (MeAvailabilityFromInfoHob(GuidHobData(gMeInfoHobGuid), &Availability)) {
    gMe.MeAvailability = Availability;
  }
}

EFI_STATUS LookupMePlatformHob() {
  if (gMe.PlatformHob != NULL) {
    return EFI_SUCCESS;
  }
  // A HOB too short for the fields read is treated as no HOB.
  gMe.PlatformHob = MePlatformHobFromData(GuidHobData(gMePlatformHobGuid));
  return gMe.PlatformHob != NULL ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

BOOLEAN ReadMeStatusHob(UINT32 *FirmwareStatus) {
  return MeFirmwareStatusFromStatusHob(GuidHobData(gMeStatusHobGuid), FirmwareStatus);
}

EFI_STATUS LookupAmtPolicyBlock() {
  if (gMe.PolicyBlock != NULL) {
    return EFI_SUCCESS;
  }
  auto *Table = LocateInterface<UINT8>(&gMePolicyProtocolGuid);
  if (Table == NULL) {
    return EFI_UNSUPPORTED;
  }
  // The interface is the table; its header's size word is the only bound
  // the policy's owner gives, and every block read stays inside it.
  UINT16 TableSize;
  CopyMem(&TableSize, Table + offsetof(MePolicyTableHeader, TableSize), sizeof(TableSize));
  UINTN Offset = 0;
  if (!FindMePolicyBlock(MePolicyTableBytes(ByteReader(Table, TableSize)), gAmtPolicyBlockGuid,
                         sizeof(AmtPolicyBlock), &Offset)) {
    return EFI_NOT_FOUND;
  }
  gMe.PolicyBlock = reinterpret_cast<AmtPolicyBlock *>(Table + Offset);
  return EFI_SUCCESS;
}

BOOLEAN UpdateMePolicyFlags(UINT32 Clear, UINT32 Set) {
  if (EFI_ERROR(LookupAmtPolicyBlock())) {
    return FALSE;
  }
  gMe.PolicyBlock->MePolicyFlags = (gMe.PolicyBlock->MePolicyFlags & ~Clear) | Set;
  return TRUE;
}

VOID LoadMebxSetup() {
  if (gMe.MebxSetupLoaded || EFI_ERROR(LookupAmtPolicyBlock())) {
    return;
  }
  MeBiosExtensionSetup Setup;
  if (!EFI_ERROR(ReadFixedSizeVariable(ME_BIOS_EXTENSION_SETUP_VARIABLE_NAME, &gMeBiosExtensionSetupGuid, &Setup,
                                       sizeof(Setup)))) {
    gMe.MebxSetup = Setup;
    gMe.MebxSetupLoaded = TRUE;
  }
}

UINT32 PchClass() {
  if (gMe.PchClass != PCH_CLASS_UNDETERMINED) {
    return gMe.PchClass;
  }
  gMe.PchClass = PchClassOfDeviceId(MmioRead16(LPC_BRIDGE_DEVICE_ID_ADDRESS));
  return gMe.PchClass;
}
