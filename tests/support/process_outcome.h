#pragma once
// Runs a process object over a project folder in this test's own process,
// for the suites that look at how a run ends rather than at what it writes.

#include <filesystem>
#include <string>

#include "kovo/array/string.h"
#include "kovo/core/exception.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"

namespace kovo_test {

// The condition of the check that ended a run of IMPLEMENT over project, or
// ran when the run came to its end. The console's lines are kept from the
// test output.
template <class IMPLEMENT>
std::string condition_of_run (const std::filesystem::path &project, const std::string &ran) {
  IMPLEMENT process;
  StdoutCapture quiet;
  try {
    process.initialize (Kovo::String<char> (project.c_str ()));
    process.execute ();
  } catch (const Kovo::Exception &e) {
    return condition_of (e.what ());
  }
  return ran;
}

}  // namespace kovo_test
