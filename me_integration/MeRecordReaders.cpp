/*
 * Pure decoding of the policy table, HOB data and PCH device ID; the lookups in MeLookups.cpp do
 * the fetching and keep the results in gMe. For the policy table, MePolicyTableBytes cuts the view
 * first and FindMePolicyBlock walks that cut, yielding an offset from the table's start that the
 * caller adds to its own table pointer.
 */
#include "MeRecordReaders.h"

#include "Cxx.h"

ByteReader MePolicyTableBytes(ByteReader Table) {
  UINT16 TableSize = 0;
  if (!Table.Read(offsetof(MePolicyTableHeader, TableSize), &TableSize)) {
    return ByteReader();
  }
  ByteReader Cut;
  // The smaller length wins: a header claiming 0x200 bytes over a 0x100-byte view yields 0x100,
  // one claiming 0x80 yields 0x80.
  Table.Sub(0, oq::Min<UINTN>(TableSize, Table.Size()), &Cut);
  return Cut;
}

BOOLEAN FindMePolicyBlock(ByteReader Table, const EFI_GUID &Guid, UINTN MinimumSize, UINTN *Offset) {
  UINT16 Count = 0;
  if (!Table.Read(offsetof(MePolicyTableHeader, NumberOfBlocks), &Count)) {
    return FALSE;
  }
  UINTN At = ME_POLICY_FIRST_BLOCK_OFFSET;
  for (UINTN Index = 0; Index < Count; Index++) {
    MePolicyBlockHeader Header;
    // A header that straddles the end is as absent as one past it.
    if (!Table.Read(At, &Header)) {
      return FALSE;
    }
    // A size of 0 would find the same block again and again, and a block
    // running past the table leaves nothing behind it to trust.
    if (Header.Size < sizeof(MePolicyBlockHeader) || !Table.Fits(At, Header.Size)) {
      return FALSE;
    }
    // The first block with this GUID decides: if it is too small the search ends, even when a
    // larger duplicate follows.
    if (CompareGuid(&Header.Guid, &Guid)) {
      if (Header.Size < MinimumSize) {
        return FALSE;
      }
      *Offset = At;
      return TRUE;
    }
    At += Header.Size;  // stays inside the table: Fits checked it
  }
  return FALSE;
}

const MePlatformHobData *MePlatformHobFromData(ByteReader Data) {
  return reinterpret_cast<const MePlatformHobData *>(Data.Pointer(0, sizeof(MePlatformHobData)));
}

// With the availability in bits 8-11, an Info word of 0x00000512 gives 5. On FALSE *Availability
// is not written, so the caller must preset its own default.
BOOLEAN MeAvailabilityFromInfoHob(ByteReader Data, UINT8 *Availability) {
  UINT32 Info = 0;
  if (!Data.Read(offsetof(MeInfoHobData, Info), &Info)) {
    return FALSE;
  }
  *Availability = UINT8((Info >> ME_INFO_AVAILABILITY_SHIFT) & ME_INFO_AVAILABILITY_MASK);
  return TRUE;
}

BOOLEAN MeFirmwareStatusFromStatusHob(ByteReader Data, UINT32 *FirmwareStatus) {
  return Data.Read(offsetof(MeStatusHobData, FirmwareStatus), FirmwareStatus);
}

namespace {

struct DeviceIdRange {
  UINT16 First;
  UINT16 Last;
  UINT32 Class;
};

// Both ends are inclusive and a single ID has First equal to Last. No ranges overlap, so their
// order does not matter; IDs in the gaps, such as 0xA14C, stay undetermined.
constexpr DeviceIdRange kPchDeviceIds[] = {
    {0xA141, 0xA14B, PCH_CLASS_1}, {0xA14D, 0xA14E, PCH_CLASS_1}, {0xA150, 0xA154, PCH_CLASS_1},
    {0xA156, 0xA156, PCH_CLASS_1}, {0xA2C0, 0xA2C1, PCH_CLASS_1}, {0xA2C3, 0xA2C9, PCH_CLASS_1},
    {0xA2CE, 0xA2D4, PCH_CLASS_1}, {0x9D41, 0x9D43, PCH_CLASS_2}, {0x9D46, 0x9D46, PCH_CLASS_2},
    {0x9D48, 0x9D48, PCH_CLASS_2}, {0x9D4B, 0x9D4B, PCH_CLASS_2}, {0x9D4E, 0x9D4E, PCH_CLASS_2},
    {0x9D50, 0x9D53, PCH_CLASS_2}, {0x9D56, 0x9D56, PCH_CLASS_2}, {0x9D58, 0x9D58, PCH_CLASS_2},
};

}  // namespace

UINT32 PchClassOfDeviceId(UINT16 DeviceId) {
  for (const DeviceIdRange &Range : kPchDeviceIds) {
    if (DeviceId >= Range.First && DeviceId <= Range.Last) {
      return Range.Class;
    }
  }
  return PCH_CLASS_UNDETERMINED;
}
