// Tarvik's part of BdsHookTable. The boot manager reads the device paths at
// 0x00, 0x0F, 0x31 and 0x70 by value and follows the pointers to the
// connect lists and controller paths, which therefore are statics that live
// as long as the image. The bytes at 0x4F and 0xB9-0xBF, and everything from
// 0x138 on, belong to others and are not touched.
#include "BdsHookTableFill.h"

#include "BaseMemoryLib.h"
#include "BdsHooks.h"
#include "Hotkeys.h"
#include "LegacyOptionRoms.h"
#include "PlatformDevicePaths.h"
#include "Protocol/BdsHookTable.h"
#include "ProtocolLookup.h"

namespace {

// The by-value paths fill their members exactly and leave the gaps alone.
static_assert(sizeof(BdsHookTable::UsbKeyboardPath) == sizeof(gUsbBootKeyboardPath));
static_assert(sizeof(BdsHookTable::Ps2KeyboardPath) == sizeof(gPs2KeyboardPath));
static_assert(sizeof(BdsHookTable::PanelDisplayPath) == sizeof(gPanelDisplayPath));
static_assert(sizeof(BdsHookTable::SerialConsolePath) == sizeof(gSerialConsolePath));
static_assert(offsetof(BdsHookTable, UsbKeyboardPath) == 0x00 && offsetof(BdsHookTable, Ps2KeyboardPath) == 0x0F &&
              offsetof(BdsHookTable, PanelDisplayPath) == 0x31 && offsetof(BdsHookTable, SerialConsolePath) == 0x70);
static_assert(offsetof(BdsHookTable, PanelDisplayPath) + sizeof(gPanelDisplayPath) == 0x4F);
static_assert(offsetof(BdsHookTable, SerialConsolePath) + sizeof(gSerialConsolePath) == 0xB9);
// The pointers, the GUID and the three bytes.
static_assert(offsetof(BdsHookTable, ConsoleConnectList) == 0x50 &&
              offsetof(BdsHookTable, ControllerConnectList) == 0x58 &&
              offsetof(BdsHookTable, SataControllerPath) == 0x60 && offsetof(BdsHookTable, LanControllerPath) == 0x68);
static_assert(offsetof(BdsHookTable, MeBootRequestAbsent) == 0xC0 &&
              offsetof(BdsHookTable, PrepareMeConsoles) == 0xC8 && offsetof(BdsHookTable, NothingHook) == 0xD0 &&
              offsetof(BdsHookTable, RunMeBootRequests) == 0xD8);
static_assert(offsetof(BdsHookTable, MeGuid) == 0xE0 && offsetof(BdsHookTable, RegisterMeHotkeys) == 0xF0 &&
              offsetof(BdsHookTable, SelectSolTextMode) == 0xF8);
static_assert(offsetof(BdsHookTable, Byte100) == 0x100 && offsetof(BdsHookTable, InstallStoredOptionRoms) == 0x108 &&
              offsetof(BdsHookTable, Byte110) == 0x110 && offsetof(BdsHookTable, DispatchAddInOptionRoms) == 0x118 &&
              offsetof(BdsHookTable, Byte120) == 0x120 && offsetof(BdsHookTable, QueryMenuRequest) == 0x128 &&
              offsetof(BdsHookTable, ReportMeFirmwareState) == 0x130);

// The consoles the boot manager connects, with the console class of each
// (1 console output, 4 console input).
constinit BdsConnectEntry mConsoleConnectList[] = {
    {&gDisplayControllerPath.Root.Header, BDS_CONNECT_CONSOLE_OUTPUT},
    {&gPs2KeyboardPath.Root.Header, BDS_CONNECT_CONSOLE_INPUT},
    {&gSecondPs2KeyboardPath.Root.Header, BDS_CONNECT_CONSOLE_INPUT},
    {&gUsbKeyboardPortPath.Root.Header, BDS_CONNECT_CONSOLE_INPUT},
    {NULL, 0},
};

// The controllers it connects; the types are the boot manager's. The SATA
// entry is the same object as the table's SataControllerPath.
constinit BdsConnectEntry mControllerConnectList[] = {
    {&gSataControllerPath.Root.Header, 0},
    {&gUsbControllerPath.Root.Header, 1},
    {NULL, 0},
};

}  // namespace

VOID FillBdsHookTable() {
  // A table published with a NULL interface is as good as none.
  auto *Table = LocateInterface<BdsHookTable>(&gBdsHookTableGuid);
  if (Table == NULL) {
    return;
  }
  CopyMem(Table->UsbKeyboardPath, &gUsbBootKeyboardPath, sizeof(Table->UsbKeyboardPath));
  CopyMem(Table->Ps2KeyboardPath, &gPs2KeyboardPath, sizeof(Table->Ps2KeyboardPath));
  CopyMem(Table->PanelDisplayPath, &gPanelDisplayPath, sizeof(Table->PanelDisplayPath));
  CopyMem(Table->SerialConsolePath, &gSerialConsolePath, sizeof(Table->SerialConsolePath));

  Table->ConsoleConnectList = mConsoleConnectList;
  Table->ControllerConnectList = mControllerConnectList;
  Table->SataControllerPath = AsDevicePath(gSataControllerPath);
  Table->LanControllerPath = AsDevicePath(gLanControllerPath);

  Table->MeBootRequestAbsent = MeBootRequestAbsent;
  Table->PrepareMeConsoles = PrepareMeConsoles;
  Table->NothingHook = IgnoreBdsHook;
  Table->RunMeBootRequests = RunMeBootRequests;
  CopyMem(&Table->MeGuid, &gBdsHookTableMeGuid, sizeof(Table->MeGuid));
  Table->RegisterMeHotkeys = RegisterMeHotkeys;
  Table->SelectSolTextMode = SelectSolTextMode;
  Table->Byte100 = BDS_HOOK_TABLE_BYTE_100;
  Table->InstallStoredOptionRoms = InstallStoredOptionRoms;
  Table->Byte110 = BDS_HOOK_TABLE_BYTE_110;
  Table->DispatchAddInOptionRoms = DispatchAddInOptionRoms;
  Table->Byte120 = BDS_HOOK_TABLE_BYTE_120;
  Table->QueryMenuRequest = QueryMenuRequest;
  Table->ReportMeFirmwareState = ReportMeFirmwareState;
}
