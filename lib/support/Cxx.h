// The few C++ language helpers image code needs. Images are freestanding and
// cannot include the standard library, so they live here, once.
#pragma once

#include <stddef.h>

namespace oq {

template <class T> struct RemoveReference { using Type = T; };
template <class T> struct RemoveReference<T &> { using Type = T; };
template <class T> struct RemoveReference<T &&> { using Type = T; };

template <class T> constexpr typename RemoveReference<T>::Type &&Move(T &&Value) noexcept {
  return static_cast<typename RemoveReference<T>::Type &&>(Value);
}

template <class T> constexpr T &&Forward(typename RemoveReference<T>::Type &Value) noexcept {
  return static_cast<T &&>(Value);
}

template <class T> constexpr T Min(T A, T B) { return A < B ? A : B; }
template <class T> constexpr T Max(T A, T B) { return A < B ? B : A; }

}  // namespace oq

#if defined(OQ_UEFI_IMAGE)
// Placement new for images; the host gets it from the compiler's <new>.
inline void *operator new(size_t, void *Where) noexcept { return Where; }
#else
#include <new>
#endif
