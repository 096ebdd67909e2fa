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
  void *const widget = global_static_lib_a_widget ();
  EXPECT_EQ (*static_cast<__int64 *> (widget), 42);
  EXPECT_EQ (global_static_lib_b_widget (), widget);
  EXPECT_EQ (kovo_fixture::widget (), widget);
  EXPECT_EQ (constructions_in_all_modules (), 1);
  // The module that asked first built it.
  EXPECT_EQ (global_static_lib_a_constructions (), 1);
  EXPECT_EQ (global_static_lib_b_registry (), global_static_lib_a_registry ());
  EXPECT_EQ (kovo_fixture::registry (), global_static_lib_a_registry ());
}

// Both modules find the slot empty at about the same moment: one registry is
// installed, one object is built, and both modules use them.
TEST (GlobalStaticModules, RacingFirstRequestsOfTwoModules) {
  std::atomic<int> arrived {0};
  void *widgets[2] = {};
  void *registries[2] = {};
  auto wait_for_both = [&] () {
    arrived++;
    while (arrived.load () < 2)
      std::this_thread::yield ();
  };
  std::thread first ([&] () {
    wait_for_both ();
    widgets[0] = global_static_lib_a_widget ();
    registries[0] = global_static_lib_a_registry ();
  });
  std::thread second ([&] () {
    wait_for_both ();
    widgets[1] = global_static_lib_b_widget ();
    registries[1] = global_static_lib_b_registry ();
  });
  first.join ();
  second.join ();
  ASSERT_NE (widgets[0], nullptr);
  EXPECT_EQ (widgets[1], widgets[0]);
  EXPECT_EQ (registries[1], registries[0]);
  EXPECT_EQ (constructions_in_all_modules (), 1);
}

// Both modules write through the one service that the first of them made.
TEST (GlobalStaticModules, LinesOfBothModulesGoThroughOneConsole) {
  std::fflush (stdout);
  char path[] = "/tmp/kovo_modules_XXXXXX";
  const int file = ::mkstemp (path);
  const int saved_stdout = ::dup (1);
  ::dup2 (file, 1);
  void *const service_a = global_static_lib_a_console ("from module a");
  void *const service_b = global_static_lib_b_console ("from module b");
  ::dup2 (saved_stdout, 1);
  ::close (saved_stdout);
  ::close (file);
  std::ifstream reader (path, std::ios::binary);
  std::stringstream text;
  text << reader.rdbuf ();
  ::unlink (path);
  EXPECT_EQ (service_b, service_a);
  EXPECT_EQ (text.str (), "from module a\nfrom module b\n");
}

}  // namespace
