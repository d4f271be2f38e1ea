#pragma once
// An allocator whose resize() leaves new elements of plain types uninitialised. For large work
// buffers that are always written before they are read: their pages are not touched at start-up,
// so they cost neither the time of zero-filling nor resident memory until used.
#include <memory>
#include <new>
#include <vector>

namespace velox {

template <class T>
struct UninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}

  template <class U>
  void construct(U* place) noexcept {
    ::new (static_cast<void*>(place)) U;
  }
  template <class U, class... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

template <class T>
using UninitializedBuffer = std::vector<T, UninitializedAllocator<T>>;

}  // namespace velox
