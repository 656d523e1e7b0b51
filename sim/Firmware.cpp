/*
 * Builds the machine: one set of UEFI tables for its whole life, and a Boot object that StartBoot
 * creates and EndBoot destroys. The constructor makes itself current, fills the tables and starts
 * the first boot; NextBoot ends that boot, resets the variable store, starts another and then runs
 * the hooks. Service functions find the machine through gCurrent. Whoever changes a table must
 * refresh its CRC afterwards, which the console setters and PublishConfigurationTable do for the
 * system table.
 */
#include "Firmware.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Crc32.h"
#include "HostSeam.h"
#include "Protocol/SimpleTextOut.h"

namespace sim {

OQ_HOST_SEAM *HostSeamTable();

namespace {
// Head of a stack linked through Previous_, so machines must be destroyed in the reverse order of
// their construction.
Firmware *gCurrent = nullptr;

// ---- Slots the modules do not use -------------------------------------------------

EFI_STATUS EFIAPI GetMemoryMapUnsupported(UINTN *, EFI_MEMORY_DESCRIPTOR *, UINTN *, UINTN *, UINT32 *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI ExitBootServicesUnsupported(EFI_HANDLE, UINTN) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI SetTimeUnsupported(EFI_TIME *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI GetWakeupTimeUnsupported(BOOLEAN *, BOOLEAN *, EFI_TIME *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI SetWakeupTimeUnsupported(BOOLEAN, EFI_TIME *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI SetVirtualAddressMapUnsupported(UINTN, UINTN, UINT32, EFI_MEMORY_DESCRIPTOR *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI ConvertPointerUnsupported(UINTN, VOID **) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI UpdateCapsuleUnsupported(EFI_CAPSULE_HEADER **, UINTN, EFI_PHYSICAL_ADDRESS) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI QueryCapsuleCapabilitiesUnsupported(EFI_CAPSULE_HEADER **, UINTN, UINT64 *, EFI_RESET_TYPE *) {
  return EFI_UNSUPPORTED;
}

// ---- Small services ------------------------------------------------------------------

EFI_STATUS EFIAPI CalculateCrc32(VOID *Data, UINTN DataSize, UINT32 *Crc) {
  if (Data == nullptr || DataSize == 0 || Crc == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Crc = Crc32(Data, DataSize);
  return EFI_SUCCESS;
}

// Uses memmove because the two ranges may overlap. The length test keeps a null pointer with
// length 0 away from the C library, where even that can be undefined.
VOID EFIAPI CopyMemService(VOID *Destination, VOID *Source, UINTN Length) {
  if (Length != 0) {
    std::memmove(Destination, Source, Length);
  }
}

VOID EFIAPI SetMemService(VOID *Buffer, UINTN Size, UINT8 Value) {
  if (Size != 0) {
    std::memset(Buffer, Value, Size);
  }
}

// The high half moves on with every boot and with every
// GetNextHighMonotonicCount, so the full count never goes back.
uint64_t gMonotonic = 0;
// Lives for the whole process, as gMonotonic does, so neither starts again with a new boot or
// machine.
uint32_t gHighSteps = 0;
EFI_STATUS EFIAPI GetNextMonotonicCount(UINT64 *Count) {
  if (Count == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // In boot 1 with no high steps yet, High is 1, so the very first count is 0x100000001.
  const uint32_t High = Firmware::Current().BootNumber() + gHighSteps;
  *Count = (static_cast<uint64_t>(High) << 32) | (++gMonotonic & 0xFFFFFFFFu);
  return EFI_SUCCESS;
}
// The step is taken before the value is returned: the first call in boot 1 gives 2, and later
// counts use it as their high half.
EFI_STATUS EFIAPI GetNextHighMonotonicCount(UINT32 *High) {
  if (High == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *High = Firmware::Current().BootNumber() + ++gHighSteps;
  return EFI_SUCCESS;
}

// The clock reads a fixed date plus the boot's virtual time, so tests that
// print or compare times are repeatable.
EFI_STATUS EFIAPI GetTime(EFI_TIME *Time, EFI_TIME_CAPABILITIES *Capabilities) {
  if (Time == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  uint64_t Seconds = Firmware::Current().Events().Now() / 10000000;
  std::memset(Time, 0, sizeof(*Time));
  Time->Year = 2024;
  Time->Month = 1;
  // The day wraps after 28 and the month stays 1. At 90061 seconds the result is day 2, 01:01:01.
  Time->Day = static_cast<UINT8>(1 + (Seconds / 86400) % 28);
  Time->Hour = static_cast<UINT8>((Seconds / 3600) % 24);
  Time->Minute = static_cast<UINT8>((Seconds / 60) % 60);
  Time->Second = static_cast<UINT8>(Seconds % 60);
  Time->TimeZone = 0x7FF;  // EFI_UNSPECIFIED_TIMEZONE
  if (Capabilities != nullptr) {
    Capabilities->Resolution = 1;
    Capabilities->Accuracy = 50000000;
    Capabilities->SetsToZero = FALSE;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI InstallConfigurationTableService(EFI_GUID *Guid, VOID *Table) {
  // Wrapped in Service because the install signals an event group, and a notification may end the
  // boot.
  return Firmware::Service([&] {
    if (Guid == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    return Firmware::Current().InstallConfigurationTable(*Guid, Table);
  });
}

constexpr CHAR16 kVendor[] = u"OQ simulated firmware";
}  // namespace

struct Firmware::Boot {
  // Declared first so that it goes last: everything else may still hold pool.
  PoolTracker Pool;
  EventQueue Events;
  HandleDatabase Handles;
  CapturedConsole Console;
  explicit Boot(Firmware &Fw) : Events(Fw), Handles(Fw) {}
};

// StartBoot comes last because it uses Images_ and completes the system table that FillTables
// began. gCurrent is set first so that code reached from here finds this machine.
Firmware::Firmware() : Bus_(Record_) {
  Previous_ = gCurrent;
  gCurrent = this;
  Variables_.OnWrite = [this](const VariableWrite &W) {
    VariableWrite R = W;
    static_cast<RecordStamp &>(R) = Record_.Stamp();
    Record_.VariableWrites.push_back(std::move(R));
  };
  Images_ = std::make_unique<ImageLoader>(*this);
  FillTables();
  Dxe_ = std::make_unique<DxeDispatcher>(*this);
  StartBoot();
}

// The boot is torn down while this machine is still current, since cleanup may reach it through
// Current().
Firmware::~Firmware() {
  EndBoot();
  Images_.reset();
  gCurrent = Previous_;
}

Firmware &Firmware::Current() {
  if (gCurrent == nullptr) {
    std::fprintf(stderr, "a boot service was called with no simulated firmware alive\n");
    std::abort();
  }
  return *gCurrent;
}

Firmware *Firmware::CurrentOrNull() { return gCurrent; }

// These references belong to the running boot and dangle once EndBoot has dropped it; fetch them
// again after NextBoot.
HandleDatabase &Firmware::Handles() { return BootState_->Handles; }
EventQueue &Firmware::Events() { return BootState_->Events; }
PoolTracker &Firmware::Pool() { return BootState_->Pool; }
CapturedConsole &Firmware::Console() { return BootState_->Console; }

// Runs once, so table addresses stay the same across boots. The system table's CRC is left to
// PublishConfigurationTable, because its entries still change in StartBoot.
void Firmware::FillTables() {
  St_.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
  St_.Hdr.Revision = EFI_2_10_SYSTEM_TABLE_REVISION;
  St_.Hdr.HeaderSize = sizeof(St_);
  St_.FirmwareVendor = const_cast<CHAR16 *>(kVendor);
  St_.FirmwareRevision = 0x00010000;
  St_.BootServices = &Bs_;
  St_.RuntimeServices = &Rt_;

  Bs_.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  Bs_.Hdr.Revision = EFI_2_10_SYSTEM_TABLE_REVISION;
  Bs_.Hdr.HeaderSize = sizeof(Bs_);
  Bs_.GetMemoryMap = GetMemoryMapUnsupported;
  Bs_.ExitBootServices = ExitBootServicesUnsupported;
  Bs_.InstallConfigurationTable = InstallConfigurationTableService;
  Bs_.GetNextMonotonicCount = GetNextMonotonicCount;
  Bs_.CalculateCrc32 = CalculateCrc32;
  Bs_.CopyMem = CopyMemService;
  Bs_.SetMem = SetMemService;
  InstallEventServices(Bs_);
  InstallHandleServices(Bs_);
  InstallPoolServices(Bs_);
  InstallImageServices(Bs_);
  InstallResetServices(Bs_, Rt_);

  Rt_.Hdr.Signature = EFI_RUNTIME_SERVICES_SIGNATURE;
  Rt_.Hdr.Revision = EFI_2_10_SYSTEM_TABLE_REVISION;
  Rt_.Hdr.HeaderSize = sizeof(Rt_);
  Rt_.GetTime = GetTime;
  Rt_.SetTime = SetTimeUnsupported;
  Rt_.GetWakeupTime = GetWakeupTimeUnsupported;
  Rt_.SetWakeupTime = SetWakeupTimeUnsupported;
  Rt_.SetVirtualAddressMap = SetVirtualAddressMapUnsupported;
  Rt_.ConvertPointer = ConvertPointerUnsupported;
  Rt_.GetNextHighMonotonicCount = GetNextHighMonotonicCount;
  Rt_.UpdateCapsule = UpdateCapsuleUnsupported;
  Rt_.QueryCapsuleCapabilities = QueryCapsuleCapabilitiesUnsupported;
  InstallVariableServices(Rt_);

  UpdateCrc(Bs_.Hdr, sizeof(Bs_));
  UpdateCrc(Rt_.Hdr, sizeof(Rt_));
}

void Firmware::UpdateCrc(EFI_TABLE_HEADER &Header, size_t Size) {
  // The checksum covers its own field, which must read as zero during the calculation.
  Header.CRC32 = 0;
  Header.CRC32 = Crc32(&Header, Size);
}

void Firmware::StartBoot() {
  BootState_ = std::make_unique<Boot>(*this);
  BootState_->Events.OnClose = [this](EFI_EVENT E) { Handles().EventClosed(E); };
  Record_.Boot_ = Boot_;
  // Points into the new event queue; the old pointer died with the previous boot.
  Record_.Clock_ = BootState_->Events.Clock();
  Ended_.reset();
  ExitPending_ = nullptr;
  Config_.clear();
  PublishConfigurationTable();
  InstallConfigurationTable(gOqHostSeamGuid, HostSeamTable());
  InstallBootTables(*this);

  EFI_HANDLE ConsoleHandle = Handles().Add(gEfiSimpleTextOutProtocolGuid, this->Console().Protocol());
  St_.ConsoleInHandle = nullptr;
  St_.ConIn = nullptr;
  // Recomputes the system table's CRC, so the ConIn fields must be cleared before this.
  SetConsoleOut(ConsoleHandle, Console().Protocol());

  CoreImage_ = Images_->AddBuiltin("firmware core", nullptr);
  TestImage_ = Images_->AddBuiltin("test program", CoreImage_);
}

// Dxe_ and Images_ let go of their share before BootState_ is dropped, while Handles() and Pool()
// can still be used.
void Firmware::EndBoot() {
  Traps_.clear();
  if (Dxe_) {
    Dxe_->EndBoot();
  }
  if (Images_) {
    Images_->EndBoot();
  }
  BootState_.reset();
}

void Firmware::NextBoot() {
  if (!Ended_) {
    // A boot the test moves on from without a reset must not have leaked.
    CheckLeaks();
  }
  EndBoot();
  Variables_.Reset();
  // Must precede StartBoot, which copies the number into the recorder.
  Boot_++;
  StartBoot();
  // Copies: a hook may register more hooks (a device made in a hook), which
  // start with the next boot.
  auto Start = BootHooks_;
  for (auto &Hook : Start) {
    Hook(*this);
  }
  // Copied only after the start hooks ran, so a ready hook registered by one of them still runs in
  // this boot.
  auto Ready = ReadyHooks_;
  for (auto &Hook : Ready) {
    Hook(*this);
  }
}

void Firmware::OnBootStart(std::function<void(Firmware &)> Hook) { BootHooks_.push_back(std::move(Hook)); }
void Firmware::OnBootReady(std::function<void(Firmware &)> Hook) { ReadyHooks_.push_back(std::move(Hook)); }

std::vector<PoolBlock> Firmware::CheckLeaks() {
  if (Ended_) {
    // The boot ended by a reset or hung: its memory is gone with it.
    return {};
  }
  auto Leaks = Pool().Leaks();
  for (const auto &B : Leaks) {
    ReportFault("leaked " + B.Describe());
  }
  return Leaks;
}

// ---- Configuration table ------------------------------------------------------------

void Firmware::PublishConfigurationTable() {
  // Config_ may have moved its storage while growing, so the pointer and count are taken again
  // after each change.
  St_.NumberOfTableEntries = Config_.size();
  St_.ConfigurationTable = Config_.empty() ? nullptr : Config_.data();
  UpdateCrc(St_.Hdr, sizeof(St_));
}

// An unknown GUID with a null Table returns EFI_NOT_FOUND before anything is published or
// signalled. Replacing keeps the entry's position.
EFI_STATUS Firmware::InstallConfigurationTable(const EFI_GUID &Guid, void *Table) {
  auto It = std::find_if(Config_.begin(), Config_.end(),
                         [&](const EFI_CONFIGURATION_TABLE &E) { return SameGuid(E.VendorGuid, Guid); });
  if (Table == nullptr) {
    if (It == Config_.end()) {
      return EFI_NOT_FOUND;
    }
    Config_.erase(It);
  } else if (It != Config_.end()) {
    It->VendorTable = Table;
  } else {
    Config_.push_back({Guid, Table});
  }
  // Published before the signal, so a notification that reads the system table finds the change.
  PublishConfigurationTable();
  // Installing a table signals the event group named by its GUID.
  Events().SignalGroup(Guid);
  return EFI_SUCCESS;
}

// A null result means no entry, as a null table is never stored.
void *Firmware::FindConfigurationTable(const EFI_GUID &Guid) const {
  for (const auto &E : Config_) {
    if (SameGuid(E.VendorGuid, Guid)) {
      return E.VendorTable;
    }
  }
  return nullptr;
}

// Output and standard error share one device here, so four fields change under a single CRC
// update.
void Firmware::SetConsoleOut(EFI_HANDLE Handle, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out) {
  St_.ConsoleOutHandle = Handle;
  St_.ConOut = Out;
  St_.StandardErrorHandle = Handle;
  St_.StdErr = Out;
  UpdateCrc(St_.Hdr, sizeof(St_));
}

void Firmware::SetConsoleIn(EFI_HANDLE Handle, EFI_SIMPLE_TEXT_INPUT_PROTOCOL *In) {
  St_.ConsoleInHandle = Handle;
  St_.ConIn = In;
  UpdateCrc(St_.Hdr, sizeof(St_));
}

}  // namespace sim
