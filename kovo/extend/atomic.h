#pragma once
// AtomicVar and AtomicPtr: the one-word atomics behind the thread-safe handles.
// Every operation is sequentially consistent; none waits or locks. The readers'
// and writers' protocols of the handles rely on that single total order.

#include <atomic>
#include <cstdint>

#include "kovo/core/dynamic_assert.h"
#include "kovo/core/tags.h"

namespace Kovo {

// A signed 64-bit counter.
class AtomicVar {
 public:
  // A word is built before any other thread can see it, so building it is no
  // atomic publication: it is initialised, not swapped in.
  AtomicVar () noexcept : mValue (0) {}

  // Initialised to the wanted value, then read back.
  explicit AtomicVar (const __int64 &value) : mValue (value) {
    const LENGTH r1x = value;
    const LENGTH r2x = mValue.load ();
    dynamic_assert (r2x == r1x);
  }

  AtomicVar (const AtomicVar &) = delete;
  AtomicVar &operator= (const AtomicVar &) = delete;

  LENGTH fetch () const { return mValue.load (); }

  // Both give the new value; the word wraps instead of overflowing.
  LENGTH increase () { return ++mValue; }
  LENGTH decrease () { return --mValue; }

  // Gives the old value.
  LENGTH exchange (const LENGTH &value) { return mValue.exchange (value); }

  // Stores value only if the word holds expect; gives the value found either way.
  LENGTH compare_exchange (const LENGTH &expect, const LENGTH &value) {
    LENGTH ret = expect;
    mValue.compare_exchange_strong (ret, value);
    return ret;
  }

 private:
  std::atomic<LENGTH> mValue;
};

// An untyped address. Everything it can name is a heap block aligned to 8, so a
// value read back that is 0 or not a multiple of 8 is no pointer and reads as null.
class AtomicPtr {
 public:
  AtomicPtr () noexcept : mWord (nullptr) {}

  // Initialised, then read back; a failed read-back ends the process.
  explicit AtomicPtr (void *const &pointer) noexcept : mWord (pointer) {
    void *const r2x = pointer;
    void *const r3x = mWord.load ();
    dynamic_assert (r3x == r2x);
  }

  AtomicPtr (const AtomicPtr &) = delete;
  AtomicPtr &operator= (const AtomicPtr &) = delete;

  void *fetch () const { return filter (mWord.load ()); }

  // Gives the old value, read by the same rule.
  void *exchange (void *const &pointer) { return filter (mWord.exchange (pointer)); }

 private:
  static void *filter (void *const &pointer) {
    const LENGTH r1x = LENGTH (reinterpret_cast<std::intptr_t> (pointer));
    if (r1x == 0 || r1x % 8 != 0)
      return nullptr;
    return pointer;
  }

  std::atomic<void *> mWord;
};

}  // namespace Kovo
