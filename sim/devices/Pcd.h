// The platform configuration database behind both PCD protocols: EDK II's
// PCD_PROTOCOL (tokens of the default token space by number, and the ...Ex
// services by token-space GUID) and the PI EFI_PCD_PROTOCOL (always by GUID
// and number). A test declares the tokens and their values; the protocols
// read and write them with their widths.
//
// As on firmware, a read of a token the database does not hold gives 0,
// FALSE or NULL without harm, and a write to one fails with EFI_NOT_FOUND.
// Reading or writing a declared token with the wrong width is a programming
// error of the caller and is reported as a fault. Every read and write is
// recorded.
//
// The protocols' functions take no This pointer, so they find the database
// of the current machine.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "Device.h"
#include "Protocol/Pcd.h"
#include "Protocol/PiPcd.h"

namespace sim {

struct PcdAccess {
  EFI_GUID TokenSpace{};
  UINTN Token = 0;
  bool Write = false;
  bool ByGuid = false;               // through an Ex service or EFI_PCD_PROTOCOL
  std::vector<uint8_t> Value;        // read or written bytes
  EFI_STATUS Status = EFI_SUCCESS;   // EFI_NOT_FOUND for a token not held
};

class PcdDatabase : public Device {
 public:
  // The token space that PCD_PROTOCOL's plain services address.
  explicit PcdDatabase(Firmware &Fw, const EFI_GUID &DefaultTokenSpace = {});
  ~PcdDatabase() override;

  // ---- Test side --------------------------------------------------------------
  // Declares (or replaces) a token: its width is the value's size (1 for
  // BOOLEAN and UINT8, 2, 4, 8), or a pointer token of MaxSize bytes.
  void SetBool(UINTN Token, bool Value) { Set(DefaultSpace_, Token, {uint8_t(Value)}, Kind::Bool); }
  void Set8(UINTN Token, UINT8 Value) { SetNumber(DefaultSpace_, Token, Value, 1); }
  void Set16(UINTN Token, UINT16 Value) { SetNumber(DefaultSpace_, Token, Value, 2); }
  void Set32(UINTN Token, UINT32 Value) { SetNumber(DefaultSpace_, Token, Value, 4); }
  void Set64(UINTN Token, UINT64 Value) { SetNumber(DefaultSpace_, Token, Value, 8); }
  void SetBoolEx(const EFI_GUID &Space, UINTN Token, bool Value) { Set(Space, Token, {uint8_t(Value)}, Kind::Bool); }
  void SetNumberEx(const EFI_GUID &Space, UINTN Token, UINT64 Value, size_t Width) {
    SetNumber(Space, Token, Value, Width);
  }
  void SetPtrEx(const EFI_GUID &Space, UINTN Token, std::vector<uint8_t> Value, size_t MaxSize = 0);
  void SetPtr(UINTN Token, std::vector<uint8_t> Value, size_t MaxSize = 0) {
    SetPtrEx(DefaultSpace_, Token, std::move(Value), MaxSize);
  }
  // The value held now, if the token is declared.
  std::optional<std::vector<uint8_t>> Value(const EFI_GUID &Space, UINTN Token) const;
  std::optional<bool> Bool(UINTN Token) const;
  std::optional<bool> BoolEx(const EFI_GUID &Space, UINTN Token) const;
  const EFI_GUID &DefaultSpace() const { return DefaultSpace_; }
  const std::vector<PcdAccess> &Accesses() const { return Accesses_; }
  // Writes only, in order.
  std::vector<PcdAccess> Writes() const;

  // ---- The services, for the protocol functions ---------------------------------
  enum class Kind { Bool, Number, Pointer };
  UINT64 GetNumber(const EFI_GUID *Space, UINTN Token, size_t Width, Kind K, bool ByGuid);
  VOID *GetPointer(const EFI_GUID *Space, UINTN Token, bool ByGuid);
  UINTN GetSize(const EFI_GUID *Space, UINTN Token, bool ByGuid);
  EFI_STATUS SetNumber(const EFI_GUID *Space, UINTN Token, UINT64 Value, size_t Width, Kind K, bool ByGuid);
  EFI_STATUS SetPointer(const EFI_GUID *Space, UINTN Token, UINTN *Size, const VOID *Buffer, bool ByGuid);
  EFI_STATUS NextToken(const EFI_GUID *Space, UINTN *Token) const;
  EFI_STATUS NextSpace(const EFI_GUID **Space) const;
  const EFI_GUID &Space(const EFI_GUID *Guid) const { return Guid ? *Guid : DefaultSpace_; }
  static PcdDatabase &Current();

  struct TokenValue {
    Kind K = Kind::Number;
    std::vector<uint8_t> Bytes;  // the value; a pointer token's current bytes
    size_t MaxSize = 0;          // pointer tokens
  };

 private:
  using Key = std::pair<std::vector<uint8_t>, UINTN>;  // GUID bytes, token number
  static Key KeyOf(const EFI_GUID &Space, UINTN Token);
  void Set(const EFI_GUID &Space, UINTN Token, std::vector<uint8_t> Bytes, Kind K);
  void SetNumber(const EFI_GUID &Space, UINTN Token, UINT64 Value, size_t Width);
  void Install() override;
  TokenValue *Find(const EFI_GUID &Space, UINTN Token);
  const TokenValue *Find(const EFI_GUID &Space, UINTN Token) const;
  void Log(const EFI_GUID &Space, UINTN Token, bool Write, bool ByGuid, std::vector<uint8_t> Value, EFI_STATUS S);

  EFI_GUID DefaultSpace_;
  PCD_PROTOCOL Edk_{};
  EFI_PCD_PROTOCOL Pi_{};
  std::map<Key, TokenValue> Tokens_;
  std::vector<EFI_GUID> Spaces_;  // in declaration order, for GetNextTokenSpace
  std::vector<PcdAccess> Accesses_;
};

}  // namespace sim
