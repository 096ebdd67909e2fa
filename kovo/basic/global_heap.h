#pragma once
// The framework heap and ScopedPtr, the owner of a fresh block until its final owner takes it.

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#ifdef KOVO_HEAP_FAULT_INJECTION
#include <atomic>
#endif

#include "kovo/core/dynamic_assert.h"

namespace Kovo {

class GlobalHeap;

// T is TEMP<X> for one object, TEMP<X>[] for an array (then the pointer
// addresses the first element). It owns raw storage, never runs X's destructor.
template <class T, class ALLOC>
class ScopedPtr {
  using ELEMENT = std::remove_extent_t<T>;

 public:
  ScopedPtr () = default;
  explicit ScopedPtr (ELEMENT *pointer) : mPointer (pointer) {}
  ScopedPtr (ScopedPtr &&that) noexcept : mPointer (std::exchange (that.mPointer, nullptr)) {}
  ScopedPtr (const ScopedPtr &) = delete;
  ScopedPtr &operator= (const ScopedPtr &) = delete;
  ~ScopedPtr () noexcept {
    if (mPointer != nullptr)
      ALLOC::free (mPointer);
    mPointer = nullptr;
  }

  ELEMENT *const &to () const & {
    dynamic_assert (mPointer != nullptr);
    return mPointer;
  }

  // Hands the block to its final owner; afterwards this releases nothing.
  ELEMENT *release () { return std::exchange (mPointer, nullptr); }

 private:
  ELEMENT *mPointer = nullptr;
};

#ifdef KOVO_HEAP_FAULT_INJECTION
namespace Private {
// Test builds only: when set to n > 0, the n-th allocation from now on fails.
inline thread_local LENGTH gHeapFaultCountdown = 0;
// Test builds only: blocks taken minus blocks given back, over all threads.
inline std::atomic<LENGTH> gHeapLiveBlocks {0};
}  // namespace Private
#endif

// The one allocator of the framework. It keeps no state; blocks come from the
// runtime heap's non-throwing allocation and go back to its release.
class GlobalHeap {
 public:
  template <class X>
  static ScopedPtr<TEMP<X>, GlobalHeap> alloc (void (&)(const ARGV<TEMP<X>> &)) {
    const auto r1x = static_cast<TEMP<X> *> (runtime_alloc (sizeof (TEMP<X>)));
    dynamic_assert (r1x != nullptr);
    ScopedPtr<TEMP<X>, GlobalHeap> ret (r1x);
    const auto r2x = LENGTH (reinterpret_cast<std::intptr_t> (r1x)) % LENGTH (alignof (X)) == 0 ? r1x : nullptr;
    dynamic_assert (r2x != nullptr);
    return ret;
  }

  template <class X>
  static ScopedPtr<TEMP<X>[], GlobalHeap> alloc (void (&)(const ARGV<TEMP<X>> &), const LENGTH &len) {
    dynamic_assert (len > 0);
    // An exact product: one that wraps, even to a positive value, reads as 0.
    LENGTH r1x = 0;
    if (__builtin_mul_overflow (len, LENGTH (sizeof (TEMP<X>)), &r1x))
      r1x = 0;
    dynamic_assert (r1x > 0);
    const auto r2x = static_cast<TEMP<X> *> (runtime_alloc (std::size_t (r1x)));
    dynamic_assert (r2x != nullptr);
    ScopedPtr<TEMP<X>[], GlobalHeap> ret (r2x);
    const auto r3x = LENGTH (reinterpret_cast<std::intptr_t> (r2x)) % LENGTH (alignof (X)) == 0 ? r2x : nullptr;
    dynamic_assert (r3x != nullptr);
    return ret;
  }

  template <class X>
  static void free (X *addr) noexcept {
#ifdef KOVO_HEAP_FAULT_INJECTION
    if (addr != nullptr)
      Private::gHeapLiveBlocks.fetch_sub (1);
#endif
    ::operator delete (static_cast<void *> (addr));
  }

 private:
  static void *runtime_alloc (std::size_t size) {
#ifdef KOVO_HEAP_FAULT_INJECTION
    if (Private::gHeapFaultCountdown > 0 && --Private::gHeapFaultCountdown == 0)
      return nullptr;
    void *const ret = ::operator new (size, std::nothrow);
    if (ret != nullptr)
      Private::gHeapLiveBlocks.fetch_add (1);
    return ret;
#else
    return ::operator new (size, std::nothrow);
#endif
  }
};

}  // namespace Kovo
