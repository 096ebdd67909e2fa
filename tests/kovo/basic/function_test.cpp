// Function: the type-erased callable, its captures and moves, calls that fail and concurrent calls.

#include "kovo/basic/function.h"

#include <atomic>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "tests/support/failure.h"
#include "tests/support/probe.h"

namespace {

using Kovo::Function;
using Kovo::LENGTH;
using kovo_test::heap_live_blocks;
using kovo_test::Probe;
using kovo_test::probe_log;

using Step = Function<LENGTH (const LENGTH &)>;

static_assert (sizeof (Step) == 2 * sizeof (void *), "a holder word and a plain function word");
static_assert (!std::is_copy_constructible_v<Step> && !std::is_copy_assignable_v<Step>);
static_assert (std::is_nothrow_move_constructible_v<Step> && std::is_nothrow_move_assignable_v<Step>);

class FunctionTest : public ::testing::Test {
 protected:
  void SetUp () override { probe_log ().reset (); }
  void TearDown () override { EXPECT_EQ (probe_log ().mLive, 0); }
};

LENGTH add_one (const LENGTH &a) { return a + 1; }
LENGTH add_hundred (const LENGTH &a) { return a + 100; }

// Without state, and convertible to the plain function: which of the two runs tells the paths apart.
struct TwoFaced {
  operator Step::PROC () const { return add_hundred; }
  LENGTH operator() (const LENGTH &a) const { return a + 200; }
};

struct StepCase {
  const char *mName;
  Step (*mMake) ();
  bool mExist;
  // Framework heap blocks the Function keeps.
  LENGTH mBlocks;
  // The plain function that to () gives, or null when it fails.
  Step::PROC mPlain;
  // invoke (5), when the Function exists.
  LENGTH mResult;
};

const StepCase STEP_CASES[] = {
    {"empty", [] () { return Step (); }, false, 0, nullptr, 0},
    {"null plain function", [] () { return Step (Step::PROC (nullptr)); }, false, 0, nullptr, 0},
    {"plain function: no holder", [] () { return Step (add_one); }, true, 0, add_one, 6},
    {"converting object: holder and plain function, the plain one runs", [] () { return Step (TwoFaced ()); }, true,
     1, add_hundred, 105},
    {"stateless lambda of another signature: held only", [] () { return Step ([] (LENGTH a) { return a * 3; }); },
     true, 1, nullptr, 15},
    {"lambda with captures: held only",
     [] () { return Step ([k = LENGTH (37)] (const LENGTH &a) { return a + k; }); }, true, 1, nullptr, 42},
};

void expect_state (const Step &f, const StepCase &c) {
  EXPECT_EQ (f.exist (), c.mExist);
  if (c.mExist) {
    EXPECT_EQ (f.invoke (5), c.mResult);
    EXPECT_EQ (f.invoke (5), c.mResult);
  } else {
    EXPECT_FAILS ("exist ()", f.invoke (5));
  }
  if (c.mPlain != nullptr)
    EXPECT_EQ (&f.to (), c.mPlain);
  else
    EXPECT_FAILS ("mFunction != nullptr", f.to ());
}

// Every way to build one, across both moves: the state travels whole, the
// source is left empty, and the holder is allocated once and freed once.
TEST_F (FunctionTest, StatesAcrossMoves) {
  for (const auto &c : STEP_CASES) {
    SCOPED_TRACE (c.mName);
    const kovo_test::HeapBalance balance;
    const LENGTH blocks = heap_live_blocks ();
    {
      Step built = c.mMake ();
      EXPECT_EQ (heap_live_blocks (), blocks + c.mBlocks);
      expect_state (built, c);

      Step constructed (std::move (built));
      expect_state (built, STEP_CASES[0]);
      expect_state (constructed, c);

      Step assigned (add_one);
      assigned = std::move (constructed);
      expect_state (constructed, STEP_CASES[0]);
      expect_state (assigned, c);

      Step &alias = assigned;
      assigned = std::move (alias);
      expect_state (assigned, c);
      EXPECT_EQ (heap_live_blocks (), blocks + c.mBlocks);
    }
  }
}

// A holder with a value capture, as node bodies and worker jobs are built.
TEST_F (FunctionTest, CapturesAreCopiedInOnceAndReleasedWithTheFunction) {
  const kovo_test::HeapBalance balance;
  const LENGTH blocks = heap_live_blocks ();
  LENGTH seen = 0;
  {
    Function<void ()> body;
    {
      auto lambda = [probe = Probe (1), &seen] () { seen = probe.mId + probe.mPayload; };
      body = Function<void ()> (std::move (lambda));
    }
    EXPECT_EQ (heap_live_blocks (), blocks + 1);
    Function<void ()> moved (std::move (body));
    Function<void ()> assigned;
    assigned = std::move (moved);
    assigned.invoke ();
    EXPECT_EQ (seen, 1);
    EXPECT_EQ (probe_log ().mEvents, std::vector<std::string> ({"+1", "+1", "-1"}));
  }
  EXPECT_EQ (probe_log ().mEvents, std::vector<std::string> ({"+1", "+1", "-1", "-1"}));
  EXPECT_EQ (heap_live_blocks (), blocks);
}

struct TwoProbes {
  Probe mFirst;
  Probe mSecond;
  void operator() () const {}
};

// Replacing a held callable destroys it, its state in reverse order, and frees
// its block before the new one is in place; overwriting a plain one frees nothing.
TEST_F (FunctionTest, MoveAssignmentReleasesTheOldHolderFirst) {
  const kovo_test::HeapBalance balance;
  const LENGTH blocks = heap_live_blocks ();
  Function<void ()> target (TwoProbes {Probe (1), Probe (2)});
  Function<void ()> source (TwoProbes {Probe (3), Probe (4)});
  probe_log ().mEvents.clear ();
  target = std::move (source);
  EXPECT_EQ (probe_log ().mEvents, std::vector<std::string> ({"-2", "-1"}));
  EXPECT_EQ (heap_live_blocks (), blocks + 1);
  target = Function<void ()> ([] () {});
  EXPECT_EQ (probe_log ().mEvents, std::vector<std::string> ({"-2", "-1", "-4", "-3"}));
  EXPECT_EQ (heap_live_blocks (), blocks + 1);
  target = Function<void ()> (Function<void ()>::PROC (nullptr));
  EXPECT_FALSE (target.exist ());
  EXPECT_EQ (heap_live_blocks (), blocks);
}

// The source may live inside the callable that the assignment destroys: it is
// taken before the old holder goes.
Function<void ()> *gInner = nullptr;
LENGTH gInnerCalls = 0;

struct Outer {
  Function<void ()> mInner;
  void operator() () { gInner = &mInner; }
};

TEST_F (FunctionTest, SourceOwnedByTheReplacedCallable) {
  const kovo_test::HeapBalance balance;
  Function<void ()> f (Outer {Function<void ()> ([] () { gInnerCalls++; })});
  f.invoke ();
  ASSERT_NE (gInner, nullptr);
  f = std::move (*gInner);
  gInner = nullptr;
  f.invoke ();
  EXPECT_EQ (gInnerCalls, 1);
}

// The record that keeps a body may move while the body runs (a node list that
// grows): invoke reads nothing of the Function once the call has started.
TEST_F (FunctionTest, TheFunctionMayMoveWhileItsCallableRuns) {
  const kovo_test::HeapBalance balance;
  Function<void ()> keeper;
  LENGTH calls = 0;
  Function<void ()> body;
  body = Function<void ()> ([&body, &keeper, &calls] () {
    if (body.exist ())
      keeper = std::move (body);
    calls++;
  });
  body.invoke ();
  EXPECT_FALSE (body.exist ());
  keeper.invoke ();
  EXPECT_EQ (calls, 2);
}

// A callable that fails leaves its Function as it was; the next call runs it again.
TEST_F (FunctionTest, AFailingCallLeavesTheFunctionIntact) {
  LENGTH calls = 0;
  const Function<void (const LENGTH &)> job ([&calls] (const LENGTH &item) {
    calls++;
    dynamic_assert (item != 3);
  });
  EXPECT_FAILS ("item != 3", job.invoke (3));
  job.invoke (4);
  EXPECT_EQ (calls, 2);
}

void widen (LENGTH &out, const LENGTH &in) { out = in * 10; }

// References reach the callable as references, on both paths.
TEST_F (FunctionTest, ArgumentsPassAsReceived) {
  using Widen = Function<void (LENGTH &, const LENGTH &)>;
  const LENGTH *address = nullptr;
  const Widen held ([&address] (LENGTH &out, const LENGTH &in) {
    address = &in;
    out = in * 10;
  });
  const Widen plain (widen);
  LENGTH out = 0;
  const LENGTH in = 4;
  held.invoke (out, in);
  EXPECT_EQ (address, &in);
  EXPECT_EQ (out, 40);
  out = 0;
  plain.invoke (out, in);
  EXPECT_EQ (out, 40);
}

// A large capture arrives in its holder unchanged.
TEST_F (FunctionTest, LargeCapturedState) {
  LENGTH table[64];
  for (LENGTH i = 0; i < 64; i++)
    table[i] = i * i;
  LENGTH sum = 0;
  const Function<void (const LENGTH &)> job ([table, &sum] (const LENGTH &item) { sum += table[item]; });
  for (LENGTH i = 0; i < 64; i++)
    job.invoke (i);
  EXPECT_EQ (sum, 85344);
}

// The holder reports its callable: not read-only, its address, its type's identity and layout.
TEST_F (FunctionTest, HolderReferenceRecord) {
  LENGTH k = 2;
  const auto lambda = [&k, m = LENGTH (3)] () { k += m; };
  const auto stateless = [] () {};
  using L = std::remove_const_t<decltype (lambda)>;
  using S = std::remove_const_t<decltype (stateless)>;
  Function<void ()>::Private::ImplHolder<L> held (lambda);
  Function<void ()>::Private::ImplHolder<S> bare (stateless);
  const Kovo::Reference record = held.reference ();
  EXPECT_EQ (record.mConst, 0);
  EXPECT_EQ (record.mTypeMid, Kovo::Class<L>::mid ());
  EXPECT_EQ (record.mTypeABI.mAlign, 8);
  EXPECT_EQ (record.mTypeABI.mSize, 16);
  Kovo::SafeReference<L> {record}.to () ();
  EXPECT_EQ (k, 5);
  held.invoke ();
  EXPECT_EQ (k, 8);
  // Only the layout is compared: another closure of that layout passes, one of another layout does not.
  const auto twin = [&k, m = LENGTH (0)] () { k -= m; };
  EXPECT_NO_THROW (Kovo::SafeReference<std::remove_const_t<decltype (twin)>> {record});
  EXPECT_FAILS ("r1x", Kovo::SafeReference<S> {record});
  // A stateless callable is 1-aligned: only the null test remains.
  const Kovo::Reference bare_record = bare.reference ();
  EXPECT_EQ (bare_record.mTypeABI.mAlign, 1);
  EXPECT_NO_THROW (Kovo::SafeReference<S> {bare_record});
}

// Building unwinds whole: no block for the holder, or a copy of the state that
// fails part way (the copies made so far are destroyed, the block is freed).
TEST_F (FunctionTest, FailedBuildLeavesNothing) {
  const kovo_test::HeapBalance balance;
  const TwoProbes callee {Probe (1), Probe (2)};
  {
    const kovo_test::HeapFault fault (1);
    EXPECT_FAILS ("r1x != nullptr", Function<void ()> {callee});
  }
  EXPECT_EQ (probe_log ().mEvents, std::vector<std::string> ({"+1", "+2"}));
  probe_log ().mFailAt = 4;
  EXPECT_FAILS ("log.mConstructions != log.mFailAt", Function<void ()> {callee});
  EXPECT_EQ (probe_log ().mEvents, std::vector<std::string> ({"+1", "+2", "+1", "-1"}));
  EXPECT_EQ (probe_log ().mLive, 2);
}

// The worker pool's workers invoke the one job Function at the same time.
TEST_F (FunctionTest, ConcurrentInvocations) {
  std::atomic<LENGTH> total {0};
  const Function<void (const LENGTH &)> job ([&total] (const LENGTH &item) { total.fetch_add (item); });
  std::vector<std::thread> workers;
  for (LENGTH t = 0; t < 4; t++)
    workers.emplace_back ([&job] () {
      for (LENGTH i = 1; i <= 1000; i++)
        job.invoke (i);
    });
  for (auto &w : workers)
    w.join ();
  EXPECT_EQ (total.load (), 4 * 500500);
}

}  // namespace
