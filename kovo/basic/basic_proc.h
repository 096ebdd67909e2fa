#pragma once
// Static procedures over raw element arrays with an explicit length.

#include <cstring>
#include <type_traits>
#include <utility>

#include "kovo/core/dynamic_assert.h"

namespace Kovo {

class BasicProc {
 public:
  template <class T>
  static bool mem_equal (const T (&dst)[], const T (&src)[], const LENGTH &len) {
    dynamic_assert (len >= 0);
    if (&dst == &src)
      return true;
    for (LENGTH i = 0; i < len; i++)
      if (!(dst[i] == src[i]))
        return false;
    return true;
  }

  // 64-bit FNV-1a of the bytes, top bit cleared.
  template <class T>
  static LENGTH mem_hash (const T (&src)[], const LENGTH &len) {
    static_assert (sizeof (T) == 1, "mem_hash reads bytes");
    dynamic_assert (len >= 0);
    std::uint64_t h = 14695981039346656037ULL;
    for (LENGTH i = 0; i < len; i++) {
      h ^= std::uint64_t (static_cast<unsigned char> (src[i]));
      h *= 1099511628211ULL;
    }
    return LENGTH (h & 0x7FFFFFFFFFFFFFFFULL);
  }

  template <class T>
  static LENGTH mem_chr (const T (&src)[], const LENGTH &len, const T &value) {
    dynamic_assert (len >= 0);
    for (LENGTH i = 0; i < len; i++)
      if (src[i] == value)
        return i;
    return VAR_NONE;
  }

  template <class T>
  static LENGTH mem_rchr (const T (&src)[], const LENGTH &len, const T &value) {
    dynamic_assert (len >= 0);
    for (LENGTH i = len - 1; i >= 0; i--)
      if (src[i] == value)
        return i;
    return VAR_NONE;
  }

  // Refuses overlapping ranges instead of copying them.
  template <class T>
  static void mem_copy (T (&dst)[], const T (&src)[], const LENGTH &len) {
    dynamic_assert (len >= 0);
    if (&dst == &src)
      return;
    dynamic_assert (_ABS_ (dst - src) >= len);
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (len > 0)
        std::memcpy (dst, src, std::size_t (len) * sizeof (T));
    } else {
      for (LENGTH i = 0; i < len; i++)
        dst[i] = src[i];
    }
  }

  // Overlap-safe in both directions; owning elements are move-assigned.
  template <class T>
  static void mem_move (T (&dst)[], T (&src)[], const LENGTH &len) {
    dynamic_assert (len >= 0);
    if (&dst == &src)
      return;
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (len > 0)
        std::memmove (dst, src, std::size_t (len) * sizeof (T));
    } else if (reinterpret_cast<std::uintptr_t> (&dst) > reinterpret_cast<std::uintptr_t> (&src)) {
      for (LENGTH i = len - 1; i >= 0; i--)
        dst[i] = std::move (src[i]);
    } else {
      for (LENGTH i = 0; i < len; i++)
        dst[i] = std::move (src[i]);
    }
  }

  template <class T>
  static void mem_fill (T (&dst)[], const LENGTH &len, const T &value) {
    dynamic_assert (len >= 0);
    for (LENGTH i = 0; i < len; i++)
      dst[i] = value;
  }
};

}  // namespace Kovo
