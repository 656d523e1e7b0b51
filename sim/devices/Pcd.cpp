/*
 * Serves both PCD protocols from one token map in the current machine's database. The free
 * functions in svc turn each C entry point into a width, a kind and a by-GUID flag and hand these
 * to a database method inside Firmware::Service. Test code declares tokens and may replace their
 * kind and size at will, while a protocol call can only change the value of a token already
 * declared. Numbers are held as little-endian bytes, so the byte count is also the declared width.
 * Value reads and writes through the protocols go into one access log, in call order.
 */
#include "Pcd.h"

#include <cstring>
#include <string>

#include "Variables.h"

namespace sim {
namespace {

// Low byte first: Le(0x1234, 2) gives 34 12, and bits above Width bytes are dropped. Width may be
// at most 8, because a shift of 64 bits or more is undefined.
std::vector<uint8_t> Le(UINT64 V, size_t Width) {
  std::vector<uint8_t> B(Width);
  for (size_t I = 0; I < Width; I++) B[I] = uint8_t(V >> (8 * I));
  return B;
}

// The inverse of Le. An empty vector gives 0, and the limit of 8 bytes keeps the shift below 64.
UINT64 FromLe(const std::vector<uint8_t> &B) {
  UINT64 V = 0;
  for (size_t I = 0; I < B.size() && I < 8; I++) V |= UINT64(B[I]) << (8 * I);
  return V;
}

}  // namespace

// ---- EDK II PCD_PROTOCOL ----------------------------------------------------------------

namespace svc {

using K = PcdDatabase::Kind;
PcdDatabase &Db() { return PcdDatabase::Current(); }

template <class F> auto Serve(F &&Body) { return Firmware::Service(std::forward<F>(Body)); }

// The database keeps a single value for a token, so there is nothing for a SKU to select.
VOID EFIAPI SetSku(UINTN) {}
// The plain services pass a null GUID, which Space() turns into the default token space, and false
// for ByGuid so that the log tells them from the Ex services.
UINT8 EFIAPI Get8(UINTN T) { return Serve([&] { return UINT8(Db().GetNumber(nullptr, T, 1, K::Number, false)); }); }
UINT16 EFIAPI Get16(UINTN T) { return Serve([&] { return UINT16(Db().GetNumber(nullptr, T, 2, K::Number, false)); }); }
UINT32 EFIAPI Get32(UINTN T) { return Serve([&] { return UINT32(Db().GetNumber(nullptr, T, 4, K::Number, false)); }); }
UINT64 EFIAPI Get64(UINTN T) { return Serve([&] { return Db().GetNumber(nullptr, T, 8, K::Number, false); }); }
VOID *EFIAPI GetPtr(UINTN T) { return Serve([&] { return Db().GetPointer(nullptr, T, false); }); }
// K::Bool only changes the wording of a fault: Fits lets a one-byte number token be read here and
// a BOOLEAN token through Get8.
BOOLEAN EFIAPI GetBool(UINTN T) { return Serve([&] { return BOOLEAN(Db().GetNumber(nullptr, T, 1, K::Bool, false)); }); }
UINTN EFIAPI GetSize(UINTN T) { return Serve([&] { return Db().GetSize(nullptr, T, false); }); }
// The Ex services also fall back to the default space for a null GUID, but the access is still
// logged as made by GUID.
UINT8 EFIAPI Get8Ex(const EFI_GUID *G, UINTN T) {
  return Serve([&] { return UINT8(Db().GetNumber(G, T, 1, K::Number, true)); });
}
UINT16 EFIAPI Get16Ex(const EFI_GUID *G, UINTN T) {
  return Serve([&] { return UINT16(Db().GetNumber(G, T, 2, K::Number, true)); });
}
UINT32 EFIAPI Get32Ex(const EFI_GUID *G, UINTN T) {
  return Serve([&] { return UINT32(Db().GetNumber(G, T, 4, K::Number, true)); });
}
UINT64 EFIAPI Get64Ex(const EFI_GUID *G, UINTN T) {
  return Serve([&] { return Db().GetNumber(G, T, 8, K::Number, true); });
}
VOID *EFIAPI GetPtrEx(const EFI_GUID *G, UINTN T) { return Serve([&] { return Db().GetPointer(G, T, true); }); }
BOOLEAN EFIAPI GetBoolEx(const EFI_GUID *G, UINTN T) {
  return Serve([&] { return BOOLEAN(Db().GetNumber(G, T, 1, K::Bool, true)); });
}
UINTN EFIAPI GetSizeEx(const EFI_GUID *G, UINTN T) { return Serve([&] { return Db().GetSize(G, T, true); }); }
EFI_STATUS EFIAPI Set8(UINTN T, UINT8 V) { return Serve([&] { return Db().SetNumber(nullptr, T, V, 1, K::Number, false); }); }
EFI_STATUS EFIAPI Set16(UINTN T, UINT16 V) {
  return Serve([&] { return Db().SetNumber(nullptr, T, V, 2, K::Number, false); });
}
EFI_STATUS EFIAPI Set32(UINTN T, UINT32 V) {
  return Serve([&] { return Db().SetNumber(nullptr, T, V, 4, K::Number, false); });
}
EFI_STATUS EFIAPI Set64(UINTN T, UINT64 V) {
  return Serve([&] { return Db().SetNumber(nullptr, T, V, 8, K::Number, false); });
}
// Size is read and written: when the token refuses the data, SetPointer puts the token's maximum
// size there.
EFI_STATUS EFIAPI SetPtr(UINTN T, UINTN *Size, VOID *B) {
  return Serve([&] { return Db().SetPointer(nullptr, T, Size, B, false); });
}
EFI_STATUS EFIAPI SetBool(UINTN T, BOOLEAN V) {
  return Serve([&] { return Db().SetNumber(nullptr, T, V, 1, K::Bool, false); });
}
EFI_STATUS EFIAPI Set8Ex(const EFI_GUID *G, UINTN T, UINT8 V) {
  return Serve([&] { return Db().SetNumber(G, T, V, 1, K::Number, true); });
}
EFI_STATUS EFIAPI Set16Ex(const EFI_GUID *G, UINTN T, UINT16 V) {
  return Serve([&] { return Db().SetNumber(G, T, V, 2, K::Number, true); });
}
EFI_STATUS EFIAPI Set32Ex(const EFI_GUID *G, UINTN T, UINT32 V) {
  return Serve([&] { return Db().SetNumber(G, T, V, 4, K::Number, true); });
}
EFI_STATUS EFIAPI Set64Ex(const EFI_GUID *G, UINTN T, UINT64 V) {
  return Serve([&] { return Db().SetNumber(G, T, V, 8, K::Number, true); });
}
EFI_STATUS EFIAPI SetPtrEx(const EFI_GUID *G, UINTN T, UINTN *Size, VOID *B) {
  return Serve([&] { return Db().SetPointer(G, T, Size, B, true); });
}
EFI_STATUS EFIAPI SetBoolEx(const EFI_GUID *G, UINTN T, BOOLEAN V) {
  return Serve([&] { return Db().SetNumber(G, T, V, 1, K::Bool, true); });
}
// Set-callbacks are not simulated.
EFI_STATUS EFIAPI CallbackOnSet(const EFI_GUID *, UINTN, PCD_PROTOCOL_CALLBACK) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI CancelCallback(const EFI_GUID *, UINTN, PCD_PROTOCOL_CALLBACK) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI GetNextToken(const EFI_GUID *G, UINTN *T) { return Serve([&] { return Db().NextToken(G, T); }); }
EFI_STATUS EFIAPI GetNextTokenSpace(const EFI_GUID **G) { return Serve([&] { return Db().NextSpace(G); }); }

// ---- PI EFI_PCD_PROTOCOL: the same services, always by GUID -------------------------------

EFI_STATUS EFIAPI PiCallbackOnSet(const EFI_GUID *, UINTN, EFI_PCD_PROTOCOL_CALLBACK) { return EFI_UNSUPPORTED; }
// These stubs are separate from the EDK II ones because the callback type in their signature
// differs.
EFI_STATUS EFIAPI PiCancelCallback(const EFI_GUID *, UINTN, EFI_PCD_PROTOCOL_CALLBACK) { return EFI_UNSUPPORTED; }

}  // namespace svc

PcdDatabase::PcdDatabase(Firmware &Fw, const EFI_GUID &DefaultTokenSpace)
    : Device(Fw), DefaultSpace_(DefaultTokenSpace) {
  PerMachine<PcdDatabase>::Register(Fw, this);
  // The tables are filled by position, so the order must follow the protocol structure. The
  // compiler does not catch every slip: BOOLEAN and UINT8 are the same C type, so Get8 and
  // GetBool, or Set8 and SetBool, could trade places unnoticed.
  Edk_ = {svc::SetSku,  svc::Get8,     svc::Get16,    svc::Get32,    svc::Get64,    svc::GetPtr,    svc::GetBool,       svc::GetSize,
          svc::Get8Ex,  svc::Get16Ex,  svc::Get32Ex,  svc::Get64Ex,  svc::GetPtrEx, svc::GetBoolEx, svc::GetSizeEx,     svc::Set8,
          svc::Set16,   svc::Set32,    svc::Set64,    svc::SetPtr,   svc::SetBool,  svc::Set8Ex,    svc::Set16Ex,       svc::Set32Ex,
          svc::Set64Ex, svc::SetPtrEx, svc::SetBoolEx, svc::CallbackOnSet, svc::CancelCallback, svc::GetNextToken, svc::GetNextTokenSpace};
  // The PI slots take the Ex functions, so calls through this protocol are logged with ByGuid
  // true.
  Pi_ = {svc::SetSku,   svc::Get8Ex,    svc::Get16Ex,         svc::Get32Ex,          svc::Get64Ex,      svc::GetPtrEx,
         svc::GetBoolEx, svc::GetSizeEx, svc::Set8Ex,          svc::Set16Ex,          svc::Set32Ex,      svc::Set64Ex,
         svc::SetPtrEx,  svc::SetBoolEx, svc::PiCallbackOnSet, svc::PiCancelCallback, svc::GetNextToken, svc::GetNextTokenSpace};
  // The default space must be entry 0, because NextSpace starts at entry 1 to leave it out.
  Spaces_.push_back(DefaultSpace_);
  Attach();
}

PcdDatabase::~PcdDatabase() {
  // Detach comes first, so the database is still registered as the current one while it runs.
  Detach();
  PerMachine<PcdDatabase>::Unregister(Fw());
}

PcdDatabase &PcdDatabase::Current() { return PerMachine<PcdDatabase>::Current(); }

// Both interfaces work on the same tokens: a value written through one protocol is read back
// through the other.
void PcdDatabase::Install() {
  Publish({{&gPcdProtocolGuid, &Edk_}, {&gEfiPcdProtocolGuid, &Pi_}});
}

// EFI_GUID has no ordering of its own, so its raw bytes serve as the map key. Tokens therefore
// sort by those bytes and then by number, which is the order NextToken walks in.
PcdDatabase::Key PcdDatabase::KeyOf(const EFI_GUID &Space, UINTN Token) {
  const auto *P = reinterpret_cast<const uint8_t *>(&Space);
  return {std::vector<uint8_t>(P, P + sizeof(EFI_GUID)), Token};
}

PcdDatabase::TokenValue *PcdDatabase::Find(const EFI_GUID &Space, UINTN Token) {
  auto It = Tokens_.find(KeyOf(Space, Token));
  return It == Tokens_.end() ? nullptr : &It->second;
}

// The non-const Find inserts nothing, so casting const away here changes no state.
const PcdDatabase::TokenValue *PcdDatabase::Find(const EFI_GUID &Space, UINTN Token) const {
  return const_cast<PcdDatabase *>(this)->Find(Space, Token);
}

void PcdDatabase::Set(const EFI_GUID &Space, UINTN Token, std::vector<uint8_t> Bytes, Kind Kd) {
  bool Known = false;
  // A space is entered once only. NextSpace finds its position by comparing GUIDs, so a list such
  // as A, B, A would send the walk from the second A back to B without end.
  for (const EFI_GUID &S : Spaces_) Known = Known || SameGuid(S, Space);
  if (!Known) Spaces_.push_back(Space);
  TokenValue &T = Tokens_[KeyOf(Space, Token)];
  T.K = Kd;
  T.Bytes = std::move(Bytes);
  // The size comes from T.Bytes because the parameter has just been moved from.
  T.MaxSize = T.Bytes.size();
}

void PcdDatabase::SetNumber(const EFI_GUID &Space, UINTN Token, UINT64 Value, size_t Width) {
  Set(Space, Token, Le(Value, Width), Kind::Number);
}

// Max is worked out before Value is moved, and stored after Set, which resets MaxSize to the
// value's own size. A 3-byte value with MaxSize 16 can later grow to 16 bytes; with MaxSize 0 its
// limit is 3.
void PcdDatabase::SetPtrEx(const EFI_GUID &Space, UINTN Token, std::vector<uint8_t> Value, size_t MaxSize) {
  size_t Max = std::max(MaxSize, Value.size());
  Set(Space, Token, std::move(Value), Kind::Pointer);
  Find(Space, Token)->MaxSize = Max;
}

// An undeclared token gives nullopt, while a declared token with no bytes gives an empty vector.
// Lookups from the test side are not logged.
std::optional<std::vector<uint8_t>> PcdDatabase::Value(const EFI_GUID &Space, UINTN Token) const {
  const TokenValue *T = Find(Space, Token);
  return T ? std::optional<std::vector<uint8_t>>(T->Bytes) : std::nullopt;
}

std::optional<bool> PcdDatabase::BoolEx(const EFI_GUID &Space, UINTN Token) const {
  auto V = Value(Space, Token);
  return V && !V->empty() ? std::optional<bool>((*V)[0] != 0) : std::nullopt;
}

std::optional<bool> PcdDatabase::Bool(UINTN Token) const { return BoolEx(DefaultSpace_, Token); }

// Refused writes are included too, so a caller that wants the effective ones has to check Status.
std::vector<PcdAccess> PcdDatabase::Writes() const {
  std::vector<PcdAccess> W;
  for (const auto &A : Accesses_) {
    if (A.Write) W.push_back(A);
  }
  return W;
}

void PcdDatabase::Log(const EFI_GUID &Space, UINTN Token, bool Write, bool ByGuid, std::vector<uint8_t> Value,
                      EFI_STATUS S) {
  Accesses_.push_back({Space, Token, Write, ByGuid, std::move(Value), S});
}

namespace {
// BOOLEAN and UINT8 tokens are both one byte, and the PCD services only
// check the size; a pointer token is never a number.
bool Fits(const PcdDatabase::TokenValue &T, PcdDatabase::Kind Kd, size_t Width) {
  // The first comparison holds when both sides are pointers or neither is. A 4-byte number read as
  // 2 bytes passes it and then fails on the size.
  return (T.K == PcdDatabase::Kind::Pointer) == (Kd == PcdDatabase::Kind::Pointer) && T.Bytes.size() == Width;
}
const char *KindName(PcdDatabase::Kind Kd) {
  return Kd == PcdDatabase::Kind::Bool ? "BOOLEAN" : Kd == PcdDatabase::Kind::Pointer ? "pointer" : "number";
}
}  // namespace

UINT64 PcdDatabase::GetNumber(const EFI_GUID *Guid, UINTN Token, size_t Width, Kind Kd, bool ByGuid) {
  const EFI_GUID &S = Space(Guid);
  TokenValue *T = Find(S, Token);
  if (T == nullptr) {
    // The getter has no status to return, so the log is the one place where a missing token
    // differs from a stored 0.
    Log(S, Token, false, ByGuid, {}, EFI_NOT_FOUND);
    return 0;
  }
  if (!Fits(*T, Kd, Width)) {
    ReportFault("PCD token " + std::to_string(Token) + " read as a " + std::to_string(Width) + "-byte " +
                KindName(Kd) + " but declared as a " + std::to_string(T->Bytes.size()) + "-byte " + KindName(T->K));
  }
  Log(S, Token, false, ByGuid, T->Bytes, EFI_SUCCESS);
  // The mask cuts a wider token to the width asked for: 0x12345678 read as 2 bytes gives 0x5678.
  // Width 8 is handled apart because shifting by 64 is undefined.
  return FromLe(T->Bytes) & (Width >= 8 ? ~UINT64(0) : (UINT64(1) << (8 * Width)) - 1);
}

// The result points into the token's own bytes, so the caller must not keep it across a later
// write or redeclaration, which may reallocate them.
VOID *PcdDatabase::GetPointer(const EFI_GUID *Guid, UINTN Token, bool ByGuid) {
  const EFI_GUID &S = Space(Guid);
  TokenValue *T = Find(S, Token);
  if (T == nullptr) {
    Log(S, Token, false, ByGuid, {}, EFI_NOT_FOUND);
    return nullptr;
  }
  // Logged before the padding below, so the record shows the value without the added zeros.
  Log(S, Token, false, ByGuid, T->Bytes, EFI_SUCCESS);
  // The caller reads up to the token's maximum size.
  if (T->Bytes.size() < T->MaxSize) T->Bytes.resize(T->MaxSize, 0);
  return T->Bytes.data();
}

// A result of 0 means either a missing token or an empty value. Size queries are not logged.
UINTN PcdDatabase::GetSize(const EFI_GUID *Guid, UINTN Token, bool ByGuid) {
  const TokenValue *T = Find(Space(Guid), Token);
  return T ? T->Bytes.size() : 0;
}

EFI_STATUS PcdDatabase::SetNumber(const EFI_GUID *Guid, UINTN Token, UINT64 Value, size_t Width, Kind Kd,
                                  bool ByGuid) {
  const EFI_GUID &S = Space(Guid);
  TokenValue *T = Find(S, Token);
  // Converted before the lookup so that a refused write is logged with the bytes it tried to
  // store.
  std::vector<uint8_t> Bytes = Le(Value, Width);
  if (T == nullptr) {
    Log(S, Token, true, ByGuid, Bytes, EFI_NOT_FOUND);
    return EFI_NOT_FOUND;
  }
  if (!Fits(*T, Kd, Width)) {
    ReportFault("PCD token " + std::to_string(Token) + " written as a " + std::to_string(Width) + "-byte " +
                KindName(Kd) + " but declared as a " + std::to_string(T->Bytes.size()) + "-byte " + KindName(T->K));
    Log(S, Token, true, ByGuid, Bytes, EFI_INVALID_PARAMETER);
    return EFI_INVALID_PARAMETER;
  }
  T->Bytes = Bytes;
  Log(S, Token, true, ByGuid, Bytes, EFI_SUCCESS);
  return EFI_SUCCESS;
}

EFI_STATUS PcdDatabase::SetPointer(const EFI_GUID *Guid, UINTN Token, UINTN *Size, const VOID *Buffer, bool ByGuid) {
  const EFI_GUID &S = Space(Guid);
  // A size of 0 with a null buffer is accepted and stores an empty value.
  if (Size == nullptr || (*Size > 0 && Buffer == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  const auto *P = static_cast<const uint8_t *>(Buffer);
  std::vector<uint8_t> Bytes(P, P + *Size);
  TokenValue *T = Find(S, Token);
  if (T == nullptr) {
    Log(S, Token, true, ByGuid, Bytes, EFI_NOT_FOUND);
    return EFI_NOT_FOUND;
  }
  // Bytes was copied before *Size is overwritten, so the log keeps what the caller offered. With a
  // maximum of 16, an offer of 20 bytes comes back with *Size 16 and the old value stays.
  if (T->K != Kind::Pointer || *Size > T->MaxSize) {
    *Size = T->MaxSize;
    Log(S, Token, true, ByGuid, Bytes, EFI_INVALID_PARAMETER);
    return EFI_INVALID_PARAMETER;
  }
  // MaxSize is left alone, so a short write does not lower the limit for the next one.
  T->Bytes = Bytes;
  Log(S, Token, true, ByGuid, Bytes, EFI_SUCCESS);
  return EFI_SUCCESS;
}

EFI_STATUS PcdDatabase::NextToken(const EFI_GUID *Guid, UINTN *Token) const {
  if (Token == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const EFI_GUID &S = Space(Guid);
  // Token number 0 starts the walk. With tokens 3 and 7 in the space, 0 gives 3, 3 gives 7, and 7
  // gives 0 with EFI_NOT_FOUND. A number the space does not hold ends the walk in the same way.
  bool Take = *Token == 0;
  for (const auto &[Key, Value] : Tokens_) {
    if (std::memcmp(Key.first.data(), &S, sizeof(EFI_GUID)) != 0) continue;
    if (Take) {
      *Token = Key.second;
      return EFI_SUCCESS;
    }
    Take = Key.second == *Token;
  }
  *Token = 0;
  return EFI_NOT_FOUND;
}

EFI_STATUS PcdDatabase::NextSpace(const EFI_GUID **Guid) const {
  if (Guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The default space is not listed; NULL starts the walk and ends it.
  bool Take = *Guid == nullptr;
  for (size_t I = 1; I < Spaces_.size(); I++) {
    if (Take) {
      *Guid = &Spaces_[I];
      return EFI_SUCCESS;
    }
    // *Guid is not null here, because a null one sets Take and returns at the first entry. The
    // pointers handed out lead into Spaces_, so declaring a token in a new space during a walk may
    // invalidate them.
    Take = SameGuid(Spaces_[I], **Guid);
  }
  *Guid = nullptr;
  return EFI_NOT_FOUND;
}

}  // namespace sim
