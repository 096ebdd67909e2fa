// Singletons asked for by two separately built modules: every module finds the one object, even when they race.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "global_static_fixture.h"

namespace {

__int64 constructions_in_all_modules () {
  return global_static_lib_a_constructions () + global_static_lib_b_constructions () +
         kovo_fixture::widget_constructions ();
}

TEST (GlobalStaticModules, EveryModuleFindsTheOneObject) {
  void *const r1x = global_static_lib_a_widget ();
  EXPECT_EQ (*static_cast<__int64 *> (r1x), 42);
  EXPECT_EQ (global_static_lib_b_widget (), r1x);
  EXPECT_EQ (kovo_fixture::widget (), r1x);
  EXPECT_EQ (constructions_in_all_modules (), 1);
  // The module that asked first built it.
  EXPECT_EQ (global_static_lib_a_constructions (), 1);
  EXPECT_EQ (global_static_lib_b_registry (), global_static_lib_a_registry ());
  EXPECT_EQ (kovo_fixture::registry (), global_static_lib_a_registry ());
}

// Both modules find the slot empty at about the same moment: one registry is
// installed, one object is built, and both modules use them.
TEST (GlobalStaticModules, RacingFirstRequestsOfTwoModules) {
  std::atomic<int> r1x {0};
  void *r2x[2] = {};
  void *r3x[2] = {};
  auto wait_for_both = [&] () {
    r1x++;
    while (r1x.load () < 2)
      std::this_thread::yield ();
  };
  std::thread r4x ([&] () {
    wait_for_both ();
    r2x[0] = global_static_lib_a_widget ();
    r3x[0] = global_static_lib_a_registry ();
  });
  std::thread r5x ([&] () {
    wait_for_both ();
    r2x[1] = global_static_lib_b_widget ();
    r3x[1] = global_static_lib_b_registry ();
  });
  r4x.join ();
  r5x.join ();
  ASSERT_NE (r2x[0], nullptr);
  EXPECT_EQ (r2x[1], r2x[0]);
  EXPECT_EQ (r3x[1], r3x[0]);
  EXPECT_EQ (constructions_in_all_modules (), 1);
}

// Both modules write through the one service that the first of them made.
TEST (GlobalStaticModules, LinesOfBothModulesGoThroughOneConsole) {
  std::fflush (stdout);
  char r1x[] = "/tmp/kovo_modules_XXXXXX";
  const int r2x = ::mkstemp (r1x);
  const int r3x = ::dup (1);
  ::dup2 (r2x, 1);
  void *const r4x = global_static_lib_a_console ("from module a");
  void *const r5x = global_static_lib_b_console ("from module b");
  ::dup2 (r3x, 1);
  ::close (r3x);
  ::close (r2x);
  std::ifstream r6x (r1x, std::ios::binary);
  std::stringstream r7x;
  r7x << r6x.rdbuf ();
  ::unlink (r1x);
  EXPECT_EQ (r5x, r4x);
  EXPECT_EQ (r7x.str (), "from module a\nfrom module b\n");
}

}  // namespace
