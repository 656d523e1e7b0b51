/*
 * Judges the variable writes recorded during one simulated boot and aborts at the first one the
 * given image may not make. A StoreBefore has to be built before the image runs, since it copies
 * the boot order, the next-boot number and the Secure Boot switch's attributes as the starting
 * state. CheckWrites replays the writes in order, moves its own copy of the order and next-boot
 * number forward only for writes that succeeded, and leaves load options and partition-path caches
 * to byte-level walkers. Two more predicates read the tail of the same list to decide whether a
 * reset may follow it.
 */
#include "ImageWrites.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "FuzzCheck.h"
#include "PlatformVariables.h"
#include "VendorVariables.h"

namespace fuzz {

namespace {

constexpr UINT32 kBootVariable =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
// Without the non-volatile bit: BootCurrent describes the running boot and must not be stored
// across a reset.
constexpr UINT32 kBootRuntime = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// Reads little-endian pairs, so 01 00 1A 00 gives {1, 26}. An absent variable gives an empty list
// and an odd last byte is dropped; a caller that cares about odd sizes has to test for them
// itself.
std::vector<uint16_t> Numbers(const std::optional<std::vector<uint8_t>> &Data) {
  std::vector<uint16_t> Out;
  if (Data) {
    for (size_t I = 0; I + 1 < Data->size(); I += 2) {
      Out.push_back(uint16_t((*Data)[I] | ((*Data)[I + 1] << 8)));
    }
  }
  return Out;
}

// The number of a "Boot####" name (four upper-case hexadecimal digits).
std::optional<uint16_t> BootNumber(const std::u16string &Name) {
  // The length test alone keeps "BootOrder" (9) and "BootCurrent" (11) out. "BootNext" also has 8
  // characters and is turned away below, because N is not a hexadecimal digit.
  if (Name.size() != 8 || Name.compare(0, 4, u"Boot") != 0) {
    return std::nullopt;
  }
  unsigned Value = 0;
  for (size_t I = 4; I < 8; I++) {
    char16_t C = Name[I];
    unsigned Digit;
    if (C >= u'0' && C <= u'9') {
      Digit = C - u'0';
    } else if (C >= u'A' && C <= u'F') {
      Digit = C - u'A' + 10;
    } else {
      return std::nullopt;
    }
    // "Boot001A" runs through 0, 0, 1 and 1 * 16 + 10 = 26. Four digits cannot exceed 0xFFFF, so
    // the cast on return loses nothing.
    Value = Value * 16 + Digit;
  }
  return uint16_t(Value);
}

// Greedy match from the left: {1, 3} is found in {1, 2, 3}, {3, 1} is not. An empty Part is a
// subsequence of anything.
bool IsSubsequence(const std::vector<uint16_t> &Part, const std::vector<uint16_t> &Whole) {
  size_t At = 0;
  for (uint16_t N : Part) {
    while (At < Whole.size() && Whole[At] != N) {
      At++;
    }
    if (At == Whole.size()) {
      return false;
    }
    // Steps past the matched element so that it cannot serve twice; {1, 1} is therefore no
    // subsequence of {1, 2}.
    At++;
  }
  return true;
}

// Both conditions count: an empty write that still carries attributes is no deletion here and has
// to pass the form checks of its variable.
bool IsDeletion(const ModuleWrite &W) { return W.Data.empty() && W.Attributes == 0; }
bool Is(const ModuleWrite &W, const char16_t *Name, const EFI_GUID &Guid) {
  return W.Name == Name && SameGuid(W.Guid, Guid);
}
bool OneByte(const ModuleWrite &W, UINT32 Attributes, uint8_t Value) {
  return W.Attributes == Attributes && W.Data.size() == 1 && W.Data[0] == Value;
}

// Ends the process, so the callers' checks can go on as if the condition held, without a return
// after each call.
[[noreturn]] void Refuse(Writer Image, const ModuleWrite &W, const char *Why) {
  std::string Name(W.Name.begin(), W.Name.end());
  std::fprintf(stderr, "%s wrote %s (attributes %u, %zu bytes): %s\n", Image == Writer::Penlow ? "Penlow" : "Tarvik",
               Name.c_str(), unsigned(W.Attributes), W.Data.size(), Why);
  std::abort();
}

// The keyboard lock's backup, the Secure Boot switch around a
// USB-redirection boot and the backups of replaced options.
bool IsTarvikOwn(const ModuleWrite &W, const StoreBefore &Before) {
  if (Is(W, u"ConIn", gEfiGlobalVariableGuid) || Is(W, u"ConInBackup", gKeyboardLockVariableGuid) ||
      Is(W, u"ConInModify", gKeyboardLockVariableGuid)) {
    return IsDeletion(W) || W.Attributes == kBootVariable;
  }
  // An empty optional compares unequal to every attribute value, so a switch that was not found at
  // the start may not be written at all.
  if (Is(W, SECURE_BOOT_ENABLE_VARIABLE_NAME, gSecureBootEnableVariableGuid)) {
    // Switched with the attributes it is stored with.
    return W.Data.size() == 1 && W.Data[0] <= 1 && Before.SecureBootEnableAttributes == W.Attributes;
  }
  if (Is(W, RESTORE_BOOT_SETTINGS_VARIABLE_NAME, gRestoreBootSettingsVariableGuid)) {
    return IsDeletion(W) || OneByte(W, RESTORE_BOOT_SETTINGS_ATTRIBUTES, 1);
  }
  // Twelve characters are "Boot" and eight more, which keeps these names apart from the
  // eight-character Boot#### ones.
  return W.Name.size() == 12 && W.Name.compare(0, 4, u"Boot") == 0 && SameGuid(W.Guid, gOqVariableGuid) &&
         (IsDeletion(W) || W.Attributes == OQ_VARIABLE_ATTRIBUTES);
}

// Written whatever the store held: BootCurrent names the boot under way, the
// recovery request and the search's handles record what was found, and
// MemoryTypeInformation is stored from this boot's figures.
bool WrittenBlind(const ModuleWrite &W) {
  return Is(W, u"BootCurrent", gEfiGlobalVariableGuid) || Is(W, F11_REQUEST_VARIABLE_NAME, gOqVariableGuid) ||
         Is(W, GPT_OS_RECOVERY_HANDLE_VARIABLE_NAME, gOqVariableGuid) ||
         Is(W, MBR_OS_RECOVERY_HANDLE_VARIABLE_NAME, gOqVariableGuid) ||
         Is(W, FILTER_BOOT_ORDER_SUPPORT_VARIABLE_NAME, gPreBootAuthVariableGuid) ||
         Is(W, MEMORY_TYPE_INFORMATION_VARIABLE_NAME, gMemoryTypeInformationGuid);
}

// Node types of the paths the checks walk.
constexpr uint8_t kEndType = 0x7F, kEndInstance = 0x01, kEndEntire = 0xFF;
constexpr uint8_t kMediaType = 0x04, kHardDriveSubType = 0x01;
// Counts the four-byte node header too, as the length field in a node does, so the two compare
// directly.
constexpr size_t kHardDriveNodeLength = 42;

}  // namespace

bool IsWellFormedHddpWrite(const ModuleWrite &W) {
  if (IsDeletion(W)) {
    return true;
  }
  constexpr UINT32 kMove = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
  if (W.Attributes != kMove && W.Attributes != kBootVariable) {
    return false;
  }
  const std::vector<uint8_t> &D = W.Data;
  // Instances are counted by their separators, so a path without any is already one instance.
  size_t At = 0, Instances = 1;
  bool FirstHasHardDrive = false;
  while (At + 4 <= D.size()) {
    uint8_t Type = D[At], SubType = D[At + 1];
    size_t Length = D[At + 2] | (D[At + 3] << 8);
    // A length below 4 would not get past the node's own header, and 0 would loop forever. The
    // subtraction cannot wrap, because the loop condition keeps At below the size.
    if (Length < 4 || Length > D.size() - At) {
      return false;
    }
    if (Type == kEndType) {
      if (Length != 4) {
        return false;
      }
      if (SubType == kEndEntire) {
        // The end node must also be the last four bytes. A 42-byte hard-drive node, a separator,
        // another such node and the end node make 92 bytes: the separator at 42 raises the count
        // to 2, and the end node at 88 gives 88 + 4 == 92.
        return At + 4 == D.size() && FirstHasHardDrive && Instances <= HDDP_MAX_INSTANCES;
      }
      if (SubType != kEndInstance) {
        return false;
      }
      Instances++;
    } else if (Instances == 1 && Type == kMediaType && SubType == kHardDriveSubType && Length >= kHardDriveNodeLength) {
      FirstHasHardDrive = true;
    }
    At += Length;
  }
  // Reached when fewer than four bytes remain before an end node was seen, which includes empty
  // data written with attributes.
  return false;
}

bool StoreBefore::Unreadable(const ModuleWrite &W) const {
  // A nameless write is not looked up; it goes on to the checks by name.
  if (W.Name.empty()) {
    return false;
  }
  UINTN Size = 0;
  // Asks with a zero size and no buffer, so a variable that holds data answers
  // EFI_BUFFER_TOO_SMALL and counts as readable. EFI_NOT_FOUND counts too, since creating a
  // variable destroys nothing. The query goes to the live store, which must outlive this object.
  EFI_STATUS Status = Store_->Get(reinterpret_cast<const CHAR16 *>(W.Name.c_str()), &W.Guid, nullptr, &Size, nullptr);
  return Status != EFI_SUCCESS && Status != EFI_BUFFER_TOO_SMALL && Status != EFI_NOT_FOUND;
}

StoreBefore::StoreBefore(sim::Firmware &Fw) : Store_(&Fw.Variables()) {
  if (auto V = Fw.Variables().Read(u"BootOrder", gEfiGlobalVariableGuid)) {
    BootOrder = V->Data;
  }
  if (auto V = Fw.Variables().Read(u"BootNext", gEfiGlobalVariableGuid)) {
    BootNext = V->Data;
  }
  if (auto V = Fw.Variables().Read(SECURE_BOOT_ENABLE_VARIABLE_NAME, gSecureBootEnableVariableGuid)) {
    SecureBootEnableAttributes = V->Attributes;
  }
}

bool IsWellFormedLoadOption(const std::vector<uint8_t> &Data) {
  // Four bytes of attributes and the two-byte path list length come before the description.
  if (Data.size() < 6) {
    return false;
  }
  size_t PathLength = Data[4] | (Data[5] << 8);
  size_t At = 6;
  for (;;) {
    // The description is scanned in two-byte units, and running out of data before a zero unit
    // means it is unterminated.
    if (At + 2 > Data.size()) {
      return false;
    }
    bool Nul = Data[At] == 0 && Data[At + 1] == 0;
    At += 2;
    if (Nul) {
      break;
    }
  }
  if (PathLength < 4 || At + PathLength > Data.size()) {
    return false;
  }
  // The walk stops at the path list's own end, not at the end of the data, so optional data behind
  // the list is never read as nodes. For 6 header bytes, "A" with its terminator (4) and a lone
  // end node (4), At is 10 and End is 14.
  size_t End = At + PathLength;
  while (At + 4 <= End) {
    size_t Length = Data[At + 2] | (Data[At + 3] << 8);
    if (Length < 4 || At + Length > End) {
      return false;
    }
    // Only the end of the entire path finishes the walk; a node that ends one instance (subtype
    // 0x01) is stepped over like any other.
    if (Data[At] == 0x7F && Data[At + 1] == 0xFF) {
      return true;
    }
    At += Length;
  }
  return false;
}

void CheckWrites(Writer Image, const StoreBefore &Before, const std::vector<ModuleWrite> &Writes) {
  std::vector<uint16_t> Order = Numbers(Before.BootOrder);
  std::optional<uint16_t> Next;
  if (Before.BootNext && Before.BootNext->size() >= 2) {
    Next = uint16_t((*Before.BootNext)[0] | ((*Before.BootNext)[1] << 8));
  }
  // The refresh lists a number in BootOrder before it writes the option, and
  // takes it out again when the write fails.
  std::set<uint16_t> Written;
  // A separate pass over all writes, because a BootOrder write has to be judged by options that
  // come later in the list. Failed option writes are included.
  for (const ModuleWrite &W : Writes) {
    if (auto Number = BootNumber(W.Name); Number && SameGuid(W.Guid, gEfiGlobalVariableGuid) && !IsDeletion(W)) {
      Written.insert(*Number);
    }
  }
  for (const ModuleWrite &W : Writes) {
    // Failed writes are still held to the rules on form, but leave Order and Next as they were.
    bool Took = !EFI_ERROR(W.Status);
    if (!WrittenBlind(W) && Before.Unreadable(W)) {
      Refuse(Image, W, "a variable that cannot be read is neither rewritten nor deleted");
    }
    if (Is(W, u"BootCurrent", gEfiGlobalVariableGuid)) {
      if (!IsDeletion(W) && !(W.Attributes == kBootRuntime && W.Data.size() == 2)) {
        Refuse(Image, W, "BootCurrent is two bytes with boot-time and runtime access, or deleted");
      }
    } else if (Is(W, u"BootNext", gEfiGlobalVariableGuid)) {
      if (!IsDeletion(W)) {
        Refuse(Image, W, "BootNext is only ever deleted");
      }
      // Once the deletion took, the number BootNext held is free for a new option.
      if (Took) {
        Next.reset();
      }
    } else if (Is(W, u"BootOrder", gEfiGlobalVariableGuid)) {
      std::vector<uint16_t> New = Numbers(W.Data);
      if (!(IsDeletion(W) || W.Attributes == kBootVariable) || W.Data.size() % 2 != 0) {
        Refuse(Image, W, "BootOrder is a list of numbers, or deleted");
      }
      // Order is the list as the earlier writes left it. From {1, 2, 3}, {1, 3} passes, while {3,
      // 1} and an unchanged list are refused. A deletion counts as an empty list, so it is refused
      // when Order is already empty.
      if (Image == Writer::Penlow && (New.size() >= Order.size() || !IsSubsequence(New, Order))) {
        Refuse(Image, W, "BootOrder only loses numbers");
      }
      // Tarvik's option refresh also adds the options it writes, once each
      // (a number it could not list is followed by no option).
      for (uint16_t N : New) {
        // With Order {1, 2}, a new list {5, 1, 2} passes if Boot0005 is written somewhere in the
        // run, and {5, 5, 1} does not. Numbers already in Order may move or go.
        if (Image == Writer::Tarvik && Took && std::count(Order.begin(), Order.end(), N) == 0 &&
            (Written.count(N) == 0 || std::count(New.begin(), New.end(), N) != 1)) {
          Refuse(Image, W, "BootOrder gains only the options the refresh writes, once each");
        }
      }
      // Has to follow the checks above, which compare the new list with the previous one.
      if (Took) {
        Order = New;
      }
    } else if (auto Number = BootNumber(W.Name); Number && SameGuid(W.Guid, gEfiGlobalVariableGuid)) {
      // The refresh rewrites, restores and deletes options of its own.
      if (Image == Writer::Tarvik && IsDeletion(W)) {
        continue;
      }
      if (W.Attributes != kBootVariable || !IsWellFormedLoadOption(W.Data)) {
        Refuse(Image, W, "a Boot#### is a well-formed load option");
      }
      // Tested against the state at this point of the replay, so a number removed from BootOrder
      // by an earlier successful write may be used again.
      if (Image == Writer::Penlow && (std::count(Order.begin(), Order.end(), *Number) != 0 || Next == *Number)) {
        Refuse(Image, W, "a new Boot#### takes a number that BootOrder and BootNext do not hold");
      }
    } else if (Is(W, OQ_UEFI_BOOT_ORDER_VARIABLE_NAME, gOqVariableGuid) ||
               (Image == Writer::Tarvik && Is(W, OQ_LEGACY_BOOT_ORDER_VARIABLE_NAME, gOqVariableGuid))) {
      // Tarvik's legacy refresh keeps the vendor legacy order in step with
      // the legacy options it deletes, and drops the number of a stale one
      // that cannot be read.
      if (W.Data.size() != sizeof(VendorBootOrder) || W.Attributes != kBootVariable) {
        // A deletion ends here as well, since its empty data cannot have the size of the
        // structure.
        Refuse(Image, W, "a vendor order is rewritten whole");
      }
    } else if (Is(W, MEMORY_TYPE_INFORMATION_VARIABLE_NAME, gMemoryTypeInformationGuid)) {
      if (W.Attributes != MEMORY_TYPE_INFORMATION_ATTRIBUTES) {
        Refuse(Image, W, "MemoryTypeInformation is non-volatile with boot-time access");
      }
    } else if (Is(W, F11_COLD_RESET_VARIABLE_NAME, gOqVariableGuid)) {
      if (!IsDeletion(W) && !OneByte(W, F11_COLD_RESET_ATTRIBUTES, 0)) {
        Refuse(Image, W, "F11ColdReset is one byte 0, or deleted");
      }
    } else if (Is(W, F11_REQUEST_VARIABLE_NAME, gOqVariableGuid)) {
      // Unlike F11ColdReset, this one may not be deleted: the one-byte test fails on empty data.
      if (!OneByte(W, F11_REQUEST_ATTRIBUTES, 0)) {
        Refuse(Image, W, "F11RequestVar is one byte 0");
      }
    } else if (Is(W, GPT_OS_RECOVERY_HANDLE_VARIABLE_NAME, gOqVariableGuid) ||
               Is(W, MBR_OS_RECOVERY_HANDLE_VARIABLE_NAME, gOqVariableGuid)) {
      if (!IsDeletion(W) && !(W.Attributes == OS_RECOVERY_HANDLE_ATTRIBUTES && W.Data.size() == 8)) {
        Refuse(Image, W, "a recovery handle is eight bytes with boot-time access, or deleted");
      }
    } else if (Is(W, FILTER_BOOT_ORDER_SUPPORT_VARIABLE_NAME, gPreBootAuthVariableGuid)) {
      if (!OneByte(W, FILTER_BOOT_ORDER_SUPPORT_ATTRIBUTES, 1)) {
        Refuse(Image, W, "FilterBootOrderSupport is one byte 1");
      }
    } else if (Is(W, HDDP_VARIABLE_NAME, gHddpVariableGuid)) {
      if (!IsWellFormedHddpWrite(W)) {
        Refuse(Image, W, "HDDP is a cache of partition paths, or deleted");
      }
    } else if (Image == Writer::Tarvik && IsTarvikOwn(W, Before)) {
      // Checked by IsTarvikOwn.
    } else {
      // Names are allowed by listing, so a new variable needs a branch of its own above. Tarvik's
      // own variables and the legacy order land here when Penlow writes them.
      Refuse(Image, W, "not a variable this image writes");
    }
  }
}

bool BootMayReset(const std::vector<ModuleWrite> &Writes, bool ResetOnMemoryTypeChange) {
  if (Writes.empty()) {
    return false;
  }
  // Only the final write matters, because the reset has to come right after it; any later write
  // rules the reset out.
  const ModuleWrite &Last = Writes.back();
  if (Is(Last, F11_COLD_RESET_VARIABLE_NAME, gOqVariableGuid) && !IsDeletion(Last) && !EFI_ERROR(Last.Status)) {
    return true;
  }
  return ResetOnMemoryTypeChange && Is(Last, MEMORY_TYPE_INFORMATION_VARIABLE_NAME, gMemoryTypeInformationGuid) &&
         !EFI_ERROR(Last.Status);
}

void TraceWrites(const std::vector<ModuleWrite> &Writes) {
  for (const auto &W : Writes) {
    std::fprintf(stderr, "  wrote %s, %zu bytes, attributes %u, status 0x%llx\n",
                 std::string(W.Name.begin(), W.Name.end()).c_str(), W.Data.size(), unsigned(W.Attributes),
                 (unsigned long long)W.Status);
  }
}

bool SecureBootSwitchMayReset(const std::vector<ModuleWrite> &Writes) {
  if (Writes.size() < 2) {
    return false;
  }
  const ModuleWrite &Before = Writes[Writes.size() - 2], &Last = Writes.back();
  auto SecureBootSet = [](const ModuleWrite &W, uint8_t Value) {
    return Is(W, SECURE_BOOT_ENABLE_VARIABLE_NAME, gSecureBootEnableVariableGuid) && W.Data.size() == 1 &&
           W.Data[0] == Value && !EFI_ERROR(W.Status);
  };
  // The order matters: the mark has to be stored before Secure Boot goes off, and both writes have
  // to succeed. The same two writes the other way round do not count.
  bool Off = Is(Before, RESTORE_BOOT_SETTINGS_VARIABLE_NAME, gRestoreBootSettingsVariableGuid) &&
             OneByte(Before, RESTORE_BOOT_SETTINGS_ATTRIBUTES, 1) && !EFI_ERROR(Before.Status) &&
             SecureBootSet(Last, 0);
  // The reverse switch: Secure Boot goes back on first and the mark goes last. The status of the
  // last write is left out on purpose, unlike in the case above.
  bool On = SecureBootSet(Before, 1) &&
            Is(Last, RESTORE_BOOT_SETTINGS_VARIABLE_NAME, gRestoreBootSettingsVariableGuid) && IsDeletion(Last);
  return Off || On;
}

}  // namespace fuzz
