/*
 * Forwards typed PCD reads and writes to one of two firmware protocols, chosen by whether the
 * token comes with a token-space GUID. Each accessor obtains its protocol through Pcd or PiPcd,
 * which cache the pointer, and hands it to Call with the slot to invoke and the answer to give
 * when the protocol is absent. The two caches are independent, so one family can work while the
 * other is still missing.
 */
#include "PcdLib.h"

#include "LibConstructors.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"

namespace {

// Both caches hold NULL until a lookup succeeds.
PCD_PROTOCOL *gPcd;
EFI_PCD_PROTOCOL *gPiPcd;

template <class P> P *Located(EFI_GUID *Guid, P **Cache) {
  // A failed lookup leaves NULL in the cache, so the next access tries again and a protocol
  // installed later is still picked up. Once found, the pointer is not looked up again.
  if (*Cache == NULL && gBS != NULL) {
    *Cache = LocateInterface<P>(Guid);
  }
  return *Cache;
}

PCD_PROTOCOL *Pcd() { return Located(&gPcdProtocolGuid, &gPcd); }
EFI_PCD_PROTOCOL *PiPcd() { return Located(&gEfiPcdProtocolGuid, &gPiPcd); }

// One slot of a PCD protocol, or Missing when the protocol is not there.
template <class R, class P, class Fn, class... A> R Call(P *Protocol, Fn P::*Slot, R Missing, A... Args) {
  // Slot is a pointer to a member, so one template serves every function of both protocols. Its
  // result is cast to R, the type of Missing.
  return Protocol != NULL ? (R)(Protocol->*Slot)(Args...) : Missing;
}

}  // namespace

// Only clears the caches; the lookup is left to the first access.
VOID PcdLibConstructor() {
  gPcd = NULL;
  gPiPcd = NULL;
}

// The cast on the fallback matters: Call deduces its return type from it, so (UINT8)0 makes the
// result a UINT8. A 0 from a getter can mean either a stored 0 or a missing protocol.
UINT8 LibPcdGet8(UINTN TokenNumber) { return Call(Pcd(), &PCD_PROTOCOL::Get8, (UINT8)0, TokenNumber); }
UINT16 LibPcdGet16(UINTN TokenNumber) { return Call(Pcd(), &PCD_PROTOCOL::Get16, (UINT16)0, TokenNumber); }
UINT32 LibPcdGet32(UINTN TokenNumber) { return Call(Pcd(), &PCD_PROTOCOL::Get32, (UINT32)0, TokenNumber); }
UINT64 LibPcdGet64(UINTN TokenNumber) { return Call(Pcd(), &PCD_PROTOCOL::Get64, (UINT64)0, TokenNumber); }
BOOLEAN LibPcdGetBool(UINTN TokenNumber) { return Call(Pcd(), &PCD_PROTOCOL::GetBool, FALSE, TokenNumber); }
// NULL is cast to VOID * so that Call deduces a pointer type as its result.
VOID *LibPcdGetPtr(UINTN TokenNumber) { return Call(Pcd(), &PCD_PROTOCOL::GetPtr, (VOID *)NULL, TokenNumber); }
UINTN LibPcdGetSize(UINTN TokenNumber) { return Call(Pcd(), &PCD_PROTOCOL::GetSize, (UINTN)0, TokenNumber); }

// Unlike the getters, the setters do report a missing protocol. Otherwise the status is the one
// the protocol returned.
RETURN_STATUS LibPcdSet8S(UINTN TokenNumber, UINT8 Value) {
  return Call(Pcd(), &PCD_PROTOCOL::Set8, RETURN_NOT_FOUND, TokenNumber, Value);
}
RETURN_STATUS LibPcdSet16S(UINTN TokenNumber, UINT16 Value) {
  return Call(Pcd(), &PCD_PROTOCOL::Set16, RETURN_NOT_FOUND, TokenNumber, Value);
}
RETURN_STATUS LibPcdSet32S(UINTN TokenNumber, UINT32 Value) {
  return Call(Pcd(), &PCD_PROTOCOL::Set32, RETURN_NOT_FOUND, TokenNumber, Value);
}
RETURN_STATUS LibPcdSet64S(UINTN TokenNumber, UINT64 Value) {
  return Call(Pcd(), &PCD_PROTOCOL::Set64, RETURN_NOT_FOUND, TokenNumber, Value);
}
RETURN_STATUS LibPcdSetBoolS(UINTN TokenNumber, BOOLEAN Value) {
  return Call(Pcd(), &PCD_PROTOCOL::SetBool, RETURN_NOT_FOUND, TokenNumber, Value);
}

// The functions with a GUID pass it ahead of the token number, the order in which the PI
// protocol's slots take them.
UINT8 LibPcdGetEx8(const GUID *Guid, UINTN TokenNumber) {
  return Call(PiPcd(), &EFI_PCD_PROTOCOL::Get8, (UINT8)0, Guid, TokenNumber);
}
UINT16 LibPcdGetEx16(const GUID *Guid, UINTN TokenNumber) {
  return Call(PiPcd(), &EFI_PCD_PROTOCOL::Get16, (UINT16)0, Guid, TokenNumber);
}
UINT32 LibPcdGetEx32(const GUID *Guid, UINTN TokenNumber) {
  return Call(PiPcd(), &EFI_PCD_PROTOCOL::Get32, (UINT32)0, Guid, TokenNumber);
}
UINT64 LibPcdGetEx64(const GUID *Guid, UINTN TokenNumber) {
  return Call(PiPcd(), &EFI_PCD_PROTOCOL::Get64, (UINT64)0, Guid, TokenNumber);
}
BOOLEAN LibPcdGetExBool(const GUID *Guid, UINTN TokenNumber) {
  return Call(PiPcd(), &EFI_PCD_PROTOCOL::GetBool, FALSE, Guid, TokenNumber);
}
VOID *LibPcdGetExPtr(const GUID *Guid, UINTN TokenNumber) {
  return Call(PiPcd(), &EFI_PCD_PROTOCOL::GetPtr, (VOID *)NULL, Guid, TokenNumber);
}
UINTN LibPcdGetExSize(const GUID *Guid, UINTN TokenNumber) {
  return Call(PiPcd(), &EFI_PCD_PROTOCOL::GetSize, (UINTN)0, Guid, TokenNumber);
}

// Value goes last, after the GUID and token, and is passed in the width of the slot being called.
RETURN_STATUS LibPcdSetEx8S(const GUID *Guid, UINTN TokenNumber, UINT8 Value) {
  return Call(PiPcd(), &EFI_PCD_PROTOCOL::Set8, RETURN_NOT_FOUND, Guid, TokenNumber, Value);
}
RETURN_STATUS LibPcdSetEx16S(const GUID *Guid, UINTN TokenNumber, UINT16 Value) {
  return Call(PiPcd(), &EFI_PCD_PROTOCOL::Set16, RETURN_NOT_FOUND, Guid, TokenNumber, Value);
}
RETURN_STATUS LibPcdSetEx32S(const GUID *Guid, UINTN TokenNumber, UINT32 Value) {
  return Call(PiPcd(), &EFI_PCD_PROTOCOL::Set32, RETURN_NOT_FOUND, Guid, TokenNumber, Value);
}
RETURN_STATUS LibPcdSetEx64S(const GUID *Guid, UINTN TokenNumber, UINT64 Value) {
  return Call(PiPcd(), &EFI_PCD_PROTOCOL::Set64, RETURN_NOT_FOUND, Guid, TokenNumber, Value);
}
RETURN_STATUS LibPcdSetExBoolS(const GUID *Guid, UINTN TokenNumber, BOOLEAN Value) {
  return Call(PiPcd(), &EFI_PCD_PROTOCOL::SetBool, RETURN_NOT_FOUND, Guid, TokenNumber, Value);
}
