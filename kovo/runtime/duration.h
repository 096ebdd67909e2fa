/*
 * Wraps one tick count in a runtime record that callers reach through a forwarding handle. Each
 * unit getter converts the whole span by one division or multiplication, while adding or
 * subtracting builds a new record and leaves both operands unchanged.
 */
#pragma once
// Duration: an immutable, signed span of time in 100-nanosecond ticks.

#include "kovo/core/tags.h"
#include "kovo/runtime/runtime_handle.h"

namespace Kovo {

class Duration {
 public:
  class Abstract : public Interface {
   public:
    virtual Reference reference () const = 0;
    virtual LENGTH hours () const = 0;
    virtual LENGTH minutes () const = 0;
    virtual LENGTH seconds () const = 0;
    virtual LENGTH milliseconds () const = 0;
    virtual LENGTH microseconds () const = 0;
    virtual LENGTH nanoseconds () const = 0;
    virtual Duration add (const Duration &that) const = 0;
    virtual Duration sub (const Duration &that) const = 0;
  };

  struct Private {
    // Only declared here, because its inline bodies create Duration values and so need the outer
    // class complete.
    class Implement;
  };

  explicit Duration (const LENGTH &ticks);

  LENGTH hours () const { return mThis.to ().hours (); }
  LENGTH minutes () const { return mThis.to ().minutes (); }
  LENGTH seconds () const { return mThis.to ().seconds (); }
  LENGTH milliseconds () const { return mThis.to ().milliseconds (); }
  LENGTH microseconds () const { return mThis.to ().microseconds (); }
  LENGTH nanoseconds () const { return mThis.to ().nanoseconds (); }
  Duration add (const Duration &that) const { return mThis.to ().add (that); }
  Duration sub (const Duration &that) const { return mThis.to ().sub (that); }

  StrongRef<Abstract> mThis;
};

class Duration::Private::Implement final : public Duration::Abstract {
 public:
  explicit Implement (const LENGTH &ticks) : mTicks (ticks) {}

  // A duration has no mutable side: only the const record exists.
  static const Implement &from (const Duration &that) { return runtime_from<Implement> (that); }

  Reference reference () const override { return runtime_reference (*this, true); }

  // Hours and minutes are 32-bit counts, returned widened.
  LENGTH hours () const override { return LENGTH (std::int32_t (mTicks / 36000000000)); }
  LENGTH minutes () const override { return LENGTH (std::int32_t (mTicks / 600000000)); }
  // Division drops the remainder towards zero, and the result is the whole span, not a clock
  // field: 54000000000 ticks read as 1 hour, 90 minutes or 5400 seconds, and -15000000 ticks as -1
  // second.
  LENGTH seconds () const override { return mTicks / 10000000; }
  LENGTH milliseconds () const override { return mTicks / 10000; }
  LENGTH microseconds () const override { return mTicks / 10; }
  // The product must fit LENGTH, which limits this getter to spans of about 292 years either way.
  LENGTH nanoseconds () const override { return mTicks * 100; }

  Duration add (const Duration &that) const override { return Duration (mTicks + from (that).mTicks); }
  Duration sub (const Duration &that) const override { return Duration (mTicks - from (that).mTicks); }

  // UniqueLock's timed wait reads this directly and takes zero or a negative count as already
  // expired.
  const LENGTH mTicks;
};

// Defined after Implement, since making the record needs its full definition.
inline Duration::Duration (const LENGTH &ticks)
    : mThis (runtime_make<Private::Implement, Abstract> (ticks)) {}

}  // namespace Kovo
