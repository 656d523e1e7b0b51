// A simple file system (UEFI 2.10, sections 13.4 and 13.5) over an
// in-memory tree of directories and files, with the behaviour of the FAT
// driver that firmware carries: names compare without regard to case, paths
// use backslashes, "." and ".." are resolved (a leading backslash starts at
// the root, ".." above the root is not found), directories other than the
// root list "." and ".." first, and a directory read returns one
// EFI_FILE_INFO per call (EFI_BUFFER_TOO_SMALL with the size needed, a zero
// size at the end).
//
// Every open file handle is a block of the boot's pool, so a module that
// opens a file and never closes it fails the leak check, and an Open can be
// made to fail by the allocation-failure sweep.
//
// A file holds bytes; an image file holds image bytes (a host module's or a
// stand-in's), which LoadImage by this file system's path plus a file-path
// node finds through the simulator's file-system locator.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Device.h"
#include "Protocol/SimpleFileSystem.h"

namespace sim {

struct FileOpenRecord {
  std::u16string Name;  // as passed to Open
  UINT64 Mode = 0;
  EFI_STATUS Status = EFI_SUCCESS;
};

class SimpleFileSystem : public Device {
 public:
  struct Options {
    std::u16string VolumeLabel = u"SIMVOL";
    UINT64 VolumeSize = 256ULL << 20;
    UINT32 BlockSize = 512;
    bool ReadOnly = false;
  };
  // A file system with its own handle and device path.
  SimpleFileSystem(Firmware &Fw, std::vector<uint8_t> Path, const Options &O);
  SimpleFileSystem(Firmware &Fw, std::vector<uint8_t> Path) : SimpleFileSystem(Fw, std::move(Path), Options{}) {}
  // A file system on another device's handle (a partition).
  SimpleFileSystem(Firmware &Fw, Device &Host, const Options &O);
  SimpleFileSystem(Firmware &Fw, Device &Host) : SimpleFileSystem(Fw, Host, Options{}) {}
  ~SimpleFileSystem() override;

  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *Protocol() { return &Sfs_.Interface; }

  // ---- Test side --------------------------------------------------------------
  // Adds a file at an absolute path ("\EFI\BOOT\BOOTX64.EFI"), creating the
  // directories on the way; an existing file is replaced.
  void AddFile(const std::u16string &Path, std::vector<uint8_t> Bytes, UINT64 Attributes = EFI_FILE_ARCHIVE);
  void AddDirectory(const std::u16string &Path);
  bool Remove(const std::u16string &Path);
  // The bytes of a file, if the path names one.
  std::optional<std::vector<uint8_t>> Contents(const std::u16string &Path) const;
  // This file system's device path followed by a file-path node.
  std::vector<uint8_t> FilePath(const std::u16string &Path) const;
  // Makes OpenVolume fail with Status (EFI_NO_MEDIA, EFI_MEDIA_CHANGED ...);
  // EFI_SUCCESS clears it.
  void FailOpenVolume(EFI_STATUS Status) { OpenVolumeFailure_ = Status; }
  const std::vector<FileOpenRecord> &Opens() const { return Opens_; }
  // File handles of this boot that are open now.
  size_t OpenHandles() const { return Live_.size(); }

 private:
  struct Node {
    std::u16string Name;
    bool Directory = false;
    UINT64 Attribute = 0;
    std::vector<uint8_t> Data;
    Node *Parent = nullptr;
    std::vector<Node *> Children;  // in creation order
    bool Deleted = false;
  };
  // Lives in the boot's pool; trivially destructible by design.
  struct OpenFile {
    EFI_FILE_PROTOCOL Interface;
    SimpleFileSystem *Self;
    Node *File;
    UINT64 Position;  // a byte offset, or the next entry of a directory
    UINT64 Mode;
  };

  void Install() override;
  void Init();
  Node *NewNode(Node *Parent, std::u16string Name, bool Directory);
  Node *Walk(Node *Start, const std::u16string &Path, bool CreateDirs, std::u16string *Last, Node **LastParent);
  Node *Lookup(const std::u16string &Path) const;
  // A directory's listing: "." and ".." first (not for the root), then the
  // children; each with the name it lists under.
  std::vector<std::pair<const Node *, std::u16string>> Entries(const Node *Dir) const;
  static Node *Child(Node *Dir, const std::u16string &Name);
  OpenFile *FindOpen(EFI_FILE_PROTOCOL *This);
  EFI_STATUS NewHandle(Node *N, UINT64 Mode, EFI_FILE_PROTOCOL **Out);
  void CloseHandle(OpenFile *F);
  std::vector<uint8_t> FileInfo(const Node *N, const std::u16string &Name) const;
  UINT64 UsedBytes() const;

  EFI_STATUS OpenVolume(EFI_FILE_PROTOCOL **Root);
  EFI_STATUS Open(OpenFile *F, EFI_FILE_PROTOCOL **NewHandle, const CHAR16 *Name, UINT64 Mode, UINT64 Attributes);
  EFI_STATUS Read(OpenFile *F, UINTN *Size, VOID *Buffer);
  EFI_STATUS Write(OpenFile *F, UINTN *Size, const VOID *Buffer);
  EFI_STATUS GetInfo(OpenFile *F, const EFI_GUID *Type, UINTN *Size, VOID *Buffer);
  EFI_STATUS Delete(OpenFile *F);

  static EFI_STATUS EFIAPI OpenVolumeFn(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *This, EFI_FILE_PROTOCOL **Root);
  static EFI_STATUS EFIAPI OpenFn(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle, CHAR16 *FileName,
                                  UINT64 OpenMode, UINT64 Attributes);
  static EFI_STATUS EFIAPI CloseFn(EFI_FILE_PROTOCOL *This);
  static EFI_STATUS EFIAPI DeleteFn(EFI_FILE_PROTOCOL *This);
  static EFI_STATUS EFIAPI ReadFn(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer);
  static EFI_STATUS EFIAPI WriteFn(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer);
  static EFI_STATUS EFIAPI GetPositionFn(EFI_FILE_PROTOCOL *This, UINT64 *Position);
  static EFI_STATUS EFIAPI SetPositionFn(EFI_FILE_PROTOCOL *This, UINT64 Position);
  static EFI_STATUS EFIAPI GetInfoFn(EFI_FILE_PROTOCOL *This, EFI_GUID *InformationType, UINTN *BufferSize,
                                     VOID *Buffer);
  static EFI_STATUS EFIAPI SetInfoFn(EFI_FILE_PROTOCOL *This, EFI_GUID *InformationType, UINTN BufferSize,
                                     VOID *Buffer);
  static EFI_STATUS EFIAPI FlushFn(EFI_FILE_PROTOCOL *This);

  Options Options_;
  Bound<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL, SimpleFileSystem> Sfs_;
  std::vector<std::unique_ptr<Node>> Nodes_;  // every node ever made, so no handle dangles
  Node *Root_ = nullptr;
  std::set<OpenFile *> Live_;
  std::vector<FileOpenRecord> Opens_;
  EFI_STATUS OpenVolumeFailure_ = EFI_SUCCESS;
};

}  // namespace sim
