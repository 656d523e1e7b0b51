// Whether the device an option was made for is present, for the option
// refresh: the option's path begins with the path of a handle of the kind.
// Tarvik's.
#include "remote_boot/DevicePresence.h"

#include "DevicePathLib.h"
#include "PoolPtr.h"
#include "Protocol/LoadFile.h"
#include "Protocol/SimpleFileSystem.h"
#include "UefiBootServicesTableLib.h"
#include "boot_file/DevicePathMatch.h"

namespace {

// The first handle carrying Protocol whose path the option's path begins
// with and that Accept (when given) takes, or NULL.
typedef BOOLEAN (*HANDLE_FILTER)(EFI_HANDLE Handle, VOID *Context);

BOOLEAN OptionOnDevice(const BootOptionEntry *Entry, EFI_GUID *Protocol, HANDLE_FILTER Accept, VOID *Context) {
  if (Entry == NULL || Entry->FilePath == NULL) {
    return FALSE;
  }
  PoolPtr<EFI_HANDLE> Handles;
  UINTN Count = 0;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, Protocol, NULL, &Count, Handles.out()))) {
    return FALSE;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    EFI_DEVICE_PATH_PROTOCOL *Path = DevicePathFromHandle(Handles[Index]);
    if (Path != NULL && DevicePathBeginsWith(Entry->FilePath, Path) &&
        (Accept == NULL || Accept(Handles[Index], Context))) {
      return TRUE;
    }
  }
  return FALSE;
}

BOOLEAN OpensBlockIo(EFI_HANDLE Handle, VOID *Context) {
  EFI_BLOCK_IO_PROTOCOL *BlockIo;
  if (EFI_ERROR(gBS->HandleProtocol(Handle, &gEfiBlockIoProtocolGuid, (VOID **)&BlockIo))) {
    return FALSE;
  }
  auto **Out = static_cast<EFI_BLOCK_IO_PROTOCOL **>(Context);
  if (Out != NULL) {
    *Out = BlockIo;
  }
  return TRUE;
}

BOOLEAN HasNoBlockIo(EFI_HANDLE Handle, VOID *) {
  VOID *BlockIo;
  return EFI_ERROR(gBS->HandleProtocol(Handle, &gEfiBlockIoProtocolGuid, &BlockIo));
}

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
