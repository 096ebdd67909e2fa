#pragma once
// Runs a process of the module over a project folder in this test's own
// process, made by the module's factory as the host makes it, for the suites
// that look at how a run ends rather than at what it writes.

#include <filesystem>
#include <string>

#include "kovo/array/string.h"
#include "kovo/core/exception.h"
#include "pavix/process.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"

namespace kovo_test {

// The condition of the check that ended a run of the process that make
// makes over project, or ran when the run came to its end. The console's
// lines are kept from the test output.
inline std::string condition_of_run (const Pavix::ProcessFactory &make, const std::filesystem::path &project,
                                     const std::string &ran) {
  Kovo::StrongRef<Pavix::Process> process = make ();
  StdoutCapture quiet;
  try {
    process.to ().initialize (Kovo::String<char> (project.c_str ()));
    process.to ().execute ();
  } catch (const Kovo::Exception &e) {
    return condition_of (e.what ());
  }
  return ran;
}

}  // namespace kovo_test
