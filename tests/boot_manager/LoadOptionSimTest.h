// The fixture of the load option tests: a simulated machine with helpers to
// preset and read back the boot variables and the vendor UEFI order record.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "LoadOptionBytes.h"
#include "SimTest.h"
#include "VendorVariables.h"
#include "options/LoadOptions.h"

namespace oqtest {

constexpr UINT32 NV_BS_RT = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

inline std::u16string BootName(unsigned Number) { return sim::LoadOptionName(u"Boot", (UINT16)Number); }

inline Bytes OrderBytes(const std::vector<uint16_t> &Numbers) {
  Bytes Out;
  for (uint16_t Number : Numbers) {
    PutLe16(Out, Number);
  }
  return Out;
}

// A vendor order record listing Numbers with the ordering bytes Sequence,
// every option enabled (OptionEnabled[i] = i + 1 so that moves show).
inline VendorBootOrder VendorOrderOf(const std::vector<uint16_t> &Numbers, const std::vector<uint8_t> &Sequence) {
  VendorBootOrder Record{};
  Record.Count = (UINT16)Numbers.size();
  for (size_t Index = 0; Index < Numbers.size(); Index++) {
    Record.OptionNumbers[Index] = Numbers[Index];
    Record.OptionEnabled[Index] = (UINT8)(Index + 1);
  }
  for (size_t Index = 0; Index < Sequence.size(); Index++) {
    Record.Sequence[Index] = Sequence[Index];
  }
  Record.ClassEnabled = 1;
  Record.Reserved = 0x5A;
  return Record;
}

inline std::vector<uint16_t> NumbersOf(const VendorBootOrder &Record) {
  std::vector<uint16_t> Out;
  for (size_t Index = 0; Index < Record.Count && Index < VENDOR_BOOT_ORDER_ENTRIES; Index++) {
    uint16_t Number = Record.OptionNumbers[Index];  // a copy: the member is unaligned
    Out.push_back(Number);
  }
  return Out;
}

inline std::vector<uint8_t> SequenceOf(const VendorBootOrder &Record) {
  return std::vector<uint8_t>(Record.Sequence, Record.Sequence + VENDOR_BOOT_ORDER_ENTRIES);
}

// Helpers over one machine, usable from SimTest fixtures and from sweeps.
struct Store {
  sim::Firmware &Fw;

  void Set(const std::u16string &Name, const EFI_GUID &Guid, Bytes Data) {
    Fw.Variables().Preset(Name, Guid, NV_BS_RT, std::move(Data));
  }
  void SetGlobal(const std::u16string &Name, Bytes Data) { Set(Name, gEfiGlobalVariableGuid, std::move(Data)); }
  void SetOrder(const std::u16string &Name, const std::vector<uint16_t> &Numbers) {
    SetGlobal(Name, OrderBytes(Numbers));
  }
  void SetBootNext(uint16_t Number) { SetGlobal(u"BootNext", OrderBytes({Number})); }
  void SetOption(unsigned Number, const OptionImage &Image = {}) { SetGlobal(BootName(Number), Image.Build()); }
  void SetVendorOrder(const VendorBootOrder &Record) {
    const auto *Raw = reinterpret_cast<const uint8_t *>(&Record);
    Set(u"OQ_UefiBootOrder", gOqVariableGuid, Bytes(Raw, Raw + sizeof(Record)));
  }

  std::optional<Bytes> Get(const std::u16string &Name, const EFI_GUID &Guid = gEfiGlobalVariableGuid) const {
    auto Found = Fw.Variables().Read(Name, Guid);
    if (!Found) {
      return std::nullopt;
    }
    return Found->Data;
  }
  // The order variable's entries; nullopt when it does not exist.
  std::optional<std::vector<uint16_t>> Order(const std::u16string &Name = u"BootOrder") const {
    auto Data = Get(Name);
    if (!Data) {
      return std::nullopt;
    }
    std::vector<uint16_t> Out;
    for (size_t Offset = 0; Offset + 1 < Data->size(); Offset += 2) {
      Out.push_back((uint16_t)((*Data)[Offset] | ((*Data)[Offset + 1] << 8)));
    }
    return Out;
  }
  std::optional<VendorBootOrder> VendorOrder() const {
    auto Data = Get(u"OQ_UefiBootOrder", gOqVariableGuid);
    if (!Data || Data->size() != sizeof(VendorBootOrder)) {
      return std::nullopt;
    }
    VendorBootOrder Record;
    memcpy(&Record, Data->data(), sizeof(Record));
    return Record;
  }
  size_t Writes() const { return Fw.Record().VariableWrites.size(); }
  // Names of the variables written since write number From, in order.
  std::vector<std::u16string> WrittenSince(size_t From) const {
    std::vector<std::u16string> Names;
    const auto &Log = Fw.Record().VariableWrites;
    for (size_t Index = From; Index < Log.size(); Index++) {
      Names.push_back(Log[Index].Name);
    }
    return Names;
  }
};

class LoadOptionTest : public sim::SimTest {
 protected:
  Store store{fw};
};

// An entry over test-owned storage, for the operations that only read the
// entry's parts (writing and adding options, the key of a search).
struct EntryImage {
  std::u16string Description = u"Disk";
  Bytes FilePath = DiskPath();
  Bytes OptionalData;
  BootOptionEntry Entry{};

  explicit EntryImage(UINTN Number = OPTION_NUMBER_UNASSIGNED, UINT32 Type = OptionTypeBoot) {
    Entry.OptionNumber = Number;
    Entry.OptionType = Type;
    Entry.Attributes = LOAD_OPTION_ACTIVE;
  }
  BootOptionEntry *Get() {
    Entry.Description = Description.empty() ? NULL : const_cast<CHAR16 *>(Description.c_str());
    Entry.FilePath = FilePath.empty() ? NULL : reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(FilePath.data());
    Entry.OptionalData = OptionalData.empty() ? NULL : OptionalData.data();
    Entry.OptionalDataSize = (UINT32)OptionalData.size();
    return &Entry;
  }
};

}  // namespace oqtest
