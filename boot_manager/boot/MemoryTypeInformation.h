// The memory-type-information update before a boot. The platform sizes its
// memory-type bins from the previous boot's figures (a GUID HOB) so that the
// OS sees a stable memory map; after this boot's use (the configuration
// table) the figures are grown or kept and stored in the
// MemoryTypeInformation variable for the next boot.
#pragma once

#include "Hob.h"
#include "Uefi.h"

// The Type of the record that ends each array. The platform's arrays keep
// the end value the memory types had before EfiUnacceptedMemoryType was
// added, so it is 15, not today's EfiMaxMemoryType.
inline constexpr UINT32 MEMORY_TYPE_INFORMATION_END = 15;

// Updates the stored figures from this boot's use. When they changed and the
// platform asks for it, the machine is reset cold so that the next boot runs
// with the new sizes.
VOID UpdateMemoryTypeInformation();

// The next figure of one memory type, in pages, from the previous boot's
// figure and this boot's use. 32-bit unsigned arithmetic with truncating
// division, as the stored figures are.
UINT32 NextMemoryTypePages(UINT32 Previous, UINT32 Current, EFI_BOOT_MODE BootMode);
