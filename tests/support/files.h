#pragma once
// Files for tests: whole-file reads and writes, the count of open
// descriptors, and standard output caught in a file.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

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

}  // namespace kovo_test
