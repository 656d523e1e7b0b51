// File-protocol helpers: an owner that closes a file handle when it goes out
// of scope, and EDK II's FileHandleGetInfo.
#pragma once

#include "Protocol/SimpleFileSystem.h"
#include "Uefi.h"

// Single owner of an open EFI_FILE_PROTOCOL handle.
//
//   FileHandlePtr Root;
//   if (EFI_ERROR(Fs->OpenVolume(Fs, Root.out()))) return ...;
class FileHandlePtr {
public:
  constexpr FileHandlePtr() = default;
  constexpr explicit FileHandlePtr(EFI_FILE_PROTOCOL *File) : File_(File) {}
  FileHandlePtr(const FileHandlePtr &) = delete;
  FileHandlePtr &operator=(const FileHandlePtr &) = delete;
  ~FileHandlePtr() { reset(); }

  EFI_FILE_PROTOCOL *get() const { return File_; }
  explicit operator bool() const { return File_ != NULL; }
  EFI_FILE_PROTOCOL *operator->() const { return File_; }

  // Closes the current handle and takes File.
  VOID reset(EFI_FILE_PROTOCOL *File = NULL) {
    EFI_FILE_PROTOCOL *Old = File_;
    File_ = File;
    if (Old != NULL && Old != File) {
      Old->Close(Old);
    }
  }
  [[nodiscard]] EFI_FILE_PROTOCOL *release() {
    EFI_FILE_PROTOCOL *File = File_;
    File_ = NULL;
    return File;
  }
  // Closes the current handle and lends the slot to Open/OpenVolume.
  EFI_FILE_PROTOCOL **out() {
    reset();
    return &File_;
  }

private:
  EFI_FILE_PROTOCOL *File_ = NULL;
};

// The file's EFI_FILE_INFO as a pool block, or NULL. It is first asked for
// with room for a name of 100 characters; a file system that needs more says
// so and is believed once, up to 4096 bytes (no real name comes near), never
// for less than it was offered. The record it returns is checked: at least
// the fixed part, and a file name that ends inside it.
EFI_FILE_INFO *FileHandleGetInfo(EFI_FILE_PROTOCOL *FileHandle);
