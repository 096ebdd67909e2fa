// AutoRef: the single-owner handle, its moves, access forms and a failed make.

#include "kovo/basic/auto_ref.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/support/failure.h"
#include "tests/support/probe.h"

namespace {

using Kovo::ARGC;
using Kovo::AutoRef;
using Kovo::LENGTH;
using Kovo::SPECIALIZATION;
using kovo_test::Probe;
using kovo_test::probe_log;
using Events = std::vector<std::string>;

// One holder class per held type, declared over the SPECIALIZATION tag;
// it keeps only the table pointer besides the value.
using ProbeHolder = AutoRef<SPECIALIZATION<Probe, ARGC<1>>>::Private::PureHolder;
static_assert (std::is_base_of_v<AutoRef<Probe>::Holder, ProbeHolder>);
static_assert (sizeof (ProbeHolder) == 8 + sizeof (Probe));
static_assert (sizeof (AutoRef<Probe>) == sizeof (void *));
static_assert (!std::is_copy_constructible_v<AutoRef<Probe>>);

class AutoRefTest : public ::testing::Test {
 protected:
  void SetUp () override { probe_log ().reset (); }
  void TearDown () override {
    EXPECT_EQ (probe_log ().mLive, 0);
    probe_log ().reset ();
  }

  kovo_test::HeapBalance mBalance;
};

TEST_F (AutoRefTest, EmptyHandleHoldsNothing) {
  AutoRef<Probe> a;
  const AutoRef<Probe> &b = a;
  EXPECT_FALSE (a.exist ());
  EXPECT_FAILS ("exist ()", a.to ());
  EXPECT_FAILS ("exist ()", b.to ());
  AutoRef<Probe> c (std::move (a));
  EXPECT_FALSE (c.exist ());
}

TEST_F (AutoRefTest, MovesHandTheHolderOver) {
  auto a = AutoRef<Probe>::make (1);
  const Probe *const address = &a.to ();
  AutoRef<Probe> b (std::move (a));
  EXPECT_FALSE (a.exist ());
  EXPECT_EQ (&b.to (), address);
  AutoRef<Probe> &self = b;
  b = std::move (self);
  EXPECT_EQ (&b.to (), address);
  // The old value goes before the new one is taken over.
  b = AutoRef<Probe>::make (2);
  EXPECT_EQ (probe_log ().mEvents, (Events {"+1", "+2", "-1"}));
  // An empty source empties the target and destroys its value once.
  b = std::move (a);
  EXPECT_FALSE (a.exist ());
  EXPECT_FALSE (b.exist ());
  EXPECT_EQ (probe_log ().mEvents, (Events {"+1", "+2", "-1", "-2"}));
}

// A record that no constructor sets comes out zero.
struct Header {
  LENGTH mCount;
  LENGTH mOffset[3];
  unsigned char mFlag;
};

TEST_F (AutoRefTest, AccessForms) {
  const auto a = AutoRef<LENGTH>::make (7);
  static_assert (std::is_same_v<decltype (a.to ()), const LENGTH &>);
  EXPECT_EQ (a.to (), 7);
  auto b = AutoRef<Header>::make ();
  static_assert (std::is_same_v<decltype (b.to ()), Header &>);
  EXPECT_EQ (b.to ().mCount, 0);
  EXPECT_EQ (b.to ().mOffset[2], 0);
  EXPECT_EQ (b.to ().mFlag, 0);
  b.to ().mCount = 9;
  EXPECT_EQ (b.to ().mCount, 9);
  // A one-byte value needs no address test.
  auto c = AutoRef<bool>::make (true);
  EXPECT_TRUE (c.to ());
}

TEST_F (AutoRefTest, FailedMakeLeavesTheTargetAsItWas) {
  auto a = AutoRef<Probe>::make (1);
  {
    kovo_test::HeapFault fault (1);
    EXPECT_FAILS ("r1x != nullptr", a = AutoRef<Probe>::make (2));
  }
  probe_log ().mFailAt = probe_log ().mConstructions + 1;
  EXPECT_FAILS ("log.mConstructions != log.mFailAt", a = AutoRef<Probe>::make (3));
  EXPECT_EQ (a.to ().mId, 1);
  EXPECT_EQ (probe_log ().mEvents, (Events {"+1"}));
}

// The holder's record of its value, asked for by hand.
TEST_F (AutoRefTest, HolderReference) {
  auto block = Kovo::GlobalHeap::alloc (Kovo::TYPE_TAG<Kovo::TEMP<ProbeHolder>>);
  AutoRef<Probe>::Holder *const holder = new (block.to ()) ProbeHolder (6);
  block.release ();
  const Kovo::Reference reference = holder->reference ();
  EXPECT_EQ (reference.mConst, 0);
  EXPECT_EQ (reinterpret_cast<unsigned char *> (reference.mPointer), reinterpret_cast<unsigned char *> (holder) + 8);
  EXPECT_EQ (reference.mTypeMid, Kovo::Class<Probe>::mid ());
  EXPECT_EQ (reference.mTypeABI.mAlign, 8);
  EXPECT_EQ (reference.mTypeABI.mSize, 16);
  holder->destroy ();
  EXPECT_EQ (probe_log ().mEvents, (Events {"+6", "-6"}));
}

}  // namespace
