// Protocol interfaces that Tarvik asks for at each use. Another component
// owns them; a protocol that is installed with a NULL interface is as good as
// absent to a caller that needs its table. The lookups are the library's
// (ProtocolLookup.h), one call each.
#pragma once

#include "ProtocolLookup.h"

// The first instance of Protocol, or NULL when there is none or its
// interface is NULL.
template <class T> T *LocateProtocolInterface(EFI_GUID *Protocol) { return LocateInterface<T>(Protocol); }

// The same with LocateProtocol's status, for callers that pass it on; an
// instance without an interface is EFI_NOT_FOUND.
template <class T> EFI_STATUS LocateProtocolWithStatus(EFI_GUID *Protocol, T **Interface) {
  return LocateInterfaceWithStatus(Protocol, (VOID **)Interface);
}

// TRUE when Protocol is installed at all: for markers, whose interface is
// NULL and whose presence is the message.
inline BOOLEAN ProtocolInstalled(EFI_GUID *Protocol) { return HasProtocol(Protocol); }
