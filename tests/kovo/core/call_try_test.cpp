// The guarded call: which failures it turns into what, and the actions it runs in place.

#include "tests/support/failure.h"

#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>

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
// The thread library's own error, as an unlock that fails raises it.
void step_throws_system_error () { throw std::system_error (std::make_error_code (std::errc::operation_not_permitted)); }
void fails_deeper (int depth) {
  if (depth > 0)
    fails_deeper (depth - 1);
  else
    dynamic_assert (depth > 0);
}
void step_fails_deep () { fails_deeper (4); }

void fallback_returns () {
  fallback_log ().mCalls++;
  fallback_log ().mInsideHandler = std::current_exception () != nullptr;
}
void fallback_fails () {
  fallback_returns ();
  dynamic_assert (2 < 1);
}
void fallback_throws_foreign () {
  fallback_returns ();
  throw std::logic_error ("fallback");
}

// An inner guarded call whose fallback fails: the outer call takes that failure.
void step_inner_fallback_fails () { Kovo::_CALL_TRY_ (step_fails, fallback_fails); }

enum class Outcome { RETURNS, KOVO_FAILURE, FOREIGN };

struct CallTryCase {
  const char *mName;
  void (*mTry) ();
  void (*mCatch) ();
  Outcome mOutcome;
  // The condition of the failure that leaves the guarded call.
  const char *mCondition;
  int mFallbackCalls;
};

const CallTryCase CASES[] = {
    {"step returns: fallback never runs", step_returns, fallback_fails, Outcome::RETURNS, "", 0},
    {"step fails: fallback runs once, outside the handler", step_fails, fallback_returns, Outcome::RETURNS, "", 1},
    {"foreign exception: the guarded call fails itself, no fallback", step_throws_foreign, fallback_returns,
     Outcome::KOVO_FAILURE, "false", 0},
    {"foreign non-class exception: the same", step_throws_int, fallback_returns, Outcome::KOVO_FAILURE, "false", 0},
    {"thread library error: the same", step_throws_system_error, fallback_returns, Outcome::KOVO_FAILURE, "false", 0},
    {"step fails deep in its calls: fallback runs once", step_fails_deep, fallback_returns, Outcome::RETURNS, "", 1},
    {"inner guarded call's fallback fails: the outer fallback runs", step_inner_fallback_fails, fallback_returns,
     Outcome::RETURNS, "", 2},
    {"fallback fails: its failure leaves unchanged", step_fails, fallback_fails, Outcome::KOVO_FAILURE, "2 < 1", 1},
    {"fallback throws foreign: it leaves unchanged", step_fails, fallback_throws_foreign, Outcome::FOREIGN, "", 1},
};

TEST (CallTry, Table) {
  for (const auto &c : CASES) {
    SCOPED_TRACE (c.mName);
    fallback_log () = FallbackLog ();
    switch (c.mOutcome) {
      case Outcome::RETURNS:
        EXPECT_NO_THROW (Kovo::_CALL_TRY_ (c.mTry, c.mCatch));
        break;
      case Outcome::KOVO_FAILURE:
        EXPECT_FAILS (c.mCondition, Kovo::_CALL_TRY_ (c.mTry, c.mCatch));
        break;
      case Outcome::FOREIGN:
        EXPECT_THROW (Kovo::_CALL_TRY_ (c.mTry, c.mCatch), std::logic_error);
        break;
    }
    EXPECT_EQ (fallback_log ().mCalls, c.mFallbackCalls);
    EXPECT_FALSE (fallback_log ().mInsideHandler);
  }
}

TEST (CallTry, ForeignFailureNamesTheGuardedCall) {
  try {
    Kovo::_CALL_TRY_ (step_throws_foreign, fallback_returns);
    FAIL () << "did not fail";
  } catch (const Kovo::Exception &e) {
    const std::string text = e.what ();
    // The instance, with its two action types and its two rvalue parameters, then the place.
    EXPECT_EQ (text.rfind ("dynamic_assert failed : false : at void Kovo::_CALL_TRY_", 0), 0u) << text;
    EXPECT_NE (text.find ("CATCH"), std::string::npos) << text;
    EXPECT_NE (text.find ("&&"), std::string::npos) << text;
    EXPECT_NE (text.find ("TRY = void (&)()"), std::string::npos) << text;
    const auto at = text.rfind (" in kovo/core/call_try.h ,");
    ASSERT_NE (at, std::string::npos) << text;
    const std::string line = text.substr (at + std::strlen (" in kovo/core/call_try.h ,"));
    EXPECT_FALSE (line.empty ());
    EXPECT_EQ (line.find_first_not_of ("0123456789"), std::string::npos) << text;
  }
}

// An action that may be neither copied nor moved, and is callable as an lvalue only.
struct PinnedAction {
  int mCalls = 0;
  bool mFails = false;
  PinnedAction () = default;
  PinnedAction (const PinnedAction &) = delete;
  PinnedAction &operator= (const PinnedAction &) = delete;
  void operator() () & {
    mCalls++;
    dynamic_assert (!mFails);
  }
};

TEST (CallTry, CallsTheActionsInPlace) {
  PinnedAction step;
  PinnedAction fallback;
  step.mFails = true;
  Kovo::_CALL_TRY_ (step, fallback);
  EXPECT_EQ (step.mCalls, 1);
  EXPECT_EQ (fallback.mCalls, 1);
  // Rvalues are called in place as well, as lvalues.
  Kovo::_CALL_TRY_ (PinnedAction (), std::move (fallback));
  EXPECT_EQ (fallback.mCalls, 1);
  // What the step returns is dropped.
  Kovo::_CALL_TRY_ ([] () { return 7; }, [] () {});
}

TEST (CallTry, TakesClosuresWithCaptures) {
  int fallback = 0;
  int tried = 0;
  Kovo::_CALL_TRY_ ([&] () { tried++; }, [&] () { fallback++; });
  Kovo::_CALL_TRY_ (
      [&] () {
        tried++;
        dynamic_assert (tried == 0);
      },
      [&] () { fallback++; });
  EXPECT_EQ (tried, 2);
  EXPECT_EQ (fallback, 1);
}

}  // namespace
