/*
 * Tests the shared handle SharedRef, the single-owner handle AutoRef and the layout check
 * SafeReference. Most cases work on Probe, which appends to one static log when it is built,
 * copied or destroyed, so comparing the log with a list of strings proves both how often and in
 * what order values came and went. The fixture empties that log around its tests. EXPECT_FAILS
 * names the text of the check that has to fail, which tells one rejection from another.
 */
#include "kovo/basic/shared_ref.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kovo/basic/auto_ref.h"
#include "kovo/core/safe_reference.h"
#include "support/failure.h"

namespace {

using Kovo::AutoRef;
using Kovo::LENGTH;
using Kovo::SharedRef;

// Records every construction and destruction, in order.
struct Probe {
  // Shared by all Probe objects, so a test reads it as the history since the last clear.
  static inline std::vector<std::string> sLog;

  explicit Probe (std::string name) : mName (std::move (name)) { sLog.push_back ("+" + mName); }
  // Declaring the copy constructor and destructor suppresses the implicit move, so moving a Probe
  // would also land here and log an extra "+".
  Probe (const Probe &that) : mName (that.mName) { sLog.push_back ("+" + mName); }
  ~Probe () { sLog.push_back ("-" + mName); }

  std::string mName;
};

class ReferenceTest : public ::testing::Test {
 protected:
  void SetUp () override { Probe::sLog.clear (); }
  void TearDown () override { Probe::sLog.clear (); }
};

using SharedRefTest = ReferenceTest;
using AutoRefTest = ReferenceTest;

TEST_F (SharedRefTest, EmptyHandleHoldsNothing) {
  SharedRef<Probe> a;
  EXPECT_FALSE (a.exist ());
  EXPECT_FAILS ("exist ()", a.to ());
  SharedRef<Probe> b (a);
  EXPECT_FALSE (b.exist ());
  b = a;
  EXPECT_FALSE (b.exist ());
  EXPECT_TRUE (Probe::sLog.empty ());
}

TEST_F (SharedRefTest, EveryShareSeesOneValue) {
  auto a = SharedRef<Probe>::make ("v");
  SharedRef<Probe> b (a);
  SharedRef<Probe> c;
  c = b;
  b.to ().mName = "w";
  EXPECT_EQ (&a.to (), &c.to ());
  EXPECT_EQ (a.to ().mName, "w");
  // A read-only handle still hands out the changeable value.
  const SharedRef<Probe> &d = c;
  d.to ().mName = "x";
  EXPECT_EQ (a.to ().mName, "x");
  // A single "+v" shows that sharing never copied the Probe; there is no "-v" because the handles
  // are still alive.
  EXPECT_EQ (Probe::sLog, (std::vector<std::string> {"+v"}));
}

// Three sharers released in every order: the value goes exactly once, at the last release.
TEST_F (SharedRefTest, LastReleaseDestroysOnce) {
  const int orders[][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto &order : orders) {
    Probe::sLog.clear ();
    SharedRef<Probe> r[3];
    r[0] = SharedRef<Probe>::make ("v");
    r[1] = r[0];
    // The temporary's share is gone by the end of this statement, which leaves three sharers, one
    // per array slot.
    r[2] = SharedRef<Probe> (r[1]);
    for (int k = 0; k < 3; k++) {
      // Checked before each release, so the value must still be alive at k = 2, when two handles
      // have already let go.
      EXPECT_EQ (Probe::sLog.size (), 1u);
      r[order[k]] = SharedRef<Probe> ();
      EXPECT_FALSE (r[order[k]].exist ());
    }
    EXPECT_EQ (Probe::sLog, (std::vector<std::string> {"+v", "-v"}));
  }
}

TEST_F (SharedRefTest, AssignmentReleasesTheOldHolder) {
  auto a = SharedRef<Probe>::make ("a");
  auto b = SharedRef<Probe>::make ("b");
  auto a2 = a;
  // b was the last sharer of its holder; a's holder gains one.
  b = a;
  EXPECT_EQ (Probe::sLog, (std::vector<std::string> {"+a", "+b", "-b"}));
  a = SharedRef<Probe> ();
  a2 = SharedRef<Probe> ();
  // b still shares the first value, so dropping a and a2 adds no entry.
  EXPECT_EQ (Probe::sLog.size (), 3u);
  // Assigning a handle to itself changes nothing.
  SharedRef<Probe> &self = b;
  // b is the only sharer left here, so an assignment that released its old share without allowing
  // for itself would destroy the value.
  b = std::move (self);
  b = self;
  EXPECT_TRUE (b.exist ());
  SharedRef<Probe> c (std::move (b));
  EXPECT_FALSE (b.exist ());
  // b was emptied by the move above, so this brings nothing in and drops c's last share, logging
  // "-a".
  c = std::move (b);
  EXPECT_FALSE (c.exist ());
  EXPECT_EQ (Probe::sLog, (std::vector<std::string> {"+a", "+b", "-b", "-a"}));
}

// A holder whose count never comes out at 1.
class BrokenHolder final : public SharedRef<Probe>::Holder {
 public:
  Kovo::Reference reference () override { return {}; }
  // Returning 0 breaks the rule that a holder counts at least one sharer once it has been
  // acquired.
  LENGTH aquire () override {
    mCalls++;
    return 0;
  }
  LENGTH release () override { return 0; }
  void destroy () noexcept override {}
  int mCalls = 0;
};

TEST_F (SharedRefTest, AquireChecksTheCount) {
  BrokenHolder holder;
  SharedRef<Probe>::Holder *pointer = &holder;
  EXPECT_FAILS ("r1x >= 1", SharedRef<Probe>::aquire (pointer));
  EXPECT_EQ (holder.mCalls, 1);
  pointer = nullptr;
  EXPECT_NO_THROW (SharedRef<Probe>::aquire (pointer));
}

TEST_F (SharedRefTest, MakeWithoutMemoryBuildsNothing) {
  {
    // The fault is confined to this block, so that the make after it can allocate again.
    kovo_test::HeapFault fault (1);
    EXPECT_FAILS ("r1x != nullptr", SharedRef<Probe>::make ("v"));
  }
  EXPECT_TRUE (Probe::sLog.empty ());
  // Value-initialised without arguments.
  EXPECT_EQ (SharedRef<LENGTH>::make ().to (), 0);
}

// Refuses to be built from a negative number.
struct Picky {
  explicit Picky (const LENGTH &v) : mValue (v) { dynamic_assert (v >= 0); }
  LENGTH mValue;
};

// A value that fails to build leaves no handle and no block (the leak checker sees the rest).
TEST (HolderMake, FailingValueConstructorGivesNoHandle) {
  SharedRef<Picky> a;
  // The constructor throws while the right side is evaluated, so the assignment never runs and a
  // stays empty.
  EXPECT_FAILS ("v >= 0", a = SharedRef<Picky>::make (-1));
  EXPECT_FALSE (a.exist ());
  AutoRef<Picky> b = AutoRef<Picky>::make (3);
  EXPECT_FAILS ("v >= 0", b = AutoRef<Picky>::make (-1));
  EXPECT_EQ (b.to ().mValue, 3);
}

TEST_F (AutoRefTest, EmptyHandleHoldsNothing) {
  AutoRef<Probe> a;
  const AutoRef<Probe> &b = a;
  EXPECT_FALSE (a.exist ());
  EXPECT_FAILS ("exist ()", a.to ());
  EXPECT_FAILS ("exist ()", b.to ());
}

TEST_F (AutoRefTest, ReplacingDestroysTheOldValueFirst) {
  auto a = AutoRef<Probe>::make ("a");
  const Probe *const address = &a.to ();
  AutoRef<Probe> b (std::move (a));
  EXPECT_FALSE (a.exist ());
  // The same address shows that the move handed over the value in place and built no second Probe.
  EXPECT_EQ (&b.to (), address);
  AutoRef<Probe> &self = b;
  b = std::move (self);
  EXPECT_EQ (&b.to (), address);
  b = AutoRef<Probe>::make ("b");
  // The new value is built before the assignment starts, hence "+b" comes before "-a".
  EXPECT_EQ (Probe::sLog, (std::vector<std::string> {"+a", "+b", "-a"}));
  // An empty source empties the target and destroys its value once.
  b = std::move (a);
  EXPECT_FALSE (a.exist ());
  EXPECT_FALSE (b.exist ());
  EXPECT_EQ (Probe::sLog, (std::vector<std::string> {"+a", "+b", "-a", "-b"}));
}

TEST_F (AutoRefTest, ConstFormIsReadOnly) {
  const auto a = AutoRef<LENGTH>::make (7);
  // Checked at compile time: a const handle gives only a const value, unlike SharedRef.
  static_assert (std::is_same_v<decltype (a.to ()), const LENGTH &>);
  EXPECT_EQ (a.to (), 7);
  auto b = AutoRef<LENGTH>::make ();
  static_assert (std::is_same_v<decltype (b.to ()), LENGTH &>);
  b.to () = 9;
  EXPECT_EQ (b.to (), 9);
}

TEST_F (AutoRefTest, MakeWithoutMemoryBuildsNothing) {
  auto a = AutoRef<Probe>::make ("a");
  {
    kovo_test::HeapFault fault (1);
    EXPECT_FAILS ("r1x != nullptr", a = AutoRef<Probe>::make ("b"));
  }
  EXPECT_EQ (a.to ().mName, "a");
  EXPECT_EQ (Probe::sLog, (std::vector<std::string> {"+a"}));
}

// The layout check behind every typed access.
TEST (SafeReference, ChecksLayoutAndAccess) {
  // The alignment is fixed so that the address 4 bytes in, used below, is surely not a multiple of
  // 8.
  alignas (8) static LENGTH storage[3] = {};
  const Kovo::TYPEABI abi = Kovo::type_abi_of (Kovo::TYPE_TAG<LENGTH>);
  const Kovo::Reference good = {0, &storage[0], Kovo::Class<LENGTH>::mid (), abi};
  EXPECT_EQ (&Kovo::SafeReference<LENGTH> (good).to (), &storage[0]);

  Kovo::Reference r = good;
  r.mPointer = nullptr;
  // SafeReference<const LENGTH> accepts mConst = 1, as a later case shows, so the null pointer is
  // what fails here.
  r.mConst = 1;
  EXPECT_FAILS ("r1x", Kovo::SafeReference<const LENGTH> {r});
  r = good;
  r.mConst = 1;
  EXPECT_FAILS ("r1x", Kovo::SafeReference<LENGTH> {r});
  EXPECT_EQ (&Kovo::SafeReference<const LENGTH> (r).to (), &storage[0]);
  r = good;
  r.mTypeABI.mSize = 16;
  EXPECT_FAILS ("r1x", Kovo::SafeReference<LENGTH> {r});
  r = good;
  r.mTypeABI = Kovo::type_abi_of (Kovo::TYPE_TAG<char>);
  EXPECT_FAILS ("r1x", Kovo::SafeReference<LENGTH> {r});
  r = good;
  // Layout and constness are as in good, so only the address is at fault, and a different check
  // reports it.
  r.mPointer = reinterpret_cast<unsigned char *> (&storage[0]) + 4;
  EXPECT_FAILS ("r2x != nullptr", Kovo::SafeReference<LENGTH> {r});
  // Identity takes no part; a one-byte type needs no address test.
  r = good;
  r.mTypeMid = 0;
  EXPECT_NO_THROW (Kovo::SafeReference<LENGTH> {r});
  const Kovo::Reference byte = {0, reinterpret_cast<unsigned char *> (&storage[0]) + 3, 0,
                                Kovo::type_abi_of (Kovo::TYPE_TAG<char>)};
  EXPECT_NO_THROW (Kovo::SafeReference<char> {byte});
}

}  // namespace
