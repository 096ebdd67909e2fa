// Release of composite values: heap buffers and their owners, the containers
// and records built on them, and the unwinding of makers that fail midway.

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "kovo/array/array.h"
#include "kovo/array/array_list.h"
#include "kovo/array/deque.h"
#include "kovo/array/hash_set.h"
#include "kovo/array/list.h"
#include "kovo/array/soft_set.h"
#include "kovo/array/string.h"
#include "kovo/basic/auto_ref.h"
#include "kovo/basic/buffer.h"
#include "kovo/basic/in_place.h"
#include "kovo/basic/shared_ref.h"
#include "tests/support/failure.h"
#include "tests/support/probe.h"

namespace {

using Kovo::ARGC;
using Kovo::Buffer;
using Kovo::ConstructionGuard;
using Kovo::GlobalHeap;
using Kovo::LENGTH;
using Kovo::TEMP;
using Kovo::TYPE_TAG;
using kovo_test::heap_live_blocks;
using kovo_test::Probe;
using kovo_test::probe_log;
using Events = std::vector<std::string>;

// The destruction events only, without those of value-initialised (id 0) probes.
Events releases () {
  Events ret;
  for (const auto &i : probe_log ().mEvents)
    if (i[0] == '-' && i != "-0")
      ret.push_back (i);
  return ret;
}

class Release : public ::testing::Test {
 protected:
  void SetUp () override { probe_log ().reset (); }
  void TearDown () override {
    EXPECT_EQ (probe_log ().mLive, 0);
    probe_log ().reset ();
  }

  kovo_test::HeapBalance mBalance;
};

TEST_F (Release, HeapBufferElementsInIndexOrderThenTheOwner) {
  const LENGTH before = heap_live_blocks ();
  Buffer<Probe, ARGC<-1>> a (3);
  for (LENGTH i = 0; i < 3; i++)
    a[i].mId = i + 1;
  // One block holds the owner and the elements.
  EXPECT_EQ (heap_live_blocks (), before + 1);
  // Taking an empty buffer releases the old one: elements and storage, then the owner.
  a = Buffer<Probe, ARGC<-1>> ();
  EXPECT_EQ (releases (), (Events {"-1", "-2", "-3"}));
  EXPECT_EQ (heap_live_blocks (), before);
  EXPECT_EQ (a.size (), 0);
  // An empty buffer calls nothing.
  Buffer<Probe, ARGC<-2>> b (0);
  b = Buffer<Probe, ARGC<-2>> ();
  EXPECT_EQ (probe_log ().mEvents.size (), 6u);
}

// The heap owner, driven by hand: a size of 0 or below destroys no element,
// and the block that holds the owner and the elements goes only with the owner.
TEST_F (Release, OwnerWithoutElementsStillFreesItsStorage) {
  using Owner = Buffer<Probe, ARGC<-1>>::Private::PureHolder;
  using Holder = Buffer<Probe, ARGC<-1>>::Holder;
  static_assert (std::is_base_of_v<Holder, Owner>);
  static_assert (std::is_same_v<Buffer<Probe, ARGC<-2>>::Holder, Holder>);
  for (const LENGTH size : {LENGTH (0), LENGTH (-1)}) {
    const LENGTH before = heap_live_blocks ();
    auto block = GlobalHeap::alloc (TYPE_TAG<TEMP<Probe>>, Owner::HEAD + 2);
    Probe *const elements = reinterpret_cast<Probe *> (block.to () + Owner::HEAD);
    Holder *const owner = new (static_cast<void *> (block.release ())) Owner (elements, size);
    owner->free_elements ();
    EXPECT_EQ (heap_live_blocks (), before + 1);
    owner->destroy ();
    EXPECT_EQ (heap_live_blocks (), before);
  }
  EXPECT_TRUE (probe_log ().mEvents.empty ());
}

TEST_F (Release, ConstructionGuardUndoesOnlyWhatWasBuilt) {
  // Failing after the build: the object goes once, then its block.
  EXPECT_FAILS ("false", {
    auto block = GlobalHeap::alloc (TYPE_TAG<TEMP<Probe>>);
    ConstructionGuard<Probe> guard (block);
    new (block.to ()) Probe (1);
    guard.set_built (1);
    dynamic_assert (false);
  });
  EXPECT_EQ (probe_log ().mEvents, (Events {"+1", "-1"}));
  // Failing before: the block goes without a destructor.
  probe_log ().mFailAt = probe_log ().mConstructions + 1;
  EXPECT_FAILS ("log.mConstructions != log.mFailAt", {
    auto block = GlobalHeap::alloc (TYPE_TAG<TEMP<Probe>>);
    ConstructionGuard<Probe> guard (block);
    new (block.to ()) Probe (2);
    guard.set_built (1);
  });
  EXPECT_EQ (probe_log ().mEvents, (Events {"+1", "-1"}));
  // Succeeding: the block has left its scoped pointer, so neither runs.
  Probe *probe = nullptr;
  {
    auto block = GlobalHeap::alloc (TYPE_TAG<TEMP<Probe>>);
    ConstructionGuard<Probe> guard (block);
    probe = new (block.to ()) Probe (3);
    guard.set_built (1);
    block.release ();
  }
  EXPECT_EQ (probe_log ().mLive, 1);
  probe->~Probe ();
  GlobalHeap::free (probe);
  // A block of several elements: the built ones go from the last down.
  probe_log ().reset ();
  EXPECT_FAILS ("false", {
    auto block = GlobalHeap::alloc (TYPE_TAG<TEMP<Probe>>, 4);
    ConstructionGuard<Probe> guard (block);
    for (LENGTH i = 0; i < 3; i++) {
      new (&reinterpret_cast<Probe *> (block.to ())[i]) Probe (i + 1);
      guard.set_built (i + 1);
    }
    dynamic_assert (false);
  });
  EXPECT_EQ (releases (), (Events {"-3", "-2", "-1"}));
}

// Runs build with the n-th heap allocation failing, for n = 1, 2, ... until it
// succeeds, then the same with the n-th probe construction failing. Every run
// must give back every block it took and leave as many probes alive as before.
// Gives the numbers of failing allocations and constructions that were walked.
template <class F>
std::pair<int, int> walk_failures (F &&build) {
  auto &log = probe_log ();
  std::pair<int, int> ret (0, 0);
  for (int step = 0; step < 2; step++) {
    for (int n = 1;; n++) {
      log.mEvents.clear ();
      const int live = log.mLive;
      bool finished = false;
      {
        kovo_test::HeapBalance balance;
        std::optional<kovo_test::HeapFault> fault;
        if (step == 0)
          fault.emplace (n);
        else
          log.mFailAt = log.mConstructions + n;
        try {
          build ();
          finished = true;
        } catch (const Kovo::Exception &) {
        }
        log.mFailAt = 0;
      }
      EXPECT_EQ (log.mLive, live) << (step == 0 ? "allocation " : "construction ") << n;
      if (finished)
        break;
      (step == 0 ? ret.first : ret.second)++;
    }
  }
  return ret;
}

// Three allocations (the holder, the buffer's block, the string's block) and
// four probe constructions inside one value.
struct Pack {
  Pack () : mFirst (1), mItems (2), mName ("pack"), mLast (4) {}

  Probe mFirst;
  Buffer<Probe, ARGC<-1>> mItems;
  Kovo::String<char> mName;
  Probe mLast;
};

TEST_F (Release, MakersUnwindEveryStep) {
  // The holder, then the block (owner and elements together) of the buffer and of the string.
  EXPECT_EQ (walk_failures ([] { Kovo::SharedRef<Pack>::make (); }), std::make_pair (3, 4));
  EXPECT_EQ (walk_failures ([] { Kovo::AutoRef<Pack>::make (); }), std::make_pair (3, 4));
  EXPECT_EQ (walk_failures ([] { Kovo::SharedRef<Buffer<Probe, ARGC<-1>>>::make (LENGTH (3)); }),
             std::make_pair (2, 3));
  // A maker that fails leaves what the target held.
  auto a = Kovo::SharedRef<Pack>::make ();
  walk_failures ([&] { a = Kovo::SharedRef<Pack>::make (); });
  EXPECT_EQ (a.to ().mName.length (), 4);
}

// A fixed array of six texts: built empty, copied deeply element by element;
// a copy that fails midway releases the copies made so far, last first.
TEST_F (Release, ArrayOfSixStrings) {
  const LENGTH before = heap_live_blocks ();
  Kovo::Array<Kovo::String<char>, ARGC<6>> a;
  EXPECT_EQ (heap_live_blocks (), before);
  for (LENGTH i = 0; i < 6; i++)
    EXPECT_EQ (a[i].size (), 0);
  const char *const faces[6] = {"_r", "_l", "_u", "_d", "_f", "_b"};
  for (LENGTH i = 0; i < 6; i++)
    a[i] = Kovo::String<char> (faces[i]);
  // One block per copied text.
  EXPECT_EQ (walk_failures ([&] { Kovo::Array<Kovo::String<char>, ARGC<6>> b (a); }), std::make_pair (6, 0));
  Kovo::Array<Kovo::String<char>, ARGC<6>> b (a);
  b[2].get (1) = 'x';
  EXPECT_TRUE (a[2].equal (Kovo::String<char> ("_u")));

  Kovo::Array<Probe, ARGC<6>> c;
  for (LENGTH i = 0; i < 6; i++)
    c[i].mId = i + 1;
  probe_log ().mEvents.clear ();
  probe_log ().mFailAt = probe_log ().mConstructions + 3;
  EXPECT_FAILS ("log.mConstructions != log.mFailAt", Kovo::Array<Probe, ARGC<6>> d (c));
  EXPECT_EQ (probe_log ().mEvents, (Events {"+1", "+2", "-2", "-1"}));
  { Kovo::Array<Probe, ARGC<6>> d (c); }
  EXPECT_EQ (releases (), (Events {"-2", "-1", "-6", "-5", "-4", "-3", "-2", "-1"}));
}

// Notes how many framework blocks are still taken when it goes.
struct Witness {
  static inline std::vector<LENGTH> sSeen;
  ~Witness () { sSeen.push_back (heap_live_blocks ()); }
};

// The position range (one block, storage and owner) is gone before the first slot value goes.
TEST_F (Release, ArrayListReleasesItsRangeBeforeItsSlots) {
  std::optional<Kovo::ArrayList<Witness>> a (std::in_place, 0);
  a->add ();
  a->add ();
  const LENGTH live = heap_live_blocks ();
  Witness::sSeen.clear ();
  a.reset ();
  EXPECT_EQ (Witness::sSeen, (std::vector<LENGTH> {live - 1, live - 1}));
}

// Two sets on one pool: the first to go only lowers the pool's count.
TEST_F (Release, SoftSetsShareTheirPoolToTheLast) {
  const LENGTH before = heap_live_blocks ();
  std::optional<Kovo::SoftSet<LENGTH>> a (std::in_place, 4);
  a->add (1, 10);
  std::optional<Kovo::SoftSet<LENGTH>> b (a->share ());
  b->add (2, 20);
  const LENGTH shared = heap_live_blocks ();
  a.reset ();
  EXPECT_EQ (heap_live_blocks (), shared);
  EXPECT_EQ (b->map (2), 20);
  b.reset ();
  EXPECT_EQ (heap_live_blocks (), before);
}

// Shaped as a parse state: the input readers first, plain words, a text, two
// sets, the node list, the shared node heap, the root; members go last first.
struct ParseState {
  void *mParser = nullptr;
  Probe mReader {1};
  Probe mRegularReader {2};
  LENGTH mDepth = 0;
  LENGTH mLatestIndex = 0;
  Kovo::String<unsigned char> mText {LENGTH (8)};
  Kovo::SoftSet<LENGTH> mIndexes {LENGTH (0)};
  Kovo::SoftSet<Kovo::String<unsigned char>> mNames {LENGTH (0)};
  Kovo::List<Probe> mNodes;
  Kovo::SharedRef<Buffer<Probe, ARGC<-1>>> mHeap;
  LENGTH mRoot = -1;
};

TEST_F (Release, RecordsReleaseTheirMembersLastFirst) {
  std::optional<ParseState> a (std::in_place);
  a->mNodes.add (Probe (20));
  a->mNodes.add (Probe (21));
  a->mHeap = Kovo::SharedRef<Buffer<Probe, ARGC<-1>>>::make (LENGTH (2));
  a->mHeap.to ()[0].mId = 10;
  a->mHeap.to ()[1].mId = 11;
  probe_log ().mEvents.clear ();
  // The heap in index order, the list highest slot first, then the readers.
  a.reset ();
  EXPECT_EQ (releases (), (Events {"-10", "-11", "-21", "-20", "-2", "-1"}));

  // A parse that succeeded has moved its node heap out first: the document lives on.
  a.emplace ();
  a->mHeap = Kovo::SharedRef<Buffer<Probe, ARGC<-1>>>::make (LENGTH (1));
  a->mHeap.to ()[0].mId = 12;
  auto document = std::move (a->mHeap);
  probe_log ().mEvents.clear ();
  a.reset ();
  EXPECT_EQ (releases (), (Events {"-2", "-1"}));
  EXPECT_EQ (document.to ()[0].mId, 12);
}

// Shaped as the registry pack: a lock, a deque, a hash set, the node deque, the index.
struct RegistryPack {
  Probe mMutex {1};
  Kovo::Deque<Probe> mPending;
  Kovo::HashSet<LENGTH> mPendingIndex;
  Kovo::Deque<Probe> mNodes;
  Kovo::HashSet<LENGTH> mNameIndex;
};

TEST_F (Release, RegistryShapeReleasesNodesBeforePendingAndTheLockLast) {
  std::optional<RegistryPack> a (std::in_place);
  a->mPending.add (Probe (40));
  a->mNodes.add (Probe (30));
  a->mNodes.add (Probe (31));
  a->mNameIndex.add (30, 0);
  a->mPendingIndex.add (40, 0);
  probe_log ().mEvents.clear ();
  a.reset ();
  EXPECT_EQ (releases (), (Events {"-30", "-31", "-40", "-1"}));
}

}  // namespace
