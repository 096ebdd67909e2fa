#pragma once
// Test support: expect a dynamic_assert failure with an exact condition, and
// make the n-th heap allocation fail.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kovo/core/dynamic_assert.h"
#include "kovo/basic/global_heap.h"

namespace kovo_test {

inline constexpr char FAILURE_PREFIX[] = "dynamic_assert failed : ";

// The condition part of a failure text: between the prefix and " : at ".
inline std::string condition_of (const char *text) {
  std::string s (text);
  if (s.rfind (FAILURE_PREFIX, 0) != 0)
    return "<no failure prefix: " + s + ">";
  const auto end = s.find (" : at ", sizeof (FAILURE_PREFIX) - 1);
  if (end == std::string::npos)
    return "<no signature: " + s + ">";
  return s.substr (sizeof (FAILURE_PREFIX) - 1, end - (sizeof (FAILURE_PREFIX) - 1));
}

// Runs fn and expects a failure with the exact condition; `more` then says
// whether the failure tells the rest (an AssertionResult of the exception and
// its condition).
template <class F, class MORE>
::testing::AssertionResult fails_then (F &&fn, const char *condition, MORE &&more) {
  try {
    fn ();
  } catch (const Kovo::Exception &e) {
    const auto got = condition_of (e.what ());
    if (got != condition)
      return ::testing::AssertionFailure () << "failed with \"" << got << "\" instead of \"" << condition
                                            << "\"; text: " << e.what ();
    return more (e, got);
  }
  return ::testing::AssertionFailure () << "did not fail; expected \"" << condition << "\"";
}

template <class F>
::testing::AssertionResult fails_with (F &&fn, const char *condition) {
  return fails_then (fn, condition,
                     [] (const Kovo::Exception &, const std::string &) { return ::testing::AssertionSuccess (); });
}

// As fails_with, and the failure names the file: its path and the system's reason.
template <class F>
::testing::AssertionResult fails_naming (F &&fn, const char *condition, const std::string &path,
                                         const std::string &reason) {
  return fails_then (fn, condition, [&] (const Kovo::Exception &e, const std::string &got) {
    if (e.path () == nullptr || e.reason () == nullptr)
      return ::testing::AssertionFailure () << "\"" << got << "\" names no file";
    if (e.path () != path || e.reason () != reason)
      return ::testing::AssertionFailure () << "\"" << got << "\" names " << e.path () << ": " << e.reason ()
                                            << " instead of " << path << ": " << reason;
    return ::testing::AssertionSuccess ();
  });
}

// As fails_with, and the failure gives the reason but names no file yet, as a
// parser's does.
template <class F>
::testing::AssertionResult fails_saying (F &&fn, const char *condition, const std::string &reason) {
  return fails_then (fn, condition, [&] (const Kovo::Exception &e, const std::string &got) {
    if (e.path () != nullptr || e.reason () == nullptr || e.reason () != reason)
      return ::testing::AssertionFailure () << "\"" << got << "\" names " << (e.path () ? e.path () : "no file")
                                            << ", saying " << (e.reason () ? e.reason () : "nothing") << " instead of "
                                            << reason;
    return ::testing::AssertionSuccess ();
  });
}

#ifdef KOVO_HEAP_FAULT_INJECTION
// While alive, the n-th allocation from the framework heap (counting from 1) fails.
class HeapFault {
 public:
  explicit HeapFault (Kovo::LENGTH n) { Kovo::Private::gHeapFaultCountdown = n; }
  ~HeapFault () { Kovo::Private::gHeapFaultCountdown = 0; }
  HeapFault (const HeapFault &) = delete;
  HeapFault &operator= (const HeapFault &) = delete;
};

// Blocks of the framework heap that are taken and not yet given back.
inline Kovo::LENGTH heap_live_blocks () { return Kovo::Private::gHeapLiveBlocks.load (); }

// Checks at the end of a scope that every block taken inside it was given back.
class HeapBalance {
 public:
  HeapBalance () : mStart (heap_live_blocks ()) {}
  ~HeapBalance () { EXPECT_EQ (heap_live_blocks (), mStart) << "framework heap blocks left behind"; }
  HeapBalance (const HeapBalance &) = delete;
  HeapBalance &operator= (const HeapBalance &) = delete;

 private:
  Kovo::LENGTH mStart;
};
#endif

}  // namespace kovo_test

// EXPECT_FAILS ("cond", statements...): the statements raise a failure with exactly that condition.
#define EXPECT_FAILS(condition, ...) EXPECT_TRUE (::kovo_test::fails_with ([&] () { __VA_ARGS__; }, condition))

// EXPECT_FAILS_NAMING ("cond", path, reason, statements...): as EXPECT_FAILS, naming path and reason.
#define EXPECT_FAILS_NAMING(condition, path, reason, ...) \
  EXPECT_TRUE (::kovo_test::fails_naming ([&] () { __VA_ARGS__; }, condition, path, reason))

// EXPECT_FAILS_SAYING ("cond", reason, statements...): as EXPECT_FAILS, with that reason and no file.
#define EXPECT_FAILS_SAYING(condition, reason, ...) \
  EXPECT_TRUE (::kovo_test::fails_saying ([&] () { __VA_ARGS__; }, condition, reason))
