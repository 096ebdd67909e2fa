/*
 * Checks which failures _CALL_TRY_ hands to its fallback: a Kovo failure runs it once, while a
 * foreign exception turns into a Kovo failure without running it. A table pairs step and fallback
 * functions, and one test runs each pair and compares how the call ended with what the fallback
 * recorded. That record is a single static object, reset before each case, since plain function
 * pointers carry no state of their own.
 */
#include "support/failure.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "kovo/core/call_try.h"

namespace {

// What the fallback saw: how often it ran, and whether the caught failure was
// still alive then (it must not be: the fallback runs after the handler).
struct FallbackLog {
  int mCalls = 0;
  bool mInsideHandler = false;
};

FallbackLog &fallback_log () {
  static FallbackLog sLog;
  return sLog;
}

void step_returns () {}
void step_fails () { dynamic_assert (1 + 1 == 3); }
void step_throws_foreign () { throw std::runtime_error ("foreign"); }
void step_throws_int () { throw 7; }

void fallback_returns () {
  fallback_log ().mCalls++;
  // current_exception is non-null while a handler is active, so null here means the caught failure
  // was already gone.
  fallback_log ().mInsideHandler = std::current_exception () != nullptr;
}
void fallback_fails () {
  // Records the call before failing, so the table can still expect one run.
  fallback_returns ();
  dynamic_assert (2 < 1);
}
void fallback_throws_foreign () {
  fallback_returns ();
  throw std::logic_error ("fallback");
}

enum class Outcome { kReturns, kKovoFailure, kForeign };

struct CallTryCase {
  const char *mName;
  void (*mTry) ();
  void (*mCatch) ();
  Outcome mOutcome;
  // The condition of the failure that leaves the guarded call.
  const char *mCondition;
  int mFallbackCalls;
};

// The row whose step returns is paired with a failing fallback, so running it by mistake would
// also break EXPECT_NO_THROW.
const CallTryCase kCases[] = {
    {"step returns: fallback never runs", step_returns, fallback_fails, Outcome::kReturns, "", 0},
    {"step fails: fallback runs once, outside the handler", step_fails, fallback_returns, Outcome::kReturns, "", 1},
    {"foreign exception: the guarded call fails itself, no fallback", step_throws_foreign, fallback_returns,
     Outcome::kKovoFailure, "false", 0},
    {"foreign non-class exception: the same", step_throws_int, fallback_returns, Outcome::kKovoFailure, "false", 0},
    {"fallback fails: its failure leaves unchanged", step_fails, fallback_fails, Outcome::kKovoFailure, "2 < 1", 1},
    {"fallback throws foreign: it leaves unchanged", step_fails, fallback_throws_foreign, Outcome::kForeign, "", 1},
};

TEST (CallTry, Table) {
  for (const auto &c : kCases) {
    SCOPED_TRACE (c.mName);
    fallback_log () = FallbackLog ();
    switch (c.mOutcome) {
      case Outcome::kReturns:
        EXPECT_NO_THROW (Kovo::_CALL_TRY_ (c.mTry, c.mCatch));
        break;
      case Outcome::kKovoFailure:
        EXPECT_FAILS (c.mCondition, Kovo::_CALL_TRY_ (c.mTry, c.mCatch));
        break;
      case Outcome::kForeign:
        EXPECT_THROW (Kovo::_CALL_TRY_ (c.mTry, c.mCatch), std::logic_error);
        break;
    }
    EXPECT_EQ (fallback_log ().mCalls, c.mFallbackCalls);
    // Also holds when the fallback never ran, as the reset left the flag false.
    EXPECT_FALSE (fallback_log ().mInsideHandler);
  }
}

TEST (CallTry, ForeignFailureNamesTheGuardedCall) {
  try {
    Kovo::_CALL_TRY_ (step_throws_foreign, fallback_returns);
    FAIL () << "did not fail";
  } catch (const Kovo::Exception &e) {
    const std::string text = e.what ();
    EXPECT_NE (text.find ("_CALL_TRY_"), std::string::npos) << text;
    EXPECT_NE (text.find (" in kovo/core/call_try.h ,"), std::string::npos) << text;
  }
}

TEST (CallTry, TakesClosuresWithCaptures) {
  int fallback = 0;
  int tried = 0;
  Kovo::_CALL_TRY_ ([&] () { tried++; }, [&] () { fallback++; });
  Kovo::_CALL_TRY_ (
      [&] () {
        tried++;
        // tried is 2 by now, so the check fails and only this second call reaches its fallback.
        dynamic_assert (tried == 0);
      },
      [&] () { fallback++; });
  EXPECT_EQ (tried, 2);
  EXPECT_EQ (fallback, 1);
}

}  // namespace
