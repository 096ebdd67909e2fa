#pragma once
// HugePageAllocator: the allocator of the tree's large arrays. A block of 2 MiB
// or more starts on a 2 MiB boundary and asks the kernel for transparent huge
// pages, so that a walk through a tree of a million triangles, which touches
// a new page at almost every node, does not also miss the TLB every time.

#include <cstddef>
#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace acc {

template <class T>
class HugePageAllocator {
 public:
  using value_type = T;

  HugePageAllocator () = default;

  template <class U>
  HugePageAllocator (const HugePageAllocator<U> &) {}

  T *allocate (const std::size_t &n) {
    // Rounding up to whole huge pages must not pass the largest object size.
    if (n > (std::size_t (PTRDIFF_MAX) - HUGE_PAGE_SIZE) / sizeof (T))
      throw std::bad_array_new_length ();
    const std::size_t bytes = n * sizeof (T);
    if (bytes < HUGE_PAGE_SIZE)
      return static_cast<T *> (::operator new (bytes, std::align_val_t (alignment ())));
    const std::size_t rounded = (bytes + HUGE_PAGE_SIZE - 1) / HUGE_PAGE_SIZE * HUGE_PAGE_SIZE;
    void *const ret = ::operator new (rounded, std::align_val_t (HUGE_PAGE_SIZE));
#ifdef MADV_HUGEPAGE
    // Only a hint: without huge pages the block works the same.
    ::madvise (ret, rounded, MADV_HUGEPAGE);
#endif
    return static_cast<T *> (ret);
  }

  void deallocate (T *const p, const std::size_t &n) noexcept {
    const std::size_t bytes = n * sizeof (T);
    if (bytes < HUGE_PAGE_SIZE)
      ::operator delete (p, std::align_val_t (alignment ()));
    else
      ::operator delete (p, std::align_val_t (HUGE_PAGE_SIZE));
  }

  friend bool operator== (const HugePageAllocator &, const HugePageAllocator &) { return true; }

 private:
  static constexpr std::size_t HUGE_PAGE_SIZE = std::size_t (2) << 20;

  static constexpr std::size_t alignment () {
    return alignof (T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__ ? alignof (T) : __STDCPP_DEFAULT_NEW_ALIGNMENT__;
  }
};

}  // namespace acc
