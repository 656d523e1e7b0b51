// GetFileBufferByFilePath: a whole file read through whichever protocol
// the device path reaches.
#include "BaseMemoryLib.h"
#include "DxeServicesLib.h"
#include "FileHandleLib.h"
#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "Protocol/FirmwareVolume2.h"
#include "Protocol/LoadFile.h"
#include "Protocol/SimpleFileSystem.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"

namespace {

struct FileRead {
  VOID *Buffer = NULL;
  UINTN Size = 0;
  UINT32 AuthenticationStatus = 0;
};

// A firmware volume: the next node names the file.
EFI_STATUS ReadFromFirmwareVolume(EFI_FIRMWARE_VOLUME2_PROTOCOL *Fv, const EFI_DEVICE_PATH_PROTOCOL *Node,
                                  FileRead *Out) {
  if (DevicePathType(Node) != MEDIA_DEVICE_PATH || DevicePathSubType(Node) != MEDIA_PIWG_FW_FILE_DP ||
      DevicePathNodeLength(Node) < sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH)) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_GUID Name;
  CopyGuid(&Name, &reinterpret_cast<const MEDIA_FW_VOL_FILEPATH_DEVICE_PATH *>(Node)->FvFileName);
  VOID *Buffer = NULL;
  UINTN Size = 0;
  UINT32 Authentication = 0;
  EFI_STATUS Status = Fv->ReadSection(Fv, &Name, EFI_SECTION_PE32, 0, &Buffer, &Size, &Authentication);
  if (EFI_ERROR(Status)) {
    // Not an image: the file's raw contents.
    Buffer = NULL;
    Size = 0;
    EFI_FV_FILETYPE Type;
    EFI_FV_FILE_ATTRIBUTES Attributes;
    Status = Fv->ReadFile(Fv, &Name, &Buffer, &Size, &Type, &Attributes, &Authentication);
  }
  if (!EFI_ERROR(Status)) {
    Out->Buffer = Buffer;
    Out->Size = Size;
    Out->AuthenticationStatus = Authentication;
  }
  return Status;
}

// A file system: the remaining nodes are file-path nodes, each opened
// relative to the previous one.
EFI_STATUS ReadFromFileSystem(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *Fs, const EFI_DEVICE_PATH_PROTOCOL *Node,
                              FileRead *Out) {
  FileHandlePtr Current;
  EFI_STATUS Status = Fs->OpenVolume(Fs, Current.out());
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (IsDevicePathEnd(Node)) {
    return EFI_NOT_FOUND;  // the volume itself is no file
  }
  for (; !IsDevicePathEnd(Node); Node = NextDevicePathNode(Node)) {
    if (DevicePathType(Node) != MEDIA_DEVICE_PATH || DevicePathSubType(Node) != MEDIA_FILEPATH_DP) {
      return EFI_UNSUPPORTED;
    }
    // The node may sit at an odd address; open a terminated, aligned copy.
    UINTN NameBytes = DevicePathNodeLength(Node) - SIZE_OF_FILEPATH_DEVICE_PATH;
    PoolPtr<CHAR16> Name(static_cast<CHAR16 *>(AllocateZeroPool(NameBytes + sizeof(CHAR16))));
    if (!Name) {
      return EFI_OUT_OF_RESOURCES;
    }
    CopyMem(Name.get(), reinterpret_cast<const UINT8 *>(Node) + SIZE_OF_FILEPATH_DEVICE_PATH, NameBytes);
    // Each node opens relative to the previous one, which is then closed.
    FileHandlePtr Next;
    Status = Current->Open(Current.get(), Next.out(), Name.get(), EFI_FILE_MODE_READ, 0);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    Current.reset(Next.release());
  }

  PoolPtr<EFI_FILE_INFO> Info(FileHandleGetInfo(Current.get()));
  if (!Info) {
    return EFI_DEVICE_ERROR;
  }
  if ((Info->Attribute & EFI_FILE_DIRECTORY) != 0) {
    return EFI_NOT_FOUND;
  }
  UINTN FileSize = (UINTN)Info->FileSize;
  PoolPtr<VOID> Data(AllocatePool(FileSize == 0 ? 1 : FileSize));
  if (!Data) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN ReadSize = FileSize;
  Status = Current->Read(Current.get(), &ReadSize, Data.get());
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // A short read would hand out a truncated file as if it were whole.
  if (ReadSize != FileSize) {
    return EFI_DEVICE_ERROR;
  }
  Out->Buffer = Data.release();
  Out->Size = FileSize;
  return EFI_SUCCESS;
}

EFI_STATUS ReadFromLoadFile(EFI_LOAD_FILE_PROTOCOL *LoadFile, EFI_DEVICE_PATH_PROTOCOL *Remaining,
                            BOOLEAN BootPolicy, FileRead *Out) {
  UINTN Size = 0;
  EFI_STATUS Status = LoadFile->LoadFile(LoadFile, Remaining, BootPolicy, &Size, NULL);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return EFI_ERROR(Status) ? Status : EFI_NOT_FOUND;
  }
  PoolPtr<VOID> Data(AllocatePool(Size == 0 ? 1 : Size));
  if (!Data) {
    return EFI_OUT_OF_RESOURCES;
  }
  Status = LoadFile->LoadFile(LoadFile, Remaining, BootPolicy, &Size, Data.get());
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Out->Buffer = Data.release();
  Out->Size = Size;
  return EFI_SUCCESS;
}

// The first protocol found on the path decides; its failure is the answer.
// Path is the caller's private copy; Remaining points into it, after the
// device that carries the protocol.
EFI_STATUS ReadFile(BOOLEAN BootPolicy, EFI_DEVICE_PATH_PROTOCOL *Path, FileRead *Out) {
  EFI_DEVICE_PATH_PROTOCOL *Remaining = Path;
  if (auto *Fv = LocateInterfaceOnPath<EFI_FIRMWARE_VOLUME2_PROTOCOL>(&gEfiFirmwareVolume2ProtocolGuid, &Remaining)) {
    return ReadFromFirmwareVolume(Fv, Remaining, Out);
  }
  if (auto *Fs =
          LocateInterfaceOnPath<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(&gEfiSimpleFileSystemProtocolGuid, &Remaining)) {
    return ReadFromFileSystem(Fs, Remaining, Out);
  }
  // LoadFile2 never loads boot options.
  EFI_LOAD_FILE_PROTOCOL *LoadFile;
  if (!BootPolicy &&
      (LoadFile = LocateInterfaceOnPath<EFI_LOAD_FILE_PROTOCOL>(&gEfiLoadFile2ProtocolGuid, &Remaining)) != NULL) {
    return ReadFromLoadFile(LoadFile, Remaining, FALSE, Out);
  }
  if ((LoadFile = LocateInterfaceOnPath<EFI_LOAD_FILE_PROTOCOL>(&gEfiLoadFileProtocolGuid, &Remaining)) != NULL) {
    return ReadFromLoadFile(LoadFile, Remaining, BootPolicy, Out);
  }
  return EFI_NOT_FOUND;
}

}  // namespace

VOID *GetFileBufferByFilePath(BOOLEAN BootPolicy, const EFI_DEVICE_PATH_PROTOCOL *FilePath, UINTN *FileSize,
                              UINT32 *AuthenticationStatus) {
  if (FileSize != NULL) {
    *FileSize = 0;
  }
  if (AuthenticationStatus != NULL) {
    *AuthenticationStatus = 0;
  }
  if (FilePath == NULL || FileSize == NULL || AuthenticationStatus == NULL || gBS == NULL) {
    return NULL;
  }
  // LocateDevicePath moves through the path it is given: work on a copy.
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Path(DuplicateDevicePath(FilePath));
  if (!Path) {
    return NULL;
  }
  // Each reader fills Read only when it succeeds.
  FileRead Read;
  if (EFI_ERROR(ReadFile(BootPolicy, Path.get(), &Read))) {
    return NULL;
  }
  *FileSize = Read.Size;
  *AuthenticationStatus = Read.AuthenticationStatus;
  return Read.Buffer;
}
