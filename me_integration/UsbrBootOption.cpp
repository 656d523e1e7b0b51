#include "UsbrBootOption.h"

#include "BaseLib.h"
#include "BaseMemoryLib.h"
#include "DevicePathLib.h"
#include "MeState.h"
#include "PlatformDevicePaths.h"
#include "PoolPtr.h"
#include "Protocol/SimpleFileSystem.h"
#include "ProtocolLookup.h"
#include "StaticDevicePath.h"
#include "UefiBootServicesTableLib.h"
#include "boot_file/DevicePathMatch.h"
#include "options/BbsOption.h"
#include "policy/BootPermission.h"

namespace {

// The description the redirection device's options carry, compared over its
// first ten characters (alignas(CHAR16) as the names in VendorVariables.h).
alignas(CHAR16) constexpr CHAR16 kUsbrDescription[] = u"Intel USBr";
constexpr UINTN kUsbrDescriptionLength = sizeof(kUsbrDescription) / sizeof(CHAR16) - 1;
static_assert(kUsbrDescriptionLength == 10);

// PciRoot(0x0)/Pci(0x14,0x0)/USB(Port,Interface): the path a UEFI option of
// the redirection device begins with. Set by every search and kept between
// searches: the port is switched to the class-1 port once the PCH reads as
// class 1 and otherwise left as it is; the interface follows the engine's
// record each time.
constinit UsbPortPath mUsbrBootTemplate = {PciRootNode(0), PciNode(USBR_CONTROLLER_DEVICE, 0),
                                           UsbNode(USBR_PORT_PCH_CLASS_2, 0), EndNode()};

VOID SetUsbrBootTemplate() {
  if (PchClass() == PCH_CLASS_1) {
    mUsbrBootTemplate.Port.ParentPortNumber = USBR_PORT_PCH_CLASS_1;
  }
  if (gMe.BootOptions != NULL) {
    mUsbrBootTemplate.Port.InterfaceNumber = gMe.BootOptions->SpecialCommandParam2 & ASF_USBR_INTERFACE_MASK;
  }
}

// The path the search looks at for an entry: a BBS option's own path;
// otherwise the path of the first file system, in handle order, whose path
// begins with the option's (the medium the option boots from). NULL when no
// file system is there for it.
const EFI_DEVICE_PATH_PROTOCOL *ExaminedPath(const BootOptionEntry *Entry, const EFI_HANDLE *FileSystems,
                                             UINTN FileSystemCount) {
  if (IsBbsOption(Entry)) {
    return Entry->FilePath;
  }
  for (UINTN Index = 0; Index < FileSystemCount; Index++) {
    const EFI_DEVICE_PATH_PROTOCOL *Path = DevicePathFromHandle(FileSystems[Index]);
    if (Path != NULL && DevicePathBeginsWith(Path, Entry->FilePath)) {
      return Path;
    }
  }
  return NULL;
}

// Path holds a BBS node of a CD-ROM.
BOOLEAN HasBbsCdRomNode(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  for (const EFI_DEVICE_PATH_PROTOCOL *Node = FindDevicePathNode(Path, BBS_DEVICE_PATH, BBS_BBS_DP); Node != NULL;
       Node = FindDevicePathNode(NextDevicePathNode(Node), BBS_DEVICE_PATH, BBS_BBS_DP)) {
    UINT16 DeviceType;
    if (DevicePathNodeLength(Node) >= offsetof(BBS_BBS_DEVICE_PATH, DeviceType) + sizeof(DeviceType)) {
      CopyMem(&DeviceType, (const UINT8 *)Node + offsetof(BBS_BBS_DEVICE_PATH, DeviceType), sizeof(DeviceType));
      if (DeviceType == BBS_TYPE_CDROM) {
        return TRUE;
      }
    }
  }
  return FALSE;
}

BOOLEAN IsUsbrBootOption(const BootOptionEntry *Entry, const EFI_DEVICE_PATH_PROTOCOL *Path, BOOLEAN UefiPass) {
  if (!IsUsbOption(Entry) || Entry->Description == NULL ||
      StrnCmp(Entry->Description, kUsbrDescription, kUsbrDescriptionLength) != 0) {
    return FALSE;
  }
  if (UefiPass) {
    return DevicePathBeginsWith(Path, &mUsbrBootTemplate.Root.Header);
  }
  return HasBbsCdRomNode(Path);
}

}  // namespace

UINTN FindUsbrBootOption(BootOptionEntry *Entries, UINTN Count, BOOLEAN UefiPass) {
  SetUsbrBootTemplate();
  if (Entries == NULL || Count == 0) {
    return MAX_UINTN;
  }
  // One list of file systems serves every entry: nothing runs between them
  // that could connect or remove one. Without any, only BBS options can
  // match.
  PoolPtr<EFI_HANDLE> FileSystems;
  UINTN FileSystemCount = 0;
  if (EFI_ERROR(LocateHandlesByProtocol(&gEfiSimpleFileSystemProtocolGuid, &FileSystemCount, FileSystems.out()))) {
    FileSystemCount = 0;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    const BootOptionEntry *Entry = &Entries[Index];
    if (Entry->FilePath == NULL) {
      continue;
    }
    const EFI_DEVICE_PATH_PROTOCOL *Path = ExaminedPath(Entry, FileSystems.get(), FileSystemCount);
    if (Path != NULL && IsUsbrBootOption(Entry, Path, UefiPass)) {
      return Index;
    }
  }
  return MAX_UINTN;
}
