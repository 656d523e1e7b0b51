/*
 * Turns the records of one input into the state of a simulated machine. Take sorts the records by
 * kind, and the apply and publish methods replay them later, so a record taken after its method
 * ran has no effect on that machine. Variables, failures, HOBs and PCD values are replayed in
 * input order, while a later boot mode or memory-type table replaces the earlier one. Selectors
 * are reduced modulo their table, so any byte names something.
 */
#include "FuzzMachine.h"

#include <cstring>

#include "FuzzVariables.h"
#include "MeHobs.h"
#include "PlatformSettings.h"

namespace fuzz {

namespace {

// A write that fails: a store answers EFI_NOT_FOUND only for the deletion of
// a variable it does not hold, which the callers rightly take as done, so
// that answer is not one a failing write gives.
EFI_STATUS WriteFailure(uint8_t Selector) {
  // Selectors 7 and 16 both choose EFI_NOT_FOUND and therefore end up as EFI_DEVICE_ERROR here.
  EFI_STATUS Status = ChooseFailure(Selector);
  return Status == EFI_NOT_FOUND ? EFI_DEVICE_ERROR : Status;
}

// Has static storage because ChooseHobGuid returns a reference to it.
const EFI_GUID kOtherHobGuid = {0x3f1e2d4c, 0x5b6a, 0x4978, {0x86, 0x95, 0xa4, 0xb3, 0xc2, 0xd1, 0xe0, 0xf1}};

struct PcdSetting {
  const EFI_GUID *Space;  // NULL: the default token space of PCD_PROTOCOL
  UINTN Token;
};

// Indexed by the kPcd selectors of the header, so the rows must keep that order:
// MayResetOnMemoryTypeChange recognises its setting by index alone.
const PcdSetting kPcdSettingTable[kPcdSettings] = {
    {&gPcdStartupMenuTokenSpaceGuid, PCD_STARTUP_MENU_NO_SETUP_TOKEN},
    {nullptr, PCD_MEMORY_TYPE_UPDATE_TOKEN},
    {&gPcdMemoryTypeTokenSpaceGuid, PCD_RESET_ON_MEMORY_TYPE_CHANGE_TOKEN},
    {nullptr, PCD_ENCRYPTED_DISK_STATE_SWITCH_TOKEN},
    {nullptr, PCD_ENCRYPTED_DISK_USB_CONNECTED_TOKEN},
    {nullptr, PCD_SETTING_320_TOKEN},
    {nullptr, PCD_ME_KEYBOARD_LOCK_TOKEN},
    {nullptr, PCD_ME_USBR_PORT_ADMITTED_TOKEN},
    {&gPcdPreBootAuthTokenSpaceGuid, PCD_PRE_BOOT_AUTH_ACTIVE_FEATURE_TOKEN},
};

}  // namespace

void FillLegacyBios(sim::LegacyBios &Bios, Fields &F, size_t MaxEntries) {
  Bios.Hdd().assign(F.U8() % 5, HDD_INFO{});
  Bios.Bbs().clear();
  while (F.Left() > 0 && Bios.Bbs().size() < MaxEntries) {
    BBS_TABLE Entry{};
    // The last entry may be cut short; Entry was zeroed first, so its missing tail stays zero.
    std::vector<uint8_t> Bytes = F.Bytes(sizeof(BBS_TABLE));
    std::memcpy(&Entry, Bytes.data(), Bytes.size());
    Bios.Bbs().push_back(Entry);
  }
}

const EFI_GUID &ChooseHobGuid(uint8_t Selector) {
  switch (Selector % kHobGuids) {
    case kHobMemoryTypeInformation:
      return gMemoryTypeInformationGuid;
    case kHobMeInfo:
      return gMeInfoHobGuid;
    case kHobMePlatform:
      return gMePlatformHobGuid;
    case kHobMeStatus:
      return gMeStatusHobGuid;
    default:
      return kOtherHobGuid;
  }
}

// A true result means the record is used up, so a fuzzer's own tags must not overlap these.
bool MachineFacts::Take(const Record &R) {
  switch (R.Tag) {
    case kTagVariable:
    case kTagReadFailure:
    case kTagWriteFailure:
    case kTagNthWriteFailure:
    case kTagCapacity:
      Store_.push_back(R);
      return true;
    case kTagHob:
    case kTagGuidHob:
      Hobs_.push_back(R);
      return true;
    case kTagBootMode:
      BootMode_ = Fields(R.Bytes).U32();
      return true;
    case kTagPcd:
      Pcds_.push_back(R);
      return true;
    case kTagMemoryTypeTable: {
      Fields F(R.Bytes);
      std::vector<EFI_MEMORY_TYPE_INFORMATION> Table;
      // A cut-off pair still counts: 12 bytes give two entries, the second with zero pages.
      while (F.Left() > 0 && Table.size() < 64) {
        EFI_MEMORY_TYPE_INFORMATION E;
        E.Type = F.U32();
        E.NumberOfPages = F.U32();
        Table.push_back(E);
      }
      // The table ends with its end entry; a reader must stop there.
      Table.push_back({15, 0});
      MemoryTypes_ = std::move(Table);
      return true;
    }
    default:
      return false;
  }
}

std::vector<Record> MachineFacts::TakeAll(const std::vector<Record> &Records, uint8_t CallTag, size_t MaxCalls) {
  std::vector<Record> Calls;
  for (const Record &R : Records) {
    // Take runs first, so shared records are still collected after MaxCalls calls have been kept.
    if (!Take(R) && R.Tag == CallTag && Calls.size() < MaxCalls) {
      Calls.push_back(R);
    }
  }
  return Calls;
}

void MachineFacts::ApplyToStore(sim::Firmware &Fw) const {
  sim::VariableStore &Store = Fw.Variables();
  for (const Record &R : Store_) {
    Fields F(R.Bytes);
    switch (R.Tag) {
      case kTagVariable: {
        // Each field is read in its own statement because C++ leaves the evaluation order of call
        // arguments open, and the reads advance F.
        uint8_t Selector = F.U8();
        uint16_t Number = F.U16();
        VariableName V = ChooseVariable(Selector, Number);
        uint8_t Attributes = F.U8();
        Store.Preset(V.Name, V.Guid, Attributes, F.Rest());
        break;
      }
      case kTagReadFailure: {
        uint8_t Selector = F.U8();
        uint16_t Number = F.U16();
        // Only the name is passed on, so the selector's other-GUID bit makes no difference to a
        // failure.
        Store.FailReadsOf(ChooseVariable(Selector, Number).Name, ChooseFailure(F.U8()));
        break;
      }
      case kTagWriteFailure: {
        uint8_t Selector = F.U8();
        uint16_t Number = F.U16();
        Store.FailWritesTo(ChooseVariable(Selector, Number).Name, WriteFailure(F.U8()));
        break;
      }
      case kTagNthWriteFailure: {
        uint8_t Ordinal = F.U8();
        // Counts from the writes the store has already seen: with a WriteCount of 3, ordinal 0
        // passes 4, the next write, and ordinal 2 passes 6.
        Store.FailNthWrite(Store.WriteCount() + 1 + Ordinal, WriteFailure(F.U8()));
        break;
      }
      case kTagCapacity: {
        uint32_t NonVolatile = F.U32();
        uint32_t Volatile = F.U32();
        uint32_t Largest = F.U32();
        Store.SetCapacity(NonVolatile, Volatile, Largest);
        break;
      }
    }
  }
}

void MachineFacts::ApplyToPcd(sim::PcdDatabase &Pcd) const {
  for (const Record &R : Pcds_) {
    Fields F(R.Bytes);
    // Selector 11 modulo 9 settings picks row 2, the reset on a memory-type change.
    const PcdSetting &S = kPcdSettingTable[F.U8() % kPcdSettings];
    bool Value = F.Flag();
    if (S.Space == nullptr) {
      Pcd.SetBool(S.Token, Value);
    } else {
      Pcd.SetBoolEx(*S.Space, S.Token, Value);
    }
  }
}

std::unique_ptr<sim::HobList> MachineFacts::PublishHobs(sim::Firmware &Fw) const {
  sim::HobListBuilder Builder(BootMode_.value_or(BOOT_WITH_FULL_CONFIGURATION));
  for (const Record &R : Hobs_) {
    Fields F(R.Bytes);
    if (R.Tag == kTagHob) {
      uint16_t Type = F.U16();
      // The end HOB closes the list; one in the middle would hide the rest.
      if (Type == EFI_HOB_TYPE_END_OF_HOB_LIST) {
        continue;
      }
      // A HOB's length field has 16 bits and includes its 8-byte header: 0xFFF0 + 8 = 0xFFF8 still
      // fits and is a multiple of 8. The GUID HOB below has a 24-byte header, hence 0xFFE0.
      std::vector<uint8_t> Payload = F.Bytes(0xFFF0);
      Builder.Raw(Type, Payload);
    } else {
      const EFI_GUID &Guid = ChooseHobGuid(F.U8());
      Builder.Guid(Guid, F.Bytes(0xFFE0));
    }
  }
  return std::make_unique<sim::HobList>(Fw, Builder.Build());
}

void MachineFacts::PublishMemoryTypeTable(sim::Firmware &Fw) {
  if (MemoryTypes_) {
    // Installs a pointer into MemoryTypes_, so taking another memory-type record afterwards would
    // free the table the machine points to.
    Fw.InstallConfigurationTable(gMemoryTypeInformationGuid, MemoryTypes_->data());
  }
}

// Decodes the records just as ApplyToPcd does, and the last one for this setting wins. Without one
// the answer is false, whatever default the fuzzer gave the database.
bool MachineFacts::MayResetOnMemoryTypeChange() const {
  bool Value = false;
  for (const Record &R : Pcds_) {
    Fields F(R.Bytes);
    if (F.U8() % kPcdSettings == kPcdResetOnMemoryTypeChange) {
      Value = F.Flag();
    }
  }
  return Value;
}

}  // namespace fuzz
