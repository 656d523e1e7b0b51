// The bootable devices of the machine: block devices, file systems without a
// block device, and (when network boot is on) network boot devices.
#include "enumeration/BootEnumeration.h"

#include "DevicePathLib.h"
#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "Protocol/BlockIo.h"
#include "Protocol/BootDeviceFilterProtocol.h"
#include "Protocol/LoadFile.h"
#include "Protocol/SimpleFileSystem.h"
#include "ProtocolLookup.h"
#include "TextSink.h"
#include "UefiBootServicesTableLib.h"
#include "descriptions/NvmeDescription.h"
#include "enumeration/DeviceDescriptions.h"
#include "policy/VendorBootVariables.h"

namespace {

typedef EFI_STATUS (*DESCRIBE)(EFI_HANDLE Handle, CHAR16 **Description);

// Asked in this order for a block device; the first text is taken.
constexpr DESCRIBE kBlockDeviceBuilders[] = {DescribeUsbDevice, DescribeDiskInfo, DescribeNvmeDisk,
                                            DescribeFromPlatform, DescribeByType};

class Enumeration {
 public:
  Enumeration() : Filter_(LocateInterface<BootDeviceFilterProtocol>(&gBootDeviceFilterProtocolGuid)) {}
  ~Enumeration() { FreeBootOptionEntries(Entries_, Count_); }
  Enumeration(const Enumeration &) = delete;
  Enumeration &operator=(const Enumeration &) = delete;

  // The filter's answer for a device. Its output is set once, before the
  // first call, and carried from one device to the next (the filter's
  // contract); a filter that fails lets the device through.
  BOOLEAN Admits(EFI_DEVICE_PATH_PROTOCOL *Path) {
    if (Filter_ == NULL) {
      return TRUE;
    }
    return EFI_ERROR(Filter_->FilterBootDevice(Path, &Include_)) || Include_;
  }

  // Adds an entry for the device; the array grows by one record.
  EFI_STATUS Add(const CHAR16 *Description, const EFI_DEVICE_PATH_PROTOCOL *Path, UINT32 VendorFlags) {
    auto *Grown = static_cast<BootOptionEntry *>(
        ReallocatePool(Count_ * sizeof(BootOptionEntry), (Count_ + 1) * sizeof(BootOptionEntry), Entries_));
    if (Grown == NULL) {
      return EFI_OUT_OF_RESOURCES;
    }
    Entries_ = Grown;
    LoadOptionTrailer Trailer = {VendorFlags, 0};
    EFI_STATUS Status = InitializeBootOptionEntry(&Entries_[Count_], OPTION_NUMBER_UNASSIGNED, OptionTypeBoot,
                                                  LOAD_OPTION_ACTIVE, Description, Path, NULL, 0, &Trailer);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    Count_++;
    return EFI_SUCCESS;
  }

  VOID HandOver(BootOptionEntry **Entries, UINTN *Count) {
    *Entries = Entries_;
    *Count = Count_;
    if (Count_ == 0) {
      FreePool(Entries_);
      *Entries = NULL;
    }
    Entries_ = NULL;
    Count_ = 0;
  }

 private:
  BootDeviceFilterProtocol *Filter_ = NULL;
  BOOLEAN Include_ = TRUE;
  BootOptionEntry *Entries_ = NULL;
  UINTN Count_ = 0;
};

// Adds the devices that carry Protocol and have a path the entry can copy
// (the handle's own, well formed): Add(Handle, Path) for each, until one
// fails with its error. No handle carrying Protocol is no error.
template <class F> EFI_STATUS AddEach(EFI_GUID *Protocol, F &&Add) {
  EFI_STATUS Status = EFI_SUCCESS;
  EFI_STATUS Listed;
  FindHandle(
      Protocol,
      [&](EFI_HANDLE Handle) {
        EFI_DEVICE_PATH_PROTOCOL *Path = DevicePathFromHandle(Handle);
        if (IsDevicePathValid(Path, 0)) {
          Status = Add(Handle, Path);
        }
        return EFI_ERROR(Status);
      },
      &Listed);
  return EFI_ERROR(Status) || Listed == EFI_NOT_FOUND ? Status : Listed;
}

EFI_STATUS DescribeBlockDevice(EFI_HANDLE Handle, CHAR16 **Description) {
  for (DESCRIBE Builder : kBlockDeviceBuilders) {
    EFI_STATUS Status = Builder(Handle, Description);
    if (Status != EFI_NOT_FOUND) {
      return Status;
    }
  }
  return EFI_NOT_FOUND;
}

// Pass 0 takes the removable media, pass 1 the fixed ones, so that removable
// devices come first.
EFI_STATUS AddBlockDevices(Enumeration &Found) {
  EFI_STATUS Status = EFI_SUCCESS;
  for (UINTN Pass = 0; Pass < 2 && !EFI_ERROR(Status); Pass++) {
    BOOLEAN Removable = Pass == 0;
    Status = AddEach(&gEfiBlockIoProtocolGuid, [&](EFI_HANDLE Handle, EFI_DEVICE_PATH_PROTOCOL *Path) {
      auto *BlockIo = HandleInterface<EFI_BLOCK_IO_PROTOCOL>(Handle, &gEfiBlockIoProtocolGuid);
      if (BlockIo == NULL || BlockIo->Media == NULL || BlockIo->Media->LogicalPartition ||
          (BlockIo->Media->RemovableMedia != FALSE) != Removable) {
        return EFI_SUCCESS;
      }
      PoolPtr<CHAR16> Description;
      EFI_STATUS Described = DescribeBlockDevice(Handle, Description.out());
      if (Described == EFI_NOT_FOUND) {
        return EFI_SUCCESS;
      }
      if (EFI_ERROR(Described)) {
        return Described;
      }
      if (!Found.Admits(Path)) {
        return EFI_SUCCESS;
      }
      return Found.Add(Description.get(), Path, Removable ? VENDOR_DEVICE_CLASS_REMOVABLE : VENDOR_DEVICE_CLASS_FIXED);
    });
  }
  return Status;
}

EFI_STATUS AddFileSystemsWithoutBlockIo(Enumeration &Found) {
  return AddEach(&gEfiSimpleFileSystemProtocolGuid, [&](EFI_HANDLE Handle, EFI_DEVICE_PATH_PROTOCOL *Path) {
    if (HandleHasProtocol(Handle, &gEfiBlockIoProtocolGuid) || !Found.Admits(Path)) {
      return EFI_SUCCESS;
    }
    return Found.Add(u"UEFI Non-Block Boot Device", Path, 0);
  });
}

EFI_STATUS AddNetworkDevices(Enumeration &Found) {
  // A switch that could not be read (other than not existing) is not one
  // that is off: a list without the network devices would take their
  // options out of BootOrder.
  EFI_STATUS Status;
  if (!IsNetworkBootEnabled(&Status)) {
    return EFI_ERROR(Status) && Status != EFI_NOT_FOUND ? Status : EFI_SUCCESS;
  }
  return AddEach(&gEfiLoadFileProtocolGuid, [&](EFI_HANDLE Handle, EFI_DEVICE_PATH_PROTOCOL *Path) {
    if (!Found.Admits(Path)) {
      return EFI_SUCCESS;
    }
    CHAR16 *Name;  // the driver's
    EFI_STATUS Result = FindNetworkControllerName(Handle, &Name);
    if (Result == EFI_OUT_OF_RESOURCES) {
      return Result;
    }
    PoolPtr<CHAR16> Type;
    Result = DescribeByType(Handle, Type.out());
    if (Result == EFI_NOT_FOUND) {
      return EFI_SUCCESS;
    }
    if (EFI_ERROR(Result)) {
      return Result;
    }
    // "Type - Name", or the type alone, cut to the description's length.
    CHAR16 Description[ENUMERATED_DESCRIPTION_LENGTH];
    TextSink Text(Description, sizeof(Description));
    Text.PutString(Type.get());
    if (Name != NULL) {
      Text.PutString(u" - ");
      Text.PutString(Name);
    }
    return Found.Add(Description, Path, 0);
  });
}

}  // namespace

EFI_STATUS ListBootDevices(BootOptionEntry **Entries, UINTN *Count) {
  if (Entries == NULL || Count == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Entries = NULL;
  *Count = 0;
  Enumeration Found;
  EFI_STATUS Status = AddBlockDevices(Found);
  if (!EFI_ERROR(Status)) {
    Status = AddFileSystemsWithoutBlockIo(Found);
  }
  if (!EFI_ERROR(Status)) {
    Status = AddNetworkDevices(Found);
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Found.HandOver(Entries, Count);
  return EFI_SUCCESS;
}

BootOptionEntry *EnumerateBootDevices(UINTN *Count) {
  BootOptionEntry *Entries = NULL;
  UINTN Found = 0;
  EFI_STATUS Status = ListBootDevices(&Entries, &Found);
  if (Count != NULL) {
    *Count = EFI_ERROR(Status) ? 0 : Found;
  }
  return Entries;
}
