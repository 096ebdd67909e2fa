// Type records: one identity per type, its layout and name, and agreement between first calls from many threads.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kovo/core/type_record.h"

namespace {

struct Empty {};
// Two members of eight bytes each leave no padding, which gives the size of 16 expected below.
struct Holding {
  __int64 mValue;
  double mOther;
};

TEST (TypeRecord, IdentityIsPerType) {
  const Kovo::Class<Holding> a;
  const Kovo::Class<Holding> b;
  const Kovo::TypeInfo &through_interface = a;
  // Two separate objects agree, one of them asked through its base, so the identity belongs to the
  // type and not to the object.
  EXPECT_EQ (through_interface.type_mid (), b.type_mid ());
  EXPECT_EQ (a.type_mid (), Kovo::Class<Holding>::mid ());
  EXPECT_NE (Kovo::Class<Holding>::mid (), Kovo::Class<Empty>::mid ());
  // These two share size and alignment here, so an identity derived from layout alone would fail.
  EXPECT_NE (Kovo::Class<__int64>::mid (), Kovo::Class<double>::mid ());
}

TEST (TypeRecord, LayoutAndName) {
  const auto empty = Kovo::type_abi_of (Kovo::TYPE_TAG<Empty>);
  // An empty class still has size 1 in C++.
  EXPECT_EQ (empty.mAlign, 1);
  EXPECT_EQ (empty.mSize, 1);
  const Kovo::Class<Holding> record;
  const Kovo::TypeInfo &info = record;
  const auto holding = info.type_abi ();
  EXPECT_EQ (holding.mAlign, 8);
  EXPECT_EQ (holding.mSize, 16);
  // Both forms hand out the one name text of the type.
  EXPECT_EQ (holding.mName, Kovo::type_abi_of (Kovo::TYPE_TAG<Holding>).mName);
  // Only fragments are checked: the text holds more than the bare type name, including the name of
  // the function type_abi.
  EXPECT_NE (std::string (holding.mName).find ("Holding"), std::string::npos) << holding.mName;
  EXPECT_NE (std::string (holding.mName).find ("type_abi"), std::string::npos) << holding.mName;
}

TEST (TypeRecord, FirstCallsFromManyThreadsAgree) {
  // Local to this test, so no other code can have asked for its record before the threads do.
  struct Fresh {
    __int64 mValue;
  };
  // Sized before the threads start, so each one writes its own element without a lock and nothing
  // is reallocated.
  std::vector<const char *> names (8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < names.size (); i++)
    threads.emplace_back ([&names, i] () { names[i] = Kovo::type_abi_of (Kovo::TYPE_TAG<Fresh>).mName; });
  for (auto &i : threads)
    i.join ();
  // Compares addresses, not characters: every thread must get the same text object.
  for (const auto *i : names)
    EXPECT_EQ (i, names[0]);
}

}  // namespace
