// The management engine's records as other components hand them to Tarvik:
// the input is one policy table, and also the data of the platform, the
// information and the status HOB, held in an exact-size heap block, so a
// read past it is caught. Invariants: every byte read lies inside the given table or HOB
// data; a block found lies wholly inside the table as its header sizes it,
// starts at or after the first block, carries the GUID asked for and holds
// the flags word; the HOB readers take only data long enough for the fields
// they read.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "MeRecordReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::vector<uint8_t> Bytes(Data, Data + Size);
  ByteReader Input(Bytes.empty() ? nullptr : Bytes.data(), Bytes.size());

  ByteReader Table = MePolicyTableBytes(Input);
  FUZZ_CHECK(Table.Size() <= Size);
  FUZZ_CHECK(Table.Size() == 0 || Table.Size() == std::min<size_t>(FuzzLe(Bytes.data() + 2, 2), Size));
  // Besides the AMT block, the walk looks for the name of the first block
  // and for the input's last 16 bytes, so that the found path is reached
  // for blocks anywhere in the table.
  std::vector<EFI_GUID> Names = {gAmtPolicyBlockGuid};
  for (size_t At : {ME_POLICY_FIRST_BLOCK_OFFSET + offsetof(MePolicyBlockHeader, Guid), Size - sizeof(EFI_GUID)}) {
    if (Size >= sizeof(EFI_GUID) && At <= Size - sizeof(EFI_GUID)) {
      EFI_GUID Name;
      std::memcpy(&Name, Bytes.data() + At, sizeof(Name));
      Names.push_back(Name);
    }
  }
  for (const EFI_GUID &Name : Names) {
    UINTN Offset = 0;
    if (!FindMePolicyBlock(Table, Name, sizeof(AmtPolicyBlock), &Offset)) {
      continue;
    }
    FUZZ_CHECK(Offset >= ME_POLICY_FIRST_BLOCK_OFFSET);
    FUZZ_CHECK(Offset + sizeof(AmtPolicyBlock) <= Table.Size());
    FUZZ_CHECK(Offset + FuzzLe(Bytes.data() + Offset + offsetof(MePolicyBlockHeader, Size), 2) <= Table.Size());
    FUZZ_CHECK(std::memcmp(Bytes.data() + Offset + offsetof(MePolicyBlockHeader, Guid), &Name, sizeof(EFI_GUID)) == 0);
  }

  const MePlatformHobData *Platform = MePlatformHobFromData(Input);
  FUZZ_CHECK((Platform != nullptr) == (Size >= sizeof(MePlatformHobData)));
  if (Platform != nullptr) {
    FUZZ_CHECK(reinterpret_cast<const uint8_t *>(Platform) == Bytes.data());
  }
  UINT8 Availability = 0xFF;
  BOOLEAN Found = MeAvailabilityFromInfoHob(Input, &Availability);
  FUZZ_CHECK(Found == (Size >= sizeof(MeInfoHobData)));
  FUZZ_CHECK(!Found || Availability == ((FuzzLe(Bytes.data() + offsetof(MeInfoHobData, Info), 4) >> 8) & 0xF));
  UINT32 FirmwareStatus = 0;
  BOOLEAN HasStatus = MeFirmwareStatusFromStatusHob(Input, &FirmwareStatus);
  FUZZ_CHECK(HasStatus == (Size >= sizeof(MeStatusHobData)));
  FUZZ_CHECK(!HasStatus || FirmwareStatus == FuzzLe(Bytes.data(), 4));
  return 0;
}
