// SharedRef: the shared count, the one value every share sees, its release and a failed make.

#include "kovo/basic/shared_ref.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "kovo/basic/buffer.h"
#include "tests/support/failure.h"
#include "tests/support/probe.h"

namespace {

using Kovo::LENGTH;
using Kovo::SharedRef;
using kovo_test::Probe;
using kovo_test::probe_log;
using Events = std::vector<std::string>;

// The holder keeps its table pointer, the value and then the count.
static_assert (sizeof (SharedRef<Probe>::Private::PureHolder) == 8 + sizeof (Probe) + 8);
static_assert (sizeof (SharedRef<Probe>) == sizeof (void *));

// The count of the holder behind a handle, found right after the value.
template <class T>
LENGTH &count_of (const SharedRef<T> &that) {
  constexpr std::size_t COUNT_OFFSET = (sizeof (T) + sizeof (LENGTH) - 1) / sizeof (LENGTH) * sizeof (LENGTH);
  return *reinterpret_cast<LENGTH *> (reinterpret_cast<unsigned char *> (&that.to ()) + COUNT_OFFSET);
}

class SharedRefTest : public ::testing::Test {
 protected:
  void SetUp () override { probe_log ().reset (); }
  void TearDown () override {
    EXPECT_EQ (probe_log ().mLive, 0);
    probe_log ().reset ();
  }

  kovo_test::HeapBalance mBalance;
};

TEST_F (SharedRefTest, EmptyHandleHoldsNothing) {
  SharedRef<Probe> a;
  EXPECT_FALSE (a.exist ());
  EXPECT_FAILS ("exist ()", a.to ());
  SharedRef<Probe> b (a);
  EXPECT_FALSE (b.exist ());
  b = a;
  EXPECT_FALSE (b.exist ());
  b = std::move (a);
  EXPECT_FALSE (b.exist ());
  EXPECT_TRUE (probe_log ().mEvents.empty ());
}

// Copies raise the count, moves leave it, releases lower it; the value goes at the last release.
TEST_F (SharedRefTest, CountWalk) {
  auto a = SharedRef<Probe>::make (1);
  EXPECT_EQ (count_of (a), 1);
  SharedRef<Probe> b (a);
  EXPECT_EQ (count_of (a), 2);
  SharedRef<Probe> c;
  c = b;
  EXPECT_EQ (count_of (a), 3);
  SharedRef<Probe> d (std::move (c));
  EXPECT_FALSE (c.exist ());
  EXPECT_EQ (count_of (a), 3);
  c = std::move (d);
  EXPECT_EQ (count_of (a), 3);
  c = a;
  SharedRef<Probe> &same = c;
  c = same;
  EXPECT_EQ (count_of (a), 3);
  b = SharedRef<Probe> ();
  EXPECT_EQ (count_of (a), 2);
  a = SharedRef<Probe> ();
  EXPECT_EQ (count_of (c), 1);
  EXPECT_EQ (probe_log ().mEvents, (Events {"+1"}));
  c = SharedRef<Probe> ();
  EXPECT_EQ (probe_log ().mEvents, (Events {"+1", "-1"}));
}

TEST_F (SharedRefTest, EveryShareSeesOneValue) {
  auto a = SharedRef<Probe>::make (1);
  SharedRef<Probe> b (a);
  SharedRef<Probe> c;
  c = b;
  b.to ().mPayload = 5;
  EXPECT_EQ (&a.to (), &c.to ());
  EXPECT_EQ (a.to ().mPayload, 5);
  // A read-only handle still hands out the changeable value.
  const SharedRef<Probe> &d = c;
  static_assert (std::is_same_v<decltype (d.to ()), Probe &>);
  d.to ().mPayload = 6;
  EXPECT_EQ (a.to ().mPayload, 6);
  EXPECT_EQ (probe_log ().mEvents, (Events {"+1"}));
}

// Three sharers released in every order: the value goes exactly once, at the last release.
TEST_F (SharedRefTest, LastReleaseDestroysOnce) {
  const int orders[][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto &order : orders) {
    probe_log ().reset ();
    SharedRef<Probe> r[3];
    r[0] = SharedRef<Probe>::make (7);
    r[1] = r[0];
    r[2] = SharedRef<Probe> (r[1]);
    for (int k = 0; k < 3; k++) {
      EXPECT_EQ (probe_log ().mEvents.size (), 1u);
      r[order[k]] = SharedRef<Probe> ();
      EXPECT_FALSE (r[order[k]].exist ());
    }
    EXPECT_EQ (probe_log ().mEvents, (Events {"+7", "-7"}));
  }
}

TEST_F (SharedRefTest, AssignmentReleasesTheOldHolder) {
  auto a = SharedRef<Probe>::make (1);
  auto b = SharedRef<Probe>::make (2);
  auto a2 = a;
  // b was the last sharer of its holder; a's holder gains one.
  b = a;
  EXPECT_EQ (probe_log ().mEvents, (Events {"+1", "+2", "-2"}));
  EXPECT_EQ (count_of (a), 3);
  a = SharedRef<Probe> ();
  a2 = SharedRef<Probe> ();
  EXPECT_EQ (count_of (b), 1);
  // Assigning a handle to itself changes nothing.
  SharedRef<Probe> &self = b;
  b = std::move (self);
  b = self;
  EXPECT_EQ (count_of (b), 1);
  // An empty source moved onto the last handle destroys the value and empties both.
  SharedRef<Probe> c (std::move (b));
  EXPECT_FALSE (b.exist ());
  c = std::move (b);
  EXPECT_FALSE (c.exist ());
  EXPECT_EQ (probe_log ().mEvents, (Events {"+1", "+2", "-2", "-1"}));
}

// A value that holds a handle of its own.
struct Node {
  explicit Node (const LENGTH &id) : mProbe (id) {}
  Probe mProbe;
  SharedRef<Node> mNext;
};

// The source lives inside the value that the assignment releases: it is
// shared before the target lets go, so the assignment reads no freed memory.
TEST_F (SharedRefTest, CopyAssignmentFromInsideTheReleasedValue) {
  auto head = SharedRef<Node>::make (1);
  head.to ().mNext = SharedRef<Node>::make (2);
  head = head.to ().mNext;
  EXPECT_EQ (head.to ().mProbe.mId, 2);
  EXPECT_EQ (count_of (head), 1);
  EXPECT_EQ (probe_log ().mEvents, (Events {"+1", "+2", "-1"}));
  head = std::move (head.to ().mNext);
  EXPECT_FALSE (head.exist ());
}

// A release that comes out below 0 ends the holder as one at 0 does.
TEST_F (SharedRefTest, CountBelowZeroDestroysToo) {
  {
    auto a = SharedRef<Probe>::make (3);
    count_of (a) = 0;
  }
  EXPECT_EQ (probe_log ().mEvents, (Events {"+3", "-3"}));
}

// A holder whose count is broken: it starts below zero.
class BrokenHolder final : public SharedRef<Probe>::Holder {
 public:
  Kovo::Reference reference () override { return {}; }
  LENGTH aquire () override { return ++mCounter; }
  LENGTH release () override { return --mCounter; }
  void destroy () noexcept override { mDestroyed++; }
  LENGTH mCounter = -1;
  int mDestroyed = 0;
};

// A count that does not come out at 1 fails, and the count taken is given back.
TEST_F (SharedRefTest, AquireChecksAndGivesBackTheCount) {
  BrokenHolder holder;
  SharedRef<Probe>::Holder *pointer = &holder;
  EXPECT_FAILS ("r1x >= 1", SharedRef<Probe>::aquire (pointer));
  EXPECT_EQ (holder.mCounter, -1);
  EXPECT_EQ (holder.mDestroyed, 0);
  holder.mCounter = 0;
  EXPECT_NO_THROW (SharedRef<Probe>::aquire (pointer));
  EXPECT_EQ (holder.mCounter, 1);
  pointer = nullptr;
  EXPECT_NO_THROW (SharedRef<Probe>::aquire (pointer));
}

TEST_F (SharedRefTest, MakeForms) {
  // Value-initialised without arguments.
  EXPECT_EQ (SharedRef<LENGTH>::make ().to (), 0);
  // With a length, the fixed heap buffer.
  const auto a = SharedRef<Kovo::Buffer<LENGTH, Kovo::ARGC<-1>>>::make (LENGTH (3));
  EXPECT_EQ (a.to ().size (), 3);
  EXPECT_EQ (a.to ()[2], 0);
}

TEST_F (SharedRefTest, FailedMakeLeavesTheTargetAsItWas) {
  auto a = SharedRef<Probe>::make (1);
  {
    kovo_test::HeapFault fault (1);
    EXPECT_FAILS ("r1x != nullptr", a = SharedRef<Probe>::make (2));
  }
  probe_log ().mFailAt = probe_log ().mConstructions + 1;
  EXPECT_FAILS ("log.mConstructions != log.mFailAt", a = SharedRef<Probe>::make (3));
  EXPECT_EQ (a.to ().mId, 1);
  EXPECT_EQ (count_of (a), 1);
  EXPECT_EQ (probe_log ().mEvents, (Events {"+1"}));
}

// The holder's own operations, driven by hand from a fresh block.
TEST_F (SharedRefTest, HolderOperations) {
  using PureHolder = SharedRef<Probe>::Private::PureHolder;
  auto block = Kovo::GlobalHeap::alloc (Kovo::TYPE_TAG<Kovo::TEMP<PureHolder>>);
  SharedRef<Probe>::Holder *const holder = new (block.to ()) PureHolder (5);
  block.release ();
  const Kovo::Reference reference = holder->reference ();
  EXPECT_EQ (reference.mConst, 0);
  EXPECT_EQ (static_cast<Probe *> (reference.mPointer)->mId, 5);
  EXPECT_EQ (reinterpret_cast<unsigned char *> (reference.mPointer), reinterpret_cast<unsigned char *> (holder) + 8);
  EXPECT_EQ (reference.mTypeMid, Kovo::Class<Probe>::mid ());
  EXPECT_EQ (reference.mTypeABI.mSize, LENGTH (sizeof (Probe)));
  EXPECT_EQ (reference.mTypeABI.mName, Kovo::type_abi_of (Kovo::TYPE_TAG<Probe>).mName);
  // Built with count 0.
  EXPECT_EQ (holder->aquire (), 1);
  EXPECT_EQ (holder->aquire (), 2);
  EXPECT_EQ (holder->release (), 1);
  holder->destroy ();
  EXPECT_EQ (probe_log ().mEvents, (Events {"+5", "-5"}));
}

}  // namespace
