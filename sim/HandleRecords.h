// The records behind the handle database, shared by its source files
// (Handles.cpp, Connect.cpp). Not part of the simulator's API.
#pragma once

#include <memory>
#include <vector>

#include "Handles.h"

namespace sim {

struct HandleDatabase::OpenEntry {
  EFI_HANDLE Agent;
  EFI_HANDLE Controller;
  UINT32 Attributes;
  UINT32 OpenCount;
};

struct HandleDatabase::Interface {
  EFI_GUID Guid;
  void *Ptr;
  uint64_t InstallSeq;
  std::vector<OpenEntry> Opens;
};

struct HandleDatabase::HandleRec {
  uint64_t Id;
  // Owned one by one so that the GUID pointers ProtocolsPerHandle hands out
  // stay put while other protocols come and go.
  std::vector<std::unique_ptr<Interface>> Protocols;
};

struct HandleDatabase::Registration {
  EFI_GUID Protocol;
  EFI_EVENT Event;
  std::vector<EFI_HANDLE> Queue;  // installed since the last lookup, oldest first
  bool Dead = false;
};

}  // namespace sim
