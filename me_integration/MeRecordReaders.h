// Readers of the records other components hand Tarvik about the management
// engine: the policy protocol's table of configuration blocks and the data of
// the platform, information and status HOBs. Pure functions over a byte view: a
// field, block header or flags word that does not lie wholly inside the
// view is absent, so a table or HOB that lies about its sizes is never read
// past its end.
#pragma once

#include "ByteReader.h"
#include "MeHobs.h"
#include "Protocol/MePolicyProtocol.h"

// The bytes of a policy table as its own header sizes them: Table cut to
// its TableSize (never longer than Table). Empty when the size word does
// not fit.
ByteReader MePolicyTableBytes(ByteReader Table);

// Walks the blocks of a policy table (Table as MePolicyTableBytes cuts it)
// for the first one named Guid, and stores its offset in *Offset. The walk
// stops, not found, at a block header that does not fit in the table, at a
// block smaller than its header or running past the table, and after the
// table's block count; a block named Guid that is smaller than MinimumSize
// is not taken.
BOOLEAN FindMePolicyBlock(ByteReader Table, const EFI_GUID &Guid, UINTN MinimumSize, UINTN *Offset);

// The platform HOB's data as a record, or NULL when the data is shorter
// than the record (the fields Tarvik reads end at byte 36).
const MePlatformHobData *MePlatformHobFromData(ByteReader Data);

// The engine's availability (bits 8-11 of the UINT32 at byte 28) from the
// information HOB's data; FALSE when the data does not hold that word.
BOOLEAN MeAvailabilityFromInfoHob(ByteReader Data, UINT8 *Availability);

// The engine's firmware status (the UINT32 at byte 0) from the status HOB's
// data; FALSE when the data does not hold it.
BOOLEAN MeFirmwareStatusFromStatusHob(ByteReader Data, UINT32 *FirmwareStatus);

// The platform-controller-hub class of an LPC bridge device ID: 1 or 2 for
// the two families Tarvik knows, PCH_CLASS_UNDETERMINED for any other.
inline constexpr UINT32 PCH_CLASS_1 = 1;
inline constexpr UINT32 PCH_CLASS_2 = 2;
inline constexpr UINT32 PCH_CLASS_UNDETERMINED = 3;
UINT32 PchClassOfDeviceId(UINT16 DeviceId);
