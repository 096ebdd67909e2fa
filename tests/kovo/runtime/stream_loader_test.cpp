// StreamLoader: appending writes, reads that fill with zeros, size limits, refused pipes and the handles it closes.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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

void write (const StreamLoader &loader, const std::string &bytes) {
  const auto *const bytes_array = reinterpret_cast<const unsigned char (*)[]> (bytes.data ());
  loader.write (Buffer<unsigned char, ARGC<-4>> (ARGVP0, bytes_array, LENGTH (bytes.size ())));
}

// A read of size bytes into a view whose bytes were all 0xAA before.
std::string read (const StreamLoader &loader, const std::size_t &size) {
  // The filler is neither zero nor file content, so a byte that the read left untouched shows up
  // in the comparison.
  std::string ret (size, '\xAA');
  auto *const bytes_array = reinterpret_cast<unsigned char (*)[]> (ret.data ());
  loader.read (Buffer<unsigned char, ARGC<-5>> (ARGVP0, bytes_array, LENGTH (size)));
  return ret;
}

using kovo_test::open_descriptors;

class StreamLoaderTest : public ::testing::Test {
 protected:
  String<char> at (const std::string &name) const { return str ((mFolder / name).string ()); }

  // Must stay declared before mFolder, which is initialised from its path; members are initialised
  // in declaration order.
  const kovo_test::TempFolder mTemp {"kovo-stream-"};
  const fs::path mFolder = mTemp.path ();
};

TEST_F (StreamLoaderTest, MissingFileIsCreatedEmpty) {
  const StreamLoader loader (at ("new.log"));
  EXPECT_TRUE (fs::is_regular_file (mFolder / "new.log"));
  EXPECT_EQ (fs::file_size (mFolder / "new.log"), 0u);
  // Reading at the end of an empty file is no failure: the view is simply filled with zeros.
  EXPECT_EQ (read (loader, 3), std::string (3, '\0'));
}

TEST_F (StreamLoaderTest, WritesAppendAfterTheOldContent) {
  kovo_test::write_file (mFolder / "a.log", "old|");
  {
    const StreamLoader loader (at ("a.log"));
    write (loader, "new");
    write (loader, "er");
  }
  EXPECT_EQ (kovo_test::read_file (mFolder / "a.log"), "old|newer");
}

TEST_F (StreamLoaderTest, ReadsFromTheStartAndFillsTheRestWithZeros) {
  kovo_test::write_file (mFolder / "a.bin", "abcd");
  const StreamLoader loader (at ("a.bin"));
  EXPECT_EQ (read (loader, 10), std::string ("abcd\0\0\0\0\0\0", 10));
  // The first read consumed the four bytes of the file, so this one starts at its end and gets ten
  // zeros.
  EXPECT_EQ (read (loader, 10), std::string (10, '\0'));
  // What this loader appends is read once the reader passes the former end.
  write (loader, "ef");
  // Zeros filled in do not advance the reader: after two reads of 10 it still stands at offset 4,
  // where "ef" was appended.
  EXPECT_EQ (read (loader, 4), std::string ("ef\0\0", 4));
}

TEST_F (StreamLoaderTest, PiecewiseReadsFollowEachOther) {
  kovo_test::write_file (mFolder / "a.bin", "0123456789");
  const StreamLoader loader (at ("a.bin"));
  EXPECT_EQ (read (loader, 3), "012");
  // A read of no bytes leaves the position at 3, so the next read starts with '3'. The last one
  // finds three bytes left and fills the fourth with zero.
  EXPECT_EQ (read (loader, 0), "");
  EXPECT_EQ (read (loader, 4), "3456");
  EXPECT_EQ (read (loader, 4), std::string ("789\0", 4));
}

TEST_F (StreamLoaderTest, EmptyWriteAndFlush) {
  kovo_test::write_file (mFolder / "a.log", "x");
  const StreamLoader loader (at ("a.log"));
  // An empty write is accepted and adds nothing, so the file goes from "x" straight to "xy".
  write (loader, "");
  loader.flush ();
  write (loader, "y");
  loader.flush ();
  EXPECT_EQ (kovo_test::read_file (mFolder / "a.log"), "xy");
}

// Every write lands at the end of the file as it is then: what another
// handle appended in between stays.
TEST_F (StreamLoaderTest, AnotherHandlesAppendsAreKept) {
  kovo_test::write_file (mFolder / "a.log", "0");
  const StreamLoader loader (at ("a.log"));
  const StreamLoader other (at ("a.log"));
  // Both loaders were opened when the file had one byte. Were positions remembered per handle, the
  // write of "22" would start at offset 1 and overwrite the "1". Appending instead grows the file
  // from 1 to 2, 4, 7, 11 and finally 12 bytes.
  write (loader, "1");
  write (other, "22");
  write (loader, "333");
  {
    std::ofstream appender (mFolder / "a.log", std::ios::binary | std::ios::app);
    appender << "4444";
  }
  write (other, "5");
  EXPECT_EQ (kovo_test::read_file (mFolder / "a.log"), "0122333" "4444" "5");
  EXPECT_EQ (read (other, 12), std::string ("01223334444" "5", 12));
}

TEST_F (StreamLoaderTest, FailedOpenLeavesNothing) {
  fs::create_directories (mFolder / "dir");
  const LENGTH descriptors = open_descriptors ();
  {
    // Lives in an inner scope so that it ends before the checks below. A folder cannot be opened
    // as a file, and a missing parent folder is not created on the way.
    const kovo_test::HeapBalance balance;
    EXPECT_FAILS ("me != nullptr", StreamLoader (at ("dir")));
    EXPECT_FAILS ("me != nullptr", StreamLoader (at ("missing/a.log")));
  }
  EXPECT_FALSE (fs::exists (mFolder / "missing"));
  EXPECT_EQ (open_descriptors (), descriptors);
}

TEST_F (StreamLoaderTest, HeapFailuresCloseWhatWasOpened) {
  const LENGTH descriptors = open_descriptors ();
  bool opened = false;
  // Each round lets a later allocation fail, until the constructor gets through without meeting
  // the fault. The bound of 64 ends the test if that does not happen.
  for (LENGTH n = 1; !opened; n++) {
    ASSERT_LT (n, 64);
    const kovo_test::HeapBalance balance;
    try {
      const kovo_test::HeapFault fault (n);
      const StreamLoader loader (at ("a.log"));
      opened = true;
    } catch (const Kovo::Exception &) {
    }
    // Holds for the successful round too, because the loader is destroyed at the end of the try
    // block.
    EXPECT_EQ (open_descriptors (), descriptors) << n;
  }
}

TEST_F (StreamLoaderTest, DestructionClosesBothHandles) {
  const LENGTH descriptors = open_descriptors ();
  {
    const StreamLoader loader (at ("a.log"));
    // The loader keeps two descriptors open, which lets reads keep their own position while writes
    // go to the end.
    EXPECT_EQ (open_descriptors (), descriptors + 2);
  }
  EXPECT_EQ (open_descriptors (), descriptors);
}

TEST_F (StreamLoaderTest, SizeLimitsAndFailedWrites) {
  const StreamLoader loader (at ("a.log"));
  unsigned char byte[1] = {7};
  // Both views claim far more than the one byte behind them, so the size check has to refuse them
  // before any byte is touched. The limit itself is already too large, as the comparison is
  // strict.
  const Buffer<unsigned char, ARGC<-4>> too_large_source (ARGVP0, &byte, FileSystemProc::load_file_size ());
  const Buffer<unsigned char, ARGC<-5>> too_large_target (ARGVP0, &byte, FileSystemProc::load_file_size ());
  EXPECT_FAILS ("data.size () < load_file_size ()", loader.write (too_large_source));
  EXPECT_FAILS ("data.size () < load_file_size ()", loader.read (too_large_target));
  EXPECT_EQ (byte[0], 7);
  EXPECT_EQ (fs::file_size (mFolder / "a.log"), 0u);
  // A file that takes no byte (a size limit of 0): the write fails naming
  // the file, the flush still returns.
  const StreamLoader full (at ("full.log"));
  // By default this signal ends the process when a write exceeds the size limit. Ignored, it lets
  // the write return an error that the loader can report.
  const auto previous_handler = std::signal (SIGXFSZ, SIG_IGN);
  rlimit limit {};
  ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &limit), 0);
  rlimit lowered = limit;
  // Only the soft limit is lowered; the hard limit stays, so the old value can be set again
  // without privileges.
  lowered.rlim_cur = 0;
  ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &lowered), 0);
  EXPECT_FAILS_NAMING ("r2x == data.size ()", (mFolder / "full.log").string (), "File too large", write (full, "abc"));
  // The limit applies to the whole process, so it is restored before anything else needs to write
  // a file.
  ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limit), 0);
  std::signal (SIGXFSZ, previous_handler);
  full.flush ();
  // The failed write left no bytes behind, so the read finds an empty file and yields four zeros.
  EXPECT_EQ (read (full, 4), std::string (4, '\0'));
}

// Only a regular file is taken: a named pipe (read or not) or a device fails
// at once like a folder, naming the file, and leaves no handle open.
TEST_F (StreamLoaderTest, PipesAndDevicesAreRefused) {
  // No one has the pipe open during the loop, so an ordinary blocking open of one end would wait
  // for the other and hang the test.
  ASSERT_TRUE (kovo_test::make_fifo ((mFolder / "pipe").string ()));
  fs::create_directories (mFolder / "dir");
  const LENGTH descriptors = open_descriptors ();
  const struct {
    std::string mPath;
    const char *mReason;
  } CASES[] = {
      {(mFolder / "pipe").string (), "Not a regular file"},
      {(mFolder / "dir").string (), "Is a directory"},
      {(mFolder / "missing" / "a.log").string (), "No such file or directory"},
      {"/dev/full", "Not a regular file"},
  };
  for (const auto &c : CASES)
    EXPECT_FAILS_NAMING ("me != nullptr", c.mPath, c.mReason, StreamLoader (str (c.mPath)));
  // A pipe that has a reader is no file either.
  const int reader = ::open ((mFolder / "pipe").c_str (), O_RDONLY | O_NONBLOCK);
  // The non-blocking open succeeds without a writer. With this reader present, opening the pipe
  // for writing would succeed too, so the refusal has to come from the kind of file.
  ASSERT_GE (reader, 0);
  EXPECT_FAILS_NAMING ("me != nullptr", (mFolder / "pipe").string (), "Not a regular file",
                       StreamLoader (at ("pipe")));
  ::close (reader);
  // Compared after the reader is closed, so a difference could only come from the refused loaders.
  EXPECT_EQ (open_descriptors (), descriptors);
}

TEST_F (StreamLoaderTest, OperationsOnAnEmptyHandleFail) {
  StreamLoader moved (at ("a.log"));
  // The move takes the open file over to loader and leaves moved empty. Using moved fails its null
  // check, while loader still writes to the file.
  const StreamLoader loader (std::move (moved));
  EXPECT_FAILS ("r1x != nullptr", moved.flush ());
  write (loader, "z");
  EXPECT_EQ (kovo_test::read_file (mFolder / "a.log"), "z");
}

}  // namespace
