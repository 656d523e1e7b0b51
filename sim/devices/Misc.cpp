/*
 * Four small devices are simulated here: storage security commands on a disk, driver and
 * controller names, a file loader and a HOB list. The first three answer protocol calls from data
 * the test supplied, and the HOB list is published as a configuration table. Security commands and
 * file loads are logged with their final status, whether they succeed or fail. Name requests
 * arrive through either an ISO 639-2 or an RFC 4646 protocol and are brought to one lower-case tag
 * before the lookup. Names and the HOB list are handed out as pointers into the devices' own
 * storage, so that storage has to stay in place while a module may use it.
 */
#include "Misc.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include "Hob.h"
#include "PathBytes.h"

namespace sim {

// ---- Storage security command ----------------------------------------------------

StorageSecurity::StorageSecurity(Firmware &Fw, BlockDevice &Disk) : Device(Fw), Disk_(Disk) {
  ShareHandleWith(Disk);
  Ssc_.Self = this;
  Ssc_.Interface.ReceiveData = ReceiveFn;
  Ssc_.Interface.SendData = SendFn;
  Attach();
}

void StorageSecurity::Install() { Publish({{&gEfiStorageSecurityCommandProtocolGuid, &Ssc_.Interface}}); }

void StorageSecurity::Respond(UINT8 Protocol, UINT16 SpecificData, std::vector<uint8_t> Data, EFI_STATUS Status) {
  // A second answer for the same pair of protocol and specific data replaces the first. A status
  // other than EFI_SUCCESS makes ReceiveFn return that status without any data.
  Responses_[{Protocol, SpecificData}] = {std::move(Data), Status};
}

// Missing media is reported before a wrong media ID, so a stale ID on an empty drive gives
// EFI_NO_MEDIA.
EFI_STATUS StorageSecurity::Check(UINT32 MediaId) const {
  const EFI_BLOCK_IO_MEDIA &M = Disk_.Media();
  if (!M.MediaPresent) {
    return EFI_NO_MEDIA;
  }
  return MediaId == M.MediaId ? EFI_SUCCESS : EFI_MEDIA_CHANGED;
}

EFI_STATUS EFIAPI StorageSecurity::ReceiveFn(EFI_STORAGE_SECURITY_COMMAND_PROTOCOL *This, UINT32 MediaId,
                                             UINT64 Timeout, UINT8 Protocol, UINT16 Specific, UINTN Size,
                                             VOID *Buffer, UINTN *Transferred) {
  return Firmware::Service([&] {
    StorageSecurity &Self = OwnerOf<StorageSecurity>(This);
    SecurityCommand C{false, MediaId, Timeout, Protocol, Specific, Size, {}, EFI_SUCCESS};
    // Each way out goes through Finish, so a refused command is logged too, with the status the
    // caller saw.
    auto Finish = [&](EFI_STATUS S) {
      C.Status = S;
      Self.Commands_.push_back(C);
      return S;
    };
    if (Transferred == nullptr || (Size > 0 && Buffer == nullptr)) {
      return Finish(EFI_INVALID_PARAMETER);
    }
    if (EFI_STATUS S = Self.Check(MediaId); S != EFI_SUCCESS) {
      return Finish(S);
    }
    // An answer is not used up by reading it; the same command gets it again until Respond
    // replaces it.
    auto It = Self.Responses_.find({Protocol, Specific});
    if (It == Self.Responses_.end()) {
      return Finish(EFI_UNSUPPORTED);
    }
    if (It->second.Status != EFI_SUCCESS) {
      return Finish(It->second.Status);
    }
    const std::vector<uint8_t> &Data = It->second.Data;
    // A short buffer gets the first part of the data and a warning: for a 16-byte answer and Size
    // 8, eight bytes are copied, *Transferred becomes 8 and the status is
    // EFI_WARN_BUFFER_TOO_SMALL. On the failure paths above, *Transferred is not written.
    UINTN Count = std::min<UINTN>(Size, Data.size());
    if (Count) {
      std::memcpy(Buffer, Data.data(), Count);
    }
    *Transferred = Count;
    return Finish(Count < Data.size() ? EFI_WARN_BUFFER_TOO_SMALL : EFI_SUCCESS);
  });
}

EFI_STATUS EFIAPI StorageSecurity::SendFn(EFI_STORAGE_SECURITY_COMMAND_PROTOCOL *This, UINT32 MediaId,
                                          UINT64 Timeout, UINT8 Protocol, UINT16 Specific, UINTN Size, VOID *Buffer) {
  return Firmware::Service([&] {
    StorageSecurity &Self = OwnerOf<StorageSecurity>(This);
    SecurityCommand C{true, MediaId, Timeout, Protocol, Specific, Size, {}, EFI_SUCCESS};
    // A null buffer is accepted when Size is zero and logs an empty payload. A command that fails
    // a check is logged with its Size but without its bytes.
    if (Size > 0 && Buffer == nullptr) {
      C.Status = EFI_INVALID_PARAMETER;
    } else if (EFI_STATUS S = Self.Check(MediaId); S != EFI_SUCCESS) {
      C.Status = S;
    } else {
      const auto *P = static_cast<const uint8_t *>(Buffer);
      // The payload is copied because the buffer belongs to the caller, who may reuse it after the
      // call.
      C.Payload.assign(P, P + Size);
    }
    Self.Commands_.push_back(C);
    return C.Status;
  });
}

// ---- Component names ---------------------------------------------------------------

namespace {

const std::pair<const char *, const char *> kIso639[] = {
    {"en", "eng"}, {"fr", "fra"}, {"de", "deu"}, {"es", "spa"}, {"it", "ita"}, {"ja", "jpn"}, {"zh", "zho"},
    {"ru", "rus"}, {"pt", "por"}, {"nl", "nld"}, {"sv", "swe"}, {"fi", "fin"}, {"da", "dan"}, {"no", "nor"}};

std::string Lower(std::string S) {
  // The cast matters: std::tolower is undefined for negative values, which a plain char above 0x7F
  // can have.
  for (char &C : S) C = char(std::tolower(static_cast<unsigned char>(C)));
  return S;
}

// Only the part before the first hyphen counts, so "en-US" becomes "en" and then "eng". A language
// that is not in the table comes back in lower case but otherwise unchanged.
std::string IsoOf(const std::string &Tag) {
  std::string Primary = Lower(Tag.substr(0, Tag.find('-')));
  for (auto [Two, Three] : kIso639) {
    if (Primary == Two) return Three;
  }
  return Primary;
}

bool Listed(const std::string &List, const std::string &Language, bool Iso639) {
  if (Iso639) {
    // ISO 639-2 codes are packed without separators, so the step must be three: "engfra" holds
    // "eng" and "fra", but not "ngf". One or two letters left over at the end are ignored.
    for (size_t I = 0; I + 3 <= List.size(); I += 3) {
      if (Lower(List.substr(I, 3)) == Lower(Language)) return true;
    }
    return false;
  }
  size_t Start = 0;
  // The last tag has no semicolon after it; End is then the list's size, and the next Start lies
  // one past it, which ends the loop. Tags must match in full apart from case, so "en" does not
  // match "en-US".
  while (Start <= List.size()) {
    size_t End = List.find(';', Start);
    if (End == std::string::npos) End = List.size();
    if (Lower(List.substr(Start, End - Start)) == Lower(Language)) return true;
    Start = End + 1;
  }
  return false;
}

}  // namespace

ComponentNames::ComponentNames(Firmware &Fw, EFI_HANDLE DriverHandle, Options O)
    : Device(Fw), Target_(DriverHandle), Options_(std::move(O)) {
  Cn2_.Self = this;
  Cn2_.Interface.GetDriverName = DriverName2Fn;
  Cn2_.Interface.GetControllerName = ControllerName2Fn;
  // The pointer goes into the string held by Options_, not the moved-from parameter. Changing that
  // string later could leave the published table pointing at freed memory.
  Cn2_.Interface.SupportedLanguages = Options_.Languages2.data();
  Cn1_.Self = this;
  Cn1_.Interface.GetDriverName = DriverName1Fn;
  Cn1_.Interface.GetControllerName = ControllerName1Fn;
  Cn1_.Interface.SupportedLanguages = Options_.Languages1.data();
  Attach();
}

void ComponentNames::Install() {
  Interfaces Pairs;
  if (Options_.Name2) Pairs.push_back({&gEfiComponentName2ProtocolGuid, &Cn2_.Interface});
  if (Options_.Name1) Pairs.push_back({&gEfiComponentNameProtocolGuid, &Cn1_.Interface});
  // A target that is no longer a valid handle is passed on as null. Target_ then takes what H
  // holds after PublishOn, so a later Install starts from that handle.
  EFI_HANDLE H = Fw().Handles().IsHandle(Target_) ? Target_ : nullptr;
  PublishOn(H, Pairs);
  Target_ = H;
}

void ComponentNames::NameController(EFI_HANDLE Controller, EFI_HANDLE Child, const std::string &Language,
                                    std::u16string Name) {
  // The tag is stored in lower case because Rfc4646 returns lower case. Child is part of the key,
  // so a name given with a null Child is found only by a request with a null Child.
  Controllers_[{Controller, Child, Lower(Language)}] = std::move(Name);
}

// The RFC 4646 tag a request names: itself, or for an ISO 639-2 code the
// first supported tag of that language.
std::string ComponentNames::Rfc4646(const CHAR8 *Language, bool Iso639) const {
  // Language must not be null here; Driver and Controller check it first.
  std::string L = Lower(Language);
  if (!Iso639) return L;
  size_t Start = 0;
  const std::string &List = Options_.Languages2;
  while (Start <= List.size()) {
    size_t End = List.find(';', Start);
    if (End == std::string::npos) End = List.size();
    std::string Tag = List.substr(Start, End - Start);
    // List order decides between regional tags: with "fr;en-US;en-GB", the code "eng" gives
    // "en-us".
    if (IsoOf(Tag) == L) return Lower(Tag);
    Start = End + 1;
  }
  // No tag fits the code, so the code itself becomes the lookup key.
  return L;
}

EFI_STATUS ComponentNames::Driver(const CHAR8 *Language, bool Iso639, CHAR16 **Name) {
  if (Language == nullptr || Name == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The language must be in the list of the protocol that was called, even if a name exists for
  // it. A listed language without a name also ends in EFI_UNSUPPORTED.
  if (!Listed(Iso639 ? Options_.Languages1 : Options_.Languages2, Language, Iso639)) {
    return EFI_UNSUPPORTED;
  }
  std::string Tag = Rfc4646(Language, Iso639);
  for (auto &[L, N] : Options_.DriverName) {
    if (Lower(L) == Tag) {
      *Name = N.data();
      return EFI_SUCCESS;
    }
  }
  return EFI_UNSUPPORTED;
}

EFI_STATUS ComponentNames::Controller(EFI_HANDLE Controller, EFI_HANDLE Child, const CHAR8 *Language, bool Iso639,
                                      CHAR16 **Name) {
  if (Language == nullptr || Name == nullptr || Controller == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (!Listed(Iso639 ? Options_.Languages1 : Options_.Languages2, Language, Iso639)) {
    return EFI_UNSUPPORTED;
  }
  // The match is exact on controller, child and tag; there is no fallback to the controller's name
  // when the child has none.
  auto It = Controllers_.find({Controller, Child, Rfc4646(Language, Iso639)});
  if (It == Controllers_.end()) {
    return EFI_UNSUPPORTED;
  }
  *Name = It->second.data();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ComponentNames::DriverName2Fn(EFI_COMPONENT_NAME2_PROTOCOL *This, CHAR8 *Language, CHAR16 **Name) {
  return Firmware::Service([&] { return OwnerOf<ComponentNames>(This).Driver(Language, false, Name); });
}

EFI_STATUS EFIAPI ComponentNames::ControllerName2Fn(EFI_COMPONENT_NAME2_PROTOCOL *This, EFI_HANDLE Controller,
                                                    EFI_HANDLE Child, CHAR8 *Language, CHAR16 **Name) {
  return Firmware::Service(
      [&] { return OwnerOf<ComponentNames>(This).Controller(Controller, Child, Language, false, Name); });
}

EFI_STATUS EFIAPI ComponentNames::DriverName1Fn(EFI_COMPONENT_NAME_PROTOCOL *This, CHAR8 *Language, CHAR16 **Name) {
  return Firmware::Service([&] { return OwnerOf<ComponentNames>(This).Driver(Language, true, Name); });
}

EFI_STATUS EFIAPI ComponentNames::ControllerName1Fn(EFI_COMPONENT_NAME_PROTOCOL *This, EFI_HANDLE Controller,
                                                    EFI_HANDLE Child, CHAR8 *Language, CHAR16 **Name) {
  return Firmware::Service(
      [&] { return OwnerOf<ComponentNames>(This).Controller(Controller, Child, Language, true, Name); });
}

// ---- Load file -------------------------------------------------------------------------

LoadFileDevice::LoadFileDevice(Firmware &Fw, std::vector<uint8_t> Path, std::vector<uint8_t> File, bool LoadFile2)
    : Device(Fw), Two_(LoadFile2), File_(std::move(File)) {
  SetPath(std::move(Path));
  Lf_.Self = this;
  Lf_.Interface.LoadFile = LoadFileFn;
  Attach();
}

void LoadFileDevice::Install() {
  // Both protocols use the same function table here; only the GUID it is published under differs.
  Publish({{Two_ ? &gEfiLoadFile2ProtocolGuid : &gEfiLoadFileProtocolGuid, &Lf_.Interface}});
}

EFI_STATUS EFIAPI LoadFileDevice::LoadFileFn(EFI_LOAD_FILE_PROTOCOL *This, EFI_DEVICE_PATH_PROTOCOL *FilePath,
                                             BOOLEAN BootPolicy, UINTN *BufferSize, VOID *Buffer) {
  return Firmware::Service([&] {
    LoadFileDevice &Self = OwnerOf<LoadFileDevice>(This);
    // The requested size is saved now, since *BufferSize is overwritten with the file size further
    // down.
    LoadFileCall C{PathBytes(FilePath), BootPolicy, BufferSize ? *BufferSize : 0, EFI_SUCCESS};
    auto Finish = [&](EFI_STATUS S) {
      C.Status = S;
      Self.Calls_.push_back(C);
      return S;
    };
    if (FilePath == nullptr || BufferSize == nullptr) {
      return Finish(EFI_INVALID_PARAMETER);
    }
    // Under LoadFile2 a boot policy request is refused before the scripted failure is looked at.
    if (Self.Two_ && BootPolicy) {
      return Finish(EFI_UNSUPPORTED);
    }
    if (Self.Failure_ != EFI_SUCCESS) {
      return Finish(Self.Failure_);
    }
    // Fits must be worked out before *BufferSize is overwritten. For a 100-byte file, a 64-byte or
    // null buffer gets EFI_BUFFER_TOO_SMALL and a size of 100, so the caller can allocate and call
    // again.
    bool Fits = Buffer != nullptr && *BufferSize >= Self.File_.size();
    *BufferSize = Self.File_.size();
    if (!Fits) {
      return Finish(EFI_BUFFER_TOO_SMALL);
    }
    std::memcpy(Buffer, Self.File_.data(), Self.File_.size());
    return Finish(EFI_SUCCESS);
  });
}

// ---- HOB list -----------------------------------------------------------------------

HobList::HobList(Firmware &Fw, const std::vector<uint8_t> &Bytes) : Device(Fw) {
  // Only the size is checked, not the HOBs inside. A list of 24 bytes becomes three storage units;
  // one of 20 bytes throws.
  if (Bytes.size() < sizeof(EFI_HOB_GENERIC_HEADER) || Bytes.size() % 8 != 0) {
    throw std::invalid_argument("a HOB list is whole 8-byte units");
  }
  Storage_.resize(Bytes.size() / 8);
  std::memcpy(Storage_.data(), Bytes.data(), Bytes.size());
  Attach();
}

HobList::~HobList() {
  // The table entry is removed only while it still points at this storage, so a list installed
  // later by someone else stays. Without the removal the entry would point at freed memory.
  if (!Fw().BootHasEnded() && Fw().FindConfigurationTable(gEfiHobListGuid) == Storage_.data()) {
    Fw().InstallConfigurationTable(gEfiHobListGuid, nullptr);
  }
}

void HobList::Install() { Fw().InstallConfigurationTable(gEfiHobListGuid, Storage_.data()); }

}  // namespace sim
