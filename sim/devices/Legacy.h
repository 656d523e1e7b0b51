// The legacy side of the machine: low physical memory, the CSM legacy BIOS
// with its BBS table, and the legacy region that guards 0xC0000-0xFFFFF.
//
// LowMemory backs [Base, Base + Length) on the machine's bus, where modules
// reach it through lib's physical-memory functions; it places the ASCII
// strings the BBS table points to at real-mode addresses.
//
// LegacyBios hands out its BBS table and HDD information (the module may
// write BootPriority into them, as on firmware), records every LegacyBoot
// with the BBS node, the load options and the priorities at that moment, and
// records option ROM calls. A legacy boot that works never returns; the test
// decides what LegacyBoot does (by default it fails with EFI_DEVICE_ERROR).
//
// LegacyRegion records Decode, Lock, BootLock and Unlock with their order
// stamps, so a test can check that low-memory writes happened while the
// range was unlocked.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Device.h"
#include "Protocol/LegacyBios.h"
#include "Protocol/LegacyRegion2.h"

namespace sim {

class LowMemory {
 public:
  LowMemory(Firmware &Fw, UINT64 Base = 0xC0000, size_t Length = 0x40000);
  LowMemory(const LowMemory &) = delete;
  LowMemory &operator=(const LowMemory &) = delete;

  std::span<uint8_t> Bytes() { return Bytes_; }
  void Write(UINT64 Address, const std::vector<uint8_t> &Data);
  std::vector<uint8_t> Read(UINT64 Address, size_t Length) const;
  // Places a NUL-terminated ASCII string at Address; returns its real-mode
  // segment (Address >> 4 & 0xF000 ...) and offset as stored in BBS entries.
  std::pair<UINT16, UINT16> PlaceString(UINT64 Address, const std::string &Text);

 private:
  UINT64 Base_;
  std::span<uint8_t> Bytes_;
};

struct LegacyBootRecord {
  std::vector<uint8_t> BootOption;    // the BBS node passed, as bytes
  std::vector<uint8_t> LoadOptions;
  std::vector<UINT16> Priorities;     // BootPriority of every BBS entry at the call
  unsigned Boot = 0;
};

struct OptionRomCall {
  bool Install = false;  // InstallPciRom rather than CheckPciRom
  EFI_HANDLE PciHandle = nullptr;
  const void *RomImage = nullptr;  // the image passed (NULL: the device's own)
  UINTN Flags = 0;
};

class LegacyBios : public Device {
 public:
  explicit LegacyBios(Firmware &Fw);

  EFI_LEGACY_BIOS_PROTOCOL *Protocol() { return &Bios_.Interface; }

  // ---- Test side --------------------------------------------------------------
  std::vector<BBS_TABLE> &Bbs() { return Bbs_; }
  std::vector<HDD_INFO> &Hdd() { return Hdd_; }
  // A BBS entry with its description placed in low memory.
  static BBS_TABLE Entry(UINT16 DeviceType, UINT16 Priority, UINT32 Bus, UINT32 Device, UINT32 Function,
                         UINT8 Class, UINT8 SubClass);
  void Describe(BBS_TABLE &Entry, LowMemory &Memory, UINT64 Address, const std::string &Description);
  void FailGetBbsInfo(EFI_STATUS Status) { GetBbsFailure_ = Status; }
  // What LegacyBoot does: by default the boot fails and returns.
  std::function<EFI_STATUS(const LegacyBootRecord &)> OnLegacyBoot;
  // CheckPciRom's answer for a PCI handle (flags, status); by default a
  // handle whose PCI I/O carries a ROM image has a valid legacy ROM.
  std::function<std::pair<UINTN, EFI_STATUS>(EFI_HANDLE)> OnCheckPciRom;
  const std::vector<LegacyBootRecord> &Boots() const { return Boots_; }
  const std::vector<OptionRomCall> &RomCalls() const { return RomCalls_; }
  unsigned ShadowAllCalls() const { return ShadowAll_; }

 private:
  void Install() override;
  static EFI_STATUS EFIAPI GetBbsInfoFn(EFI_LEGACY_BIOS_PROTOCOL *This, UINT16 *HddCount, HDD_INFO **HddInfo,
                                        UINT16 *BbsCount, BBS_TABLE **BbsTable);
  static EFI_STATUS EFIAPI LegacyBootFn(EFI_LEGACY_BIOS_PROTOCOL *This, BBS_BBS_DEVICE_PATH *BootOption,
                                        UINT32 LoadOptionsSize, VOID *LoadOptions);
  static EFI_STATUS EFIAPI CheckPciRomFn(EFI_LEGACY_BIOS_PROTOCOL *This, EFI_HANDLE PciHandle, VOID **RomImage,
                                         UINTN *RomSize, UINTN *Flags);
  static EFI_STATUS EFIAPI InstallPciRomFn(EFI_LEGACY_BIOS_PROTOCOL *This, EFI_HANDLE PciHandle, VOID **RomImage,
                                           UINTN *Flags, UINT8 *DiskStart, UINT8 *DiskEnd, VOID **RomShadowAddress,
                                           UINT32 *ShadowedRomSize);
  static EFI_STATUS EFIAPI ShadowAllFn(EFI_LEGACY_BIOS_PROTOCOL *This);
  static EFI_STATUS EFIAPI PrepareToBootEfiFn(EFI_LEGACY_BIOS_PROTOCOL *This, UINT16 *BbsCount, BBS_TABLE **BbsTable);

  Bound<EFI_LEGACY_BIOS_PROTOCOL, LegacyBios> Bios_;
  std::vector<BBS_TABLE> Bbs_;
  std::vector<HDD_INFO> Hdd_;
  EFI_STATUS GetBbsFailure_ = EFI_SUCCESS;
  std::vector<LegacyBootRecord> Boots_;
  std::vector<OptionRomCall> RomCalls_;
  unsigned ShadowAll_ = 0;
};

struct LegacyRegionCall {
  enum Kind { Decode, Lock, BootLock, Unlock } What = Decode;
  UINT32 Start = 0;
  UINT32 Length = 0;
  bool On = false;       // Decode's argument
  uint64_t Seq = 0;      // the recorder's order stamp
  unsigned Boot = 0;     // a reset locks the region again
};

class LegacyRegion : public Device {
 public:
  // Chunks the chipset switches in (Granularity's answer).
  explicit LegacyRegion(Firmware &Fw, UINT32 Granularity = 0x4000);

  EFI_LEGACY_REGION2_PROTOCOL *Protocol() { return &Region_.Interface; }
  const std::vector<LegacyRegionCall> &Calls() const { return Calls_; }
  // Whether Address is write-enabled now (the region starts locked).
  bool Unlocked(UINT32 Address) const;
  // Low-memory writes (from the recorder) that touched the region while the
  // chunk they hit was locked.
  std::vector<AccessRecord> WritesWhileLocked() const;

 private:
  void Install() override;
  EFI_STATUS Change(LegacyRegionCall::Kind What, UINT32 Start, UINT32 Length, UINT32 *Granularity, BOOLEAN *On);
  bool UnlockedAt(UINT32 Address, uint64_t Seq, unsigned Boot) const;
  static EFI_STATUS EFIAPI DecodeFn(EFI_LEGACY_REGION2_PROTOCOL *This, UINT32 Start, UINT32 Length,
                                    UINT32 *Granularity, BOOLEAN *On);
  static EFI_STATUS EFIAPI LockFn(EFI_LEGACY_REGION2_PROTOCOL *This, UINT32 Start, UINT32 Length,
                                  UINT32 *Granularity);
  static EFI_STATUS EFIAPI BootLockFn(EFI_LEGACY_REGION2_PROTOCOL *This, UINT32 Start, UINT32 Length,
                                      UINT32 *Granularity);
  static EFI_STATUS EFIAPI UnlockFn(EFI_LEGACY_REGION2_PROTOCOL *This, UINT32 Start, UINT32 Length,
                                    UINT32 *Granularity);
  static EFI_STATUS EFIAPI GetInfoFn(EFI_LEGACY_REGION2_PROTOCOL *This, UINT32 *DescriptorCount,
                                     EFI_LEGACY_REGION_DESCRIPTOR **Descriptor);

  UINT32 Granularity_;
  Bound<EFI_LEGACY_REGION2_PROTOCOL, LegacyRegion> Region_;
  std::vector<LegacyRegionCall> Calls_;
};

}  // namespace sim
