// StreamLoader: appending writes, reads that fill with zeros, size limits, refused pipes and the handles it closes.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kovo/runtime/stream_loader.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"

namespace {

using Kovo::ARGC;
using Kovo::ARGVP0;
using Kovo::Buffer;
using Kovo::FileSystemProc;
using Kovo::LENGTH;
using Kovo::StreamLoader;
using Kovo::String;
namespace fs = std::filesystem;

String<char> str (const std::string &text) { return String<char> (text.c_str ()); }

std::string slurp (const fs::path &path) {
  std::ifstream in (path, std::ios::binary);
  return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char> ());
}

void spit (const fs::path &path, const std::string &bytes) {
  std::ofstream out (path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

void write (const StreamLoader &loader, const std::string &bytes) {
  const auto *const r1x = reinterpret_cast<const unsigned char (*)[]> (bytes.data ());
  loader.write (Buffer<unsigned char, ARGC<-4>> (ARGVP0, r1x, LENGTH (bytes.size ())));
}

// A read of size bytes into a view whose bytes were all 0xAA before.
std::string read (const StreamLoader &loader, const std::size_t &size) {
  std::string ret (size, '\xAA');
  auto *const r1x = reinterpret_cast<unsigned char (*)[]> (ret.data ());
  loader.read (Buffer<unsigned char, ARGC<-5>> (ARGVP0, r1x, LENGTH (size)));
  return ret;
}

using kovo_test::open_descriptors;

class StreamLoaderTest : public ::testing::Test {
 protected:
  void SetUp () override {
    std::string r1x = (fs::temp_directory_path () / "kovo-stream-XXXXXX").string ();
    ASSERT_NE (::mkdtemp (r1x.data ()), nullptr);
    mFolder = r1x;
  }

  void TearDown () override {
    std::error_code r1x;
    fs::remove_all (mFolder, r1x);
  }

  String<char> at (const std::string &name) const { return str ((mFolder / name).string ()); }

  fs::path mFolder;
};

TEST_F (StreamLoaderTest, MissingFileIsCreatedEmpty) {
  const StreamLoader r1x (at ("new.log"));
  EXPECT_TRUE (fs::is_regular_file (mFolder / "new.log"));
  EXPECT_EQ (fs::file_size (mFolder / "new.log"), 0u);
  EXPECT_EQ (read (r1x, 3), std::string (3, '\0'));
}

TEST_F (StreamLoaderTest, WritesAppendAfterTheOldContent) {
  spit (mFolder / "a.log", "old|");
  {
    const StreamLoader r1x (at ("a.log"));
    write (r1x, "new");
    write (r1x, "er");
  }
  EXPECT_EQ (slurp (mFolder / "a.log"), "old|newer");
}

TEST_F (StreamLoaderTest, ReadsFromTheStartAndFillsTheRestWithZeros) {
  spit (mFolder / "a.bin", "abcd");
  const StreamLoader r1x (at ("a.bin"));
  EXPECT_EQ (read (r1x, 10), std::string ("abcd\0\0\0\0\0\0", 10));
  EXPECT_EQ (read (r1x, 10), std::string (10, '\0'));
  // What this loader appends is read once the reader passes the former end.
  write (r1x, "ef");
  EXPECT_EQ (read (r1x, 4), std::string ("ef\0\0", 4));
}

TEST_F (StreamLoaderTest, PiecewiseReadsFollowEachOther) {
  spit (mFolder / "a.bin", "0123456789");
  const StreamLoader r1x (at ("a.bin"));
  EXPECT_EQ (read (r1x, 3), "012");
  EXPECT_EQ (read (r1x, 0), "");
  EXPECT_EQ (read (r1x, 4), "3456");
  EXPECT_EQ (read (r1x, 4), std::string ("789\0", 4));
}

TEST_F (StreamLoaderTest, EmptyWriteAndFlush) {
  spit (mFolder / "a.log", "x");
  const StreamLoader r1x (at ("a.log"));
  write (r1x, "");
  r1x.flush ();
  write (r1x, "y");
  r1x.flush ();
  EXPECT_EQ (slurp (mFolder / "a.log"), "xy");
}

// Every write lands at the end of the file as it is then: what another
// handle appended in between stays.
TEST_F (StreamLoaderTest, AnotherHandlesAppendsAreKept) {
  spit (mFolder / "a.log", "0");
  const StreamLoader r1x (at ("a.log"));
  const StreamLoader r2x (at ("a.log"));
  write (r1x, "1");
  write (r2x, "22");
  write (r1x, "333");
  {
    std::ofstream r3x (mFolder / "a.log", std::ios::binary | std::ios::app);
    r3x << "4444";
  }
  write (r2x, "5");
  EXPECT_EQ (slurp (mFolder / "a.log"), "0122333" "4444" "5");
  EXPECT_EQ (read (r2x, 12), std::string ("01223334444" "5", 12));
}

TEST_F (StreamLoaderTest, FailedOpenLeavesNothing) {
  fs::create_directories (mFolder / "dir");
  const LENGTH r1x = open_descriptors ();
  {
    const kovo_test::HeapBalance r2x;
    EXPECT_FAILS ("me != nullptr", StreamLoader (at ("dir")));
    EXPECT_FAILS ("me != nullptr", StreamLoader (at ("missing/a.log")));
  }
  EXPECT_FALSE (fs::exists (mFolder / "missing"));
  EXPECT_EQ (open_descriptors (), r1x);
}

TEST_F (StreamLoaderTest, HeapFailuresCloseWhatWasOpened) {
  const LENGTH r1x = open_descriptors ();
  bool r2x = false;
  for (LENGTH n = 1; !r2x; n++) {
    ASSERT_LT (n, 64);
    const kovo_test::HeapBalance r3x;
    try {
      const kovo_test::HeapFault r4x (n);
      const StreamLoader r5x (at ("a.log"));
      r2x = true;
    } catch (const Kovo::Exception &) {
    }
    EXPECT_EQ (open_descriptors (), r1x) << n;
  }
}

TEST_F (StreamLoaderTest, DestructionClosesBothHandles) {
  const LENGTH r1x = open_descriptors ();
  {
    const StreamLoader r2x (at ("a.log"));
    EXPECT_EQ (open_descriptors (), r1x + 2);
  }
  EXPECT_EQ (open_descriptors (), r1x);
}

TEST_F (StreamLoaderTest, SizeLimitsAndFailedWrites) {
  const StreamLoader r1x (at ("a.log"));
  unsigned char r2x[1] = {7};
  const Buffer<unsigned char, ARGC<-4>> r3x (ARGVP0, &r2x, FileSystemProc::load_file_size ());
  const Buffer<unsigned char, ARGC<-5>> r4x (ARGVP0, &r2x, FileSystemProc::load_file_size ());
  EXPECT_FAILS ("data.size () < load_file_size ()", r1x.write (r3x));
  EXPECT_FAILS ("data.size () < load_file_size ()", r1x.read (r4x));
  EXPECT_EQ (r2x[0], 7);
  EXPECT_EQ (fs::file_size (mFolder / "a.log"), 0u);
  // A file that takes no byte (a size limit of 0): the write fails naming
  // the file, the flush still returns.
  const StreamLoader r5x (at ("full.log"));
  const auto r6x = std::signal (SIGXFSZ, SIG_IGN);
  rlimit r7x {};
  ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &r7x), 0);
  rlimit r8x = r7x;
  r8x.rlim_cur = 0;
  ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &r8x), 0);
  EXPECT_FAILS_NAMING ("r2x == data.size ()", (mFolder / "full.log").string (), "File too large", write (r5x, "abc"));
  ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &r7x), 0);
  std::signal (SIGXFSZ, r6x);
  r5x.flush ();
  EXPECT_EQ (read (r5x, 4), std::string (4, '\0'));
}

// Only a regular file is taken: a named pipe (read or not) or a device fails
// at once like a folder, naming the file, and leaves no handle open.
TEST_F (StreamLoaderTest, PipesAndDevicesAreRefused) {
  ASSERT_TRUE (kovo_test::make_fifo ((mFolder / "pipe").string ()));
  fs::create_directories (mFolder / "dir");
  const LENGTH r1x = open_descriptors ();
  const struct {
    std::string mPath;
    const char *mReason;
  } kCases[] = {
      {(mFolder / "pipe").string (), "Not a regular file"},
      {(mFolder / "dir").string (), "Is a directory"},
      {(mFolder / "missing" / "a.log").string (), "No such file or directory"},
      {"/dev/full", "Not a regular file"},
  };
  for (const auto &c : kCases)
    EXPECT_FAILS_NAMING ("me != nullptr", c.mPath, c.mReason, StreamLoader (str (c.mPath)));
  // A pipe that has a reader is no file either.
  const int r2x = ::open ((mFolder / "pipe").c_str (), O_RDONLY | O_NONBLOCK);
  ASSERT_GE (r2x, 0);
  EXPECT_FAILS_NAMING ("me != nullptr", (mFolder / "pipe").string (), "Not a regular file",
                       StreamLoader (at ("pipe")));
  ::close (r2x);
  EXPECT_EQ (open_descriptors (), r1x);
}

TEST_F (StreamLoaderTest, OperationsOnAnEmptyHandleFail) {
  StreamLoader r1x (at ("a.log"));
  const StreamLoader r2x (std::move (r1x));
  EXPECT_FAILS ("r1x != nullptr", r1x.flush ());
  write (r2x, "z");
  EXPECT_EQ (slurp (mFolder / "a.log"), "z");
}

}  // namespace
