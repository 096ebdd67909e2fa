// PhanRef: the non-owning view of an owner's object, its moves and copies.

#include "kovo/basic/phan_ref.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "tests/support/failure.h"

namespace {

using Kovo::LENGTH;
using Kovo::PhanRef;

// One pointer and nothing else: there is no room for a count or an owner, so the target must
// outlive the view.
static_assert (sizeof (PhanRef<LENGTH>) == sizeof (void *));
// A temporary cannot be borrowed.
static_assert (!std::is_constructible_v<PhanRef<const LENGTH>, LENGTH &&>);
static_assert (!std::is_constructible_v<PhanRef<LENGTH>, LENGTH &&>);

TEST (PhanRef, EmptyHasNoTarget) {
  PhanRef<LENGTH> a;
  EXPECT_FALSE (a.exist ());
  EXPECT_FAILS ("exist ()", a.to ());
  const PhanRef<const LENGTH> b;
  EXPECT_FAILS ("exist ()", b.to ());
}

TEST (PhanRef, RefersToTheOwnersObject) {
  LENGTH value = 3;
  const PhanRef<LENGTH> a (value);
  EXPECT_TRUE (a.exist ());
  // The constness of the handle does not reach the target.
  static_assert (std::is_same_v<decltype (a.to ()), LENGTH &>);
  EXPECT_EQ (&a.to (), &value);
  // Writing through a const handle compiles because only the handle is const; value itself changes
  // from 3 to 4.
  a.to () = 4;
  EXPECT_EQ (value, 4);
  PhanRef<const LENGTH> b (value);
  static_assert (std::is_same_v<decltype (b.to ()), const LENGTH &>);
  EXPECT_EQ (b.to (), 4);
}

TEST (PhanRef, MovesEmptyTheSourceAndCopiesDuplicate) {
  LENGTH x = 1;
  LENGTH y = 2;
  PhanRef<LENGTH> a (x);
  PhanRef<LENGTH> b (std::move (a));
  EXPECT_FALSE (a.exist ());
  EXPECT_EQ (&b.to (), &x);
  PhanRef<LENGTH> c (y);
  // c viewed y until now; the assignment redirects the view and writes nothing into y.
  c = std::move (b);
  EXPECT_FALSE (b.exist ());
  EXPECT_EQ (&c.to (), &x);
  PhanRef<LENGTH> &self = c;
  // Moving a handle onto itself must keep the target, although a move otherwise empties its
  // source.
  c = std::move (self);
  EXPECT_EQ (&c.to (), &x);
  const PhanRef<LENGTH> d (c);
  EXPECT_EQ (&d.to (), &x);
  EXPECT_EQ (&c.to (), &x);
  // The targets are never touched.
  EXPECT_EQ (x, 1);
  EXPECT_EQ (y, 2);
}

TEST (PhanRef, MoveIntoThroughAnAddress) {
  LENGTH x = 1;
  LENGTH y = 2;
  PhanRef<LENGTH> target (x);
  PhanRef<LENGTH> source (y);
  PhanRef<LENGTH> *address = nullptr;
  // With a null address there is nowhere to move to, so the source keeps its target y.
  PhanRef<LENGTH>::move_into (address, std::move (source));
  EXPECT_EQ (&source.to (), &y);
  address = &target;
  PhanRef<LENGTH>::move_into (address, std::move (source));
  EXPECT_FALSE (source.exist ());
  EXPECT_EQ (&target.to (), &y);
  // The address is that of target itself, so this is a self-move and must not empty it: it still
  // views y, taken over from source in the call before.
  PhanRef<LENGTH>::move_into (address, std::move (target));
  EXPECT_EQ (&target.to (), &y);
}

}  // namespace
