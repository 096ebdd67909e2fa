#pragma once
// MemoryBudget: whether an allocation that an input or a setting sizes can be
// had, asked before it is made. Linux grants far more than it can back and
// ends the process later, without a word; a size that cannot fit is refused
// here instead, with the caller's own condition.
//
// The bytes are a sum of products (items x bytes per item), each term and the
// sum overflow-checked: a need beyond 64 bits fits nowhere. What the machine
// gives is RuntimeProc::available_memory.

#include <cstdint>
#include <initializer_list>
#include <limits>

#include "kovo/core/tags.h"
#include "kovo/runtime/runtime_proc.h"

namespace Pavix {

class MemoryBudget {
 public:
  using LENGTH = Kovo::LENGTH;

  // Adds the product of the factors, e.g. {width, height, 4} for an image of
  // four bytes a pixel. A negative factor counts as 0: the allocation it
  // sizes is refused by its own check.
  MemoryBudget &add (const std::initializer_list<LENGTH> &factors) {
    std::uint64_t term = 1;
    for (const LENGTH &i : factors) {
      const std::uint64_t factor = i > 0 ? std::uint64_t (i) : 0;
      mBeyond = mBeyond || __builtin_mul_overflow (term, factor, &term);
    }
    mBeyond = mBeyond || __builtin_add_overflow (mBytes, term, &mBytes);
    return *this;
  }

  // The bytes summed, the largest value once they left 64 bits.
  std::uint64_t bytes () const { return mBeyond ? std::numeric_limits<std::uint64_t>::max () : mBytes; }

  // Whether the bytes fit in what the machine has left.
  bool fits () const { return fits_in (available ()); }

  bool fits_in (const std::uint64_t &limit) const { return !mBeyond && mBytes <= limit; }

  // What this process can still take (see RuntimeProc::available_memory).
  static std::uint64_t available () { return Kovo::RuntimeProc::available_memory (); }

 private:
  std::uint64_t mBytes = 0;
  bool mBeyond = false;
};

}  // namespace Pavix
