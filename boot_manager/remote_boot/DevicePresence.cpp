// Whether the device an option was made for is present, for the option
// refresh: the option's path begins with the path of a handle of the kind.
// Tarvik's.
#include "remote_boot/DevicePresence.h"

#include "DevicePathLib.h"
#include "PoolPtr.h"
#include "Protocol/LoadFile.h"
#include "Protocol/SimpleFileSystem.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"
#include "boot_file/DevicePathMatch.h"

namespace {

// EFI_SUCCESS for the first handle carrying Protocol whose path the option's
// path begins with and that Accept (when given) takes; EFI_NOT_FOUND when
// there is none; the error of listing the handles otherwise.
typedef BOOLEAN (*HANDLE_FILTER)(EFI_HANDLE Handle, VOID *Context);

EFI_STATUS FindDevice(const BootOptionEntry *Entry, EFI_GUID *Protocol, HANDLE_FILTER Accept, VOID *Context) {
  if (Entry == NULL || Entry->FilePath == NULL) {
    return EFI_NOT_FOUND;
  }
  EFI_STATUS Status;
  FindHandle(
      Protocol,
      [&](EFI_HANDLE Handle) {
        EFI_DEVICE_PATH_PROTOCOL *Path = DevicePathFromHandle(Handle);
        return Path != NULL && DevicePathBeginsWith(Entry->FilePath, Path) &&
               (Accept == NULL || Accept(Handle, Context));
      },
      &Status);
  return Status;
}

BOOLEAN OptionOnDevice(const BootOptionEntry *Entry, EFI_GUID *Protocol, HANDLE_FILTER Accept, VOID *Context) {
  return !EFI_ERROR(FindDevice(Entry, Protocol, Accept, Context));
}

// Context: where the interface goes, or NULL when only the protocol's
// presence counts.
BOOLEAN OpensBlockIo(EFI_HANDLE Handle, VOID *Context) {
  auto **Out = static_cast<EFI_BLOCK_IO_PROTOCOL **>(Context);
  if (Out == NULL) {
    return HandleHasProtocol(Handle, &gEfiBlockIoProtocolGuid);
  }
  *Out = HandleInterface<EFI_BLOCK_IO_PROTOCOL>(Handle, &gEfiBlockIoProtocolGuid);
  return *Out != NULL;
}

BOOLEAN HasNoBlockIo(EFI_HANDLE Handle, VOID *) { return !HandleHasProtocol(Handle, &gEfiBlockIoProtocolGuid); }

}  // namespace

BOOLEAN OptionOnBlockIoDevice(const BootOptionEntry *Entry, EFI_BLOCK_IO_PROTOCOL **BlockIo) {
  return OptionOnDevice(Entry, &gEfiBlockIoProtocolGuid, OpensBlockIo, BlockIo);
}

BOOLEAN OptionOnFileSystemDevice(const BootOptionEntry *Entry) {
  return OptionOnDevice(Entry, &gEfiSimpleFileSystemProtocolGuid, HasNoBlockIo, NULL);
}

BOOLEAN OptionOnLoadFileDevice(const BootOptionEntry *Entry) {
  return OptionOnDevice(Entry, &gEfiLoadFileProtocolGuid, NULL, NULL);
}

EFI_STATUS OptionDevicePresence(const BootOptionEntry *Entry) {
  EFI_STATUS Status = FindDevice(Entry, &gEfiBlockIoProtocolGuid, OpensBlockIo, NULL);
  if (Status == EFI_NOT_FOUND) {
    Status = FindDevice(Entry, &gEfiSimpleFileSystemProtocolGuid, HasNoBlockIo, NULL);
  }
  if (Status == EFI_NOT_FOUND) {
    Status = FindDevice(Entry, &gEfiLoadFileProtocolGuid, NULL, NULL);
  }
  return Status;
}
