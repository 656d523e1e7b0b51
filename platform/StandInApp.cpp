// A stand-in for the firmware applications the Startup Menu starts (setup,
// diagnostics, option-ROM manager, boot menu, firmware update). One image is
// stored under each application's file GUID; it learns which one it is from
// the user-interface section of its own firmware file, or shows its file
// path when it was loaded from a disk. It shows what it was started with --
// its name, its load options in hexadecimal, the graphics mode -- traces
// each key it reads, and returns to its starter on Enter. On the media of
// the machine's other devices it stands in for an operating system loader.
// As the firmware's boot menu started with the load option 0x01 (the
// Startup Menu's network boot) it first boots the first network option of
// BootOrder, as the firmware's own boot menu does for that request.
#include "BaseLib.h"
#include "BootOptionWalk.h"
#include "DevicePathLib.h"
#include "DxeServicesLib.h"
#include "ImageEntry.h"
#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "PrintLib.h"
#include "Protocol/LoadedImage.h"
#include "TextConsole.h"
#include "Trace.h"
#include "UefiBootServicesTableLib.h"
#include "options/NetworkOption.h"

namespace {

// The name in the UI section of this image's firmware file, or the text of
// its file path when it does not come from a firmware volume.
CHAR16 *OwnName(EFI_LOADED_IMAGE_PROTOCOL *Self) {
  const EFI_DEVICE_PATH_PROTOCOL *Path = Self->FilePath;
  if (Path != NULL && DevicePathType(Path) == MEDIA_DEVICE_PATH && DevicePathSubType(Path) == MEDIA_PIWG_FW_FILE_DP &&
      DevicePathNodeLength(Path) >= sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH)) {
    EFI_GUID File = reinterpret_cast<const MEDIA_FW_VOL_FILEPATH_DEVICE_PATH *>(Path)->FvFileName;
    VOID *Section = NULL;
    UINTN Size = 0;
    if (!EFI_ERROR(GetSectionFromFv(&File, EFI_SECTION_USER_INTERFACE, 0, &Section, &Size)) && Section != NULL) {
      // The section is outside data: make sure the name ends inside it.
      CHAR16 *Name = static_cast<CHAR16 *>(Section);
      UINTN Chars = Size / sizeof(CHAR16);
      if (Chars > 0) {
        Name[Chars - 1] = 0;
        return Name;
      }
      FreePool(Section);
    }
  }
  return ConvertDevicePathToText(Path, FALSE, FALSE);
}

CHAR16 *OptionsInHex(const EFI_LOADED_IMAGE_PROTOCOL *Self) {
  UINTN Size = Self->LoadOptions != NULL ? Self->LoadOptionsSize : 0;
  if (Size > 256) {
    Size = 256;
  }
  CHAR16 *Text = (CHAR16 *)AllocateZeroPool((Size * 3 + 8) * sizeof(CHAR16));
  if (Text == NULL) {
    return NULL;
  }
  const UINT8 *Bytes = static_cast<const UINT8 *>(Self->LoadOptions);
  UINTN Pos = 0;
  for (UINTN Index = 0; Index < Size; Index++) {
    Pos += UnicodeSPrint(Text + Pos, (Size * 3 + 8 - Pos) * sizeof(CHAR16), Index == 0 ? u"%02X" : u" %02X",
                         Bytes[Index]);
  }
  if (Size == 0) {
    UnicodeSPrint(Text, 8 * sizeof(CHAR16), u"none");
  }
  return Text;
}

// The load option of a network boot request.
constexpr UINT8 kNetworkBootRequest = 0x01;

BOOLEAN IsNetworkBootRequest(const CHAR16 *Name, const EFI_LOADED_IMAGE_PROTOCOL *Self) {
  return Name != NULL && StrCmp(Name, u"BootMenuApplication") == 0 && Self->LoadOptions != NULL &&
         Self->LoadOptionsSize == 1 && *static_cast<const UINT8 *>(Self->LoadOptions) == kNetworkBootRequest;
}

VOID BootFirstNetworkOption() {
  if (!BootFirstOption("network-boot", "network-boot-returned",
                       [](const BootOptionEntry &Entry) { return IsNetworkOption(&Entry); })) {
    TraceLine Line("network-boot");
    Line.Status("status", EFI_NOT_FOUND);
    Line.Emit();
  }
}

EFI_STATUS EFIAPI StandInEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_LOADED_IMAGE_PROTOCOL *Self = NULL;
  EFI_STATUS Status = gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&Self);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  PoolPtr<CHAR16> Name(OwnName(Self));
  PoolPtr<CHAR16> Options(OptionsInHex(Self));
  UINT32 Width = 0, Height = 0, Mode = 0;
  BOOLEAN Graphics = ConsoleGraphicsMode(&Width, &Height, &Mode);

  // Laid out like the platform's menu: the title bar on rows 1 to 3, the
  // prompt on the row before the last.
  UINTN Columns, Rows;
  ConsoleSize(&Columns, &Rows);
  CHAR16 Line[128];
  ConsoleClear();
  ConsolePrintAt(0, 1, CONSOLE_TITLE, u"", Columns);
  ConsolePrintAt(0, 2, CONSOLE_TITLE, u"  Firmware application stand-in", Columns);
  ConsolePrintAt(0, 3, CONSOLE_TITLE, u"", Columns);
  ConsolePrintAt(2, 5, CONSOLE_NORMAL, Name ? Name.get() : u"(unnamed)", 0);
  UnicodeSPrint(Line, sizeof(Line), u"Load options (%u bytes): ", Self->LoadOptions != NULL ? Self->LoadOptionsSize : 0);
  ConsolePrintAt(2, 7, CONSOLE_NORMAL, Line, 0);
  ConsolePrintAt(2, 8, CONSOLE_NORMAL, Options ? Options.get() : u"?", 0);
  if (Graphics) {
    UnicodeSPrint(Line, sizeof(Line), u"Graphics mode %u: %u x %u", Mode, Width, Height);
  } else {
    UnicodeSPrint(Line, sizeof(Line), u"No graphics output");
  }
  ConsolePrintAt(2, 10, CONSOLE_NORMAL, Line, 0);
  ConsolePrintAt(2, Rows > 2 ? Rows - 2 : 12, CONSOLE_NORMAL, u"Press Enter to return.", 0);

  // Where it was loaded from: a network boot has no file path, only its
  // device.
  PoolPtr<CHAR16> Device(ConvertDevicePathToText(DevicePathFromHandle(Self->DeviceHandle), FALSE, FALSE));
  TraceLine Started("standin");
  Started.Text("name", Name.get());
  Started.Text("device", Device.get());
  Started.Bytes("options", Self->LoadOptions, Self->LoadOptions != NULL ? Self->LoadOptionsSize : 0);
  Started.Number("width", Width);
  Started.Number("height", Height);
  Started.Emit();
  if (IsNetworkBootRequest(Name.get(), Self)) {
    BootFirstNetworkOption();
  }

  for (;;) {
    EFI_INPUT_KEY Key = ConsoleReadKey();
    TraceLine Read("standin-key");
    Read.Hex("scan", Key.ScanCode);
    Read.Hex("char", Key.UnicodeChar);
    Read.Emit();
    if (Key.UnicodeChar == CHAR_CARRIAGE_RETURN || Key.UnicodeChar == CHAR_LINEFEED) {
      break;
    }
  }
  TraceLine Done("standin-return");
  Done.Text("name", Name.get());
  Done.Emit();
  ConsoleClear();
  return EFI_SUCCESS;
}

}  // namespace

OQ_IMAGE_ENTRY(NULL, StandInEntry)
