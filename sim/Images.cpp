#include "Images.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "DevicePath.h"
#include "Firmware.h"
#include "Pe.h"
#include "PathBytes.h"
#include "Pe.h"
#include "Protocol/DevicePath.h"
#include "Protocol/LoadedImage.h"

namespace sim {

namespace {
constexpr char kStubMagic[8] = {'O', 'Q', 'S', 'I', 'M', 'S', 'T', 'B'};
// Where PeStubBytes puts the stand-in: behind the MS-DOS header, the PE
// signature, the file header and the optional header.
constexpr size_t kPeHeadersOffset = 0x80;
constexpr size_t kPeStubOffset = 0x200;
static_assert(kPeHeadersOffset + sizeof(IMAGE_NT_HEADERS64) <= kPeStubOffset);
}  // namespace

// One image. Its Info is the interface installed on the handle and points into the vectors beside
// it, so a record must stay at one address; it is therefore held by unique_ptr and only the
// pointer is moved.
struct ImageLoader::Loaded {
  EFI_HANDLE Handle = nullptr;
  EFI_LOADED_IMAGE_PROTOCOL Info{};
  std::vector<uint8_t> FilePath;
  std::vector<uint8_t> DevicePath;
  std::vector<uint8_t> Options;
  std::string Identity;
  std::shared_ptr<ScriptedImage> Script;
  EFI_IMAGE_ENTRY_POINT Entry = nullptr;
  // Marks an image without code of its own, which Start, Exit and Unload refuse.
  bool Builtin = false;
  bool Started = false;
  // The image was loaded, but the policy forbids starting it.
  bool SecurityViolation = false;
  EFI_STATUS ExitStatus = EFI_SUCCESS;
  UINTN ExitDataSize = 0;
  // Pool memory between Exit and Start. Whoever takes it over must clear the field, or
  // UnloadRecord frees it.
  CHAR16 *ExitData = nullptr;
};

ImageLoader::ImageLoader(Firmware &Fw) : Fw_(Fw) {}

// rmdir removes only an empty directory; that works because Identify unlinks each copy right after
// dlopen.
ImageLoader::~ImageLoader() {
  EndBoot();
  if (!TempDir_.empty()) {
    rmdir(TempDir_.c_str());
  }
}

// ---- Image bytes ---------------------------------------------------------------------

const std::vector<uint8_t> &ImageLoader::ModuleBytes(const std::string &Path, EFI_MEMORY_TYPE CodeType) {
  // Done before the cache lookup, so the kind given last applies to later loads even when the
  // bytes are already cached.
  ModuleKinds_[Path] = CodeType;
  auto It = ModuleCache_.find(Path);
  if (It != ModuleCache_.end()) {
    return It->second;
  }
  // Opened at the end so that the position gives the file size; the read then starts again from 0.
  std::ifstream In(Path, std::ios::binary | std::ios::ate);
  if (!In) {
    ReportFault("cannot read the host module " + Path);
  }
  // In one read: every machine reads the module afresh (an allocation sweep
  // builds hundreds), and a byte-wise copy of a sanitized build costs more
  // than the rest of a test.
  std::vector<uint8_t> Bytes(In ? size_t(In.tellg()) : 0);
  In.seekg(0);
  In.read(reinterpret_cast<char *>(Bytes.data()), std::streamsize(Bytes.size()));
  // A short read also sets the fail state, so a partly read module is not kept as if it were
  // whole.
  if (!In) {
    ReportFault("cannot read the host module " + Path);
    Bytes.clear();
  }
  return ModuleCache_[Path] = std::move(Bytes);
}

std::shared_ptr<ScriptedImage> ImageLoader::AddScripted(std::string Name,
                                                        std::function<ScriptedResult(const ScriptedStart &)> Run) {
  auto S = std::make_shared<ScriptedImage>();
  S->Name = std::move(Name);
  S->Run = std::move(Run);
  Scripted_.push_back(S);
  return S;
}

std::vector<uint8_t> ImageLoader::StubBytes(const std::shared_ptr<ScriptedImage> &Image) const {
  uint64_t Index = 0;
  while (Index < Scripted_.size() && Scripted_[Index] != Image) {
    Index++;
  }
  if (Index == Scripted_.size()) {
    ReportFault("StubBytes of a stand-in that AddScripted did not make");
  }
  std::vector<uint8_t> Bytes(kStubMagic, kStubMagic + sizeof(kStubMagic));
  Bytes.resize(16);
  std::memcpy(Bytes.data() + 8, &Index, sizeof(Index));
  // The name follows, so that a dump of a firmware volume says what it holds.
  Bytes.insert(Bytes.end(), Image->Name.begin(), Image->Name.end());
  return Bytes;
}

std::vector<uint8_t> ImageLoader::PeStubBytes(const std::shared_ptr<ScriptedImage> &Image) const {
  std::vector<uint8_t> Bytes(kPeStubOffset, 0);
  IMAGE_DOS_HEADER Dos{};
  Dos.e_magic = IMAGE_DOS_SIGNATURE;
  Dos.e_lfanew = kPeHeadersOffset;
  std::memcpy(Bytes.data(), &Dos, sizeof(Dos));
  IMAGE_NT_HEADERS64 Nt{};
  Nt.Signature = IMAGE_NT_SIGNATURE;
  Nt.FileHeader.Machine = EFI_IMAGE_MACHINE_X64;
  Nt.FileHeader.SizeOfOptionalHeader = sizeof(IMAGE_OPTIONAL_HEADER64);
  Nt.OptionalHeader.Magic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
  // Only loader code is marked as an application; every other code type gets the boot-service
  // driver subsystem.
  Nt.OptionalHeader.Subsystem =
      Image->CodeType == EfiLoaderCode ? IMAGE_SUBSYSTEM_EFI_APPLICATION : IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER;
  std::memcpy(Bytes.data() + kPeHeadersOffset, &Nt, sizeof(Nt));
  std::vector<uint8_t> Stub = StubBytes(Image);
  Bytes.insert(Bytes.end(), Stub.begin(), Stub.end());
  return Bytes;
}

// ---- Where images are found ----------------------------------------------------------

void ImageLoader::AddLocator(ImageLocator Locator) { Locators_.push_back(std::move(Locator)); }

// The path must later match in full, and Locate takes the first match, so adding the same path
// again does not replace the earlier bytes.
void ImageLoader::AddFile(std::vector<uint8_t> DevicePath, std::vector<uint8_t> Bytes) {
  Files_.emplace_back(std::move(DevicePath), std::move(Bytes));
}

// Without a policy, or with an empty one, every image is accepted.
void ImageLoader::SetSecurityPolicy(SecurityPolicy Policy) { Policy_ = std::move(Policy); }

// Asks the added files first, then the locators in the order they were added, then the built-in
// protocols. A test can thus override what a simulated device would serve.
EFI_STATUS ImageLoader::Locate(const EFI_DEVICE_PATH_PROTOCOL *Path, BOOLEAN BootPolicy, ImageFile &Out) {
  auto Bytes = PathBytes(Path);
  if (Bytes.empty()) {
    return EFI_INVALID_PARAMETER;
  }
  for (const auto &[FilePath, FileBytes] : Files_) {
    if (FilePath == Bytes) {
      Out.Bytes = FileBytes;
      auto *Rest = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path);
      EFI_HANDLE Device = nullptr;
      // Splits the path into the nearest device and the remainder, as a real load reports them. If
      // no handle matches, the image keeps the whole path as its file path.
      if (Fw_.Handles().LocateDevicePath(&gEfiDevicePathProtocolGuid, &Rest, &Device) == EFI_SUCCESS) {
        Out.DeviceHandle = Device;
        Out.FilePath = PathBytes(Rest);
      } else {
        Out.FilePath = Bytes;
      }
      return EFI_SUCCESS;
    }
  }
  for (auto &L : Locators_) {
    EFI_STATUS Status = L(Path, BootPolicy, Out);
    // EFI_NOT_FOUND means "not mine" and passes the path on. Any other status, errors included, is
    // final.
    if (Status != EFI_NOT_FOUND) {
      return Status;
    }
  }
  return BuiltinLocate(Path, BootPolicy, Out);
}

// ---- The services' semantics -----------------------------------------------------------

ImageLoader::Loaded *ImageLoader::Find(EFI_HANDLE Handle) const {
  auto It = Loaded_.find(Handle);
  return It == Loaded_.end() ? nullptr : It->second.get();
}

bool ImageLoader::IsImage(EFI_HANDLE Handle) const { return Find(Handle) != nullptr; }

EFI_LOADED_IMAGE_PROTOCOL *ImageLoader::LoadedImage(EFI_HANDLE Handle) const {
  auto *L = Find(Handle);
  return L == nullptr ? nullptr : &L->Info;
}

// The innermost image: when A has started B, this is B until B ends.
EFI_HANDLE ImageLoader::Running() const { return RunStack_.empty() ? nullptr : RunStack_.back(); }

// Sets either Script or Entry, along with the identity and, where known, the code type. Statuses
// other than success leave the record for the caller to discard.
EFI_STATUS ImageLoader::Identify(const std::vector<uint8_t> &Bytes, Loaded &L) {
  // A stand-in, bare or behind PE headers.
  size_t Stub = SIZE_MAX;
  if (Bytes.size() >= 16 && std::memcmp(Bytes.data(), kStubMagic, sizeof(kStubMagic)) == 0) {
    Stub = 0;
  } else if (Bytes.size() >= kPeStubOffset + 16 && Bytes[0] == 'M' && Bytes[1] == 'Z' &&
             std::memcmp(Bytes.data() + kPeStubOffset, kStubMagic, sizeof(kStubMagic)) == 0) {
    Stub = kPeStubOffset;
  }
  if (Stub != SIZE_MAX) {
    uint64_t Index;
    // Copied and not cast, because the byte buffer gives no alignment guarantee for a 64-bit read.
    std::memcpy(&Index, Bytes.data() + Stub + 8, sizeof(Index));
    if (Index >= Scripted_.size()) {
      return EFI_LOAD_ERROR;
    }
    L.Script = Scripted_[Index];
    L.Identity = L.Script->Name;
    L.Info.ImageCodeType = L.Script->CodeType;
    return EFI_SUCCESS;
  }
  // The literal is split because a hex escape takes every hex digit that follows: written as one,
  // the E would become part of the escape.
  if (Bytes.size() >= 4 && std::memcmp(Bytes.data(), "\x7f" "ELF", 4) == 0) {
    L.Identity = "host module";
    for (const auto &[Path, Cached] : ModuleCache_) {
      // The module is recognised by its whole contents. Bytes that match no cached module keep the
      // generic identity and the code type that Load set beforehand.
      if (Cached == Bytes) {
        L.Identity = Path;
        L.Info.ImageCodeType = ModuleKinds_[Path];
        break;
      }
    }
    // A fresh file for every load: dlopen of a new name maps a new copy, with
    // its own module globals, as a firmware LoadImage relocates a new copy.
    if (TempDir_.empty()) {
      // A writable array, since mkdtemp replaces the X characters in place.
      char Template[] = "/tmp/oq-sim-XXXXXX";
      if (mkdtemp(Template) == nullptr) {
        ReportFault("cannot make a directory for image copies");
        return EFI_OUT_OF_RESOURCES;
      }
      TempDir_ = Template;
    }
    std::string File = TempDir_ + "/image-" + std::to_string(++CopySeq_) + ".so";
    {
      // The inner scope closes the stream, which flushes the file before dlopen reads it.
      std::ofstream Out(File, std::ios::binary);
      Out.write(reinterpret_cast<const char *>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
      if (!Out) {
        ReportFault("cannot write the image copy " + File);
        return EFI_OUT_OF_RESOURCES;
      }
    }
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a run; RTLD_LOCAL
    // keeps one copy's symbols from being used to resolve another's.
    void *Dl = dlopen(File.c_str(), RTLD_NOW | RTLD_LOCAL);
    // The mapping outlives the file name. Unlinking before the check removes the file after a
    // failed dlopen too.
    unlink(File.c_str());
    if (Dl == nullptr) {
      ReportFault("dlopen of " + L.Identity + " failed: " + dlerror());
      return EFI_LOAD_ERROR;
    }
    // Stored before the entry point is looked up, so EndBoot also closes a module that turns out
    // to have none.
    DlHandles_.push_back(Dl);
    L.Entry = reinterpret_cast<EFI_IMAGE_ENTRY_POINT>(dlsym(Dl, "_ModuleEntryPoint"));
    if (L.Entry == nullptr) {
      ReportFault(L.Identity + " exports no _ModuleEntryPoint");
      return EFI_LOAD_ERROR;
    }
    Dl_info Where{};
    // Finds the address the module was mapped at, for the loaded-image protocol. If this fails,
    // the base stays null and Load fills in a substitute.
    if (dladdr(reinterpret_cast<void *>(L.Entry), &Where) != 0) {
      L.Info.ImageBase = Where.dli_fbase;
    }
    return EFI_SUCCESS;
  }
  if (Bytes.size() >= 2 && Bytes[0] == 'M' && Bytes[1] == 'Z') {
    // A PE32+ image: real, but the host cannot run it.
    return EFI_UNSUPPORTED;
  }
  return EFI_LOAD_ERROR;
}

EFI_STATUS ImageLoader::Load(BOOLEAN BootPolicy, EFI_HANDLE Parent, EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                             VOID *SourceBuffer, UINTN SourceSize, EFI_HANDLE *ImageHandle) {
  ImageLoadRecord R;
  static_cast<RecordStamp &>(R) = Fw_.Record().Stamp();
  R.BootPolicy = BootPolicy;
  R.Parent = Parent;
  R.DevicePath = PathBytes(DevicePath);
  R.FromBuffer = SourceBuffer != nullptr;
  R.SourceSize = SourceSize;
  // Every return goes through this, so failed loads are recorded with their status as well.
  auto Finish = [&](EFI_STATUS Status) {
    R.Status = Status;
    Fw_.Record().Loads.push_back(R);
    return Status;
  };
  // The parent must itself be a loaded image, so a record from AddBuiltin has to exist before the
  // first load.
  if (ImageHandle == nullptr || !IsImage(Parent)) {
    return Finish(EFI_INVALID_PARAMETER);
  }
  if (SourceBuffer == nullptr && DevicePath == nullptr) {
    return Finish(EFI_NOT_FOUND);
  }
  ImageFile File;
  if (SourceBuffer != nullptr) {
    auto *P = static_cast<const uint8_t *>(SourceBuffer);
    // Copied, so the caller may free its buffer once the load is done.
    File.Bytes.assign(P, P + SourceSize);
    if (DevicePath != nullptr) {
      auto *Rest = DevicePath;
      EFI_HANDLE Device = nullptr;
      if (Fw_.Handles().LocateDevicePath(&gEfiDevicePathProtocolGuid, &Rest, &Device) == EFI_SUCCESS) {
        File.DeviceHandle = Device;
        File.FilePath = PathBytes(Rest);
      } else {
        File.FilePath = R.DevicePath;
      }
    }
  } else {
    EFI_STATUS Status = Locate(DevicePath, BootPolicy, File);
    if (Status != EFI_SUCCESS) {
      return Finish(Status);
    }
  }

  auto L = std::make_unique<Loaded>();
  // The default for bytes of unknown kind; it must come before Identify, which may overwrite it.
  L->Info.ImageCodeType = EfiLoaderCode;
  EFI_STATUS Status = Identify(File.Bytes, *L);
  // Nothing has been installed yet, so returning here or after the policy needs no undoing.
  if (Status != EFI_SUCCESS) {
    return Finish(Status);
  }
  R.Identity = L->Identity;
  // The policy sees the path and the identity found above. EFI_SECURITY_VIOLATION still loads the
  // image but blocks its start; any other error refuses the load.
  EFI_STATUS Verdict = Policy_ ? Policy_(R.DevicePath, L->Identity) : EFI_SUCCESS;
  if (Verdict != EFI_SUCCESS && Verdict != EFI_SECURITY_VIOLATION) {
    return Finish(Verdict);
  }
  L->SecurityViolation = Verdict == EFI_SECURITY_VIOLATION;
  L->FilePath = File.FilePath.empty() ? std::vector<uint8_t>{} : File.FilePath;
  L->DevicePath = R.DevicePath;
  L->Info.Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  L->Info.ParentHandle = Parent;
  L->Info.SystemTable = Fw_.SystemTable();
  L->Info.DeviceHandle = File.DeviceHandle;
  // Points into the record's own vector and not into File, which is gone when this function
  // returns.
  L->Info.FilePath = L->FilePath.empty() ? nullptr : AsPath(L->FilePath);
  L->Info.ImageSize = File.Bytes.size();
  // The data type follows the code type: loader code pairs with loader data, runtime code with
  // runtime data, and the rest with boot-services data.
  L->Info.ImageDataType = L->Info.ImageCodeType == EfiLoaderCode ? EfiLoaderData
                          : L->Info.ImageCodeType == EfiRuntimeServicesCode ? EfiRuntimeServicesData
                                                                           : EfiBootServicesData;
  if (L->Info.ImageBase == nullptr) {
    L->Info.ImageBase = L.get();
  }
  EFI_HANDLE Handle = nullptr;
  // The null handle makes Install create one; the device path below then goes onto that same
  // handle.
  Fw_.Handles().Install(&Handle, &gEfiLoadedImageProtocolGuid, EFI_NATIVE_INTERFACE, &L->Info);
  if (!L->DevicePath.empty()) {
    Fw_.Handles().Install(&Handle, &gEfiLoadedImageDevicePathProtocolGuid, EFI_NATIVE_INTERFACE,
                          L->DevicePath.data());
  }
  L->Handle = Handle;
  // Moves only the pointer. The record stays where it is, so the interfaces just installed remain
  // valid.
  Loaded_[Handle] = std::move(L);
  *ImageHandle = Handle;
  R.Image = Handle;
  // A security violation is returned here although the image is loaded and its handle has been
  // handed out.
  return Finish(Verdict);
}

EFI_STATUS ImageLoader::Start(EFI_HANDLE ImageHandle, UINTN *ExitDataSize, CHAR16 **ExitData) {
  auto *L = Find(ImageHandle);
  // An image can be started once. Built-in images are marked as started from the beginning and
  // have no code to run.
  if (L == nullptr || L->Builtin || L->Started) {
    return EFI_INVALID_PARAMETER;
  }
  if (L->SecurityViolation) {
    return EFI_SECURITY_VIOLATION;
  }
  // Set before the image runs, because Exit uses it to tell ending a run from discarding an image
  // that never ran.
  L->Started = true;
  ImageStartRecord R;
  static_cast<RecordStamp &>(R) = Fw_.Record().Stamp();
  R.Image = ImageHandle;
  R.Parent = L->Info.ParentHandle;
  R.Identity = L->Identity;
  R.FilePath = PathBytes(L->Info.FilePath);
  R.DevicePath = L->DevicePath;
  if (L->Info.LoadOptions != nullptr && L->Info.LoadOptionsSize != 0) {
    auto *P = static_cast<const uint8_t *>(L->Info.LoadOptions);
    R.LoadOptions.assign(P, P + L->Info.LoadOptionsSize);
  }

  const EFI_TPL Tpl = Fw_.Events().CurrentTpl();
  RunStack_.push_back(ImageHandle);
  EFI_STATUS Status = EFI_SUCCESS;
  CHAR16 *Data = nullptr;
  UINTN DataSize = 0;
  bool Returned;
  if (L->Script) {
    ScriptedStart S;
    S.Image = ImageHandle;
    S.Parent = L->Info.ParentHandle;
    S.DeviceHandle = L->Info.DeviceHandle;
    S.FilePath = R.FilePath;
    S.DevicePath = R.DevicePath;
    S.LoadOptions = R.LoadOptions;
    S.Time = Fw_.Events().Now();
    S.Boot = Fw_.BootNumber();
    S.SystemTable = Fw_.SystemTable();
    L->Script->Starts.push_back(S);
    // Holds a reference of its own, so the script does not depend on the image's record while it
    // runs.
    auto Script = L->Script;
    ScriptedResult Result;
    // CallOut returns false when the image was ended through Exit; Result is then left unused and
    // the values come from the record.
    Returned = Fw_.CallOut([&] { Result = Script->Run ? Script->Run(S) : ScriptedResult{}; }, ImageHandle);
    if (Returned) {
      Status = Result.Status;
      if (!Result.ExitData.empty()) {
        // Counts the terminator too: three characters take (3 + 1) * 2 = 8 bytes.
        DataSize = (Result.ExitData.size() + 1) * sizeof(CHAR16);
        Data = static_cast<CHAR16 *>(Fw_.Pool().Allocate(DataSize));
        if (Data != nullptr) {
          std::memcpy(Data, Result.ExitData.c_str(), DataSize);
        } else {
          DataSize = 0;
        }
      }
    }
  } else {
    EFI_IMAGE_ENTRY_POINT Entry = L->Entry;
    EFI_SYSTEM_TABLE *St = Fw_.SystemTable();
    Returned = Fw_.CallOut([&] { Status = Entry(ImageHandle, St); }, ImageHandle);
  }
  RunStack_.pop_back();
  // Looked up again because the record may have left the table while the image ran.
  L = Find(ImageHandle);
  if (!Returned && L != nullptr) {
    // Ended by Exit(): the status and data it passed; the TPL it may have
    // left raised in a notification goes back to the level at the start.
    Status = L->ExitStatus;
    Data = L->ExitData;
    DataSize = L->ExitDataSize;
    // Ownership passes to this call. Left in place, the pointer would be freed by UnloadRecord
    // although the caller receives it.
    L->ExitData = nullptr;
    // Brings the level back from either side. Started at 4 and left at 16, it is restored to 4;
    // started at 8 and left at 4, the restore changes nothing and the raise below goes to 8.
    Fw_.Events().RestoreTpl(std::min(Fw_.Events().CurrentTpl(), Tpl));
    if (Fw_.Events().CurrentTpl() < Tpl) {
      Fw_.Events().RaiseTpl(Tpl);
    }
  }
  R.Status = Status;
  R.Exited = !Returned;
  if (Data != nullptr) {
    // Stops at the terminator or at the stated size, whichever comes first, as an image may pass
    // data without a terminator.
    for (UINTN K = 0; K * sizeof(CHAR16) < DataSize && Data[K] != 0; K++) {
      R.ExitData += Data[K];
    }
  }
  Fw_.Record().Starts.push_back(R);

  // The data is handed over only if both pointers are given; the caller then has to free it.
  if (ExitDataSize != nullptr && ExitData != nullptr) {
    *ExitDataSize = Data != nullptr ? DataSize : 0;
    *ExitData = Data;
  } else if (Data != nullptr && Fw_.Pool().IsLive(Data)) {
    // Nobody asked for the exit data; it is the firmware's to free.
    Fw_.Pool().FreePool(Data);
  }

  // An application is unloaded when it ends; a driver only when it fails.
  if (L != nullptr && (L->Info.ImageCodeType == EfiLoaderCode || EFI_ERROR(Status))) {
    // Comes after the exit data was handed over and the run was recorded.
    UnloadRecord(*L);
  }
  return Status;
}

EFI_STATUS ImageLoader::Exit(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus, UINTN ExitDataSize, CHAR16 *ExitData) {
  auto *L = Find(ImageHandle);
  if (L == nullptr || L->Builtin) {
    return EFI_INVALID_PARAMETER;
  }
  if (!L->Started) {
    // Exit of an image that was loaded but not started unloads it.
    if (ExitData != nullptr && Fw_.Pool().IsLive(ExitData)) {
      Fw_.Pool().FreePool(ExitData);
    }
    UnloadRecord(*L);
    return EFI_SUCCESS;
  }
  // Only the innermost image may exit. If A started B and A's handle is passed while B runs, the
  // call is refused, since B's frames lie above A's.
  if (Running() != ImageHandle) {
    return EFI_INVALID_PARAMETER;
  }
  if (ExitData != nullptr && !Fw_.Pool().IsLive(ExitData)) {
    ReportFault("Exit() with exit data that is not pool");
    ExitData = nullptr;
    ExitDataSize = 0;
  }
  // Left in the record because control does not come back here: it continues in Start, after
  // CallOut, which reads these fields.
  L->ExitStatus = ExitStatus;
  L->ExitData = ExitData;
  L->ExitDataSize = ExitData != nullptr ? ExitDataSize : 0;
  Fw_.ExitImage(ImageHandle);
}

EFI_STATUS ImageLoader::Unload(EFI_HANDLE ImageHandle) {
  auto *L = Find(ImageHandle);
  if (L == nullptr || L->Builtin) {
    return EFI_INVALID_PARAMETER;
  }
  // An image that never ran has nothing to clean up, so it goes without asking. One that ran must
  // have supplied an unload function.
  if (L->Started) {
    if (L->Info.Unload == nullptr) {
      return EFI_UNSUPPORTED;
    }
    EFI_STATUS Status = EFI_SUCCESS;
    EFI_IMAGE_UNLOAD Fn = L->Info.Unload;
    Fw_.CallOut([&] { Status = Fn(ImageHandle); });
    // The image may refuse, and it then stays loaded.
    if (Status != EFI_SUCCESS) {
      return Status;
    }
    // The unload function can itself cause the record to go, so the old pointer must not be used.
    L = Find(ImageHandle);
    if (L == nullptr) {
      return EFI_SUCCESS;
    }
  }
  UnloadRecord(*L);
  return EFI_SUCCESS;
}

void ImageLoader::UnloadRecord(Loaded &L) {
  // What the image still has open is closed, so that an application that
  // ended does not keep a controller or an interface from going.
  Fw_.Handles().CloseOpensOf(L.Handle);
  // Uninstall is given the same interface address that Load installed.
  Fw_.Handles().Uninstall(L.Handle, &gEfiLoadedImageProtocolGuid, &L.Info);
  if (!L.DevicePath.empty()) {
    Fw_.Handles().Uninstall(L.Handle, &gEfiLoadedImageDevicePathProtocolGuid, L.DevicePath.data());
  }
  if (L.ExitData != nullptr && Fw_.Pool().IsLive(L.ExitData)) {
    Fw_.Pool().FreePool(L.ExitData);
  }
  // The record stays allocated: a stale pointer to the loaded-image
  // protocol must not read freed host memory. The code stays mapped until
  // the boot ends for the same reason.
  auto It = Loaded_.find(L.Handle);
  // L refers to the record and not to the map slot, so it stays valid when ownership moves to
  // Unloaded_ and the slot is erased.
  Unloaded_.push_back(std::move(It->second));
  Loaded_.erase(It);
}

// ---- Test side ----------------------------------------------------------------------------

EFI_HANDLE ImageLoader::LoadBytes(const std::vector<uint8_t> &Bytes, EFI_DEVICE_PATH_PROTOCOL *DevicePath) {
  EFI_HANDLE Handle = nullptr;
  // The firmware's own image acts as the parent. Load only copies from the buffer, which is why
  // the const can be cast away.
  EFI_STATUS Status = Load(FALSE, Fw_.ImageHandle(), DevicePath, const_cast<uint8_t *>(Bytes.data()), Bytes.size(),
                           &Handle);
  // A security violation still yields a usable handle, so a test can go on to check that its start
  // is refused.
  if (Status != EFI_SUCCESS && Status != EFI_SECURITY_VIOLATION) {
    return nullptr;
  }
  return Handle;
}

void ImageLoader::SetLoadOptions(EFI_HANDLE Handle, std::vector<uint8_t> Options) {
  auto *L = Find(Handle);
  if (L == nullptr) {
    ReportFault("SetLoadOptions of a handle that is not a loaded image");
    return;
  }
  // The record owns the bytes that LoadOptions points to. Setting options again replaces them, so
  // pointers taken earlier must not be used.
  L->Options = std::move(Options);
  L->Info.LoadOptions = L->Options.empty() ? nullptr : L->Options.data();
  L->Info.LoadOptionsSize = static_cast<UINT32>(L->Options.size());
}

// Makes an image record with no code behind it, to serve as a parent or agent handle. The protocol
// is installed through Add, and the record then goes into the same table as loaded images, so
// IsImage accepts it.
EFI_HANDLE ImageLoader::AddBuiltin(const std::string &Name, EFI_HANDLE Parent) {
  auto L = std::make_unique<Loaded>();
  L->Builtin = true;
  L->Started = true;
  L->Identity = Name;
  L->Info.Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  L->Info.ParentHandle = Parent;
  L->Info.SystemTable = Fw_.SystemTable();
  L->Info.ImageBase = L.get();
  L->Info.ImageCodeType = EfiBootServicesCode;
  L->Info.ImageDataType = EfiBootServicesData;
  EFI_HANDLE Handle = Fw_.Handles().Add(gEfiLoadedImageProtocolGuid, &L->Info);
  L->Handle = Handle;
  Loaded_[Handle] = std::move(L);
  return Handle;
}

void ImageLoader::EndBoot() {
  Loaded_.clear();
  Unloaded_.clear();
  RunStack_.clear();
  for (void *Dl : DlHandles_) {
    dlclose(Dl);
  }
  DlHandles_.clear();
}

// ---- The services ---------------------------------------------------------------------------

namespace {
// Fetched at each call, so the service functions hold no state and follow the current machine.
ImageLoader &Il() { return Firmware::Current().Images(); }

EFI_STATUS EFIAPI LoadImage(BOOLEAN BootPolicy, EFI_HANDLE Parent, EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                            VOID *SourceBuffer, UINTN SourceSize, EFI_HANDLE *ImageHandle) {
  return Firmware::Service(
      [&] { return Il().Load(BootPolicy, Parent, DevicePath, SourceBuffer, SourceSize, ImageHandle); });
}
EFI_STATUS EFIAPI StartImage(EFI_HANDLE ImageHandle, UINTN *ExitDataSize, CHAR16 **ExitData) {
  return Firmware::Service([&] { return Il().Start(ImageHandle, ExitDataSize, ExitData); });
}
EFI_STATUS EFIAPI Exit(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus, UINTN ExitDataSize, CHAR16 *ExitData) {
  return Firmware::Service([&] { return Il().Exit(ImageHandle, ExitStatus, ExitDataSize, ExitData); });
}
EFI_STATUS EFIAPI UnloadImage(EFI_HANDLE ImageHandle) {
  return Firmware::Service([&] { return Il().Unload(ImageHandle); });
}
}  // namespace

// Fills in the four image entries of the boot services table and leaves the others alone.
void InstallImageServices(EFI_BOOT_SERVICES &Bs) {
  Bs.LoadImage = LoadImage;
  Bs.StartImage = StartImage;
  Bs.Exit = Exit;
  Bs.UnloadImage = UnloadImage;
}

}  // namespace sim
