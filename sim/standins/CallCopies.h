// Copies of what a call's arguments point to, taken when the call is made:
// the caller frees or reuses its buffers right after the call, so a record
// keeps values, never the caller's pointers alone.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "PathBytes.h"
#include "Uefi.h"

namespace sim {

// Texts longer than this are taken as unterminated.
constexpr size_t kMaxCopiedText = 64 * 1024;

// A NUL-terminated text; nothing for NULL.
inline std::optional<std::u16string> TextAt(const CHAR16 *Text) {
  if (Text == nullptr) {
    return std::nullopt;
  }
  std::u16string Copy;
  for (size_t I = 0; Text[I] != 0; I++) {
    if (I == kMaxCopiedText) {
      throw std::length_error("a text passed to a stand-in has no NUL within 64K characters");
    }
    Copy.push_back(Text[I]);
  }
  return Copy;
}

// Size bytes at Data; empty for NULL.
inline std::vector<uint8_t> BytesAt(const void *Data, size_t Size) {
  if (Data == nullptr) {
    return {};
  }
  const auto *P = static_cast<const uint8_t *>(Data);
  return std::vector<uint8_t>(P, P + Size);
}

inline std::optional<EFI_GUID> GuidAt(const EFI_GUID *Guid) {
  if (Guid == nullptr) {
    return std::nullopt;
  }
  return *Guid;
}

}  // namespace sim
