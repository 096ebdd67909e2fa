#pragma once
// Files for tests: whole-file reads and writes, the count of open
// descriptors, standard output caught in a file, and a folder per test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kovo/array/string.h"
#include "kovo/core/tags.h"

namespace kovo_test {

inline std::string read_file (const std::string &path) {
  std::ifstream stream (path, std::ios::binary);
  std::stringstream text;
  text << stream.rdbuf ();
  return text.str ();
}

inline void write_file (const std::string &path, const std::string &text) {
  std::ofstream stream (path, std::ios::binary);
  stream << text;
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
    char pattern[] = "/tmp/kovo_stdout_XXXXXX";
    mFile = ::mkstemp (pattern);
    mPath = pattern;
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

// A fresh folder <parent>/<stem>XXXXXX, removed with everything in it when
// this goes. Its path is canonical, free of links, so that it reads as the
// programs under test see it.
class TempFolder {
 public:
  explicit TempFolder (const std::string &stem = "kovo_test_",
                       const std::filesystem::path &parent = std::filesystem::temp_directory_path ()) {
    std::string pattern = (parent / (stem + "XXXXXX")).string ();
    if (::mkdtemp (pattern.data ()) == nullptr)
      throw std::system_error (errno, std::generic_category (), "mkdtemp " + pattern);
    mPath = std::filesystem::canonical (pattern);
  }

  TempFolder (const TempFolder &) = delete;
  TempFolder &operator= (const TempFolder &) = delete;

  ~TempFolder () {
    std::error_code ignored;
    std::filesystem::remove_all (mPath, ignored);
  }

  const std::filesystem::path &path () const { return mPath; }
  std::filesystem::path operator/ (const std::filesystem::path &name) const { return mPath / name; }
  // The path with a closing '/', for code that joins names by appending.
  std::string slashed () const { return mPath.string () + "/"; }

 private:
  std::filesystem::path mPath;
};

// A folder of its own for the files of one test, removed at its end.
class TempFolderTest : public ::testing::Test {
 protected:
  TempFolder mTemp;
  const std::string mFolder = mTemp.slashed ();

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
};

}  // namespace kovo_test
