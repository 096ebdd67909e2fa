// AnyRef: the type-erased handle, its moves and assignments, making values and cloning them.

#include "kovo/basic/any_ref.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kovo/array/array.h"
#include "kovo/array/array_list.h"
#include "kovo/array/set.h"
#include "kovo/array/soft_set.h"
#include "kovo/array/string.h"
#include "kovo/basic/auto_ref.h"
#include "kovo/basic/buffer.h"
#include "kovo/basic/phan_ref.h"
#include "kovo/basic/shared_ref.h"
#include "kovo/core/safe_reference.h"
#include "kovo/basic/function.h"
#include "tests/support/failure.h"
#include "tests/support/probe.h"

namespace {

using Kovo::AnyRef;
using Kovo::LENGTH;
using Kovo::Reference;
using Kovo::SafeReference;
using kovo_test::HeapBalance;
using kovo_test::HeapFault;
using kovo_test::Probe;
using kovo_test::probe_log;

using Text = Kovo::String<char, Kovo::ARGC<-2>>;

struct Wide {
  LENGTH mValue[3];
};

struct Byte {
  unsigned char mValue;
};

struct Other {
  double mA;
  double mB;
};

struct alignas (16) Lanes {
  float mValue[4];
};

class AnyRefTest : public ::testing::Test {
 protected:
  void SetUp () override { probe_log ().reset (); }
  void TearDown () override {
    EXPECT_EQ (probe_log ().mLive, 0) << "probes left alive";
    probe_log ().reset ();
  }

  HeapBalance mBalance;
};

/* The checked access, one row per way a record can fit or not. */

template <class T>
Reference record_of (void *pointer, unsigned char read_only = 0) {
  return {read_only, pointer, Kovo::Class<T>::mid (), Kovo::type_abi_of (Kovo::TYPE_TAG<T>)};
}

// Takes the record as T and checks that the very address comes back.
template <class T>
void take_as (const Reference &ref) {
  T &record = SafeReference<T> (ref).to ();
  if (static_cast<const void *> (&record) != ref.mPointer)
    throw std::string ("the checked pointer moved");
}

TEST (SafeReferenceTest, CaseTable) {
  alignas (8) unsigned char storage[64] = {};
  void *const at8 = storage;
  void *const at4 = storage + 4;
  void *const at3 = storage + 3;

  Reference foreign = record_of<Probe> (at8);
  foreign.mTypeMid = Kovo::Class<Other>::mid ();
  foreign.mTypeABI.mName = "another name";
  Reference align4 = record_of<Probe> (at8);
  align4.mTypeABI.mAlign = 4;

  struct Case {
    const char *mName;
    Reference mRecord;
    void (*mTake) (const Reference &);
    const char *mFailure;  // null: the record is taken
  };
  const Case cases[] = {
      {"exact fit", record_of<Probe> (at8), take_as<Probe>, nullptr},
      {"identity and name are not compared", foreign, take_as<Probe>, nullptr},
      {"empty record", Reference {}, take_as<Probe>, "r1x"},
      {"null pointer with a fitting layout", record_of<Probe> (nullptr), take_as<Probe>, "r1x"},
      {"null pointer, read-only, taken as const", record_of<Probe> (nullptr, 1), take_as<const Probe>, "r1x"},
      {"read-only taken as changeable", record_of<Probe> (at8, 1), take_as<Probe>, "r1x"},
      {"any non-zero flag is read-only", record_of<Probe> (at8, 2), take_as<Probe>, "r1x"},
      {"read-only taken as const", record_of<Probe> (at8, 1), take_as<const Probe>, nullptr},
      {"changeable taken as const", record_of<Probe> (at8), take_as<const Probe>, nullptr},
      {"8/16 taken as 8/24", record_of<Probe> (at8), take_as<Wide>, "r1x"},
      {"1/1 taken as 8-aligned", record_of<Byte> (at8), take_as<Probe>, "r1x"},
      {"same size, other alignment", align4, take_as<Probe>, "r1x"},
      {"address 4 past a multiple of 8", record_of<Probe> (at4), take_as<Probe>, "r2x != nullptr"},
      {"misaligned taken as const", record_of<Probe> (at4), take_as<const Probe>, "r2x != nullptr"},
      {"1-aligned type at an odd address", record_of<Byte> (at3), take_as<Byte>, nullptr},
      {"1-aligned type at an even address", record_of<Byte> (at4), take_as<Byte>, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE (c.mName);
    if (c.mFailure == nullptr)
      EXPECT_NO_THROW (c.mTake (c.mRecord));
    else
      EXPECT_FAILS (c.mFailure, c.mTake (c.mRecord));
  }
}

/* Handle, holder and access. */

TEST_F (AnyRefTest, EmptyHandleGuardsEveryAccess) {
  AnyRef<Probe> a;
  const AnyRef<Probe> &b = a;
  EXPECT_FALSE (a.exist ());
  EXPECT_FAILS ("exist ()", a.to ());
  EXPECT_FAILS ("exist ()", b.to ());
  EXPECT_FAILS ("exist ()", a.type_mid ());
  EXPECT_FAILS ("exist ()", a.reference ());
  EXPECT_FAILS ("exist ()", a.clone ());
  static_assert (std::is_same_v<decltype (b.to ()), const Probe &>);
  static_assert (std::is_same_v<decltype (a.to ()), Probe &>);
  static_assert (sizeof (AnyRef<Probe>) == sizeof (void *));
}

TEST_F (AnyRefTest, ReferenceDescribesTheHeldValue) {
  auto a = AnyRef<Probe>::make (7);
  const Reference reference = a.reference ();
  EXPECT_EQ (reference.mConst, 0);
  EXPECT_EQ (reference.mPointer, static_cast<void *> (&a.to ()));
  EXPECT_EQ (reference.mTypeMid, a.type_mid ());
  EXPECT_EQ (reference.mTypeMid, Kovo::Class<Probe>::mid ());
  EXPECT_EQ (reference.mTypeABI.mAlign, 8);
  EXPECT_EQ (reference.mTypeABI.mSize, 16);
  EXPECT_EQ (reference.mTypeABI.mName, Kovo::type_abi_of (Kovo::TYPE_TAG<Probe>).mName);
  EXPECT_EQ (reinterpret_cast<std::uintptr_t> (reference.mPointer) % 8, 0u);
  // A successful access changes nothing.
  const AnyRef<Probe> &b = a;
  EXPECT_EQ (&b.to (), &a.to ());
  EXPECT_EQ (a.to ().mId, 7);
  EXPECT_EQ (probe_log ().mEvents, (std::vector<std::string> {"+7"}));
  // The widest alignment a holder block gives.
  auto c = AnyRef<Lanes>::make ();
  EXPECT_EQ (reinterpret_cast<std::uintptr_t> (&c.to ()) % 16, 0u);
}

// The erased handle is worked on as the typed one; the check is of layout only.
TEST_F (AnyRefTest, ErasedHandleIsReadThroughItsType) {
  AnyRef<void> a = AnyRef<Probe>::make (1);
  AnyRef<void> b = AnyRef<Probe>::make (2);
  AnyRef<void> c = AnyRef<Wide>::make ();
  EXPECT_EQ (a.type_mid (), Kovo::Class<Probe>::mid ());
  EXPECT_EQ (a.type_mid (), b.type_mid ());
  EXPECT_NE (a.type_mid (), c.type_mid ());
  EXPECT_EQ (static_cast<AnyRef<Probe> &> (a).to ().mId, 1);
  EXPECT_EQ (static_cast<const AnyRef<Probe> &> (b).to ().mId, 2);
  // Same layout, other identity: taken; other layout: refused.
  EXPECT_NO_THROW (static_cast<AnyRef<Other> &> (a).to ());
  EXPECT_FAILS ("r1x", static_cast<AnyRef<Wide> &> (a).to ());
  EXPECT_FAILS ("r1x", static_cast<const AnyRef<Byte> &> (c).to ());
}

TEST_F (AnyRefTest, MovesHandOverThePointer) {
  auto a = AnyRef<Probe>::make (1);
  void *const pointer = a.reference ().mPointer;
  AnyRef<Probe> b (std::move (a));
  EXPECT_FALSE (a.exist ());
  EXPECT_EQ (b.reference ().mPointer, pointer);
  AnyRef<void> c (std::move (b));
  EXPECT_FALSE (b.exist ());
  EXPECT_EQ (c.type_mid (), Kovo::Class<Probe>::mid ());
  EXPECT_EQ (c.reference ().mPointer, pointer);
  // Self-assignment changes nothing.
  auto &d = c;
  c = std::move (d);
  EXPECT_EQ (c.reference ().mPointer, pointer);
  EXPECT_EQ (probe_log ().mEvents, (std::vector<std::string> {"+1"}));
}

TEST_F (AnyRefTest, AssignmentDestroysTheOldValueOnce) {
  auto a = AnyRef<Probe>::make (1);
  auto b = AnyRef<Probe>::make (2);
  a = std::move (b);
  EXPECT_FALSE (b.exist ());
  EXPECT_EQ (a.to ().mId, 2);
  EXPECT_EQ (probe_log ().mEvents, (std::vector<std::string> {"+1", "+2", "-1"}));
  // An empty source empties the target.
  a = AnyRef<Probe> ();
  EXPECT_FALSE (a.exist ());
  EXPECT_EQ (probe_log ().mEvents, (std::vector<std::string> {"+1", "+2", "-1", "-2"}));
  EXPECT_EQ (probe_log ().mLive, 0);
}

struct Nest {
  Probe mProbe {9};
  AnyRef<Probe> mInner;
};

// A handle may take over the value that its own old value owned.
TEST_F (AnyRefTest, AssignmentFromInsideTheOldValue) {
  AnyRef<void> a = AnyRef<Nest>::make ();
  AnyRef<Probe> &inner = static_cast<AnyRef<Nest> &> (a).to ().mInner;
  inner = AnyRef<Probe>::make (5);
  void *const pointer = inner.reference ().mPointer;
  a = std::move (inner);
  EXPECT_EQ (a.type_mid (), Kovo::Class<Probe>::mid ());
  EXPECT_EQ (a.reference ().mPointer, pointer);
  EXPECT_EQ (static_cast<AnyRef<Probe> &> (a).to ().mId, 5);
  EXPECT_EQ (probe_log ().mEvents, (std::vector<std::string> {"+9", "+5", "-9"}));
}

struct Fields {
  LENGTH mA;
  double mB;
  unsigned char mC;
};

TEST_F (AnyRefTest, MakeValueInitialisesOrMovesIn) {
  EXPECT_EQ (AnyRef<Fields>::make ().to ().mA, 0);
  EXPECT_EQ (AnyRef<Fields>::make ().to ().mB, 0.0);
  EXPECT_EQ (AnyRef<Fields>::make ().to ().mC, 0);
  EXPECT_FALSE ((AnyRef<Kovo::PhanRef<const Text>>::make ().to ().exist ()));

  std::vector<int> numbers {1, 2, 3};
  auto a = AnyRef<std::vector<int>>::make (std::move (numbers));
  EXPECT_TRUE (numbers.empty ());
  EXPECT_EQ (a.to (), (std::vector<int> {1, 2, 3}));
  Text path ("path");
  auto b = AnyRef<Text>::make (std::move (path));
  EXPECT_EQ (path.size (), 0);
  EXPECT_TRUE (b.to ().equal (Text ("path")));
}

/* Unwinding: a failure at any step leaves no block and no object behind. */

struct Triple {
  Triple (const LENGTH &a, const char *text, const LENGTH &b) : mA (a), mText (text), mB (b) {}

  Probe mA;
  Text mText;
  Probe mB;
};

// Runs attempt with a heap failure at each allocation, then with a construction
// failure at each construction, until it goes through; each failed attempt must
// leave no block and no probe behind. Gives the number of failed attempts of each kind.
template <class F>
std::pair<int, int> fail_at_every_step (F &&attempt) {
  auto &log = probe_log ();
  const int live = log.mLive;
  std::pair<int, int> ret {0, 0};
  for (int n = 1;; n++) {
    HeapBalance balance;
    bool failed = false;
    {
      HeapFault fault (n);
      try {
        attempt ();
      } catch (const Kovo::Exception &) {
        failed = true;
      }
    }
    EXPECT_EQ (log.mLive, live) << "heap failure " << n;
    if (!failed)
      break;
    ret.first++;
  }
  for (int n = 1;; n++) {
    HeapBalance balance;
    log.mFailAt = log.mConstructions + n;
    bool failed = false;
    try {
      attempt ();
    } catch (const Kovo::Exception &) {
      failed = true;
    }
    log.mFailAt = 0;
    EXPECT_EQ (log.mLive, live) << "construction failure " << n;
    if (!failed)
      break;
    ret.second++;
  }
  return ret;
}

// Blocks that a successful attempt keeps: one failure point each.
template <class F>
LENGTH blocks_kept_by (F &&attempt) {
  const LENGTH before = kovo_test::heap_live_blocks ();
  auto kept = attempt ();
  return kovo_test::heap_live_blocks () - before;
}

TEST_F (AnyRefTest, MakeUnwindsAtEveryStep) {
  {
    HeapFault fault (1);
    EXPECT_FAILS ("r1x != nullptr", AnyRef<Probe>::make (1));
  }
  // Every block (the holder, the text's) and each of the two probes in turn.
  const auto attempt = [] () { return AnyRef<Triple>::make (1, "text", 2); };
  const LENGTH blocks = blocks_kept_by (attempt);
  EXPECT_GE (blocks, 2);
  EXPECT_EQ (fail_at_every_step (attempt), (std::pair<int, int> {int (blocks), 2}));

  // A failed maker leaves the receiving handle as it was.
  auto a = AnyRef<Probe>::make (1);
  probe_log ().mFailAt = probe_log ().mConstructions + 1;
  EXPECT_ANY_THROW (a = AnyRef<Probe>::make (2));
  EXPECT_EQ (a.to ().mId, 1);
}

/* Copying a held value. */

struct Action {};

struct WorkingPath {
  Text mPath;
};

// A parsed document: the node heap is shared between copies.
struct Parsed {
  Kovo::SharedRef<Kovo::Buffer<Probe, Kovo::ARGC<-1>>> mHeap;
  LENGTH mIndex = -1;
};

// Cells in a slot list and an index of them by position.
struct Cells {
  Kovo::ArrayList<Probe, Kovo::ARGC<-2>> mCells;
  Kovo::Set<Kovo::Array<LENGTH, Kovo::ARGC<2>>, Kovo::ARGC<-2>> mIndex;
};

struct Suffixes {
  Kovo::Array<Text, Kovo::ARGC<6>> mSuffix;
  double mMatrix[4];
};

struct WithFunction {
  Kovo::Function<void ()> mProc;
};

struct WithAutoRef {
  Kovo::AutoRef<LENGTH> mTree;
};

// An implementation object behind an interface: plain data, yet never duplicated.
class Service : public Kovo::Interface {
 public:
  LENGTH mTicks = 0;
};

// A clone is a holder of its own: distinct address, same type.
template <class T>
AnyRef<T> clone_of (const AnyRef<T> &that) {
  AnyRef<void> copy = that.clone ();
  EXPECT_TRUE (copy.exist ());
  if (copy.exist ()) {
    EXPECT_EQ (copy.type_mid (), that.type_mid ());
    EXPECT_NE (copy.reference ().mPointer, that.reference ().mPointer);
  }
  return std::move (static_cast<AnyRef<T> &> (copy));
}

TEST_F (AnyRefTest, ClonePlainValues) {
  auto a = AnyRef<Action>::make ();
  auto b = clone_of (a);
  EXPECT_EQ (*reinterpret_cast<const unsigned char *> (&b.to ()), 0);

  auto c = AnyRef<Fields>::make (Fields {-3, 2.5, 'x'});
  auto d = clone_of (c);
  EXPECT_EQ (d.to ().mA, -3);
  EXPECT_EQ (d.to ().mB, 2.5);
  EXPECT_EQ (d.to ().mC, 'x');

  auto e = AnyRef<std::vector<int>>::make (std::vector<int> {4, 5});
  auto f = clone_of (e);
  e.to ().push_back (6);
  EXPECT_EQ (f.to (), (std::vector<int> {4, 5}));

  // Two clones of one holder are two holders.
  auto g = clone_of (c);
  EXPECT_NE (&g.to (), &d.to ());
}

TEST_F (AnyRefTest, CloneStringsDeeply) {
  {
    auto a = AnyRef<WorkingPath>::make ();
    const LENGTH before = kovo_test::heap_live_blocks ();
    auto b = clone_of (a);
    // The holder only: a text without storage stays without.
    EXPECT_EQ (kovo_test::heap_live_blocks (), before + 1);
    EXPECT_EQ (b.to ().mPath.size (), 0);
  }
  auto a = AnyRef<WorkingPath>::make (WorkingPath {Text ("/work/in")});
  a.to ().mPath.get (1) = 'W';
  auto b = clone_of (a);
  EXPECT_EQ (b.to ().mPath.size (), a.to ().mPath.size ());
  EXPECT_NE (&b.to ().mPath.get (0), &a.to ().mPath.get (0));
  a = AnyRef<WorkingPath> ();
  EXPECT_TRUE (b.to ().mPath.equal (Text ("/Work/in")));

  auto c = AnyRef<Kovo::String<unsigned char, Kovo::ARGC<-2>>>::make (Kovo::String<unsigned char, Kovo::ARGC<-2>> (3));
  auto d = clone_of (c);
  EXPECT_EQ (d.to ().size (), 3);
}

TEST_F (AnyRefTest, CloneSharesAParsedDocument) {
  {
    auto a = AnyRef<Parsed>::make ();
    auto b = clone_of (a);
    EXPECT_FALSE (b.to ().mHeap.exist ());
    EXPECT_EQ (b.to ().mIndex, -1);
  }
  auto a = AnyRef<Parsed>::make ();
  a.to ().mHeap = Kovo::SharedRef<Kovo::Buffer<Probe, Kovo::ARGC<-1>>>::make (LENGTH (2));
  a.to ().mIndex = 1;
  auto b = clone_of (a);
  EXPECT_EQ (&b.to ().mHeap.to (), &a.to ().mHeap.to ());
  EXPECT_EQ (b.to ().mIndex, 1);
  // The document outlives the source while the clone holds it.
  a = AnyRef<Parsed> ();
  EXPECT_EQ (probe_log ().mLive, 2);
  b = AnyRef<Parsed> ();
  EXPECT_EQ (probe_log ().mLive, 0);
}

TEST_F (AnyRefTest, CloneKeepsEverySlot) {
  auto a = AnyRef<Cells>::make ();
  auto &cells = a.to ();
  for (LENGTH i = 0; i < 5; i++) {
    cells.mCells.add (Probe (10 + i));
    cells.mIndex.add ({i, -i}, i);
  }
  cells.mCells.remove (1);
  cells.mCells.remove (3);
  cells.mIndex.erase (cells.mIndex.find ({2, -2}));
  const auto b = clone_of (a);
  const auto &copy = b.to ();
  EXPECT_EQ (copy.mCells.length (), 3);
  for (const LENGTH i : {0, 2, 4}) {
    EXPECT_EQ (copy.mCells.get (i).mId, 10 + i);
    EXPECT_NE (&copy.mCells.get (i), &cells.mCells.get (i));
  }
  EXPECT_FAILS ("index >= 0 && index < size ()", copy.mCells.get (1));
  for (const LENGTH i : {0, 1, 3, 4})
    EXPECT_EQ (copy.mIndex.find ({i, -i}), cells.mIndex.find ({i, -i}));
  EXPECT_EQ (copy.mIndex.find ({2, -2}), Kovo::VAR_NONE);
  // The free-slot chain is the same: the next add takes the same slot in both.
  cells.mCells.add (Probe (20));
  const_cast<Cells &> (copy).mCells.add (Probe (20));
  EXPECT_EQ (cells.mCells.range (), copy.mCells.range ());
}

TEST_F (AnyRefTest, CloneUnwindsAtEveryStep) {
  // Six texts: the holder block, then each text's storage, in turn.
  Suffixes suffixes {};
  const char *const texts[] = {"_f", "_r", "_b", "_l", "_u", "_d"};
  for (LENGTH i = 0; i < 6; i++)
    suffixes.mSuffix[i] = Text (texts[i]);
  const auto a = AnyRef<Suffixes>::make (suffixes);
  const auto attempt = [&] () { return a.clone (); };
  const LENGTH suffix_blocks = blocks_kept_by (attempt);
  EXPECT_GE (suffix_blocks, 7);
  EXPECT_EQ (fail_at_every_step (attempt), (std::pair<int, int> {int (suffix_blocks), 0}));
  auto b = clone_of (a);
  EXPECT_TRUE (b.to ().mSuffix[5].equal (Text ("_d")));

  const auto c = AnyRef<Triple>::make (1, "text", 2);
  const auto attempt2 = [&] () { return c.clone (); };
  const LENGTH triple_blocks = blocks_kept_by (attempt2);
  EXPECT_EQ (fail_at_every_step (attempt2), (std::pair<int, int> {int (triple_blocks), 2}));
  EXPECT_EQ (c.to ().mA.mId, 1);
  EXPECT_TRUE (c.to ().mText.equal (Text ("text")));
}

TEST_F (AnyRefTest, CloneAnswersEmptyForValuesThatAreNeverCopied) {
  std::vector<AnyRef<void>> held;
  held.push_back (AnyRef<WithFunction>::make ());
  held.push_back (AnyRef<WithAutoRef>::make ());
  held.push_back (AnyRef<Kovo::PhanRef<const Text>>::make ());
  held.push_back (AnyRef<Kovo::SoftSet<LENGTH, Kovo::ARGC<-2>>>::make ());
  held.push_back (AnyRef<Service>::make ());
  held.push_back (AnyRef<Nest>::make ());
  for (const auto &i : held) {
    // Nothing is allocated, so a failing heap is never reached.
    HeapFault fault (1);
    const LENGTH before = kovo_test::heap_live_blocks ();
    AnyRef<void> copy;
    EXPECT_NO_THROW (copy = i.clone ());
    EXPECT_FALSE (copy.exist ());
    EXPECT_EQ (kovo_test::heap_live_blocks (), before);
  }
  static_assert (!Kovo::IS_CLONEABLE<Service>::value);
  static_assert (Kovo::IS_CLONEABLE<Fields>::value);
}

}  // namespace
