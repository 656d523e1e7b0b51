// A firmware volume with files and sections (PI 1.8, volume 3, section
// 3.4.1): EFI_FIRMWARE_VOLUME2_PROTOCOL on a handle whose device path is one
// memory-mapped node (as the DXE core gives a volume it processed) or an
// Fv(GUID) node. ReadFile returns a file's sections as the FFS stores them
// (each with its header, 4-byte aligned); ReadSection returns one section's
// data by type and instance. Both follow the buffer rules: a NULL *Buffer is
// allocated from the boot's pool for the caller, a short caller buffer gets
// the truncated data and EFI_WARN_BUFFER_TOO_SMALL.
//
// An image file is a file with a PE32 section holding image bytes: a host
// module's or a scripted stand-in's (ImageLoader::ModuleBytes, StubBytes),
// so LoadImage by this volume's path plus a PIWG firmware-file node loads it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Device.h"
#include "FvImage.h"
#include "Protocol/FirmwareVolume2.h"

namespace sim {

// A user-interface section with the file's name.
FvSection UiSection(const std::u16string &Name);

struct FvRead {
  EFI_GUID File{};
  bool WholeFile = false;           // ReadFile rather than ReadSection
  EFI_SECTION_TYPE SectionType = 0;
  UINTN Instance = 0;
  EFI_STATUS Status = EFI_SUCCESS;
};

class FirmwareVolume : public Device {
 public:
  enum class PathForm { MemoryMapped, FvName };
  struct Options {
    EFI_GUID Name{};                     // the Fv(GUID) of the FvName form
    EFI_PHYSICAL_ADDRESS Base = 0xFFC00000;
    UINT64 Length = 0x100000;
    PathForm Form = PathForm::MemoryMapped;
  };
  FirmwareVolume(Firmware &Fw, const Options &O);
  explicit FirmwareVolume(Firmware &Fw) : FirmwareVolume(Fw, Options{}) {}

  EFI_FIRMWARE_VOLUME2_PROTOCOL *Protocol() { return &Fv_.Interface; }

  // ---- Test side --------------------------------------------------------------
  void AddFile(FvFile File);
  // An image file: a PE32 section with Bytes and a UI section with Name.
  void AddImage(const EFI_GUID &File, std::vector<uint8_t> Bytes, const std::u16string &Name = u"",
                EFI_FV_FILETYPE Type = EFI_FV_FILETYPE_APPLICATION);
  bool RemoveFile(const EFI_GUID &File);
  // The volume's path followed by a firmware-file node for File.
  std::vector<uint8_t> FilePath(const EFI_GUID &File) const;
  // Makes every read of File fail with Status.
  void FailReadsOf(const EFI_GUID &File, EFI_STATUS Status);
  const std::vector<FvRead> &Reads() const { return Reads_; }

 private:
  void Install() override;
  const FvFile *Find(const EFI_GUID *Name) const;
  std::optional<EFI_STATUS> Injected(const EFI_GUID *Name) const;
  // The file a read names, or why it cannot be read (an injected failure).
  EFI_STATUS Open(const EFI_GUID *Name, const FvFile **Out) const;
  EFI_STATUS Logged(FvRead Rec, EFI_STATUS Status);
  EFI_STATUS ReadFile(const EFI_GUID *Name, VOID **Buffer, UINTN *BufferSize, EFI_FV_FILETYPE *FoundType,
                      EFI_FV_FILE_ATTRIBUTES *Attributes, UINT32 *AuthenticationStatus);
  EFI_STATUS ReadSection(const EFI_GUID *Name, EFI_SECTION_TYPE Type, UINTN Instance, VOID **Buffer,
                         UINTN *BufferSize, UINT32 *AuthenticationStatus);
  EFI_STATUS GetNextFile(VOID *Key, EFI_FV_FILETYPE *FileType, EFI_GUID *NameGuid,
                         EFI_FV_FILE_ATTRIBUTES *Attributes, UINTN *Size) const;
  EFI_STATUS Deliver(const std::vector<uint8_t> &Data, VOID **Buffer, UINTN *BufferSize);

  static EFI_STATUS EFIAPI GetVolumeAttributesFn(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                                 EFI_FV_ATTRIBUTES *FvAttributes);
  static EFI_STATUS EFIAPI SetVolumeAttributesFn(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                                 EFI_FV_ATTRIBUTES *FvAttributes);
  static EFI_STATUS EFIAPI ReadFileFn(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *NameGuid,
                                      VOID **Buffer, UINTN *BufferSize, EFI_FV_FILETYPE *FoundType,
                                      EFI_FV_FILE_ATTRIBUTES *FileAttributes, UINT32 *AuthenticationStatus);
  static EFI_STATUS EFIAPI ReadSectionFn(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *NameGuid,
                                         EFI_SECTION_TYPE SectionType, UINTN SectionInstance, VOID **Buffer,
                                         UINTN *BufferSize, UINT32 *AuthenticationStatus);
  static EFI_STATUS EFIAPI WriteFileFn(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, UINT32 NumberOfFiles,
                                       EFI_FV_WRITE_POLICY WritePolicy, EFI_FV_WRITE_FILE_DATA *FileData);
  static EFI_STATUS EFIAPI GetNextFileFn(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, VOID *Key,
                                         EFI_FV_FILETYPE *FileType, EFI_GUID *NameGuid,
                                         EFI_FV_FILE_ATTRIBUTES *Attributes, UINTN *Size);
  static EFI_STATUS EFIAPI GetInfoFn(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *InformationType,
                                     UINTN *BufferSize, VOID *Buffer);
  static EFI_STATUS EFIAPI SetInfoFn(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *InformationType,
                                     UINTN BufferSize, const VOID *Buffer);

  Options Options_;
  Bound<EFI_FIRMWARE_VOLUME2_PROTOCOL, FirmwareVolume> Fv_;
  std::vector<FvFile> Files_;
  std::vector<std::pair<EFI_GUID, EFI_STATUS>> Failures_;
  std::vector<FvRead> Reads_;
};

// ProcessFirmwareVolume of the DXE services (PI 1.8, volume 2, section 7.3):
// a volume a module placed in memory is read (ParseFirmwareVolume) and
// becomes a FirmwareVolume device whose memory-mapped path spans that memory,
// as the DXE core publishes it; its driver files become pending for the next
// Dispatch. A volume that does not parse is refused with
// EFI_VOLUME_CORRUPTED. Volumes made this way last for the boot.
class VolumeProcessor : public Device {
 public:
  explicit VolumeProcessor(Firmware &Fw);
  ~VolumeProcessor() override;

  const std::vector<std::unique_ptr<FirmwareVolume>> &Volumes() const { return Volumes_; }
  unsigned Refused() const { return Refused_; }
  const std::string &LastRefusal() const { return LastRefusal_; }

 private:
  void Install() override;
  EFI_STATUS Process(const VOID *Header, UINTN Size, EFI_HANDLE *Handle);
  static EFI_STATUS EFIAPI ProcessFn(const VOID *Header, UINTN Size, EFI_HANDLE *FirmwareVolumeHandle);

  EFI_PROCESS_FIRMWARE_VOLUME Previous_ = nullptr;
  std::vector<std::unique_ptr<FirmwareVolume>> Volumes_;
  unsigned Refused_ = 0;
  std::string LastRefusal_;
};

}  // namespace sim
