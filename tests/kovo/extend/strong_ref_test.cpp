// StrongRef: the object and its views in one pack, counts, upgrades during the end, and failed makes.

#include "kovo/extend/strong_ref.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "kovo/basic/scoped_guard.h"
#include "kovo/core/type_record.h"
#include "kovo/extend/weak_ref.h"
#include "tests/support/failure.h"
#include "tests/support/probe.h"

namespace {

using Kovo::LENGTH;
using Kovo::StrongRef;
using Kovo::TYPE_TAG;
using Kovo::WeakRef;
using kovo_test::heap_live_blocks;
using kovo_test::HeapBalance;
using kovo_test::HeapFault;
using kovo_test::Probe;
using kovo_test::probe_log;
using ViewHolder = WeakRef::Private::ViewHolder;
using MutexCounter = WeakRef::Private::MutexCounter;
using CounterGuard = Kovo::ScopedGuard<const MutexCounter>;

// The interface a factory hands out, and an implementation behind it.
struct Process : Kovo::Interface {
  virtual LENGTH id () const = 0;
};

struct Named {
  LENGTH mName = 7;
};

struct Implement : Process, Named {
  explicit Implement (LENGTH id = 1) : mProbe (id) {}
  LENGTH id () const override { return mProbe.mId; }
  Probe mProbe;
};

// Two members, so that a failing second construction unwinds the first.
struct Pair {
  Pair (LENGTH a, LENGTH b) : mA (a), mB (b) {}
  Probe mA;
  Probe mB;
};

// What a handle's view holder and its pack count, read through the handle.
struct Counts {
  LENGTH mWeak;
  LENGTH mStrong;
  LENGTH mHolders;
  LENGTH mReaders;
  bool operator== (const Counts &) const = default;
};

std::ostream &operator<< (std::ostream &out, const Counts &c) {
  return out << "{weak " << c.mWeak << ", strong " << c.mStrong << ", holders " << c.mHolders << ", readers "
             << c.mReaders << "}";
}

ViewHolder *view_of (WeakRef::Holder *holder) { return static_cast<ViewHolder *> (holder); }

template <class H>
Counts counts_of (const H &handle) {
  ViewHolder *const v = view_of (handle.holder ());
  if (v == nullptr) {
    ADD_FAILURE () << "the handle holds no view holder";
    return {};
  }
  return {v->mWeakCounter.fetch (), v->pack ()->mStrongCounter.fetch (), v->pack ()->mHolderCounter.fetch (),
          handle.counter ().fetch ()};
}

// A handle is its reader counter and its holder word.
static_assert (sizeof (StrongRef<Process>) == 2 * sizeof (void *));
static_assert (sizeof (WeakRef) == 2 * sizeof (void *));

class StrongRefTest : public ::testing::Test {
 protected:
  void SetUp () override { probe_log ().reset (); }
  void TearDown () override { probe_log ().reset (); }

  static std::vector<std::string> events () { return probe_log ().mEvents; }

  HeapBalance mBalance;
};

TEST_F (StrongRefTest, EmptyHandleHoldsNothing) {
  const LENGTH blocks = heap_live_blocks ();
  StrongRef<Implement> a;
  const StrongRef<Implement> &ca = a;
  EXPECT_FALSE (a.exist ());
  EXPECT_EQ (a.holder (), nullptr);
  EXPECT_FAILS ("r1x != nullptr", a.to ());
  EXPECT_FAILS ("r1x != nullptr", ca.to ());
  StrongRef<Implement> b = a.share ();
  EXPECT_FALSE (b.exist ());
  StrongRef<Process> c = a.upcast (TYPE_TAG<Process>);
  EXPECT_FALSE (c.exist ());
  WeakRef w = a.weak_aquire ();
  EXPECT_EQ (w.holder (), nullptr);
  StrongRef<Implement> d = w.strong_aquire (TYPE_TAG<Implement>);
  EXPECT_FALSE (d.exist ());
  EXPECT_EQ (a.counter ().fetch (), 0);
  EXPECT_EQ (w.counter ().fetch (), 0);
  EXPECT_FAILS ("pointer != nullptr", StrongRef<Implement>::release (nullptr));
  EXPECT_EQ (heap_live_blocks (), blocks);
  EXPECT_TRUE (events ().empty ());
}

TEST_F (StrongRefTest, MakeBuildsOneObjectWithOneView) {
  const LENGTH blocks = heap_live_blocks ();
  {
    auto a = StrongRef<Implement>::make (42);
    // The pack, the object's holder and the view holder.
    EXPECT_EQ (heap_live_blocks (), blocks + 3);
    EXPECT_EQ (counts_of (a), (Counts {1, 1, 1, 0}));
    EXPECT_TRUE (a.exist ());
    EXPECT_EQ (a.to ().id (), 42);
    const auto &ca = a;
    static_assert (std::is_same_v<decltype (ca.to ()), const Implement &>);
    EXPECT_EQ (&ca.to (), &a.to ());
    // The view records the object as the implementation type.
    const Kovo::Reference r = view_of (a.holder ())->mReference;
    EXPECT_EQ (r.mConst, 0);
    EXPECT_EQ (r.mPointer, static_cast<void *> (&a.to ()));
    EXPECT_EQ (r.mTypeMid, Kovo::Class<Implement>::mid ());
    EXPECT_EQ (r.mTypeABI.mAlign, LENGTH (alignof (Implement)));
    EXPECT_EQ (r.mTypeABI.mSize, LENGTH (sizeof (Implement)));
    // Its pack owns the object and names its own block.
    WeakRef::THIS_PACK *const pack = a.holder ()->pack ();
    EXPECT_EQ (pack->mStorage, static_cast<void *> (pack));
    EXPECT_EQ (pack->mHolder.type_mid (), Kovo::Class<Implement>::mid ());
    // A second object is independent of the first.
    auto b = StrongRef<Implement>::make (43);
    EXPECT_NE (b.holder ()->pack (), pack);
    b = StrongRef<Implement> ();
    EXPECT_EQ (counts_of (a), (Counts {1, 1, 1, 0}));
    EXPECT_EQ (events (), (std::vector<std::string> {"+42", "+43", "-43"}));
  }
  EXPECT_EQ (events (), (std::vector<std::string> {"+42", "+43", "-43", "-42"}));
}

// A type whose destructor looks at its own pack while it ends.
struct Watched {
  static inline ViewHolder *sView = nullptr;
  static inline WeakRef *sWeak = nullptr;
  static inline std::vector<std::string> sSeen;

  ~Watched () {
    if (sView != nullptr) {
      sSeen.push_back ("strong " + std::to_string (sView->pack ()->mStrongCounter.fetch ()));
      sSeen.push_back ("holders " + std::to_string (sView->pack ()->mHolderCounter.fetch ()));
      sSeen.push_back (sView->reference ().mPointer == nullptr ? "reference empty" : "reference set");
    }
    if (sWeak != nullptr) {
      {
        // An upgrade that races the end gets no strong count and no object,
        // and its drop gives back none.
        StrongRef<Watched> late = sWeak->strong_aquire (TYPE_TAG<Watched>);
        sSeen.push_back (late.exist () ? "late exists" : "late empty");
        EXPECT_FAILS ("r1x", late.to ());
        sSeen.push_back ("weak " + std::to_string (view_of (late.holder ())->mWeakCounter.fetch ()));
      }
      const WeakRef::THIS_PACK *const pack = sWeak->holder ()->pack ();
      sSeen.push_back ("after late strong " + std::to_string (pack->mStrongCounter.fetch ()) + " object " +
                       (pack->mHolder.exist () ? "held" : "gone"));
    }
    sSeen.push_back ("blocks " + std::to_string (heap_live_blocks ()));
  }
  LENGTH mValue = 5;
};

// The factory road: make, view as the interface, drop the implementation
// handle; the host's handle is then the only one, and its drop ends it all.
TEST_F (StrongRefTest, FactoryRoadCountWalk) {
  const LENGTH blocks = heap_live_blocks ();
  StrongRef<Process> host;
  {
    auto impl = StrongRef<Implement>::make (9);
    host = impl.upcast (TYPE_TAG<Process>);
    EXPECT_EQ (counts_of (impl), (Counts {1, 2, 2, 0}));
    EXPECT_EQ (counts_of (host), (Counts {1, 2, 2, 0}));
    EXPECT_NE (host.holder (), impl.holder ());
    EXPECT_EQ (host.holder ()->pack (), impl.holder ()->pack ());
    EXPECT_EQ (heap_live_blocks (), blocks + 4);
  }
  // The implementation's view holder went with its handle; the object stays.
  EXPECT_EQ (counts_of (host), (Counts {1, 1, 1, 0}));
  EXPECT_EQ (heap_live_blocks (), blocks + 3);
  EXPECT_EQ (host.to ().id (), 9);
  const Kovo::Reference r = host.holder ()->reference ();
  EXPECT_EQ (r.mTypeMid, Kovo::Class<Process>::mid ());
  EXPECT_EQ (r.mTypeABI.mSize, LENGTH (sizeof (Process)));
  EXPECT_EQ (events (), (std::vector<std::string> {"+9"}));
  host = StrongRef<Process> ();
  EXPECT_EQ (events (), (std::vector<std::string> {"+9", "-9"}));
  EXPECT_EQ (heap_live_blocks (), blocks);
}

// The object ends first, while its pack and its view holder still exist.
TEST_F (StrongRefTest, LastDropDestroysTheObjectBeforeThePack) {
  Watched::sSeen.clear ();
  const LENGTH blocks = heap_live_blocks ();
  {
    auto a = StrongRef<Watched>::make ();
    Watched::sView = view_of (a.holder ());
  }
  Watched::sView = nullptr;
  // Pack, object holder and view holder are all still there while the object ends.
  EXPECT_EQ (Watched::sSeen, (std::vector<std::string> {"strong 0", "holders 1", "reference empty",
                                                         "blocks " + std::to_string (blocks + 3)}));
  EXPECT_EQ (heap_live_blocks (), blocks);
}

// An upgrade made while the object is being destroyed holds the view holder
// only; its drop gives back no strong count and the end runs once.
TEST_F (StrongRefTest, UpgradeDuringTheEndGetsNothing) {
  Watched::sSeen.clear ();
  const LENGTH blocks = heap_live_blocks ();
  {
    auto a = StrongRef<Watched>::make ();
    WeakRef w = a.weak_aquire ();
    EXPECT_EQ (counts_of (w), (Counts {2, 1, 1, 0}));
    Watched::sWeak = &w;
    a = StrongRef<Watched> ();
    Watched::sWeak = nullptr;
    EXPECT_EQ (counts_of (w), (Counts {1, -1, 1, 0}));
    EXPECT_EQ (Watched::sSeen, (std::vector<std::string> {"late empty", "weak 3", "after late strong 0 object gone",
                                                           "blocks " + std::to_string (blocks + 3)}));
  }
  EXPECT_EQ (heap_live_blocks (), blocks);
}

// Two views on one object, dropped in both orders, with a weak handle on one
// of them that is upgraded after the end.
TEST_F (StrongRefTest, TwoViewsDroppedInEitherOrder) {
  const struct {
    bool mImplementFirst;
    bool mWeakOnImplement;
  } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE (std::to_string (c.mImplementFirst) + std::to_string (c.mWeakOnImplement));
    probe_log ().reset ();
    const LENGTH blocks = heap_live_blocks ();
    {
      auto impl = StrongRef<Implement>::make (3);
      auto base = impl.upcast (TYPE_TAG<Process>);
      WeakRef weak = c.mWeakOnImplement ? impl.weak_aquire () : base.weak_aquire ();
      EXPECT_EQ (counts_of (weak), (Counts {2, 2, 2, 0}));
      if (c.mImplementFirst)
        impl = StrongRef<Implement> ();
      else
        base = StrongRef<Process> ();
      // One strong count left; the weak handle keeps its own view holder.
      const bool weakViewDropped = c.mImplementFirst == c.mWeakOnImplement;
      EXPECT_EQ (counts_of (weak), (Counts {weakViewDropped ? 1 : 2, 1, weakViewDropped ? 2 : 1, 0}));
      EXPECT_EQ (heap_live_blocks (), blocks + (weakViewDropped ? 4 : 3));
      EXPECT_EQ (events (), (std::vector<std::string> {"+3"}));
      if (c.mImplementFirst)
        base = StrongRef<Process> ();
      else
        impl = StrongRef<Implement> ();
      // The object is gone; the pack stays, dead, for the weak handle's view.
      EXPECT_EQ (events (), (std::vector<std::string> {"+3", "-3"}));
      EXPECT_EQ (counts_of (weak), (Counts {1, -1, 1, 0}));
      EXPECT_EQ (heap_live_blocks (), blocks + 2);
      EXPECT_EQ (weak.holder ()->reference ().mPointer, nullptr);
      if (c.mWeakOnImplement) {
        auto late = weak.strong_aquire (TYPE_TAG<Implement>);
        EXPECT_FALSE (late.exist ());
        EXPECT_FAILS ("r1x", late.to ());
        EXPECT_EQ (counts_of (late), (Counts {2, -1, 1, 0}));
        // A copy of the dead handle holds the view holder too, and no more.
        auto copy = late.share ();
        EXPECT_EQ (counts_of (late), (Counts {3, -1, 1, 0}));
        EXPECT_FAILS ("r1x", copy.upcast (TYPE_TAG<Process>));
        EXPECT_EQ (copy.counter ().fetch (), 0);
        EXPECT_EQ (heap_live_blocks (), blocks + 2);
      } else {
        auto late = weak.strong_aquire (TYPE_TAG<Process>);
        EXPECT_FALSE (late.exist ());
        EXPECT_FAILS ("r1x", late.to ());
        EXPECT_EQ (counts_of (late), (Counts {2, -1, 1, 0}));
      }
      EXPECT_EQ (counts_of (weak), (Counts {1, -1, 1, 0}));
    }
    EXPECT_EQ (heap_live_blocks (), blocks);
    EXPECT_EQ (events (), (std::vector<std::string> {"+3", "-3"}));
  }
}

TEST_F (StrongRefTest, ShareAddsCountsOnTheSameView) {
  auto a = StrongRef<Implement>::make (4);
  {
    auto b = a.share ();
    auto c = b.share ();
    EXPECT_EQ (b.holder (), a.holder ());
    EXPECT_EQ (counts_of (a), (Counts {3, 3, 1, 0}));
    EXPECT_EQ (&c.to (), &a.to ());
    a = StrongRef<Implement> ();
    EXPECT_EQ (counts_of (c), (Counts {2, 2, 1, 0}));
    c = std::move (b);
    EXPECT_EQ (counts_of (c), (Counts {1, 1, 1, 0}));
    EXPECT_EQ (events (), (std::vector<std::string> {"+4"}));
  }
  EXPECT_EQ (events (), (std::vector<std::string> {"+4", "-4"}));
}

TEST_F (StrongRefTest, MovesHandTheHolderOver) {
  auto a = StrongRef<Implement>::make (5);
  WeakRef::Holder *const h = a.holder ();
  StrongRef<Implement> b (std::move (a));
  EXPECT_EQ (a.holder (), nullptr);
  EXPECT_EQ (b.holder (), h);
  EXPECT_EQ (counts_of (b), (Counts {1, 1, 1, 0}));
  StrongRef<Implement> &self = b;
  b = std::move (self);
  EXPECT_EQ (b.holder (), h);
  EXPECT_EQ (counts_of (b), (Counts {1, 1, 1, 0}));
  // Assigning another handle ends what the target held.
  b = StrongRef<Implement>::make (6);
  EXPECT_EQ (events (), (std::vector<std::string> {"+5", "+6", "-5"}));
  EXPECT_EQ (counts_of (b), (Counts {1, 1, 1, 0}));
  WeakRef w = b.weak_aquire ();
  WeakRef v (std::move (w));
  EXPECT_EQ (w.holder (), nullptr);
  EXPECT_EQ (counts_of (v), (Counts {2, 1, 1, 0}));
  w = std::move (v);
  EXPECT_EQ (counts_of (w), (Counts {2, 1, 1, 0}));
  b = StrongRef<Implement> ();
  EXPECT_EQ (events (), (std::vector<std::string> {"+5", "+6", "-5", "-6"}));
  EXPECT_EQ (counts_of (w), (Counts {1, -1, 1, 0}));
}

// Holder pointers kept without counts of their own, as a registry keeps them,
// turn back into handles through a weak handle made from the pointer.
TEST_F (StrongRefTest, HandlesFromABareHolderPointer) {
  auto a = StrongRef<Implement>::make (11);
  auto base = a.upcast (TYPE_TAG<Process>);
  WeakRef::Holder *const kept = base.holder ();
  {
    WeakRef w (kept);
    EXPECT_EQ (counts_of (w), (Counts {2, 2, 2, 0}));
    auto up = w.strong_aquire (TYPE_TAG<Process>);
    EXPECT_EQ (up.to ().id (), 11);
    EXPECT_EQ (counts_of (up), (Counts {3, 3, 2, 0}));
    StrongRef<Process> direct (kept);
    EXPECT_EQ (counts_of (direct), (Counts {4, 4, 2, 0}));
  }
  EXPECT_EQ (counts_of (base), (Counts {1, 2, 2, 0}));
  StrongRef<Process> none (nullptr);
  WeakRef nothing (nullptr);
  EXPECT_FALSE (none.exist ());
  EXPECT_EQ (nothing.holder (), nullptr);
}

// A second base at an offset of its own: the view records the base's address.
TEST_F (StrongRefTest, BaseViewsRecordTheBase) {
  auto a = StrongRef<Implement>::make (8);
  auto n = a.upcast (TYPE_TAG<Named>);
  auto p = a.upcast (TYPE_TAG<Process>);
  EXPECT_EQ (&n.to (), static_cast<Named *> (&a.to ()));
  EXPECT_NE (static_cast<void *> (&n.to ()), static_cast<void *> (&a.to ()));
  EXPECT_EQ (n.to ().mName, 7);
  EXPECT_EQ (p.to ().id (), 8);
  const Kovo::Reference r = n.holder ()->reference ();
  EXPECT_EQ (r.mTypeMid, Kovo::Class<Named>::mid ());
  EXPECT_EQ (r.mTypeABI.mSize, LENGTH (sizeof (Named)));
  EXPECT_EQ (counts_of (a), (Counts {1, 3, 3, 0}));
  // Seen through the wrong view type, the layout check refuses it.
  WeakRef w = n.weak_aquire ();
  auto wrong = w.strong_aquire (TYPE_TAG<Implement>);
  EXPECT_TRUE (wrong.exist ());
  EXPECT_FAILS ("r1x", wrong.to ());
  EXPECT_EQ (counts_of (a), (Counts {1, 4, 3, 0}));
}

TEST_F (StrongRefTest, MakeUnwindsAFailedAllocation) {
  for (int n = 1; n <= 3; n++) {
    SCOPED_TRACE (n);
    probe_log ().reset ();
    {
      HeapBalance balance;
      StrongRef<Implement> target;
      {
        HeapFault fault (n);
        EXPECT_FAILS ("r1x != nullptr", target = StrongRef<Implement>::make (1));
      }
      EXPECT_FALSE (target.exist ());
    }
    // Only the view holder's allocation comes after the object is built.
    if (n == 3)
      EXPECT_EQ (events (), (std::vector<std::string> {"+1", "-1"}));
    else
      EXPECT_TRUE (events ().empty ());
  }
}

// When the view holder's block cannot be had, the object ends while the pack
// and its own holder still exist: release runs in reverse order.
TEST_F (StrongRefTest, MakeDestroysTheObjectBeforeFreeingThePack) {
  Watched::sSeen.clear ();
  const LENGTH blocks = heap_live_blocks ();
  {
    HeapFault fault (3);
    EXPECT_FAILS ("r1x != nullptr", StrongRef<Watched>::make ());
  }
  EXPECT_EQ (Watched::sSeen, (std::vector<std::string> {"blocks " + std::to_string (blocks + 2)}));
  EXPECT_EQ (heap_live_blocks (), blocks);
}

TEST_F (StrongRefTest, MakeUnwindsAFailedConstruction) {
  for (int n = 1; n <= 2; n++) {
    SCOPED_TRACE (n);
    probe_log ().reset ();
    probe_log ().mFailAt = n;
    {
      HeapBalance balance;
      EXPECT_FAILS ("log.mConstructions != log.mFailAt", StrongRef<Pair>::make (1, 2));
    }
    if (n == 2)
      EXPECT_EQ (events (), (std::vector<std::string> {"+1", "-1"}));
    else
      EXPECT_TRUE (events ().empty ());
  }
}

TEST_F (StrongRefTest, UpcastUnwindsAFailedAllocation) {
  auto a = StrongRef<Implement>::make (2);
  const LENGTH blocks = heap_live_blocks ();
  {
    HeapFault fault (1);
    EXPECT_FAILS ("r1x != nullptr", a.upcast (TYPE_TAG<Process>));
  }
  EXPECT_EQ (heap_live_blocks (), blocks);
  EXPECT_EQ (counts_of (a), (Counts {1, 1, 1, 0}));
  EXPECT_EQ (a.upcast (TYPE_TAG<Process>).to ().id (), 2);
  EXPECT_EQ (counts_of (a), (Counts {1, 1, 1, 0}));
  EXPECT_EQ (heap_live_blocks (), blocks);
}

// A count that cannot be taken is given back before the failure leaves:
// broken counts stay as they were found and nothing is left allocated.
TEST_F (StrongRefTest, BrokenCountsAreGivenBack) {
  auto a = StrongRef<Implement>::make (6);
  const LENGTH blocks = heap_live_blocks ();
  WeakRef::THIS_PACK *const pack = a.holder ()->pack ();
  ViewHolder *const view = view_of (a.holder ());

  EXPECT_EQ (pack->mHolderCounter.exchange (-10), 1);
  EXPECT_FAILS ("r2x >= 1", a.upcast (TYPE_TAG<Process>));
  EXPECT_EQ (pack->mHolderCounter.exchange (1), -10);
  EXPECT_EQ (pack->mStrongCounter.fetch (), 1);
  EXPECT_EQ (heap_live_blocks (), blocks);

  EXPECT_EQ (view->mWeakCounter.exchange (-5), 1);
  EXPECT_FAILS ("r1x >= 1", a.share ());
  EXPECT_FAILS ("r1x >= 1", a.weak_aquire ());
  EXPECT_EQ (view->mWeakCounter.exchange (1), -5);
  EXPECT_EQ (counts_of (a), (Counts {1, 1, 1, 0}));

  // A strong count is only taken by a handle that holds a weak one.
  EXPECT_EQ (view->mWeakCounter.exchange (0), 1);
  EXPECT_FAILS ("mWeakCounter.fetch () > 0", a.holder ()->strong_aquire ());
  EXPECT_FAILS ("mWeakCounter.fetch () > 0", a.holder ()->strong_release ());
  EXPECT_EQ (view->mWeakCounter.exchange (1), 0);
  EXPECT_EQ (counts_of (a), (Counts {1, 1, 1, 0}));

  // A broken reader counter: the lock steps back and no count is taken.
  EXPECT_FAILS ("r1x >= 0", a.counter ().unlock ());
  EXPECT_FAILS ("r1x >= 1", a.share ());
  EXPECT_FAILS ("r1x >= 1", a.upcast (TYPE_TAG<Process>));
  EXPECT_EQ (counts_of (a), (Counts {1, 1, 1, -1}));
  EXPECT_EQ (heap_live_blocks (), blocks);
  // Only a fresh counter mends it: a writer would wait on this one for ever.
  new (const_cast<MutexCounter *> (&a.counter ())) MutexCounter ();
  EXPECT_EQ (counts_of (a), (Counts {1, 1, 1, 0}));
}

// A writer of a handle gives the old holder's counts up only once every
// reader of that handle is done.
TEST_F (StrongRefTest, WriterWaitsForTheReaders) {
  auto a = StrongRef<Implement>::make (7);
  std::thread writer;
  {
    CounterGuard reader (a.counter ());
    writer = std::thread ([&] () { a = StrongRef<Implement> (); });
    while (a.holder () != nullptr)
      std::this_thread::yield ();
    // The holder is out of the handle, but its counts are still in place.
    EXPECT_EQ (events (), (std::vector<std::string> {"+7"}));
  }
  writer.join ();
  EXPECT_EQ (events (), (std::vector<std::string> {"+7", "-7"}));
}

}  // namespace
