// The records of fuzz_penlow_start's input (after the shared ones of
// FuzzMachine.h), for the fuzzer and the seed maker.
//
//   0x10 menu answer       kind (0 code from the table, 1 raw code, 2 abort, 3 fail), value u64
//   0x11 menu absent
//   0x12 access answer     boot access?, answer (0: allowed, else a failure)
//   0x13 access config     absent?, no boot access check?
//   0x14 string provider   (present; texts come from 0x15)
//   0x15 provider text     index selector, language selector, text
//   0x16 provider answer   kind (0 default, 1 fail, 2 reference), failure or list selector, id u16
//   0x17 language select   current u8, tags (count, then ASCII texts)
//   0x18 language answer   set?, answer
//   0x20 extension record  slot, string id u16, GUID selector, ExitMenu, ExitMenu the callback leaves (0xFF none)
//   0x21 provider package  GUID selector, language (ASCII), texts
//   0x22 raw package list  GUID selector, package bytes (after the list header)
//   0x30 graphics          current u8, modes: width u16, height u16, flags (bit 0 query fails, bits 1-5 info size)
//   0x31 reentry notify    (present)
//   0x32 load options      Penlow's load options (none without the record)
//   0x33 applications      mask of those in Penlow's volume (bit 5: a stand-in under Penlow's own file GUID),
//                          mask of those in a second volume, status selector
//   0x34 application exit  application, status selector, exit data text
//   0x40 system partition  mask of files on it (1 vendor loader, 2 Windows boot manager, 4 pre-boot
//                          authentication), their status selector, media ID
//   0x41 MBR disk          blocks u8, media ID, then (LBA u8, 512 bytes) sectors
//   0x42 recovery handle   variable (0 GPT, 1 MBR), handle selector, attributes, raw value u64
//   0x43 security answer   disk (0 system, 1 MBR), status selector, response bytes
//   0x44 legacy BIOS       HDD count u8, then BBS entries as stored
//   0x45 low memory        address u32, bytes
//   0x46 platform hooks    mask: 1 dialog, 2 display arbiter, 4 boot state, 8 network prepare, 0x20 pre-boot auth
//   0x47 load refusal      ordinal u8, status selector: the ordinal-th LoadImage is refused
//   0x48 pre-boot answer   status u16 (the product's answer)
#pragma once

#include <cstdint>

namespace fuzz::penlow {

enum : uint8_t {
  kTagMenuAnswer = 0x10,
  kTagMenuAbsent = 0x11,
  kTagAccessAnswer = 0x12,
  kTagAccessConfig = 0x13,
  kTagStringProvider = 0x14,
  kTagProviderText = 0x15,
  kTagProviderAnswer = 0x16,
  kTagLanguageSelect = 0x17,
  kTagLanguageAnswer = 0x18,
  kTagExtension = 0x20,
  kTagProviderPackage = 0x21,
  kTagRawPackageList = 0x22,
  kTagGraphics = 0x30,
  kTagReentry = 0x31,
  kTagLoadOptions = 0x32,
  kTagApplications = 0x33,
  kTagApplicationExit = 0x34,
  kTagSystemPartition = 0x40,
  kTagMbrDisk = 0x41,
  kTagRecoveryHandle = 0x42,
  kTagSecurityAnswer = 0x43,
  kTagLegacyBios = 0x44,
  kTagLowMemory = 0x45,
  kTagPlatformHooks = 0x46,
  kTagLoadRefusal = 0x47,
  kTagPreBootAnswer = 0x48,
};

}  // namespace fuzz::penlow
