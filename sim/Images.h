// Images (UEFI 2.10, section 7.4): LoadImage, StartImage, Exit, UnloadImage.
//
// An image is identified by its bytes, as on firmware: whatever a firmware
// volume file or a file on a disk holds. Two kinds of bytes load:
//  - a host module: the shared object an oq_image target builds (an ELF
//    file). Each LoadImage writes it to a fresh file and dlopen()s that, so
//    every loaded copy has its own module globals;
//  - a scripted stand-in: the marker bytes StubBytes() returns for a
//    ScriptedImage, whose Run function plays the image and records how it
//    was started.
// Bytes are found from a device path through locators: the built-in ones
// read firmware volumes (a PIWG firmware-file node) and file systems through
// their protocols, AddFile() serves an exact path, and a device may add its
// own with AddLocator().
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Uefi.h"

struct EFI_DEVICE_PATH_PROTOCOL;
struct EFI_LOADED_IMAGE_PROTOCOL;

namespace sim {

class Firmware;

struct ScriptedStart {
  EFI_HANDLE Image = nullptr;
  EFI_HANDLE Parent = nullptr;
  EFI_HANDLE DeviceHandle = nullptr;
  std::vector<uint8_t> FilePath;
  std::vector<uint8_t> DevicePath;
  std::vector<uint8_t> LoadOptions;
  uint64_t Time = 0;
  unsigned Boot = 0;
  EFI_SYSTEM_TABLE *SystemTable = nullptr;
};

struct ScriptedResult {
  EFI_STATUS Status = EFI_SUCCESS;
  std::u16string ExitData;  // handed to StartImage's caller as pool if not empty
};

struct ScriptedImage {
  std::string Name;
  // Plays the image. May call boot services (it runs inside StartImage);
  // NULL means "return EFI_SUCCESS".
  std::function<ScriptedResult(const ScriptedStart &)> Run;
  // Every start, in order.
  std::vector<ScriptedStart> Starts;
  // EfiLoaderCode for applications, EfiBootServicesCode for drivers.
  EFI_MEMORY_TYPE CodeType = EfiLoaderCode;
};

// What a locator found for a device path.
struct ImageFile {
  std::vector<uint8_t> Bytes;
  EFI_HANDLE DeviceHandle = nullptr;    // the device the file is on
  std::vector<uint8_t> FilePath;        // the rest of the path after the device, with an end node
};

// Returns EFI_SUCCESS with the file, EFI_NOT_FOUND to let the next locator
// try, or another error that LoadImage returns as it is.
using ImageLocator =
    std::function<EFI_STATUS(const EFI_DEVICE_PATH_PROTOCOL *Path, BOOLEAN BootPolicy, ImageFile &Out)>;

// Decides whether a load is allowed: EFI_SUCCESS, EFI_SECURITY_VIOLATION
// (loaded, handle returned, cannot be started) or EFI_ACCESS_DENIED (not loaded).
using SecurityPolicy = std::function<EFI_STATUS(const std::vector<uint8_t> &DevicePath, const std::string &Identity)>;

class ImageLoader {
 public:
  explicit ImageLoader(Firmware &Fw);
  ~ImageLoader();
  ImageLoader(const ImageLoader &) = delete;
  ImageLoader &operator=(const ImageLoader &) = delete;

  // ---- Image bytes --------------------------------------------------------
  // The bytes of a host module (read once, cached). The ELF file does not
  // say what kind of image it is, so the caller does: EfiLoaderCode for an
  // application (unloaded when it returns), EfiBootServicesCode for a driver
  // (stays loaded unless its entry fails). Loads of the same bytes from
  // anywhere (a firmware volume, a file) get that kind.
  const std::vector<uint8_t> &ModuleBytes(const std::string &Path, EFI_MEMORY_TYPE CodeType = EfiLoaderCode);
  // A scripted stand-in and the bytes that stand for it.
  std::shared_ptr<ScriptedImage> AddScripted(std::string Name,
                                             std::function<ScriptedResult(const ScriptedStart &)> Run = {});
  std::vector<uint8_t> StubBytes(const std::shared_ptr<ScriptedImage> &Image) const;
  // The same stand-in behind the headers of a PE32+ x64 EFI application, for
  // files that are checked as images before they are loaded (a removable
  // medium's default boot file).
  std::vector<uint8_t> PeStubBytes(const std::shared_ptr<ScriptedImage> &Image) const;

  // ---- Where images are found ---------------------------------------------
  void AddLocator(ImageLocator Locator);
  // Serves Bytes for exactly this device path (with its end node).
  void AddFile(std::vector<uint8_t> DevicePath, std::vector<uint8_t> Bytes);
  void SetSecurityPolicy(SecurityPolicy Policy);

  // ---- The services' semantics --------------------------------------------
  EFI_STATUS Load(BOOLEAN BootPolicy, EFI_HANDLE Parent, EFI_DEVICE_PATH_PROTOCOL *DevicePath, VOID *SourceBuffer,
                  UINTN SourceSize, EFI_HANDLE *ImageHandle);
  EFI_STATUS Start(EFI_HANDLE ImageHandle, UINTN *ExitDataSize, CHAR16 **ExitData);
  EFI_STATUS Exit(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus, UINTN ExitDataSize, CHAR16 *ExitData);
  EFI_STATUS Unload(EFI_HANDLE ImageHandle);

  // ---- Test side ----------------------------------------------------------
  // Loads bytes from a buffer with the test image as parent.
  EFI_HANDLE LoadBytes(const std::vector<uint8_t> &Bytes, EFI_DEVICE_PATH_PROTOCOL *DevicePath = nullptr);
  bool IsImage(EFI_HANDLE Handle) const;
  EFI_LOADED_IMAGE_PROTOCOL *LoadedImage(EFI_HANDLE Handle) const;
  // Sets the load options of a loaded image (a copy owned by the simulator).
  void SetLoadOptions(EFI_HANDLE Handle, std::vector<uint8_t> Options);
  // The image running now (innermost StartImage), or NULL.
  EFI_HANDLE Running() const;
  // Installs a loaded-image record on a new handle for the firmware or the
  // test program itself (no bytes behind it).
  EFI_HANDLE AddBuiltin(const std::string &Name, EFI_HANDLE Parent);

  // Ends the boot's images (called by the firmware between boots).
  void EndBoot();

 private:
  struct Loaded;
  struct Module;
  Loaded *Find(EFI_HANDLE Handle) const;
  EFI_STATUS Identify(const std::vector<uint8_t> &Bytes, Loaded &L);
  EFI_STATUS Locate(const EFI_DEVICE_PATH_PROTOCOL *Path, BOOLEAN BootPolicy, ImageFile &Out);
  EFI_STATUS BuiltinLocate(const EFI_DEVICE_PATH_PROTOCOL *Path, BOOLEAN BootPolicy, ImageFile &Out);
  void UnloadRecord(Loaded &L);
  Firmware &Fw_;
  std::map<std::string, std::vector<uint8_t>> ModuleCache_;
  std::map<std::string, EFI_MEMORY_TYPE> ModuleKinds_;
  std::vector<std::shared_ptr<ScriptedImage>> Scripted_;
  std::vector<ImageLocator> Locators_;
  std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> Files_;
  SecurityPolicy Policy_;
  std::map<const void *, std::unique_ptr<Loaded>> Loaded_;
  std::vector<std::unique_ptr<Loaded>> Unloaded_;
  std::vector<void *> DlHandles_;
  std::vector<EFI_HANDLE> RunStack_;
  std::string TempDir_;
  uint64_t CopySeq_ = 0;
};

}  // namespace sim
