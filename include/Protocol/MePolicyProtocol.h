// MePolicyProtocol: the management engine policy that the platform's ME
// driver consumes. Its interface is not a function table but a table of
// configuration blocks. Tarvik finds the AMT block in it and records the
// user's CIRA and MEBx requests in the block's flags word in place; the
// policy's owner reads the bits Tarvik sets.
//
// Blocks follow each other at whatever offset their sizes give, so the
// structures are packed: a pointer to any offset is safe to use.
#pragma once

#include "Uefi.h"

#define ME_POLICY_PROTOCOL_GUID { 0x6725e645, 0x4a7f, 0x9969, { 0x82, 0xec, 0xd1, 0x87, 0x21, 0xde, 0x5a, 0x57 } }
inline EFI_GUID gMePolicyProtocolGuid = ME_POLICY_PROTOCOL_GUID;

#define AMT_POLICY_BLOCK_GUID { 0x3f12ab6b, 0xb04d, 0x4824, { 0xbf, 0xb6, 0x3e, 0xe7, 0x5d, 0x02, 0x0b, 0x84 } }
inline EFI_GUID gAmtPolicyBlockGuid = AMT_POLICY_BLOCK_GUID;

#pragma pack(push, 1)

struct MePolicyTableHeader {
  UINT16 Reserved0;
  UINT16 TableSize;  // bytes; a block must start at or below this size
  UINT8 Reserved4[26];
  UINT16 NumberOfBlocks;
  UINT8 Reserved32[4];
};
static_assert(sizeof(MePolicyTableHeader) == 36);
static_assert(offsetof(MePolicyTableHeader, TableSize) == 2);
static_assert(offsetof(MePolicyTableHeader, NumberOfBlocks) == 30);

// The first block starts right behind the table header.
inline constexpr UINTN ME_POLICY_FIRST_BLOCK_OFFSET = sizeof(MePolicyTableHeader);

struct MePolicyBlockHeader {
  UINT16 Reserved0;
  UINT16 Size;  // bytes of the whole block; the next block follows
  UINT8 Reserved4[4];
  EFI_GUID Guid;
};
static_assert(sizeof(MePolicyBlockHeader) == 24);
static_assert(offsetof(MePolicyBlockHeader, Size) == 2);
static_assert(offsetof(MePolicyBlockHeader, Guid) == 8);

struct AmtPolicyBlock {
  MePolicyBlockHeader Header;  // Guid is AMT_POLICY_BLOCK_GUID
  UINT8 Reserved24[4];
  UINT32 MePolicyFlags;  // ME_POLICY_FLAG_*
};
static_assert(sizeof(AmtPolicyBlock) == 32);
static_assert(offsetof(AmtPolicyBlock, MePolicyFlags) == 28);

#pragma pack(pop)

// Set for a CIRA request (F4), cleared for a MEBx setup request (F6).
inline constexpr UINT32 ME_POLICY_FLAG_CIRA_REQUEST = 0x00000008;
// Must be set for the ASF watchdog to be used.
inline constexpr UINT32 ME_POLICY_FLAG_WATCHDOG = 0x00000010;
// Cleared by both requests; set when the access check granted the MEBx entry.
inline constexpr UINT32 ME_POLICY_FLAG_MEBX_GRANTED = 0x00000800;
// Set: the boot prompt does not offer F4/CIRA.
inline constexpr UINT32 ME_POLICY_FLAG_CIRA_PROMPT_HIDDEN = 0x00001000;
