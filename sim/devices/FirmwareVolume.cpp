/*
 * Serves a list of files as a firmware volume protocol and turns raw volume bytes into such
 * volumes through the DXE services table. A read passes from its static entry point to a member
 * function, where Open applies an injected failure or finds the file, Deliver fills the caller's
 * buffer and Logged records the outcome. Enumeration keeps its position in the caller's key, not
 * in the volume. The processor hooks ProcessFirmwareVolume, parses the bytes, queues driver images
 * and owns the volumes it builds until the next Install or its own destruction.
 */
#include "FirmwareVolume.h"

#include <cstring>

#include "PathNodes.h"
#include "Variables.h"

namespace sim {
namespace {

// The key of GetNextFile: the index of the next file to look at.
constexpr UINT32 kKeySize = sizeof(UINT64);

}  // namespace

// Stores the name as UTF-16 with the low byte first and a two-byte terminator: u"Hi" becomes 48 00
// 69 00 00 00. An empty name gives just the terminator.
FvSection UiSection(const std::u16string &Name) {
  FvSection S;
  S.Type = EFI_SECTION_USER_INTERFACE;
  for (char16_t C : Name) {
    S.Data.push_back(uint8_t(C));
    S.Data.push_back(uint8_t(C >> 8));
  }
  S.Data.push_back(0);
  S.Data.push_back(0);
  return S;
}

FirmwareVolume::FirmwareVolume(Firmware &Fw, const Options &O) : Device(Fw), Options_(O) {
  // The entry points receive only the interface pointer, and OwnerOf has to lead from it back to
  // this object.
  Fv_.Self = this;
  auto &P = Fv_.Interface;
  P.GetVolumeAttributes = GetVolumeAttributesFn;
  P.SetVolumeAttributes = SetVolumeAttributesFn;
  P.ReadFile = ReadFileFn;
  P.ReadSection = ReadSectionFn;
  P.WriteFile = WriteFileFn;
  P.GetNextFile = GetNextFileFn;
  P.KeySize = kKeySize;
  P.ParentHandle = nullptr;
  P.GetInfo = GetInfoFn;
  P.SetInfo = SetInfoFn;
  if (O.Form == PathForm::MemoryMapped) {
    MEMMAP_DEVICE_PATH M{};
    M.MemoryType = EfiMemoryMappedIO;
    M.StartingAddress = O.Base;
    // The ending address is inclusive: base 0x1000 with length 0x1000 ends at 0x1FFF.
    M.EndingAddress = O.Base + O.Length - 1;
    SetPath(MakePath({StructNode(M, HARDWARE_DEVICE_PATH, HW_MEMMAP_DP)}));
  } else {
    MEDIA_FW_VOL_DEVICE_PATH F{};
    F.FvName = O.Name;
    SetPath(MakePath({StructNode(F, MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP)}));
  }
  Attach();
}

void FirmwareVolume::Install() { Publish({{&gEfiFirmwareVolume2ProtocolGuid, &Fv_.Interface}}); }

void FirmwareVolume::AddFile(FvFile File) {
  // Removing first keeps names unique, which Find relies on when it returns the first match. A
  // replaced file moves to the end of the list, so its enumeration index changes.
  RemoveFile(File.Name);
  Files_.push_back(std::move(File));
}

void FirmwareVolume::AddImage(const EFI_GUID &File, std::vector<uint8_t> Bytes, const std::u16string &Name,
                              EFI_FV_FILETYPE Type) {
  FvFile F;
  F.Name = File;
  F.Type = Type;
  // The image is the first section, so ReadSection for PE32 with instance 0 returns exactly these
  // bytes.
  F.Sections.push_back({EFI_SECTION_PE32, std::move(Bytes)});
  if (!Name.empty()) {
    F.Sections.push_back(UiSection(Name));
  }
  AddFile(std::move(F));
}

bool FirmwareVolume::RemoveFile(const EFI_GUID &File) {
  return std::erase_if(Files_, [&](const FvFile &F) { return SameGuid(F.Name, File); }) != 0;
}

std::vector<uint8_t> FirmwareVolume::FilePath(const EFI_GUID &File) const {
  return AppendPath(Path(), MakePath({FvFileNode(File)}));
}

void FirmwareVolume::FailReadsOf(const EFI_GUID &File, EFI_STATUS Status) { Failures_.push_back({File, Status}); }

// The pointer refers into Files_ and holds only until a file is added or removed. Name must not be
// null; the read functions check it before they get here.
const FvFile *FirmwareVolume::Find(const EFI_GUID *Name) const {
  for (const FvFile &F : Files_) {
    if (SameGuid(F.Name, *Name)) {
      return &F;
    }
  }
  return nullptr;
}

// The earliest entry for a name wins, so a later entry for the same name does not change the
// status.
std::optional<EFI_STATUS> FirmwareVolume::Injected(const EFI_GUID *Name) const {
  for (const auto &[G, S] : Failures_) {
    if (SameGuid(G, *Name)) {
      return S;
    }
  }
  return std::nullopt;
}

// An injected failure is checked before the lookup, so it also applies to a name the volume does
// not hold. Enumeration does not come through here and still lists a file whose reads fail.
EFI_STATUS FirmwareVolume::Open(const EFI_GUID *Name, const FvFile **Out) const {
  if (auto S = Injected(Name)) {
    return *S;
  }
  *Out = Find(Name);
  return *Out ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// Passes the status through so that a caller can record and return in one step. Calls rejected for
// null arguments return before this and leave no record.
EFI_STATUS FirmwareVolume::Logged(FvRead Rec, EFI_STATUS Status) {
  Rec.Status = Status;
  Reads_.push_back(Rec);
  return Status;
}

// The two buffer forms of ReadFile and ReadSection.
EFI_STATUS FirmwareVolume::Deliver(const std::vector<uint8_t> &Data, VOID **Buffer, UINTN *BufferSize) {
  // A null *Buffer asks for a pool allocation, and the incoming size is ignored. On failure both
  // outputs stay as they were. Empty data still requests one byte, so success does not depend on a
  // zero-size allocation.
  if (*Buffer == nullptr) {
    void *P = Fw().Pool().Allocate(Data.empty() ? 1 : Data.size());
    if (P == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    if (!Data.empty()) {
      std::memcpy(P, Data.data(), Data.size());
    }
    *Buffer = P;
    *BufferSize = Data.size();
    return EFI_SUCCESS;
  }
  // The caller's room must be saved before the full size overwrites it. With room for 4 bytes and
  // 10 bytes of data, 4 are copied, the size becomes 10 and the result is a warning, which
  // EFI_ERROR does not treat as an error.
  UINTN Room = *BufferSize;
  *BufferSize = Data.size();
  if (Room < Data.size()) {
    std::memcpy(*Buffer, Data.data(), Room);
    return EFI_WARN_BUFFER_TOO_SMALL;
  }
  std::memcpy(*Buffer, Data.data(), Data.size());
  return EFI_SUCCESS;
}

EFI_STATUS FirmwareVolume::ReadFile(const EFI_GUID *Name, VOID **Buffer, UINTN *BufferSize,
                                    EFI_FV_FILETYPE *FoundType, EFI_FV_FILE_ATTRIBUTES *Attributes,
                                    UINT32 *AuthenticationStatus) {
  if (Name == nullptr || BufferSize == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  FvRead Rec{*Name, true, 0, 0, EFI_SUCCESS};
  const FvFile *F = nullptr;
  if (EFI_STATUS S = Open(Name, &F); S != EFI_SUCCESS) {
    return Logged(Rec, S);
  }
  // These optional outputs are set before delivery, so the caller gets them even when the data is
  // truncated or the allocation fails.
  if (FoundType) *FoundType = F->Type;
  if (Attributes) *Attributes = F->Attributes | EFI_FV_FILE_ATTRIB_MEMORY_MAPPED;
  if (AuthenticationStatus) *AuthenticationStatus = 0;
  std::vector<uint8_t> Data = FvFileBytes(*F);
  // With no buffer at all only the size and attributes are asked for.
  if (Buffer == nullptr) {
    *BufferSize = Data.size();
    return Logged(Rec, EFI_SUCCESS);
  }
  return Logged(Rec, Deliver(Data, Buffer, BufferSize));
}

// Unlike ReadFile, this requires the buffer pointer and the authentication status. It returns a
// section's data alone, not the whole file.
EFI_STATUS FirmwareVolume::ReadSection(const EFI_GUID *Name, EFI_SECTION_TYPE Type, UINTN Instance, VOID **Buffer,
                                       UINTN *BufferSize, UINT32 *AuthenticationStatus) {
  if (Name == nullptr || Buffer == nullptr || BufferSize == nullptr || AuthenticationStatus == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  FvRead Rec{*Name, false, Type, Instance, EFI_SUCCESS};
  const FvFile *F = nullptr;
  if (EFI_STATUS S = Open(Name, &F); S != EFI_SUCCESS) {
    return Logged(Rec, S);
  }
  *AuthenticationStatus = 0;
  UINTN Seen = 0;
  for (const FvSection &S : F->Sections) {
    if (Type != EFI_SECTION_ALL && S.Type != Type) {
      continue;
    }
    // Instance counts from zero among matching sections only. With PE32, UI, PE32 and a request
    // for PE32 instance 1, the first match raises Seen to 1, the UI section is skipped and the
    // third section is delivered. EFI_SECTION_ALL counts every section in the list.
    if (Seen++ == Instance) {
      return Logged(Rec, Deliver(S.Data, Buffer, BufferSize));
    }
  }
  return Logged(Rec, EFI_NOT_FOUND);
}

EFI_STATUS FirmwareVolume::GetNextFile(VOID *Key, EFI_FV_FILETYPE *FileType, EFI_GUID *NameGuid,
                                       EFI_FV_FILE_ATTRIBUTES *Attributes, UINTN *Size) const {
  if (Key == nullptr || FileType == nullptr || NameGuid == nullptr || Attributes == nullptr || Size == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINT64 Next;
  // The caller starts with a zeroed key. It is copied bytewise because a VOID pointer promises no
  // alignment for a UINT64.
  std::memcpy(&Next, Key, sizeof(Next));
  // FileType is both filter and result, so the filter is saved before a match overwrites it. A
  // caller listing all types must set it back to EFI_FV_FILETYPE_ALL before the next call.
  EFI_FV_FILETYPE Wanted = *FileType;
  for (; Next < Files_.size(); Next++) {
    const FvFile &F = Files_[Next];
    if (Wanted != EFI_FV_FILETYPE_ALL && F.Type != Wanted) {
      continue;
    }
    *FileType = F.Type;
    *NameGuid = F.Name;
    *Attributes = F.Attributes | EFI_FV_FILE_ATTRIB_MEMORY_MAPPED;
    *Size = FvFileBytes(F).size();
    // The key moves past the returned file. For types driver, application, driver and a driver
    // filter, the key goes 0, 1, 3, and the next call finds nothing. Since it is an index,
    // changing the file list during enumeration can skip files or repeat them.
    Next++;
    std::memcpy(Key, &Next, sizeof(Next));
    return EFI_SUCCESS;
  }
  // Storing the end position makes further calls report not found too, until a file is added
  // behind it. The other outputs stay untouched.
  std::memcpy(Key, &Next, sizeof(Next));
  return EFI_NOT_FOUND;
}

// ---- EFIAPI entry points ----------------------------------------------------------

EFI_STATUS EFIAPI FirmwareVolume::GetVolumeAttributesFn(const EFI_FIRMWARE_VOLUME2_PROTOCOL *,
                                                        EFI_FV_ATTRIBUTES *FvAttributes) {
  if (FvAttributes == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *FvAttributes = EFI_FV2_READ_DISABLE_CAP | EFI_FV2_READ_ENABLE_CAP | EFI_FV2_READ_STATUS | EFI_FV2_LOCK_STATUS |
                  (UINT64(3) << 16);  // 8-byte alignment
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FirmwareVolume::SetVolumeAttributesFn(const EFI_FIRMWARE_VOLUME2_PROTOCOL *, EFI_FV_ATTRIBUTES *) {
  return EFI_ACCESS_DENIED;
}

EFI_STATUS EFIAPI FirmwareVolume::ReadFileFn(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *NameGuid,
                                             VOID **Buffer, UINTN *BufferSize, EFI_FV_FILETYPE *FoundType,
                                             EFI_FV_FILE_ATTRIBUTES *FileAttributes, UINT32 *AuthenticationStatus) {
  return Firmware::Service([&] {
    return OwnerOf<FirmwareVolume>(This).ReadFile(NameGuid, Buffer, BufferSize, FoundType, FileAttributes,
                                                  AuthenticationStatus);
  });
}

EFI_STATUS EFIAPI FirmwareVolume::ReadSectionFn(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *NameGuid,
                                                EFI_SECTION_TYPE SectionType, UINTN SectionInstance, VOID **Buffer,
                                                UINTN *BufferSize, UINT32 *AuthenticationStatus) {
  return Firmware::Service([&] {
    return OwnerOf<FirmwareVolume>(This).ReadSection(NameGuid, SectionType, SectionInstance, Buffer, BufferSize,
                                                     AuthenticationStatus);
  });
}

// The volume is flash the boot does not write.
EFI_STATUS EFIAPI FirmwareVolume::WriteFileFn(const EFI_FIRMWARE_VOLUME2_PROTOCOL *, UINT32, EFI_FV_WRITE_POLICY,
                                              EFI_FV_WRITE_FILE_DATA *) {
  return EFI_WRITE_PROTECTED;
}

EFI_STATUS EFIAPI FirmwareVolume::GetNextFileFn(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, VOID *Key,
                                                EFI_FV_FILETYPE *FileType, EFI_GUID *NameGuid,
                                                EFI_FV_FILE_ATTRIBUTES *Attributes, UINTN *Size) {
  return Firmware::Service(
      [&] { return OwnerOf<FirmwareVolume>(This).GetNextFile(Key, FileType, NameGuid, Attributes, Size); });
}

EFI_STATUS EFIAPI FirmwareVolume::GetInfoFn(const EFI_FIRMWARE_VOLUME2_PROTOCOL *, const EFI_GUID *, UINTN *, VOID *) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI FirmwareVolume::SetInfoFn(const EFI_FIRMWARE_VOLUME2_PROTOCOL *, const EFI_GUID *, UINTN,
                                            const VOID *) {
  return EFI_UNSUPPORTED;
}

// ---- ProcessFirmwareVolume --------------------------------------------------------

VolumeProcessor::VolumeProcessor(Firmware &Fw) : Device(Fw) {
  PerMachine<VolumeProcessor>::Register(Fw, this);
  // Must be saved before Install replaces the entry, or the destructor would put ProcessFn back
  // instead of the earlier service.
  Previous_ = Fw.Dxe().Table()->ProcessFirmwareVolume;
  Attach();
}

VolumeProcessor::~VolumeProcessor() {
  // Destroys the volumes while this processor is still registered; left to member destruction,
  // they would go after Unregister.
  Volumes_.clear();
  Fw().Dxe().Table()->ProcessFirmwareVolume = Previous_;
  Fw().Dxe().UpdateCrc();
  PerMachine<VolumeProcessor>::Unregister(Fw());
}

void VolumeProcessor::Install() {
  // A processed volume lives in the boot's memory: a new boot has none.
  Volumes_.clear();
  Fw().Dxe().Table()->ProcessFirmwareVolume = ProcessFn;
  // The table header's CRC covers the service pointers, so it has to be recomputed after the entry
  // changes.
  Fw().Dxe().UpdateCrc();
}

EFI_STATUS VolumeProcessor::Process(const VOID *Header, UINTN Size, EFI_HANDLE *Handle) {
  if (Header == nullptr || Handle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::string Why;
  auto Image = ParseFirmwareVolume(std::span(static_cast<const uint8_t *>(Header), Size), &Why);
  if (!Image) {
    // Only bytes that fail to parse count as refusals; null arguments do not. Handle is left
    // unset.
    Refused_++;
    LastRefusal_ = Why;
    return EFI_VOLUME_CORRUPTED;
  }
  FirmwareVolume::Options O;
  O.Base = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(Header);
  // The length comes from the parsed volume, not from the Size argument, so the device path covers
  // the volume itself.
  O.Length = Image->Length;
  auto Volume = std::make_unique<FirmwareVolume>(Fw(), O);
  for (FvFile &F : Image->Files) {
    if (F.Type == EFI_FV_FILETYPE_DRIVER) {
      for (const FvSection &S : F.Sections) {
        if (S.Type == EFI_SECTION_PE32) {
          // Queues only the first PE32 section of a driver file, and has to run before the move
          // below, which empties the file's sections.
          Fw().Dxe().AddPendingImage("driver from a processed volume", S.Data);
          break;
        }
      }
    }
    Volume->AddFile(std::move(F));
  }
  *Handle = Volume->Handle();
  // The handle is read before this move, which leaves Volume null. The volume object itself stays
  // at the same address, so its interface remains valid while Volumes_ grows.
  Volumes_.push_back(std::move(Volume));
  return EFI_SUCCESS;
}

// This service has no This argument, so the processor is found through the per-machine
// registration made in the constructor.
EFI_STATUS EFIAPI VolumeProcessor::ProcessFn(const VOID *Header, UINTN Size, EFI_HANDLE *FirmwareVolumeHandle) {
  return Firmware::Service(
      [&] { return PerMachine<VolumeProcessor>::Current().Process(Header, Size, FirmwareVolumeHandle); });
}

}  // namespace sim
