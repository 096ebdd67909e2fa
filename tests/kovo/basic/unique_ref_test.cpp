// UniqueRef: a value closed exactly once by its closer, moves, and failures of the initializer and the closer.

#include "tests/support/failure.h"
#include "tests/support/probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kovo/basic/unique_ref.h"

namespace {

using Kovo::LENGTH;
using Kovo::UniqueRef;
using kovo_test::Probe;
using kovo_test::probe_log;

// Every value a closer was given, in order.
std::vector<LENGTH> &closed () {
  static std::vector<LENGTH> sClosed;
  return sClosed;
}

void close_into_log (LENGTH &value) { closed ().push_back (value); }

UniqueRef<LENGTH> opened (LENGTH value) {
  return UniqueRef<LENGTH> ([value] (LENGTH &me) { me = value; }, close_into_log);
}

class UniqueRefTest : public ::testing::Test {
 protected:
  void SetUp () override {
    closed ().clear ();
    probe_log ().reset ();
  }
};

TEST_F (UniqueRefTest, EmptyHandleClosesNothing) {
  const kovo_test::HeapBalance balance;
  {
    const UniqueRef<LENGTH> r;
    EXPECT_FALSE (r.exist ());
    EXPECT_FAILS ("exist ()", r.to ());
  }
  EXPECT_TRUE (closed ().empty ());
}

TEST_F (UniqueRefTest, DestroyingClosesOnceTheValueTheInitializerStored) {
  const kovo_test::HeapBalance balance;
  {
    const UniqueRef<LENGTH> r = opened (41);
    ASSERT_TRUE (r.exist ());
    EXPECT_EQ (r.to (), 41);
    EXPECT_TRUE (closed ().empty ());
  }
  EXPECT_EQ (closed (), std::vector<LENGTH> ({41}));
}

TEST_F (UniqueRefTest, AccessIsReadOnlyAndStable) {
  const UniqueRef<LENGTH> r = opened (5);
  static_assert (std::is_same_v<decltype (r.to ()), const LENGTH &>);
  static_assert (std::is_same_v<decltype (std::declval<UniqueRef<LENGTH> &> ().to ()), const LENGTH &>);
  static_assert (!std::is_copy_constructible_v<UniqueRef<LENGTH>> && !std::is_copy_assignable_v<UniqueRef<LENGTH>>);
  static_assert (sizeof (UniqueRef<LENGTH>) == sizeof (void *));
  EXPECT_EQ (&r.to (), &r.to ());
  // An 8-aligned value is checked against its record and handed out as is.
  EXPECT_EQ (reinterpret_cast<std::intptr_t> (&r.to ()) % 8, 0);
}

TEST_F (UniqueRefTest, MovingHandsTheValueOverAndTheSourceClosesNothing) {
  const kovo_test::HeapBalance balance;
  {
    UniqueRef<LENGTH> a = opened (1);
    const LENGTH *const value = &a.to ();
    UniqueRef<LENGTH> b (std::move (a));
    EXPECT_FALSE (a.exist ());
    EXPECT_FAILS ("exist ()", a.to ());
    EXPECT_EQ (&b.to (), value);
    UniqueRef<LENGTH> c;
    c = std::move (b);
    EXPECT_FALSE (b.exist ());
    EXPECT_EQ (&c.to (), value);
    EXPECT_TRUE (closed ().empty ());
  }
  EXPECT_EQ (closed (), std::vector<LENGTH> ({1}));
}

TEST_F (UniqueRefTest, MoveOntoAHoldingHandleClosesItsOldValueFirst) {
  const kovo_test::HeapBalance balance;
  {
    UniqueRef<LENGTH> a = opened (1);
    UniqueRef<LENGTH> b = opened (2);
    b = std::move (a);
    EXPECT_EQ (closed (), std::vector<LENGTH> ({2}));
    EXPECT_EQ (b.to (), 1);
    // Moving an empty handle on closes the value and leaves both empty.
    b = std::move (a);
    EXPECT_EQ (closed (), std::vector<LENGTH> ({2, 1}));
    EXPECT_FALSE (b.exist ());
  }
  EXPECT_EQ (closed (), std::vector<LENGTH> ({2, 1}));
}

TEST_F (UniqueRefTest, MoveOntoItselfChangesNothing) {
  UniqueRef<LENGTH> a = opened (3);
  UniqueRef<LENGTH> &alias = a;
  a = std::move (alias);
  EXPECT_TRUE (closed ().empty ());
  EXPECT_EQ (a.to (), 3);
}

TEST_F (UniqueRefTest, TheValueIsValueInitializedBeforeTheInitializerRuns) {
  LENGTH seen = -1;
  const UniqueRef<LENGTH> r ([&seen] (LENGTH &me) { seen = me; }, close_into_log);
  EXPECT_EQ (seen, 0);
  const UniqueRef<void *> h ([] (void *&) {}, [] (void *&) {});
  EXPECT_EQ (h.to (), nullptr);
}

TEST_F (UniqueRefTest, ClosesAFileDescriptorItOwns) {
  int fd = -1;
  {
    const UniqueRef<void *> file (
        [&fd] (void *&me) {
          fd = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);
          me = reinterpret_cast<void *> (std::intptr_t (fd));
        },
        [] (void *&me) { ::close (int (reinterpret_cast<std::intptr_t> (me))); });
    ASSERT_GE (fd, 0);
    EXPECT_NE (::fcntl (fd, F_GETFD), -1);
  }
  EXPECT_EQ (::fcntl (fd, F_GETFD), -1);
  EXPECT_EQ (errno, EBADF);
}

// An empty closer would fail at release, where nothing may fail: it is refused up front.
TEST_F (UniqueRefTest, AnEmptyCloserIsRefusedBeforeTheInitializerRuns) {
  const kovo_test::HeapBalance balance;
  int initialized = 0;
  const auto init = [&initialized] (LENGTH &) { initialized++; };
  void (*const no_function) (LENGTH &) = nullptr;
  EXPECT_FAILS ("r2x.exist ()", UniqueRef<LENGTH> (init, nullptr));
  EXPECT_FAILS ("r2x.exist ()", UniqueRef<LENGTH> (init, no_function));
  EXPECT_FAILS ("r2x.exist ()", UniqueRef<LENGTH> (init, Kovo::Function<void (LENGTH &)> ()));
  EXPECT_EQ (initialized, 0);
}

TEST_F (UniqueRefTest, AFailingInitializerLeavesNothingAndNeverCloses) {
  const kovo_test::HeapBalance balance;
  UniqueRef<LENGTH> keep = opened (9);
  EXPECT_FAILS ("me < 0", keep = UniqueRef<LENGTH> ([] (LENGTH &me) { dynamic_assert (me < 0); }, close_into_log));
  EXPECT_THROW (keep = UniqueRef<LENGTH> ([] (LENGTH &) { throw std::runtime_error ("x"); }, close_into_log),
                std::runtime_error);
  EXPECT_TRUE (closed ().empty ());
  EXPECT_EQ (keep.to (), 9);
}

// The maker fails at each of its steps in turn (each heap block, each value
// construction) until it succeeds; every failure gives back all it took.
TEST_F (UniqueRefTest, MakerUnwindsAtEveryStep) {
  const auto make = [] () {
    return UniqueRef<Probe> ([] (Probe &me) { me = Probe (7); }, [] (Probe &me) { me.mPayload = -1; });
  };
  int heap_failures = 0;
  for (LENGTH n = 1;; n++) {
    const kovo_test::HeapBalance balance;
    const kovo_test::HeapFault fault (n);
    try {
      const UniqueRef<Probe> r = make ();
      EXPECT_EQ (r.to ().mId, 7);
      break;
    } catch (const Kovo::Exception &e) {
      EXPECT_EQ (kovo_test::condition_of (e.what ()), "r1x != nullptr");
      heap_failures++;
    }
    ASSERT_LT (n, 16);
  }
  EXPECT_GE (heap_failures, 1);
  EXPECT_EQ (probe_log ().mLive, 0);
  // The value is built twice: value-initialised in the holder, then the initializer's copy.
  for (int at = 1; at <= 2; at++) {
    SCOPED_TRACE (at);
    const kovo_test::HeapBalance balance;
    probe_log ().reset ();
    probe_log ().mFailAt = at;
    EXPECT_FAILS ("log.mConstructions != log.mFailAt", make ());
    EXPECT_EQ (probe_log ().mLive, 0);
  }
  // The second failure came after the holder was built: it was taken down without its closer.
  EXPECT_EQ (probe_log ().mEvents, std::vector<std::string> ({"+0", "-0"}));
}

// --- The release must not fail: a closer that throws ends the process. ---

void closer_fails (LENGTH &me) { dynamic_assert (me < 0); }
void closer_throws_foreign (LENGTH &) { throw std::runtime_error ("foreign"); }

// Prints the exception that reached terminate, so the death can be told apart.
// An exception raised inside a handler reaches terminate while still being
// unwound; the runtime does not show it as current then.
[[noreturn]] void report_and_abort () {
  if (const std::exception_ptr e = std::current_exception ()) {
    try {
      std::rethrow_exception (e);
    } catch (const Kovo::Exception &failure) {
      std::fprintf (stderr, "terminated by: %s\n", failure.what ());
    } catch (...) {
      std::fprintf (stderr, "terminated by a foreign exception\n");
    }
  } else {
    std::fprintf (stderr, "terminated by an exception in flight\n");
  }
  std::abort ();
}

void die_in_destructor (void (*closer) (LENGTH &)) {
  std::set_terminate (report_and_abort);
  const UniqueRef<LENGTH> r ([] (LENGTH &me) { me = 1; }, closer);
}

void die_in_move_assignment (void (*closer) (LENGTH &)) {
  std::set_terminate (report_and_abort);
  UniqueRef<LENGTH> r ([] (LENGTH &me) { me = 1; }, closer);
  r = UniqueRef<LENGTH> ();
  std::fprintf (stderr, "move assignment returned\n");
}

void die_while_unwinding (void (*closer) (LENGTH &)) {
  std::set_terminate (report_and_abort);
  try {
    const UniqueRef<LENGTH> r ([] (LENGTH &me) { me = 1; }, closer);
    throw std::runtime_error ("unwinding");
  } catch (const std::runtime_error &) {
    std::fprintf (stderr, "unwinding was caught\n");
  }
}

struct DeathCase {
  const char *mName;
  void (*mRelease) (void (*) (LENGTH &));
  void (*mCloser) (LENGTH &);
  // The failure that ends the process: the destructor's fallback, or the guarded call's own.
  const char *mPattern;
};

constexpr char FALLBACK_DEATH[] = "terminated by: dynamic_assert failed : false : at .*~UniqueRef.* in kovo/basic/unique_ref.h ,";
// Raised inside the guarded call's handler, it may reach terminate unseen.
constexpr char GUARD_DEATH[] =
    "terminated by( an exception in flight|: dynamic_assert failed : false : at .*_CALL_TRY_.* in kovo/core/call_try.h ,)";

const DeathCase DEATHS[] = {
    {"destructor, closer fails", die_in_destructor, closer_fails, FALLBACK_DEATH},
    {"destructor, closer throws foreign", die_in_destructor, closer_throws_foreign, GUARD_DEATH},
    {"move assignment, closer fails", die_in_move_assignment, closer_fails, FALLBACK_DEATH},
    {"move assignment, closer throws foreign", die_in_move_assignment, closer_throws_foreign, GUARD_DEATH},
    {"unwinding, closer fails", die_while_unwinding, closer_fails, "terminated by"},
    {"unwinding, closer throws foreign", die_while_unwinding, closer_throws_foreign, "terminated by"},
};

TEST (UniqueRefDeathTest, AFailingCloserEndsTheProcess) {
  GTEST_FLAG_SET (death_test_style, "threadsafe");
  for (const auto &c : DEATHS) {
    SCOPED_TRACE (c.mName);
    EXPECT_DEATH (c.mRelease (c.mCloser), c.mPattern);
  }
}

}  // namespace
