// The built-in ways LoadImage finds an image's bytes from a device path, as
// firmware does: a firmware volume (the path ends in a PIWG firmware-file
// node) through EFI_FIRMWARE_VOLUME2_PROTOCOL.ReadSection of the PE32
// section, a file system through EFI_SIMPLE_FILE_SYSTEM_PROTOCOL, or a
// device's EFI_LOAD_FILE_PROTOCOL / EFI_LOAD_FILE2_PROTOCOL. Any device that
// implements those protocols serves images without more code.
#include <cstring>

#include "DevicePath.h"
#include "Firmware.h"
#include "Images.h"
#include "PathBytes.h"
#include "Protocol/FirmwareVolume2.h"
#include "Protocol/LoadFile.h"
#include "Protocol/SimpleFileSystem.h"

namespace sim {

namespace {
// The nodes after the device, up to the end node, must all be of one kind.
bool AllNodes(const std::vector<uint8_t> &Rest, uint8_t Type, uint8_t SubType, size_t *Count) {
  *Count = 0;
  // Returning false at the first node of another kind stops the walk, and the count then covers
  // only the nodes before it.
  const bool Ended = ForEachNode(Rest, [&](uint8_t NodeType, uint8_t NodeSubType, const uint8_t *, size_t) {
    if (NodeType != Type || NodeSubType != SubType) {
      return false;
    }
    (*Count)++;
    return true;
  });
  // An empty remainder is no match: a path that names just the device holds no file to load.
  return Ended && *Count != 0;
}

EFI_STATUS FromVolume(Firmware &Fw, const EFI_DEVICE_PATH_PROTOCOL *Path, ImageFile &Out) {
  // LocateDevicePath moves this local pointer past the part that matched the device. The cast only
  // suits its parameter type; the caller's pointer stays put.
  auto *Rest = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path);
  EFI_HANDLE Device = nullptr;
  if (Fw.Handles().LocateDevicePath(&gEfiFirmwareVolume2ProtocolGuid, &Rest, &Device) != EFI_SUCCESS) {
    return EFI_NOT_FOUND;
  }
  auto RestBytes = PathBytes(Rest);
  size_t Nodes = 0;
  // Exactly one file node is accepted, since a file in a volume is named by a single GUID. A path
  // of another form is reported as not found, which lets the caller try the next source.
  if (!AllNodes(RestBytes, MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP, &Nodes) || Nodes != 1) {
    return EFI_NOT_FOUND;
  }
  auto File = FvFileOf(RestBytes);
  auto *Fv = static_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL *>(Fw.Handles().Find(Device, gEfiFirmwareVolume2ProtocolGuid));
  // A null buffer asks ReadSection to allocate the section from pool, so the caller owns it
  // afterwards.
  VOID *Buffer = nullptr;
  UINTN Size = 0;
  UINT32 Authentication = 0;
  EFI_STATUS Status = Fv->ReadSection(Fv, &*File, EFI_SECTION_PE32, 0, &Buffer, &Size, &Authentication);
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  auto *P = static_cast<const uint8_t *>(Buffer);
  Out.Bytes.assign(P, P + Size);
  // Frees the buffer ReadSection allocated, after its bytes were copied into Out.
  Fw.Pool().FreePool(Buffer);
  Out.DeviceHandle = Device;
  Out.FilePath = std::move(RestBytes);
  return EFI_SUCCESS;
}

EFI_STATUS FromFileSystem(Firmware &Fw, const EFI_DEVICE_PATH_PROTOCOL *Path, ImageFile &Out) {
  auto *Rest = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path);
  EFI_HANDLE Device = nullptr;
  if (Fw.Handles().LocateDevicePath(&gEfiSimpleFileSystemProtocolGuid, &Rest, &Device) != EFI_SUCCESS) {
    return EFI_NOT_FOUND;
  }
  auto RestBytes = PathBytes(Rest);
  size_t Nodes = 0;
  // Here one node or more will do, because a file path may be split over several nodes.
  if (!AllNodes(RestBytes, MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, &Nodes)) {
    return EFI_NOT_FOUND;
  }
  std::u16string Name = FilePathOf(RestBytes);
  auto *Fs =
      static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *>(Fw.Handles().Find(Device, gEfiSimpleFileSystemProtocolGuid));
  EFI_FILE_PROTOCOL *Root = nullptr;
  EFI_STATUS Status = Fs->OpenVolume(Fs, &Root);
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  EFI_FILE_PROTOCOL *File = nullptr;
  Status = Root->Open(Root, &File, const_cast<CHAR16 *>(Name.c_str()), EFI_FILE_MODE_READ, 0);
  // The opened file is a handle of its own, so the root can be closed at once, whether or not Open
  // succeeded.
  Root->Close(Root);
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  std::vector<uint8_t> Bytes;
  uint8_t Chunk[16384];
  // Read sets Size to the bytes delivered, and success with 0 marks the end of the file. With full
  // reads, a file of 40000 bytes arrives as 16384, 16384 and 7232, and a fourth read ends the
  // loop.
  for (;;) {
    UINTN Size = sizeof(Chunk);
    Status = File->Read(File, &Size, Chunk);
    if (Status != EFI_SUCCESS || Size == 0) {
      break;
    }
    Bytes.insert(Bytes.end(), Chunk, Chunk + Size);
  }
  File->Close(File);
  // A read error drops the bytes gathered so far. Out is filled only after a complete read.
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  Out.Bytes = std::move(Bytes);
  Out.DeviceHandle = Device;
  Out.FilePath = std::move(RestBytes);
  return EFI_SUCCESS;
}

EFI_STATUS FromLoadFile(Firmware &Fw, const EFI_DEVICE_PATH_PROTOCOL *Path, BOOLEAN BootPolicy, ImageFile &Out) {
  // LoadFile2 is for non-boot loads only (UEFI 2.10, section 13.2).
  for (EFI_GUID *Guid : {&gEfiLoadFileProtocolGuid, &gEfiLoadFile2ProtocolGuid}) {
    if (Guid == &gEfiLoadFile2ProtocolGuid && BootPolicy) {
      continue;
    }
    // Taken afresh for each protocol, because LocateDevicePath advances it.
    auto *Rest = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path);
    EFI_HANDLE Device = nullptr;
    if (Fw.Handles().LocateDevicePath(Guid, &Rest, &Device) != EFI_SUCCESS) {
      continue;
    }
    // Both protocols share one layout, a single LoadFile function, so the same type serves for
    // either.
    auto *Lf = static_cast<EFI_LOAD_FILE_PROTOCOL *>(Fw.Handles().Find(Device, *Guid));
    UINTN Size = 0;
    // The first call passes no buffer and only asks for the size, so EFI_BUFFER_TOO_SMALL is the
    // expected answer. Success without a buffer is turned into a load error, and another error
    // ends the search without trying the second protocol.
    EFI_STATUS Status = Lf->LoadFile(Lf, Rest, BootPolicy, &Size, nullptr);
    if (Status != EFI_BUFFER_TOO_SMALL) {
      return Status == EFI_SUCCESS ? EFI_LOAD_ERROR : Status;
    }
    std::vector<uint8_t> Bytes(Size);
    Status = Lf->LoadFile(Lf, Rest, BootPolicy, &Size, Bytes.data());
    if (Status != EFI_SUCCESS) {
      return Status;
    }
    // The second call may report fewer bytes than the first announced, so the vector is cut to
    // what was delivered.
    Bytes.resize(Size);
    Out.Bytes = std::move(Bytes);
    Out.DeviceHandle = Device;
    Out.FilePath = PathBytes(Rest);
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}
}  // namespace

// Only EFI_NOT_FOUND moves on to the next source. If a volume matches but its read fails with
// another error, that error is returned and the file system is not asked.
EFI_STATUS ImageLoader::BuiltinLocate(const EFI_DEVICE_PATH_PROTOCOL *Path, BOOLEAN BootPolicy, ImageFile &Out) {
  EFI_STATUS Status = FromVolume(Fw_, Path, Out);
  if (Status == EFI_NOT_FOUND) {
    Status = FromFileSystem(Fw_, Path, Out);
  }
  if (Status == EFI_NOT_FOUND) {
    Status = FromLoadFile(Fw_, Path, BootPolicy, Out);
  }
  return Status;
}

}  // namespace sim
