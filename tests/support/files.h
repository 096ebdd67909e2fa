#pragma once
// Files for tests: whole-file reads and writes, the count of open
// descriptors, standard output caught in a file, and a folder per test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kovo/array/string.h"
#include "kovo/core/tags.h"

namespace kovo_test {

inline std::string read_file (const std::string &path) {
  std::ifstream r1x (path, std::ios::binary);
  std::stringstream r2x;
  r2x << r1x.rdbuf ();
  return r2x.str ();
}

inline void write_file (const std::string &path, const std::string &text) {
  std::ofstream r1x (path, std::ios::binary);
  r1x << text;
}

// A named pipe at path; opening it to read blocks until a writer comes, so a
// reader that waits for one hangs the test instead of failing.
inline bool make_fifo (const std::string &path) { return ::mkfifo (path.c_str (), 0600) == 0; }

// Descriptors this process holds open, to show that nothing leaks.
inline Kovo::LENGTH open_descriptors () {
  Kovo::LENGTH ret = 0;
  for (const auto &i : std::filesystem::directory_iterator ("/proc/self/fd")) {
    (void) i;
    ret++;
  }
  return ret;
}

// Standard output goes to a file while this lives; `text` ends the capture.
class StdoutCapture {
 public:
  StdoutCapture () {
    std::fflush (stdout);
    char r1x[] = "/tmp/kovo_stdout_XXXXXX";
    mFile = ::mkstemp (r1x);
    mPath = r1x;
    mSaved = ::dup (1);
    ::dup2 (mFile, 1);
  }

  StdoutCapture (const StdoutCapture &) = delete;
  StdoutCapture &operator= (const StdoutCapture &) = delete;

  ~StdoutCapture () {
    restore ();
    ::close (mFile);
    ::unlink (mPath.c_str ());
  }

  std::string text () {
    restore ();
    return read_file (mPath);
  }

 private:
  void restore () {
    if (mSaved < 0)
      return;
    ::dup2 (mSaved, 1);
    ::close (mSaved);
    mSaved = -1;
  }

  int mFile = -1;
  int mSaved = -1;
  std::string mPath;
};

// A folder of its own for the files of one test, removed at its end.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp () override {
    std::string pattern = ::testing::TempDir () + "kovo_test_XXXXXX";
    ASSERT_NE (::mkdtemp (pattern.data ()), nullptr);
    mFolder = pattern + "/";
  }

  void TearDown () override { std::filesystem::remove_all (mFolder); }

  std::string path (const std::string &name) const { return mFolder + name; }
  Kovo::String<char> file (const std::string &name) const { return Kovo::String<char> (path (name).c_str ()); }
  std::string bytes_of (const std::string &name) const { return read_file (path (name)); }

  // The names in the folder, sorted: a save leaves nothing beside its file.
  std::vector<std::string> names () const {
    std::vector<std::string> ret;
    for (const auto &entry : std::filesystem::directory_iterator (mFolder))
      ret.push_back (entry.path ().filename ().string ());
    std::sort (ret.begin (), ret.end ());
    return ret;
  }

  std::string mFolder;
};

}  // namespace kovo_test
