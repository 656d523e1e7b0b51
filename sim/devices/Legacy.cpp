/*
 * Low memory, a legacy BIOS and a legacy region are simulated here, so a module can call the
 * protocols while a test scripts answers and inspects the calls. The static callbacks find their
 * object from This through OwnerOf and run their work inside Firmware::Service. Boot table entries
 * live in the BIOS object's own vector: the module gets a pointer to it, and a legacy boot takes a
 * snapshot of the priorities found there. The region keeps only a list of accepted calls, and
 * whether an address is open is worked out later by replaying that list against the order stamps
 * and boot numbers of the recorded memory writes.
 */
#include "Legacy.h"

#include <cstring>
#include <set>
#include <stdexcept>

#include "PathBytes.h"
#include "Protocol/PciIo.h"

namespace sim {

// ---- Low memory -------------------------------------------------------------------

LowMemory::LowMemory(Firmware &Fw, UINT64 Base, size_t Length) : Base_(Base), Bytes_(Fw.Bus().AddMemory(Base, Length)) {}

void LowMemory::Write(UINT64 Address, const std::vector<uint8_t> &Data) {
  // The check for an address below the base comes first, because the unsigned subtraction after it
  // would otherwise wrap. With the default base 0xC0000 and length 0x40000, four bytes at 0xFFFFC
  // still fit, while five throw.
  if (Address < Base_ || Address - Base_ + Data.size() > Bytes_.size()) {
    throw std::out_of_range("write outside the low memory region");
  }
  std::memcpy(Bytes_.data() + (Address - Base_), Data.data(), Data.size());
}

std::vector<uint8_t> LowMemory::Read(UINT64 Address, size_t Length) const {
  if (Address < Base_ || Address - Base_ + Length > Bytes_.size()) {
    throw std::out_of_range("read outside the low memory region");
  }
  // The result is a copy, so later writes to the region do not change it.
  auto *P = Bytes_.data() + (Address - Base_);
  return std::vector<uint8_t>(P, P + Length);
}

// The segment keeps only the top four bits of the 20-bit address and the offset carries the low
// sixteen. Address 0xC1234 gives segment 0xC000 and offset 0x1234, and 0xC000 * 16 + 0x1234 leads
// back to 0xC1234. An address of 1 MiB or more has no such pair and throws before anything is
// written; Write then checks the text and its NUL against the region.
std::pair<UINT16, UINT16> LowMemory::PlaceString(UINT64 Address, const std::string &Text) {
  if (Address >= 0x100000) {
    throw std::invalid_argument("a real-mode address lies below 1 MiB");
  }
  std::vector<uint8_t> Bytes(Text.begin(), Text.end());
  Bytes.push_back(0);
  Write(Address, Bytes);
  return {UINT16((Address >> 4) & 0xF000), UINT16(Address & 0xFFFF)};
}

// ---- Legacy BIOS ------------------------------------------------------------------

namespace {
// These stubs do not look up the device and record nothing. The register set and stack arguments
// go back as the caller left them.
BOOLEAN EFIAPI Int86Fn(EFI_LEGACY_BIOS_PROTOCOL *, UINT8, EFI_IA32_REGISTER_SET *) { return TRUE; }
BOOLEAN EFIAPI FarCall86Fn(EFI_LEGACY_BIOS_PROTOCOL *, UINT16, UINT16, EFI_IA32_REGISTER_SET *, VOID *, UINTN) {
  return TRUE;
}
EFI_STATUS EFIAPI UpdateLedsFn(EFI_LEGACY_BIOS_PROTOCOL *, UINT8) { return EFI_SUCCESS; }
// The output pointer is not written, so the caller must go by the status.
EFI_STATUS EFIAPI GetLegacyRegionFn(EFI_LEGACY_BIOS_PROTOCOL *, UINTN, UINTN, UINTN, VOID **) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI CopyLegacyRegionFn(EFI_LEGACY_BIOS_PROTOCOL *, UINTN, VOID *, VOID *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI BootUnconventionalFn(EFI_LEGACY_BIOS_PROTOCOL *, UDC_ATTRIBUTES, UINTN, VOID *, VOID *) {
  return EFI_UNSUPPORTED;
}
}  // namespace

// Self ties the protocol table to this object, which is what lets the static callbacks get back to
// it. The table is filled completely before Attach.
LegacyBios::LegacyBios(Firmware &Fw) : Device(Fw) {
  Bios_.Self = this;
  auto &P = Bios_.Interface;
  P.Int86 = Int86Fn;
  P.FarCall86 = FarCall86Fn;
  P.CheckPciRom = CheckPciRomFn;
  P.InstallPciRom = InstallPciRomFn;
  P.LegacyBoot = LegacyBootFn;
  P.UpdateKeyboardLedStatus = UpdateLedsFn;
  P.GetBbsInfo = GetBbsInfoFn;
  P.ShadowAllLegacyOproms = ShadowAllFn;
  P.PrepareToBootEfi = PrepareToBootEfiFn;
  P.GetLegacyRegion = GetLegacyRegionFn;
  P.CopyLegacyRegion = CopyLegacyRegionFn;
  P.BootUnconventionalDevice = BootUnconventionalFn;
  Attach();
}

void LegacyBios::Install() { Publish({{&gEfiLegacyBiosProtocolGuid, &Bios_.Interface}}); }

BBS_TABLE LegacyBios::Entry(UINT16 DeviceType, UINT16 Priority, UINT32 Bus, UINT32 Device, UINT32 Function,
                            UINT8 Class, UINT8 SubClass) {
  // Value initialization zeroes the fields not set below, among them the description pointer,
  // which stays zero until Describe fills it in.
  BBS_TABLE E{};
  E.BootPriority = Priority;
  E.Bus = Bus;
  E.Device = Device;
  E.Function = Function;
  E.Class = Class;
  E.SubClass = SubClass;
  E.DeviceType = DeviceType;
  E.StatusFlags.Enabled = 1;
  E.StatusFlags.MediaPresent = BBS_MEDIA_PRESENT_BOOTABLE;
  return E;
}

void LegacyBios::Describe(BBS_TABLE &E, LowMemory &Memory, UINT64 Address, const std::string &Description) {
  // The text itself lives in Memory; the entry only holds its segment and offset. Two entries
  // described at overlapping addresses would overwrite each other's text.
  auto [Segment, Offset] = Memory.PlaceString(Address, Description);
  E.DescStringSegment = Segment;
  E.DescStringOffset = Offset;
}

EFI_STATUS EFIAPI LegacyBios::GetBbsInfoFn(EFI_LEGACY_BIOS_PROTOCOL *This, UINT16 *HddCount, HDD_INFO **HddInfo,
                                           UINT16 *BbsCount, BBS_TABLE **BbsTable) {
  return Firmware::Service([&] {
    LegacyBios &Self = OwnerOf<LegacyBios>(This);
    // A scripted failure wins over the argument checks and leaves the four outputs untouched.
    if (Self.GetBbsFailure_ != EFI_SUCCESS) {
      return Self.GetBbsFailure_;
    }
    // On success the caller gets pointers into the device's own vectors, not copies, so a
    // BootPriority the module changes is seen by Bbs() and by the next LegacyBoot. Adding or
    // removing entries afterwards can move the storage and leave the module with a stale pointer.
    // An empty vector is reported as a count of zero with a null pointer.
    if (HddCount == nullptr || HddInfo == nullptr || BbsCount == nullptr || BbsTable == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    *HddCount = UINT16(Self.Hdd_.size());
    *HddInfo = Self.Hdd_.empty() ? nullptr : Self.Hdd_.data();
    *BbsCount = UINT16(Self.Bbs_.size());
    *BbsTable = Self.Bbs_.empty() ? nullptr : Self.Bbs_.data();
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI LegacyBios::LegacyBootFn(EFI_LEGACY_BIOS_PROTOCOL *This, BBS_BBS_DEVICE_PATH *BootOption,
                                           UINT32 LoadOptionsSize, VOID *LoadOptions) {
  return Firmware::Service([&] {
    LegacyBios &Self = OwnerOf<LegacyBios>(This);
    if (BootOption == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    LegacyBootRecord R;
    // The node length is stored as two bytes, low byte first, and includes the header: bytes 0x0C
    // and 0x01 give 0x010C, or 268. Only this one node is copied, not any nodes that follow it.
    size_t Length = size_t(BootOption->Header.Length[0]) | size_t(BootOption->Header.Length[1]) << 8;
    const auto *B = reinterpret_cast<const uint8_t *>(BootOption);
    R.BootOption.assign(B, B + Length);
    // With null LoadOptions the size is ignored and the record's options stay empty.
    if (LoadOptions != nullptr) {
      const auto *O = static_cast<const uint8_t *>(LoadOptions);
      R.LoadOptions.assign(O, O + LoadOptionsSize);
    }
    for (const BBS_TABLE &E : Self.Bbs_) {
      UINT16 Priority = E.BootPriority;  // a packed field: copied, never referenced
      R.Priorities.push_back(Priority);
    }
    R.Boot = Self.Fw().BootNumber();
    // The record is stored before the callback runs, because a callback that ends the boot would
    // not come back here to store it.
    Self.Boots_.push_back(R);
    // The scripted outcome may end the boot (an operating system that runs).
    EFI_STATUS Status = EFI_DEVICE_ERROR;
    // Without a callback the status stays EFI_DEVICE_ERROR. The callback gets the local R, so it
    // can still use its record if further boots are added to Boots_.
    if (Self.OnLegacyBoot) {
      Self.Fw().CallOut([&] { Status = Self.OnLegacyBoot(R); });
    }
    return Status;
  });
}

EFI_STATUS EFIAPI LegacyBios::CheckPciRomFn(EFI_LEGACY_BIOS_PROTOCOL *This, EFI_HANDLE PciHandle, VOID **RomImage,
                                            UINTN *RomSize, UINTN *Flags) {
  return Firmware::Service([&] {
    LegacyBios &Self = OwnerOf<LegacyBios>(This);
    if (Flags == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    // The first source that applies decides: the test's callback, then an image passed by the
    // caller, then the ROM image of the handle's PCI I/O protocol. If none applies, the answer is
    // NO_ROM with EFI_UNSUPPORTED. The callback replaces the other sources for every handle, not
    // just for those it cares about.
    std::pair<UINTN, EFI_STATUS> Answer{NO_ROM, EFI_UNSUPPORTED};
    if (Self.OnCheckPciRom) {
      Answer = Self.OnCheckPciRom(PciHandle);
    } else if (RomImage != nullptr && *RomImage != nullptr) {
      Answer = {ROM_FOUND | VALID_LEGACY_ROM, EFI_SUCCESS};
    } else if (auto *Io = static_cast<EFI_PCI_IO_PROTOCOL *>(Self.Fw().Handles().Find(PciHandle, gEfiPciIoProtocolGuid));
               Io != nullptr && Io->RomImage != nullptr) {
      Answer = {ROM_FOUND | VALID_LEGACY_ROM, EFI_SUCCESS};
    }
    *Flags = Answer.first;
    // For a check, the record holds the flags given as the answer, and it is made even when the
    // status is a failure.
    Self.RomCalls_.push_back({false, PciHandle, RomImage ? *RomImage : nullptr, *Flags});
    return Answer.second;
  });
}

EFI_STATUS EFIAPI LegacyBios::InstallPciRomFn(EFI_LEGACY_BIOS_PROTOCOL *This, EFI_HANDLE PciHandle, VOID **RomImage,
                                              UINTN *Flags, UINT8 *DiskStart, UINT8 *DiskEnd,
                                              VOID **RomShadowAddress, UINT32 *ShadowedRomSize) {
  return Firmware::Service([&] {
    LegacyBios &Self = OwnerOf<LegacyBios>(This);
    if (Flags == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    // For an install, the record holds the flags the caller passed in, which are not changed here.
    // No ROM is copied or run; the outputs are fixed values, and each of the four may be null.
    Self.RomCalls_.push_back({true, PciHandle, RomImage ? *RomImage : nullptr, *Flags});
    if (DiskStart) *DiskStart = 0x80;
    if (DiskEnd) *DiskEnd = 0x80;
    if (RomShadowAddress) *RomShadowAddress = reinterpret_cast<VOID *>(UINTN(0xC8000));
    if (ShadowedRomSize) *ShadowedRomSize = 0x8000;
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI LegacyBios::ShadowAllFn(EFI_LEGACY_BIOS_PROTOCOL *This) {
  return Firmware::Service([&] {
    OwnerOf<LegacyBios>(This).ShadowAll_++;
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI LegacyBios::PrepareToBootEfiFn(EFI_LEGACY_BIOS_PROTOCOL *This, UINT16 *BbsCount,
                                                 BBS_TABLE **BbsTable) {
  return Firmware::Service([&] {
    // This hands out the same live table as GetBbsInfoFn, but the failure set by FailGetBbsInfo
    // does not apply here.
    LegacyBios &Self = OwnerOf<LegacyBios>(This);
    if (BbsCount == nullptr || BbsTable == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    *BbsCount = UINT16(Self.Bbs_.size());
    *BbsTable = Self.Bbs_.empty() ? nullptr : Self.Bbs_.data();
    return EFI_SUCCESS;
  });
}

// ---- Legacy region ----------------------------------------------------------------

namespace {
constexpr UINT32 kRegionStart = 0xC0000;
constexpr UINT32 kRegionEnd = 0x100000;
}  // namespace

LegacyRegion::LegacyRegion(Firmware &Fw, UINT32 Granularity) : Device(Fw), Granularity_(Granularity) {
  Region_.Self = this;
  auto &P = Region_.Interface;
  P.Decode = DecodeFn;
  P.Lock = LockFn;
  P.BootLock = BootLockFn;
  P.UnLock = UnlockFn;
  P.GetInfo = GetInfoFn;
  Attach();
}

void LegacyRegion::Install() { Publish({{&gEfiLegacyRegion2ProtocolGuid, &Region_.Interface}}); }

// The four range services share this path. A rejected call is not recorded and leaves *Granularity
// unwritten, so it has no effect on later lock queries.
EFI_STATUS LegacyRegion::Change(LegacyRegionCall::Kind What, UINT32 Start, UINT32 Length, UINT32 *Granularity,
                                BOOLEAN *On) {
  if (Granularity == nullptr || (What == LegacyRegionCall::Decode && On == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  // Comparing Length with the space left avoids an overflow in Start + Length, and keeps the end
  // computed in UnlockedAt in range. From 0xF0000 a length of 0x10000 is accepted and 0x10001 is
  // not.
  if (Start < kRegionStart || Start >= kRegionEnd || Length > kRegionEnd - Start) {
    return EFI_INVALID_PARAMETER;
  }
  *Granularity = Granularity_;
  // The stamp comes from the same recorder as the memory accesses, which is what makes the two
  // comparable in order.
  Calls_.push_back({What, Start, Length, On ? bool(*On) : false, Fw().Record().Stamp().Seq, Fw().BootNumber()});
  return EFI_SUCCESS;
}

// Replays the calls in the order they were made: the region starts locked, and the last call that
// covers the address before Seq in the same boot decides.
bool LegacyRegion::UnlockedAt(UINT32 Address, uint64_t Seq, unsigned Boot) const {
  bool Open = false;
  UINT32 Chunk = Address / Granularity_;
  for (const LegacyRegionCall &C : Calls_) {
    // Decode does not affect the lock state here. A zero length is skipped because the last
    // address, Start + Length - 1, would fall before the start.
    if (C.Seq >= Seq || C.Boot != Boot || C.What == LegacyRegionCall::Decode || C.Length == 0) {
      continue;
    }
    // A range switches the whole chunks it touches.
    if (Chunk >= C.Start / Granularity_ && Chunk <= (C.Start + C.Length - 1) / Granularity_) {
      // With chunks of 0x4000, an unlock of 0x4000 bytes at 0xC1000 ends at 0xC4FFF and touches
      // chunks 0x30 and 0x31, so 0xC0000 to 0xC7FFF is open.
      Open = C.What == LegacyRegionCall::Unlock;
    }
  }
  return Open;
}

// The largest stamp lets in all calls of the current boot, since UnlockedAt takes only calls
// stamped below the limit.
bool LegacyRegion::Unlocked(UINT32 Address) const { return UnlockedAt(Address, UINT64_MAX, Fw().BootNumber()); }

std::vector<AccessRecord> LegacyRegion::WritesWhileLocked() const {
  std::vector<AccessRecord> Out;
  for (const AccessRecord &A : Fw().Record().Accesses) {
    if (A.Kind != AccessKind::MemoryWrite) {
      continue;
    }
    // Each byte is tested by itself, as a write may cross a chunk or region edge: four bytes at
    // 0xBFFFE reach 0xC0001, and only the last two are judged. The state is the one at the write's
    // own stamp and boot. The break keeps a write from being listed more than once.
    for (uint64_t At = A.Address; At < A.Address + A.Width; At++) {
      if (At >= kRegionStart && At < kRegionEnd && !UnlockedAt(UINT32(At), A.Seq, A.Boot)) {
        Out.push_back(A);
        break;
      }
    }
  }
  return Out;
}

EFI_STATUS EFIAPI LegacyRegion::DecodeFn(EFI_LEGACY_REGION2_PROTOCOL *This, UINT32 Start, UINT32 Length,
                                         UINT32 *Granularity, BOOLEAN *On) {
  return Firmware::Service(
      [&] { return OwnerOf<LegacyRegion>(This).Change(LegacyRegionCall::Decode, Start, Length, Granularity, On); });
}

EFI_STATUS EFIAPI LegacyRegion::LockFn(EFI_LEGACY_REGION2_PROTOCOL *This, UINT32 Start, UINT32 Length,
                                       UINT32 *Granularity) {
  return Firmware::Service(
      [&] { return OwnerOf<LegacyRegion>(This).Change(LegacyRegionCall::Lock, Start, Length, Granularity, nullptr); });
}

EFI_STATUS EFIAPI LegacyRegion::BootLockFn(EFI_LEGACY_REGION2_PROTOCOL *This, UINT32 Start, UINT32 Length,
                                           UINT32 *Granularity) {
  return Firmware::Service([&] {
    return OwnerOf<LegacyRegion>(This).Change(LegacyRegionCall::BootLock, Start, Length, Granularity, nullptr);
  });
}

EFI_STATUS EFIAPI LegacyRegion::UnlockFn(EFI_LEGACY_REGION2_PROTOCOL *This, UINT32 Start, UINT32 Length,
                                         UINT32 *Granularity) {
  return Firmware::Service([&] {
    return OwnerOf<LegacyRegion>(This).Change(LegacyRegionCall::Unlock, Start, Length, Granularity, nullptr);
  });
}

// Neither output is written, so a caller has to get the chunk size from the other services.
EFI_STATUS EFIAPI LegacyRegion::GetInfoFn(EFI_LEGACY_REGION2_PROTOCOL *, UINT32 *, EFI_LEGACY_REGION_DESCRIPTOR **) {
  return EFI_UNSUPPORTED;
}

}  // namespace sim
