// The library parts that need firmware services, on the simulated machine:
// HII registration and string lookup, variables read into pool, files read
// by device path, firmware-volume sections, PCD access without the PCD
// protocols, and the protocol lookups. SimTest binds the library to each machine and checks for
// leaks after each test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DevicePathFromText.h"
#include "DxeServicesLib.h"
#include "FileSystem.h"
#include "FirmwareVolume.h"
#include "HiiDatabase.h"
#include "HiiLib.h"
#include "HiiPackageBytes.h"
#include "MemoryAllocationLib.h"
#include "PathBuilder.h"
#include "PcdLib.h"
#include "ProtocolLookup.h"
#include "SimTest.h"
#include "TestPool.h"
#include "UefiLib.h"

namespace {

const EFI_GUID kPenlowList = {0x9D8243E8, 0x8381, 0x453D, {0xAC, 0xEB, 0xC3, 0x50, 0xEE, 0x77, 0x57, 0xCA}};
const EFI_GUID kTarvikList = {0xD77C900D, 0xA1C7, 0x41C5, {0xB9, 0x89, 0x0C, 0x3D, 0x37, 0xFC, 0xA4, 0x32}};

// Takes over the pool string and frees it after copying. A null string comes out as "<NULL>",
// which keeps a missing text apart from an empty one in the tables.
std::string Take(CHAR16 *Text) {
  std::string S = Utf8(Text);
  FreePool(Text);
  return S;
}

// The null check is needed here because a std::string cannot be built from a null pointer.
std::string TakeAscii(CHAR8 *Text) {
  std::string S = Text != nullptr ? Text : "<NULL>";
  FreePool(Text);
  return S;
}

class Hii : public sim::SimTest {
protected:
  Hii() : Database(fw) {}

  // A package set as the images carry it: en-US first, then de-DE and
  // fr-FR; ID 3 only in en-US, ID 4 an empty text everywhere.
  std::vector<uint8_t> Packages() {
    // A text's ID is its place in the list counted from 1, so the boot menu text is ID 2 in each
    // of the three packages.
    return sim::BuildPackageArray({
        sim::BuildStringPackage("en-US", {u"English", u"Boot Menu (F9)", u"Only English", u""}),
        sim::BuildStringPackage("de-DE", {u"Deutsch", u"Startmen\u00FC (F9)"}),
        sim::BuildStringPackage("fr-FR", {u"Fran\u00E7ais", u"Menu de d\u00E9marrage (F9)"}),
    });
  }

  // With Terminated false the stored size is exactly the tag's length: five bytes for "de-DE"
  // instead of six. An empty tag with its terminator is still a variable of one byte, unlike an
  // absent one.
  void SetPlatformLang(const std::string &Tag, bool Terminated = true) {
    std::vector<uint8_t> Data(Tag.begin(), Tag.end());
    if (Terminated) Data.push_back(0);
    fw.Variables().Preset(u"PlatformLang", gEfiGlobalVariableGuid, 7, Data);
  }

  sim::HiiDatabase Database;
};

TEST_F(Hii, AddPackagesBuildsOneListUnderTheGuid) {
  std::vector<uint8_t> Array = Packages();
  // The first nullptr is the driver handle; the last one ends the variable argument list and must
  // not be left out.
  EFI_HII_HANDLE Handle = HiiAddPackages(&kPenlowList, nullptr, Array.data(), nullptr);
  ASSERT_NE(Handle, nullptr) << Database.LastRefusal();
  // The order of the languages matters, because the string lookup falls back to the first one.
  EXPECT_EQ(Database.Languages(Handle), (std::vector<std::string>{"en-US", "de-DE", "fr-FR"}));
  EXPECT_EQ(TakeAscii(HiiGetSupportedLanguages(Handle)), "en-US;de-DE;fr-FR");

  // Two arrays make one list.
  std::vector<uint8_t> English = sim::BuildPackageArray({sim::BuildStringPackage("en-US", {u"English", u"A"})});
  std::vector<uint8_t> Russian = sim::BuildPackageArray({sim::BuildStringPackage("ru-RU", {u"Русский", u"Б"})});
  // The packages of the second array follow those of the first, so en-US stays the fallback
  // language of the joined list.
  EFI_HII_HANDLE Both = HiiAddPackages(&kTarvikList, nullptr, English.data(), Russian.data(), nullptr);
  ASSERT_NE(Both, nullptr);
  EXPECT_EQ(Database.Languages(Both), (std::vector<std::string>{"en-US", "ru-RU"}));

  // A size word that holds nothing registers nothing.
  std::vector<uint8_t> Empty = {4, 0, 0, 0};
  // The leading size word counts its own four bytes, so a value of 4 means that no package follows
  // it.
  EXPECT_EQ(HiiAddPackages(&kPenlowList, nullptr, Empty.data(), nullptr), nullptr);
  EXPECT_EQ(HiiAddPackages(&kPenlowList, nullptr, nullptr), nullptr);
  // Only the two successful calls left a list behind; the refused ones added nothing to the
  // database.
  EXPECT_EQ(Database.Lists().size(), 2u);

  HiiRemovePackages(Handle);
  EXPECT_EQ(Database.Lists(), (std::vector<EFI_HII_HANDLE>{Both}));
  HiiRemovePackages(Both);
}

TEST_F(Hii, HandlesByGuidInDatabaseOrder) {
  std::vector<uint8_t> Array = Packages();
  // One GUID may be registered more than once, and each call gives a handle of its own. Putting
  // the other GUID between the two shows that the search filters and does not just take
  // neighbours.
  EFI_HII_HANDLE First = HiiAddPackages(&kPenlowList, nullptr, Array.data(), nullptr);
  EFI_HII_HANDLE Other = HiiAddPackages(&kTarvikList, nullptr, Array.data(), nullptr);
  EFI_HII_HANDLE Second = HiiAddPackages(&kPenlowList, nullptr, Array.data(), nullptr);

  // The result is a pool array closed by a null handle, so two matches fill three slots. The
  // caller frees the array, not the handles in it.
  EFI_HII_HANDLE *Handles = HiiGetHiiHandles(&kPenlowList);
  ASSERT_NE(Handles, nullptr);
  EXPECT_EQ(Handles[0], First);
  EXPECT_EQ(Handles[1], Second);
  EXPECT_EQ(Handles[2], nullptr);
  FreePool(Handles);

  // A null GUID selects every list: three handles, with the closing null at index 3.
  EFI_HII_HANDLE *All = HiiGetHiiHandles(nullptr);
  ASSERT_NE(All, nullptr);
  EXPECT_EQ(All[1], Other);
  EXPECT_EQ(All[3], nullptr);
  FreePool(All);

  const EFI_GUID Unknown = {1, 2, 3, {4}};
  // No match gives a null pointer, not an array holding just the closing null, so callers must
  // test the pointer before walking it.
  EXPECT_EQ(HiiGetHiiHandles(&Unknown), nullptr);

  // The first list under a GUID: the search exports the lists up to the
  // match and none behind it.
  unsigned Before = Database.Exports();
  EXPECT_EQ(HiiFindPackageList(&kPenlowList), First);
  EXPECT_EQ(Database.Exports() - Before, 1u);
  Before = Database.Exports();
  // This list stands second in the database, so the search exports two lists before it stops.
  EXPECT_EQ(HiiFindPackageList(&kTarvikList), Other);
  EXPECT_EQ(Database.Exports() - Before, 2u);
  EXPECT_EQ(HiiFindPackageList(&Unknown), nullptr);
  // A null GUID matches nothing here, unlike in HiiGetHiiHandles, where it selects all lists.
  EXPECT_EQ(HiiFindPackageList(nullptr), nullptr);
}

// The string lookup's language choice: the language asked for, then
// PlatformLang (whole tag, then cut at each '-', a bare language selecting
// its region), then the list's first language.
TEST_F(Hii, GetStringChoosesTheLanguage) {
  std::vector<uint8_t> Array = Packages();
  EFI_HII_HANDLE Handle = HiiAddPackages(&kPenlowList, nullptr, Array.data(), nullptr);
  ASSERT_NE(Handle, nullptr);
  // The language is settled before the text is looked up. With PlatformLang de-DE, ID 3 is missing
  // in German and the answer is null, although en-US has that text. For "fr-CA" the whole tag is
  // not supported, so it is cut to "fr", which selects fr-FR.
  struct {
    const char *PlatformLang;  // nullptr: absent
    const CHAR8 *Asked;
    EFI_STRING_ID Id;
    const char *Want;
  } Cases[] = {
      {nullptr, nullptr, 2, "Boot Menu (F9)"},
      {"de-DE", nullptr, 2, "Startmen\u00FC (F9)"},
      {"fr", nullptr, 2, "Menu de d\u00E9marrage (F9)"},
      {"fr-CA", nullptr, 2, "Menu de d\u00E9marrage (F9)"},
      {"xx-YY", nullptr, 2, "Boot Menu (F9)"},
      {"", nullptr, 2, "Boot Menu (F9)"},
      {"de-DE", "en-US", 2, "Boot Menu (F9)"},
      {"de-DE", "ja-JA", 2, "Startmen\u00FC (F9)"},  // an unsupported request falls to PlatformLang
      {"de-DE", nullptr, 3, "<NULL>"},               // no text in the chosen language
      {"de-DE", "en-US", 3, "Only English"},
      {nullptr, nullptr, 4, ""},                      // present and empty is not missing
      {nullptr, nullptr, 9, "<NULL>"},
      {nullptr, nullptr, 0, "<NULL>"},
  };
  for (const auto &C : Cases) {
    if (C.PlatformLang != nullptr) {
      SetPlatformLang(C.PlatformLang);
    } else {
      // The rows share one variable store, so a row without PlatformLang has to remove what an
      // earlier row set.
      fw.Variables().Remove(u"PlatformLang", gEfiGlobalVariableGuid);
    }
    EXPECT_EQ(Take(HiiGetString(Handle, C.Id, C.Asked)), C.Want)
        << (C.PlatformLang ? C.PlatformLang : "(absent)") << " / " << (C.Asked ? C.Asked : "(none)") << " / " << C.Id;
  }
  HiiRemovePackages(Handle);
}

// PlatformLang is outside data; one stored without its terminator is read
// within its size.
TEST_F(Hii, UnterminatedPlatformLang) {
  std::vector<uint8_t> Array = Packages();
  EFI_HII_HANDLE Handle = HiiAddPackages(&kPenlowList, nullptr, Array.data(), nullptr);
  // The variable ends right after the final E, so a reader looking for a terminator would run past
  // the data.
  SetPlatformLang("de-DE", false);
  EXPECT_EQ(Take(HiiGetString(Handle, 2, nullptr)), "Startmen\u00FC (F9)");
  HiiRemovePackages(Handle);
}

class Variables : public sim::SimTest {};

TEST_F(Variables, GetVariable2ReadsIntoPool) {
  const EFI_GUID Vendor = {0xFB3B9ECE, 0x4ABA, 0x4933, {0xB4, 0x9D, 0xB4, 0xD6, 0x7D, 0x89, 0x23, 0x51}};
  fw.Variables().Preset(u"OQ_BootOptions", Vendor, 7, {1, 2, 3});
  VOID *Value = nullptr;
  UINTN Size = 0;
  ASSERT_EQ(GetVariable2(u"OQ_BootOptions", &Vendor, &Value, &Size), EFI_SUCCESS);
  ASSERT_EQ(Size, 3u);
  EXPECT_EQ(static_cast<UINT8 *>(Value)[2], 3);
  FreePool(Value);

  // Value starts as a non-null pointer and Size still holds 3, so the checks below prove that a
  // failed read clears both outputs.
  Value = &Size;
  EXPECT_EQ(GetVariable2(u"Missing", &Vendor, &Value, &Size), EFI_NOT_FOUND);
  EXPECT_EQ(Value, nullptr);
  EXPECT_EQ(Size, 0u);
  // The size output is optional; a caller that does not need it passes null.
  EXPECT_EQ(GetEfiGlobalVariable2(u"BootOrder", &Value, nullptr), EFI_NOT_FOUND);
}

// The service table holds plain function pointers, which cannot carry state, so the counter and
// the saved service live at namespace scope.
unsigned gGetVariableCalls = 0;
EFI_GET_VARIABLE gStoreGetVariable = nullptr;
// Counts the call and passes it on unchanged. EFIAPI has to match the calling convention of the
// table slot it is put into.
EFI_STATUS EFIAPI CountingGetVariable(CHAR16 *Name, EFI_GUID *Guid, UINT32 *Attributes, UINTN *Size, VOID *Data) {
  gGetVariableCalls++;
  return gStoreGetVariable(Name, Guid, Attributes, Size, Data);
}

// No size probe: a variable that fits the first buffer is read with one
// call, a larger one with a second call of the size the first one named,
// and every answer but success comes back from the first call as it is.
TEST_F(Variables, GetVariable2ReadsOnceWhenTheVariableFits) {
  const EFI_GUID Vendor = {0xFB3B9ECE, 0x4ABA, 0x4933, {0xB4, 0x9D, 0xB4, 0xD6, 0x7D, 0x89, 0x23, 0x51}};
  EFI_RUNTIME_SERVICES *Rt = fw.RuntimeServices();
  // The original must be saved before the slot is overwritten; otherwise the hook would call
  // itself without end.
  gStoreGetVariable = Rt->GetVariable;
  Rt->GetVariable = CountingGetVariable;
  struct Case {
    size_t Size;
    unsigned Calls;
  };
  // The sizes 512 and 513 sit on both sides of the first buffer's limit: 512 bytes still take one
  // call, one byte more takes two.
  for (const Case &C : {Case{1, 1}, Case{100, 1}, Case{512, 1}, Case{513, 2}, Case{5000, 2}}) {
    std::vector<uint8_t> Data(C.Size);
    for (size_t I = 0; I < Data.size(); I++) {
      // The bytes run 1, 8, 15 and so on and repeat only after 256, so a shifted or partly filled
      // result does not compare equal.
      Data[I] = static_cast<uint8_t>(I * 7 + 1);
    }
    fw.Variables().Preset(u"Record", Vendor, 7, Data);
    gGetVariableCalls = 0;
    VOID *Value = nullptr;
    UINTN Size = 0;
    ASSERT_EQ(GetVariable2(u"Record", &Vendor, &Value, &Size), EFI_SUCCESS) << C.Size;
    EXPECT_EQ(gGetVariableCalls, C.Calls) << C.Size;
    ASSERT_EQ(Size, C.Size);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<UINT8 *>(Value), static_cast<UINT8 *>(Value) + Size), Data);
    FreePool(Value);
  }

  // The counter is cleared once for both failing reads below, so a total of 2 means one call each.
  // Size starts at 1 to show that it is set to zero.
  gGetVariableCalls = 0;
  VOID *Value = nullptr;
  UINTN Size = 1;
  EXPECT_EQ(GetVariable2(u"Missing", &Vendor, &Value, &Size), EFI_NOT_FOUND);
  // Record still exists with 5000 bytes from the last round, so the device error comes from the
  // forced failure and not from a missing variable.
  fw.Variables().FailReadsOf(u"Record");
  EXPECT_EQ(GetVariable2(u"Record", &Vendor, &Value, &Size), EFI_DEVICE_ERROR);
  EXPECT_EQ(gGetVariableCalls, 2u);
  EXPECT_EQ(Value, nullptr);
  EXPECT_EQ(Size, 0u);
  // The table gets its own function back before the simulated machine goes away.
  Rt->GetVariable = gStoreGetVariable;
}

class Files : public sim::SimTest {};

TEST_F(Files, ReadThroughFileSystemNodeByNode) {
  sim::SimpleFileSystem Fs(fw, sim::DevicePathFromText("PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)"));
  Fs.AddFile(u"\\EFI\\OQ\\loader.efi", {0x4D, 0x5A, 0x90});
  Fs.AddDirectory(u"\\EFI\\Empty");

  std::vector<uint8_t> Whole = Fs.FilePath(u"\\EFI\\OQ\\loader.efi");
  UINTN Size = 0;
  // Auth starts at 1, so the zero checked below must have been written by the call.
  UINT32 Auth = 1;
  VOID *Data = GetFileBufferByFilePath(TRUE, AsPath(Whole), &Size, &Auth);
  ASSERT_NE(Data, nullptr);
  EXPECT_EQ(Size, 3u);
  EXPECT_EQ(static_cast<UINT8 *>(Data)[1], 0x5A);
  EXPECT_EQ(Auth, 0u);
  FreePool(Data);

  // A name split across two file-path nodes is opened directory by directory.
  std::vector<uint8_t> Split = sim::DevicePathFromText("PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/\\EFI\\OQ/loader.efi");
  // The slash in the text separates nodes: the first file node holds \EFI\OQ and the second holds
  // loader.efi, which is opened relative to that directory.
  Data = GetFileBufferByFilePath(FALSE, AsPath(Split), &Size, &Auth);
  ASSERT_NE(Data, nullptr);
  EXPECT_EQ(Size, 3u);
  FreePool(Data);

  // A directory counts as a failure just like a missing file. Size still holds 3 from the read
  // above, so the zero shows that the failure resets it.
  for (const char16_t *Missing : {u"\\EFI\\OQ\\absent.efi", u"\\EFI\\Empty"}) {
    std::vector<uint8_t> Path = Fs.FilePath(Missing);
    EXPECT_EQ(GetFileBufferByFilePath(TRUE, AsPath(Path), &Size, &Auth), nullptr) << Utf8(Missing);
    EXPECT_EQ(Size, 0u);
  }
  // Nothing in this test is installed at Pci(0x3,0x0), so there is no file system to open and the
  // result is null.
  std::vector<uint8_t> NoDevice = sim::DevicePathFromText("PciRoot(0x0)/Pci(0x3,0x0)/\\x.efi");
  EXPECT_EQ(GetFileBufferByFilePath(TRUE, AsPath(NoDevice), &Size, &Auth), nullptr);
}

TEST_F(Files, ReadFromFirmwareVolume) {
  sim::FirmwareVolume Fv(fw);
  const EFI_GUID Image = {0x9D8243E8, 0x8381, 0x453D, {0xAC, 0xEB, 0xC3, 0x50, 0xEE, 0x77, 0x57, 0xCA}};
  const EFI_GUID RawFile = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
  // The image file carries a name besides its four-byte PE32 data, so a size of 4 shows that just
  // the one section was returned.
  Fv.AddImage(Image, {0x4D, 0x5A, 1, 2}, u"Penlow");
  sim::FvFile Raw;
  // This file is raw data without sections. The read by path returns its two bytes as they are,
  // while the search for a PE32 section finds nothing in it.
  Raw.Name = RawFile;
  Raw.Type = EFI_FV_FILETYPE_RAW;
  Raw.Raw = {7, 7};
  Fv.AddFile(Raw);

  UINTN Size = 0;
  UINT32 Auth = 0;
  std::vector<uint8_t> Path = Fv.FilePath(Image);
  VOID *Data = GetFileBufferByFilePath(FALSE, AsPath(Path), &Size, &Auth);
  ASSERT_NE(Data, nullptr);
  EXPECT_EQ(Size, 4u) << "the PE32 section, not the whole file";
  FreePool(Data);

  Path = Fv.FilePath(RawFile);
  Data = GetFileBufferByFilePath(FALSE, AsPath(Path), &Size, &Auth);
  ASSERT_NE(Data, nullptr);
  EXPECT_EQ(Size, 2u);
  FreePool(Data);

  VOID *Section = nullptr;
  // The section is found by file name alone, without a device path, and the caller frees the copy.
  ASSERT_EQ(GetSectionFromAnyFv(&Image, EFI_SECTION_PE32, 0, &Section, &Size), EFI_SUCCESS);
  EXPECT_EQ(Size, 4u);
  FreePool(Section);
  // Section still points at the block freed just above; the failed call must set it to null so
  // that no caller uses or frees it again.
  EXPECT_EQ(GetSectionFromAnyFv(&RawFile, EFI_SECTION_PE32, 0, &Section, &Size), EFI_NOT_FOUND);
  EXPECT_EQ(Section, nullptr);
}

// What each lookup makes of a protocol with an interface, one installed with
// a NULL interface (a marker) and one that is not there.
class Lookups : public sim::SimTest {
 protected:
  EFI_GUID Table = {0x0A0A0A0A, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
  EFI_GUID Marker = {0x0B0B0B0B, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
  EFI_GUID Absent = {0x0C0C0C0C, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
  // Only the address of this variable matters; its value is not read.
  UINT64 Interface = 0;
};

TEST_F(Lookups, NullInterfacesAreAbsentExceptToThePresenceTests) {
  EFI_HANDLE Handle = nullptr;
  // Handle is null here, so the first install creates a handle; the second finds it set and adds
  // the marker to the same one.
  ASSERT_EQ(fw.Handles().Install(&Handle, &Table, EFI_NATIVE_INTERFACE, &Interface), EFI_SUCCESS);
  ASSERT_EQ(fw.Handles().Install(&Handle, &Marker, EFI_NATIVE_INTERFACE, nullptr), EFI_SUCCESS);
  // The pointer is given some non-null value so that a null afterwards proves the call wrote it.
  // The same is done again before the later checks.
  VOID *Found = &Found;

  EXPECT_EQ(LocateInterface(&Table), &Interface);
  EXPECT_EQ(LocateInterface(&Marker), nullptr);
  EXPECT_EQ(LocateInterface(&Absent), nullptr);
  EXPECT_EQ(LocateInterfaceWithStatus(&Table, &Found), EFI_SUCCESS);
  EXPECT_EQ(Found, &Interface);
  // A null interface is reported as not found instead of as success, so a caller that gets success
  // can use the pointer without a further test.
  EXPECT_EQ(LocateInterfaceWithStatus(&Marker, &Found), EFI_NOT_FOUND);
  EXPECT_EQ(Found, nullptr);
  Found = &Found;
  EXPECT_EQ(LocateInterfaceWithStatus(&Absent, &Found), EFI_NOT_FOUND);
  EXPECT_EQ(Found, nullptr);
  // The presence tests ask only whether the protocol is installed, which makes them the right call
  // for markers.
  EXPECT_TRUE(HasProtocol(&Marker));
  EXPECT_FALSE(HasProtocol(&Absent));

  EXPECT_EQ(HandleInterface(Handle, &Table), &Interface);
  EXPECT_EQ(HandleInterface(Handle, &Marker), nullptr);
  EXPECT_EQ(HandleInterface(Handle, &Absent), nullptr);
  EXPECT_EQ(HandleInterfaceWithStatus(Handle, &Marker, &Found), EFI_NOT_FOUND);
  EXPECT_EQ(Found, nullptr);
  Found = &Found;
  // On a given handle an absent protocol is EFI_UNSUPPORTED, while the marker above gives
  // EFI_NOT_FOUND, so the status tells the two apart.
  EXPECT_EQ(HandleInterfaceWithStatus(Handle, &Absent, &Found), EFI_UNSUPPORTED);
  EXPECT_EQ(Found, nullptr);
  EXPECT_TRUE(HandleHasProtocol(Handle, &Marker));
  EXPECT_FALSE(HandleHasProtocol(Handle, &Absent));
  fw.Handles().Uninstall(Handle, &Table, &Interface);
  fw.Handles().Uninstall(Handle, &Marker, nullptr);
}

// The device on a path: the rest of the path and the handle only when its
// interface is there.
TEST_F(Lookups, InterfaceOnPath) {
  std::vector<uint8_t> Device = sim::DevicePathFromText("PciRoot(0x0)/Pci(0x1F,0x2)");
  std::vector<uint8_t> Below = sim::DevicePathFromText("PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)");
  auto *Start = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Below.data());
  EFI_HANDLE Handle = nullptr;
  // The handle refers to the bytes inside Device, so that vector must stay unchanged until the
  // protocol is uninstalled at the end.
  ASSERT_EQ(fw.Handles().Install(&Handle, &gEfiDevicePathProtocolGuid, EFI_NATIVE_INTERFACE, Device.data()),
            EFI_SUCCESS);
  ASSERT_EQ(fw.Handles().Install(&Handle, &Table, EFI_NATIVE_INTERFACE, &Interface), EFI_SUCCESS);
  ASSERT_EQ(fw.Handles().Install(&Handle, &Marker, EFI_NATIVE_INTERFACE, nullptr), EFI_SUCCESS);

  // Both kinds of failure must leave the caller's path pointer where it was and the handle output
  // null, so the same path can be tried with another protocol.
  for (EFI_GUID *Unusable : {&Marker, &Absent}) {
    EFI_DEVICE_PATH_PROTOCOL *Path = Start;
    EFI_HANDLE Found = nullptr;
    EXPECT_EQ(LocateInterfaceOnPath(Unusable, &Path, &Found), nullptr);
    EXPECT_EQ(Path, Start);
    EXPECT_EQ(Found, nullptr);
  }
  EFI_DEVICE_PATH_PROTOCOL *Path = Start;
  EFI_HANDLE Found = nullptr;
  EXPECT_EQ(LocateInterfaceOnPath(&Table, &Path, &Found), &Interface);
  EXPECT_EQ(Found, Handle);
  // On success Path moves past the part the device covers. Device has 12 + 6 + 4 = 22 bytes;
  // without its end node that is 18, the offset of the Sata node in Below.
  EXPECT_EQ((UINT8 *)Path, Below.data() + Device.size() - END_DEVICE_PATH_LENGTH);
  fw.Handles().Uninstall(Handle, &Marker, nullptr);
  fw.Handles().Uninstall(Handle, &Table, &Interface);
  fw.Handles().Uninstall(Handle, &gEfiDevicePathProtocolGuid, Device.data());
}

class Pcd : public sim::SimTest {};

// The getters have no way to report an error, so a missing protocol looks the same as a stored
// FALSE or 0. The setters can report it and return RETURN_NOT_FOUND.
TEST_F(Pcd, MissingProtocolsAnswerFalse) {
  const EFI_GUID Space = {0x26D5F293, 0x057A, 0x4994, {0x91, 0x81, 0xC2, 0x17, 0xC8, 0x26, 0xD3, 0x59}};
  EXPECT_FALSE(LibPcdGetExBool(&Space, 0x40000004));
  EXPECT_FALSE(LibPcdGetBool(320));
  EXPECT_EQ(LibPcdGet32(18), 0u);
  EXPECT_EQ(LibPcdSetBoolS(333, TRUE), RETURN_NOT_FOUND);
  EXPECT_EQ(LibPcdSetExBoolS(&Space, 0x20000022, TRUE), RETURN_NOT_FOUND);
}

// The simulator's text parser and the library's printer agree on every form
// both know; a path survives the round trip unchanged.
TEST(DevicePathTextRoundTrip, ParsedTextPrintsTheSame) {
  const char *Texts[] = {
      "PciRoot(0x0)/Pci(0x14,0x0)/USB(0xB,0x0)",
      "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)",
      "PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80013400)",
      "UsbClass(0xFFFF,0xFFFF,0x3,0x1,0x1)",
      "PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenPcAnsi()",
      "PciRoot(0x0)/Pci(0x1D,0x0)/NVMe(0x1,00-00-00-00-00-00-00-01)",
      ("PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT,FB3B9ECE-4ABA-4933-B49D-B4D67D892351,0x800,0x32000)/"
       "\\EFI\\BOOT\\BOOTX64.EFI"),
      "PciRoot(0x0)/Pci(0x2,0x0),PciRoot(0x0)/Pci(0x1F,0x3)",
  };
  // This is a plain TEST without a fixture, so the pool is installed and removed by hand. The
  // checks in between do not end the test early, which would skip the removal.
  testpool::Install();
  for (const char *Text : Texts) {
    std::vector<uint8_t> Path;
    try {
      Path = sim::DevicePathFromText(Text);
    } catch (const std::exception &E) {
      // A text the parser rejects is recorded as a failure of its own, and the loop goes on with
      // the others.
      ADD_FAILURE() << Text << ": " << E.what();
      continue;
    }
    CHAR16 *Printed = ConvertDevicePathToText(AsPath(Path), FALSE, FALSE);
    EXPECT_EQ(Utf8(Printed), Text);
    FreePool(Printed);
  }
  // The count has to be read before the test pool is removed.
  EXPECT_EQ(testpool::Outstanding(), 0u);
  testpool::Uninstall();
}

}  // namespace
