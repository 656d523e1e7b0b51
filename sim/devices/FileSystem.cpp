/*
 * Keeps a tree of files and directories in memory and serves it through the simple file system and
 * file protocols. Nodes_ owns the nodes, which outlast boots, while each open handle is a pool
 * block that points to a node and holds its own position and mode. A file call goes through
 * OnFile, which finds the file system, then FindOpen, which confirms the handle, and then the
 * operation. Deleted nodes leave the tree but stay in Nodes_, so handles still open on them keep a
 * valid pointer. The test functions edit the same tree directly, without handles.
 */
#include "FileSystem.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "PathNodes.h"
#include "Variables.h"

namespace sim {
namespace {

// Open accepts exactly these three combinations, so write without read, or create without write,
// is refused.
constexpr UINT64 kModeRead = EFI_FILE_MODE_READ;
constexpr UINT64 kModeReadWrite = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
constexpr UINT64 kModeCreate = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE;
// The unit in which used space is counted; it is independent of the block size that GetInfo
// reports.
constexpr UINT64 kCluster = 4096;

// Covers ASCII and the Latin-1 letters, whose two cases lie 0x20 apart: 0xE9 becomes 0xC9. 0xF7 is
// the division sign, not a letter, and 0xFF has no upper case within Latin-1. Other characters
// must match exactly.
char16_t Fold(char16_t C) {
  if ((C >= u'a' && C <= u'z') || (C >= 0xE0 && C <= 0xFE && C != 0xF7)) {
    return char16_t(C - 0x20);
  }
  return C;
}

bool SameName(const std::u16string &A, const std::u16string &B) {
  // The size test keeps std::equal from reading past the end of a shorter B.
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(),
                                            [](char16_t X, char16_t Y) { return Fold(X) == Fold(Y); });
}

std::vector<std::u16string> Components(const std::u16string &Path) {
  std::vector<std::u16string> Out;
  std::u16string Cur;
  for (char16_t C : Path) {
    if (C == u'\\') {
      if (!Cur.empty()) Out.push_back(Cur);
      Cur.clear();
    } else {
      Cur.push_back(C);
    }
  }
  if (!Cur.empty()) Out.push_back(Cur);
  return Out;
}

// One constant time for every file keeps the information records identical from run to run.
EFI_TIME FixedTime() {
  EFI_TIME T{};
  T.Year = 2024;
  T.Month = 1;
  T.Day = 1;
  T.TimeZone = 0x7FF;  // EFI_UNSPECIFIED_TIMEZONE
  return T;
}
void PutUcs2(std::vector<uint8_t> &Out, size_t Offset, const std::u16string &Text) {
  // The terminator is copied too, so the caller must have room for (size + 1) * 2 bytes at Offset;
  // "AB" takes 6.
  std::memcpy(Out.data() + Offset, Text.c_str(), (Text.size() + 1) * sizeof(char16_t));
}

// Every open file of every file system, so that a call on a closed or
// foreign handle is caught before anything is read through it.
std::set<const void *> &AllOpenFiles() {
  static std::set<const void *> Files;
  return Files;
}

}  // namespace

// Takes the handles off the shared list, so that a later call on one is refused by OnFile before
// it follows the pointer to this object. The handle blocks belong to the boot's pool and are not
// freed here.
SimpleFileSystem::~SimpleFileSystem() {
  for (OpenFile *F : Live_) {
    AllOpenFiles().erase(F);
  }
}

SimpleFileSystem::SimpleFileSystem(Firmware &Fw, std::vector<uint8_t> Path, const Options &O)
    : Device(Fw), Options_(O) {
  SetPath(std::move(Path));
  Init();
  Attach();
}

SimpleFileSystem::SimpleFileSystem(Firmware &Fw, Device &Host, const Options &O) : Device(Fw), Options_(O) {
  ShareHandleWith(Host);
  // Init must come before Attach, which publishes the interface and so needs its functions and the
  // root directory in place.
  Init();
  Attach();
}

void SimpleFileSystem::Init() {
  Sfs_.Self = this;
  Sfs_.Interface.Revision = EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_REVISION;
  Sfs_.Interface.OpenVolume = OpenVolumeFn;
  // The root is the one node without a parent, which is why code that follows Parent tests for
  // Root_ first.
  Root_ = NewNode(nullptr, u"", true);
}

void SimpleFileSystem::Install() {
  // The previous boot's handles went with its pool.
  for (OpenFile *F : Live_) {
    AllOpenFiles().erase(F);
  }
  // Only the handles are forgotten; the nodes stay, so a file written in one boot is there in the
  // next.
  Live_.clear();
  Publish({{&gEfiSimpleFileSystemProtocolGuid, &Sfs_.Interface}});
}

// Adds a node without looking for an existing one of that name; callers have searched first. The
// parent's list only borrows the pointer, which stays valid when Nodes_ grows because each node is
// allocated on its own.
SimpleFileSystem::Node *SimpleFileSystem::NewNode(Node *Parent, std::u16string Name, bool Directory) {
  auto N = std::make_unique<Node>();
  N->Name = std::move(Name);
  N->Directory = Directory;
  N->Parent = Parent;
  Node *Raw = N.get();
  Nodes_.push_back(std::move(N));
  if (Parent) {
    Parent->Children.push_back(Raw);
  }
  return Raw;
}

SimpleFileSystem::Node *SimpleFileSystem::Child(Node *Dir, const std::u16string &Name) {
  for (Node *C : Dir->Children) {
    if (SameName(C->Name, Name)) {
      return C;
    }
  }
  return nullptr;
}

// Resolves Path from Start. When only the last component is missing, its
// name and directory are given back for a create.
SimpleFileSystem::Node *SimpleFileSystem::Walk(Node *Start, const std::u16string &Path, bool CreateDirs,
                                               std::u16string *Last, Node **LastParent) {
  // A leading separator makes the path absolute, whatever directory the caller started from.
  Node *Cur = (!Path.empty() && Path[0] == u'\\') ? Root_ : Start;
  std::vector<std::u16string> Parts = Components(Path);
  for (size_t I = 0; I < Parts.size(); I++) {
    const std::u16string &P = Parts[I];
    if (P == u".") {
      continue;
    }
    if (P == u"..") {
      // Going above the root is an error. LastParent stays unset, which tells Open and AddFile
      // that this is not simply a missing last name.
      if (Cur == Root_) {
        return nullptr;
      }
      Cur = Cur->Parent;
      continue;
    }
    if (!Cur->Directory) {
      return nullptr;
    }
    Node *Next = Child(Cur, P);
    if (Next == nullptr) {
      // The last name is handed back even with CreateDirs, because only the caller knows whether
      // it is to be a file or a directory. For \EFI\Boot\x.efi on an empty volume, CreateDirs
      // makes EFI and Boot and returns x.efi with the node of Boot.
      if (I + 1 == Parts.size()) {
        if (Last) *Last = P;
        if (LastParent) *LastParent = Cur;
        return nullptr;
      }
      if (!CreateDirs) {
        return nullptr;
      }
      Next = NewNode(Cur, P, true);
    }
    Cur = Next;
  }
  return Cur;
}

SimpleFileSystem::Node *SimpleFileSystem::Lookup(const std::u16string &Path) const {
  // The cast does not lead to a change: with CreateDirs false, Walk creates nothing.
  return const_cast<SimpleFileSystem *>(this)->Walk(Root_, Path, false, nullptr, nullptr);
}

std::vector<std::pair<const SimpleFileSystem::Node *, std::u16string>> SimpleFileSystem::Entries(
    const Node *Dir) const {
  std::vector<std::pair<const Node *, std::u16string>> Out;
  // The root has no parent to show as "..", so its listing starts with its children, in the order
  // they were added.
  if (Dir != Root_) {
    Out.push_back({Dir, u"."});
    Out.push_back({Dir->Parent, u".."});
  }
  for (const Node *C : Dir->Children) {
    Out.push_back({C, C->Name});
  }
  return Out;
}

UINT64 SimpleFileSystem::UsedBytes() const {
  UINT64 Used = 0;
  for (const auto &N : Nodes_) {
    if (!N->Deleted) {
      // Data is rounded up to whole clusters: 1 byte costs 4096, 4097 bytes cost 8192 and an empty
      // file nothing. Each directory, the root included, costs one cluster more.
      Used += (N->Data.size() + kCluster - 1) / kCluster * kCluster + (N->Directory ? kCluster : 0);
    }
  }
  return Used;
}

// Name is passed apart from the node so that a listing can show a directory as "." or "..".
std::vector<uint8_t> SimpleFileSystem::FileInfo(const Node *N, const std::u16string &Name) const {
  std::vector<uint8_t> B(SIZE_OF_EFI_FILE_INFO + (Name.size() + 1) * sizeof(CHAR16), 0);
  EFI_FILE_INFO Info{};
  // Size covers the fixed part, the name and its terminator, so callers can tell the length of the
  // whole record.
  Info.Size = B.size();
  Info.FileSize = N->Directory ? 0 : N->Data.size();
  Info.PhysicalSize = N->Directory ? kCluster : (N->Data.size() + kCluster - 1) / kCluster * kCluster;
  Info.CreateTime = Info.LastAccessTime = Info.ModificationTime = FixedTime();
  // The directory bit comes from the node's kind; Open strips it from the attributes it stores.
  Info.Attribute = N->Attribute | (N->Directory ? EFI_FILE_DIRECTORY : 0);
  std::memcpy(B.data(), &Info, SIZE_OF_EFI_FILE_INFO);
  PutUcs2(B, SIZE_OF_EFI_FILE_INFO, Name);
  return B;
}

// ---- Handles ------------------------------------------------------------------------

SimpleFileSystem::OpenFile *SimpleFileSystem::FindOpen(EFI_FILE_PROTOCOL *This) {
  auto *F = reinterpret_cast<OpenFile *>(This);
  // The pointer is only compared with the known handles here, and nothing is read through it until
  // it is found.
  if (This == nullptr || Live_.count(F) == 0) {
    ReportFault("a file protocol call on a handle that is not open");
    return nullptr;
  }
  return F;
}

EFI_STATUS SimpleFileSystem::NewHandle(Node *N, UINT64 Mode, EFI_FILE_PROTOCOL **Out) {
  void *Block = Fw().Pool().Allocate(sizeof(OpenFile));
  if (Block == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The pool returns raw memory, so the object is constructed in place.
  auto *F = new (Block) OpenFile{};
  F->Self = this;
  F->File = N;
  F->Position = 0;
  F->Mode = Mode;
  auto &P = F->Interface;
  P.Revision = EFI_FILE_PROTOCOL_REVISION;
  P.Open = OpenFn;
  P.Close = CloseFn;
  P.Delete = DeleteFn;
  P.Read = ReadFn;
  P.Write = WriteFn;
  P.GetPosition = GetPositionFn;
  P.SetPosition = SetPositionFn;
  P.GetInfo = GetInfoFn;
  P.SetInfo = SetInfoFn;
  P.Flush = FlushFn;
  Live_.insert(F);
  // Both sets must hold the handle: OnFile looks in the shared one and FindOpen in this file
  // system's own.
  AllOpenFiles().insert(F);
  *Out = &F->Interface;
  return EFI_SUCCESS;
}

void SimpleFileSystem::CloseHandle(OpenFile *F) {
  // The handle leaves both sets before its memory is freed, so a second close is reported instead
  // of reading a freed block.
  Live_.erase(F);
  AllOpenFiles().erase(F);
  Fw().Pool().FreePool(F);
}

// ---- Operations ---------------------------------------------------------------------

EFI_STATUS SimpleFileSystem::OpenVolume(EFI_FILE_PROTOCOL **Root) {
  if (Root == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (OpenVolumeFailure_ != EFI_SUCCESS) {
    return OpenVolumeFailure_;
  }
  // Every call makes a new handle on the same root. Its mode does not limit what is opened from
  // it, since Open checks the volume and the file, not the mode of the handle it starts from.
  return NewHandle(Root_, Options_.ReadOnly ? kModeRead : kModeReadWrite, Root);
}

EFI_STATUS SimpleFileSystem::Open(OpenFile *F, EFI_FILE_PROTOCOL **Out, const CHAR16 *Name, UINT64 Mode,
                                  UINT64 Attributes) {
  if (Out == nullptr || Name == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::u16string Path(Name);
  FileOpenRecord Rec{Path, Mode, EFI_SUCCESS};
  // Each result from here on is logged, refusals included; only a call with a NULL argument leaves
  // no record.
  auto Finish = [&](EFI_STATUS S) {
    Rec.Status = S;
    Opens_.push_back(Rec);
    return S;
  };
  if (Mode != kModeRead && Mode != kModeReadWrite && Mode != kModeCreate) {
    return Finish(EFI_INVALID_PARAMETER);
  }
  if ((Attributes & ~EFI_FILE_VALID_ATTR) != 0) {
    return Finish(EFI_INVALID_PARAMETER);
  }
  // A file cannot be the start of a relative path, so from a file handle only absolute names are
  // followed.
  if (!F->File->Directory && (Path.empty() || Path[0] != u'\\')) {
    return Finish(EFI_NOT_FOUND);
  }
  if (Mode != kModeRead && Options_.ReadOnly) {
    return Finish(EFI_WRITE_PROTECTED);
  }
  std::u16string Last;
  Node *Parent = nullptr;
  Node *N = Walk(F->File, Path, false, &Last, &Parent);
  if (N == nullptr) {
    // A NULL Parent means that the walk failed before the last name. Open therefore never creates
    // missing directories on the way, unlike AddFile.
    if (Mode != kModeCreate || Parent == nullptr) {
      return Finish(EFI_NOT_FOUND);
    }
    // Attributes count only for a new node; when the name exists, its kind and attributes stay as
    // they are.
    N = NewNode(Parent, Last, (Attributes & EFI_FILE_DIRECTORY) != 0);
    N->Attribute = Attributes & ~EFI_FILE_DIRECTORY;
  } else if (Mode != kModeRead && (N->Attribute & EFI_FILE_READ_ONLY)) {
    // This applies to files that existed before the call. One just created as read-only still gets
    // a writable handle, so its creator can fill it.
    return Finish(EFI_ACCESS_DENIED);
  }
  return Finish(NewHandle(N, Mode, Out));
}

EFI_STATUS SimpleFileSystem::Read(OpenFile *F, UINTN *Size, VOID *Buffer) {
  if (Size == nullptr || (*Size > 0 && Buffer == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  Node *N = F->File;
  if (N->Deleted) {
    return EFI_DEVICE_ERROR;
  }
  if (N->Directory) {
    // For a directory, Position is an index into this list, not a byte offset, and each read
    // returns one entry. The list is built anew on every call. Past the last entry, a size of 0
    // with success marks the end.
    auto List = Entries(N);
    if (F->Position >= List.size()) {
      *Size = 0;
      return EFI_SUCCESS;
    }
    auto &[Entry, Name] = List[F->Position];
    EFI_STATUS S = GiveToCaller(FileInfo(Entry, Name), Size, Buffer);
    // Position moves only when the entry was delivered, so a caller told EFI_BUFFER_TOO_SMALL can
    // retry with a larger buffer and get the same entry.
    if (S == EFI_SUCCESS) {
      F->Position++;
    }
    return S;
  }
  // Exactly at the end is allowed and reads 0 bytes; only a position beyond it is an error. This
  // check also keeps the subtraction below from wrapping.
  if (F->Position > N->Data.size()) {
    return EFI_DEVICE_ERROR;
  }
  // A read near the end is cut short: in a 10-byte file at position 8, a request for 4 bytes
  // returns 2.
  UINTN Count = std::min<UINTN>(*Size, N->Data.size() - F->Position);
  if (Count) {
    std::memcpy(Buffer, N->Data.data() + F->Position, Count);
  }
  F->Position += Count;
  *Size = Count;
  return EFI_SUCCESS;
}

EFI_STATUS SimpleFileSystem::Write(OpenFile *F, UINTN *Size, const VOID *Buffer) {
  if (Size == nullptr || (*Size > 0 && Buffer == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  Node *N = F->File;
  if (N->Directory) {
    return EFI_UNSUPPORTED;
  }
  if (N->Deleted) {
    return EFI_DEVICE_ERROR;
  }
  if (Options_.ReadOnly) {
    return EFI_WRITE_PROTECTED;
  }
  if (F->Mode == kModeRead) {
    return EFI_ACCESS_DENIED;
  }
  // A write that does not fit is refused whole: nothing is stored and *Size reports 0 bytes
  // written.
  if (UsedBytes() + *Size > Options_.VolumeSize) {
    *Size = 0;
    return EFI_VOLUME_FULL;
  }
  if (F->Position + *Size > N->Data.size()) {
    // Writing beyond the end fills the gap with zeros. A 10-byte file written with 5 bytes at
    // position 20 becomes 25 bytes long, with zeros in bytes 10 to 19.
    N->Data.resize(F->Position + *Size, 0);
  }
  if (*Size) {
    std::memcpy(N->Data.data() + F->Position, Buffer, *Size);
  }
  F->Position += *Size;
  return EFI_SUCCESS;
}

EFI_STATUS SimpleFileSystem::GetInfo(OpenFile *F, const EFI_GUID *Type, UINTN *Size, VOID *Buffer) {
  // A zero size with a NULL buffer passes, which lets a caller ask for the needed size first.
  if (Type == nullptr || Size == nullptr || (*Size > 0 && Buffer == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  if (SameGuid(*Type, gEfiFileInfoGuid)) {
    return GiveToCaller(FileInfo(F->File, F->File->Name), Size, Buffer);
  }
  const std::u16string &Label = Options_.VolumeLabel;
  if (SameGuid(*Type, gEfiFileSystemInfoGuid)) {
    std::vector<uint8_t> B(SIZE_OF_EFI_FILE_SYSTEM_INFO + (Label.size() + 1) * sizeof(CHAR16), 0);
    EFI_FILE_SYSTEM_INFO Info{};
    Info.Size = B.size();
    Info.ReadOnly = Options_.ReadOnly;
    Info.VolumeSize = Options_.VolumeSize;
    UINT64 Used = UsedBytes();
    // AddFile does not look at VolumeSize, so a test can fill the volume beyond it; the free space
    // is then 0 instead of a wrapped number.
    Info.FreeSpace = Used > Options_.VolumeSize ? 0 : Options_.VolumeSize - Used;
    Info.BlockSize = Options_.BlockSize;
    std::memcpy(B.data(), &Info, SIZE_OF_EFI_FILE_SYSTEM_INFO);
    PutUcs2(B, SIZE_OF_EFI_FILE_SYSTEM_INFO, Label);
    return GiveToCaller(B, Size, Buffer);
  }
  if (SameGuid(*Type, gEfiFileSystemVolumeLabelInfoIdGuid)) {
    // This record is nothing but the label and its terminator: a 3-character label takes 8 bytes.
    std::vector<uint8_t> B((Label.size() + 1) * sizeof(CHAR16), 0);
    PutUcs2(B, 0, Label);
    return GiveToCaller(B, Size, Buffer);
  }
  return EFI_UNSUPPORTED;
}

// Delete closes the handle whatever happens; a delete that cannot be done is
// a warning.
EFI_STATUS SimpleFileSystem::Delete(OpenFile *F) {
  Node *N = F->File;
  // Everything needed from the handle is read before CloseHandle frees it. A directory must be
  // empty, which works because deleted nodes are taken out of Children.
  bool Possible = N != Root_ && !N->Deleted && F->Mode != kModeRead && !Options_.ReadOnly &&
                  !(N->Directory && !N->Children.empty());
  CloseHandle(F);
  if (!Possible) {
    return EFI_WARN_DELETE_FAILURE;
  }
  // The node itself is kept, since other handles may still point to it; their reads and writes
  // then answer EFI_DEVICE_ERROR.
  N->Deleted = true;
  std::erase(N->Parent->Children, N);
  return EFI_SUCCESS;
}

// ---- Test side ------------------------------------------------------------------------

void SimpleFileSystem::AddFile(const std::u16string &Path, std::vector<uint8_t> Bytes, UINT64 Attributes) {
  std::u16string Last;
  Node *Parent = nullptr;
  Node *N = Walk(Root_, Path, true, &Last, &Parent);
  if (N == nullptr) {
    // The path goes above the root or runs through a file, so there is no directory to add to.
    if (Parent == nullptr) {
      throw std::invalid_argument("AddFile: bad path");
    }
    N = NewNode(Parent, Last, false);
  }
  if (N->Directory) {
    throw std::invalid_argument("AddFile: the path names a directory");
  }
  // An existing file is replaced in place, so handles already open on it see the new bytes.
  N->Data = std::move(Bytes);
  N->Attribute = Attributes;
}

void SimpleFileSystem::AddDirectory(const std::u16string &Path) {
  std::u16string Last;
  Node *Parent = nullptr;
  Node *N = Walk(Root_, Path, true, &Last, &Parent);
  // A path that already exists is left as it is, even when it names a file.
  if (N == nullptr && Parent != nullptr) {
    NewNode(Parent, Last, true);
  }
}

bool SimpleFileSystem::Remove(const std::u16string &Path) {
  Node *N = Lookup(Path);
  // The root is refused because it has no parent to be taken from. Unlike Delete, a directory that
  // still has children is accepted, and the paths below it no longer resolve.
  if (N == nullptr || N == Root_) {
    return false;
  }
  N->Deleted = true;
  std::erase(N->Parent->Children, N);
  return true;
}

std::optional<std::vector<uint8_t>> SimpleFileSystem::Contents(const std::u16string &Path) const {
  const Node *N = Lookup(Path);
  if (N == nullptr || N->Directory) {
    return std::nullopt;
  }
  // Returns a copy; an empty file gives an empty vector, which differs from the nullopt for a
  // missing path or a directory.
  return N->Data;
}

std::vector<uint8_t> SimpleFileSystem::FilePath(const std::u16string &Path) const {
  // The parameter hides the method of the same name, hence this->Path(), the device path of the
  // handle.
  return AppendPath(this->Path(), MakePath({FilePathNode(Path)}));
}

// ---- EFIAPI entry points ------------------------------------------------------------------

EFI_STATUS EFIAPI SimpleFileSystem::OpenVolumeFn(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *This, EFI_FILE_PROTOCOL **Root) {
  return Firmware::Service([&] { return OwnerOf<SimpleFileSystem>(This).OpenVolume(Root); });
}

// Each file entry point finds its open file, then the file system.
template <class Fn> static EFI_STATUS OnFile(EFI_FILE_PROTOCOL *This, Fn &&Body) {
  return Firmware::Service([&] {
    // The lookup must come before the read below, which would otherwise follow a pointer taken
    // from memory that is no open file.
    if (AllOpenFiles().count(This) == 0) {
      ReportFault("a file protocol call on a handle that is not open");
      return EFI_INVALID_PARAMETER;
    }
    // Reads the owner pointer stored directly behind the protocol structure. OpenFile must
    // therefore keep Interface first and Self right after it; another field between them would
    // break every file call.
    auto *Self = *reinterpret_cast<SimpleFileSystem *const *>(reinterpret_cast<const uint8_t *>(This) +
                                                              sizeof(EFI_FILE_PROTOCOL));
    return Body(*Self);
  });
}

EFI_STATUS EFIAPI SimpleFileSystem::OpenFn(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle,
                                           CHAR16 *FileName, UINT64 OpenMode, UINT64 Attributes) {
  return OnFile(This, [&](SimpleFileSystem &Self) {
    OpenFile *F = Self.FindOpen(This);
    return F ? Self.Open(F, NewHandle, FileName, OpenMode, Attributes) : EFI_INVALID_PARAMETER;
  });
}

EFI_STATUS EFIAPI SimpleFileSystem::CloseFn(EFI_FILE_PROTOCOL *This) {
  return OnFile(This, [&](SimpleFileSystem &Self) {
    OpenFile *F = Self.FindOpen(This);
    if (F == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    Self.CloseHandle(F);
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI SimpleFileSystem::DeleteFn(EFI_FILE_PROTOCOL *This) {
  return OnFile(This, [&](SimpleFileSystem &Self) {
    OpenFile *F = Self.FindOpen(This);
    return F ? Self.Delete(F) : EFI_INVALID_PARAMETER;
  });
}

EFI_STATUS EFIAPI SimpleFileSystem::ReadFn(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer) {
  return OnFile(This, [&](SimpleFileSystem &Self) {
    OpenFile *F = Self.FindOpen(This);
    return F ? Self.Read(F, BufferSize, Buffer) : EFI_INVALID_PARAMETER;
  });
}

EFI_STATUS EFIAPI SimpleFileSystem::WriteFn(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer) {
  return OnFile(This, [&](SimpleFileSystem &Self) {
    OpenFile *F = Self.FindOpen(This);
    return F ? Self.Write(F, BufferSize, Buffer) : EFI_INVALID_PARAMETER;
  });
}

EFI_STATUS EFIAPI SimpleFileSystem::GetPositionFn(EFI_FILE_PROTOCOL *This, UINT64 *Position) {
  return OnFile(This, [&](SimpleFileSystem &Self) {
    OpenFile *F = Self.FindOpen(This);
    if (F == nullptr || Position == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    // A directory's position counts entries, so it is not given out as a byte position.
    if (F->File->Directory) {
      return EFI_UNSUPPORTED;
    }
    *Position = F->Position;
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI SimpleFileSystem::SetPositionFn(EFI_FILE_PROTOCOL *This, UINT64 Position) {
  return OnFile(This, [&](SimpleFileSystem &Self) {
    OpenFile *F = Self.FindOpen(This);
    if (F == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    // A directory can only be rewound.
    if (F->File->Directory) {
      if (Position != 0) {
        return EFI_UNSUPPORTED;
      }
      F->Position = 0;
      return EFI_SUCCESS;
    }
    // All bits set means the end of the file, as for appending. Any other value is taken
    // unchecked, even past the end, where Read fails and Write fills the gap.
    F->Position = Position == ~UINT64(0) ? F->File->Data.size() : Position;
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI SimpleFileSystem::GetInfoFn(EFI_FILE_PROTOCOL *This, EFI_GUID *InformationType, UINTN *BufferSize,
                                              VOID *Buffer) {
  return OnFile(This, [&](SimpleFileSystem &Self) {
    OpenFile *F = Self.FindOpen(This);
    return F ? Self.GetInfo(F, InformationType, BufferSize, Buffer) : EFI_INVALID_PARAMETER;
  });
}

EFI_STATUS EFIAPI SimpleFileSystem::SetInfoFn(EFI_FILE_PROTOCOL *This, EFI_GUID *, UINTN, VOID *) {
  return OnFile(This, [&](SimpleFileSystem &Self) {
    OpenFile *F = Self.FindOpen(This);
    if (F == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    // No information can be set on any volume; only the error differs for a read-only one.
    return Self.Options_.ReadOnly ? EFI_WRITE_PROTECTED : EFI_UNSUPPORTED;
  });
}

EFI_STATUS EFIAPI SimpleFileSystem::FlushFn(EFI_FILE_PROTOCOL *This) {
  return OnFile(This, [&](SimpleFileSystem &Self) {
    OpenFile *F = Self.FindOpen(This);
    if (F == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    // Write changes the node at once, so nothing is pending. A file opened for reading is refused,
    // while a directory succeeds in either mode.
    return F->Mode == kModeRead && !F->File->Directory ? EFI_ACCESS_DENIED : EFI_SUCCESS;
  });
}

}  // namespace sim
