// DatabaseLite: the header region, records across chunk boundaries, views and their cache, link modes and refused files.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "pavix_common/database_lite.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"

namespace {

using Kovo::ARGC;
using Kovo::ARGVP0;
using Kovo::Buffer;
using Kovo::LENGTH;
using Kovo::String;
using Pavix::DatabaseLite;
namespace fs = std::filesystem;

// The size and alignment of the point-cloud record, with fields that show
// where each byte went.
struct Point {
  double mX;
  double mY;
  double mZ;
  std::uint32_t mColor;
  std::uint32_t mIndex;
};
static_assert (sizeof (Point) == 32 && alignof (Point) == 8);

using Store = DatabaseLite<Point>;

constexpr LENGTH kChunk = 1048576;
constexpr LENGTH kPerChunk = 32768;
constexpr char kBounds[] = "index >= 0 && index < size ()";
constexpr char kNoHandle[] = "me != nullptr";
constexpr char kNoView[] = "r2x != nullptr";

Point point_of (const LENGTH &i) {
  return Point {double (i) + 0.25, -double (i), double (i) * 0.5, std::uint32_t (i * 2654435761u), std::uint32_t (i)};
}

bool same (const Point &a, const Point &b) { return std::memcmp (&a, &b, sizeof (Point)) == 0; }

// The seven header numbers as a file holds them, valid for Point by default.
struct Header {
  std::uint32_t mEndian = 0X03020100;
  LENGTH mItemSize = 32;
  LENGTH mItemAlign = 8;
  LENGTH mItemCount = 0;
  LENGTH mChunkItem = kPerChunk;
  LENGTH mChunkSize = kChunk;
  LENGTH mChunkCount = 0;
};

void put_big_endian (std::string &bytes, const std::size_t &at, const std::uint64_t &value, const int &width) {
  for (int i = 0; i < width; i++)
    bytes[at + std::size_t (i)] = char ((value >> (8 * (width - 1 - i))) & 0xFF);
}

std::string header_region (const Header &h) {
  std::string ret (std::size_t (kChunk), '\0');
  ret.replace (4, 12, "DatabaseLite");
  put_big_endian (ret, 18, h.mEndian, 4);
  const LENGTH fields[] = {h.mItemSize, h.mItemAlign, h.mItemCount, h.mChunkItem, h.mChunkSize, h.mChunkCount};
  for (std::size_t i = 0; i < 6; i++)
    put_big_endian (ret, 24 + 10 * i, std::uint64_t (fields[i]), 8);
  return ret;
}

// A header for count records, then whole chunks holding point_of (i) at record i.
std::string store_bytes (const LENGTH &count) {
  Header h;
  h.mItemCount = count;
  h.mChunkCount = (count + kPerChunk - 1) / kPerChunk;
  std::string ret = header_region (h);
  ret.resize (std::size_t (kChunk * (1 + h.mChunkCount)), '\0');
  for (LENGTH i = 0; i < count; i++) {
    const Point r1x = point_of (i);
    std::memcpy (&ret[std::size_t (kChunk + i / kPerChunk * kChunk + i % kPerChunk * 32)], &r1x, sizeof (Point));
  }
  return ret;
}

std::string slurp (const fs::path &path) {
  std::ifstream in (path, std::ios::binary);
  return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char> ());
}

void spit (const fs::path &path, const std::string &bytes) {
  std::ofstream out (path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The file offsets at which this process has views of the file mapped.
std::multiset<LENGTH> mapped_offsets (const fs::path &path) {
  std::multiset<LENGTH> ret;
  std::ifstream in ("/proc/self/maps");
  std::string line;
  while (std::getline (in, line)) {
    std::istringstream r1x (line);
    std::string range, mode, offset, device, inode, name;
    r1x >> range >> mode >> offset >> device >> inode >> name;
    if (name == path.string ())
      ret.insert (LENGTH (std::stoull (offset, nullptr, 16)));
  }
  return ret;
}

// Descriptors of this process open on the file.
LENGTH open_handles (const fs::path &path) {
  LENGTH ret = 0;
  for (const auto &i : fs::directory_iterator ("/proc/self/fd")) {
    std::error_code r1x;
    if (fs::read_symlink (i.path (), r1x) == path)
      ret++;
  }
  return ret;
}

class DatabaseLiteTest : public ::testing::Test {
 protected:
  void SetUp () override {
    std::string r1x = (fs::temp_directory_path () / "pavix-db-XXXXXX").string ();
    ASSERT_NE (::mkdtemp (r1x.data ()), nullptr);
    mFolder = fs::canonical (r1x);
    mFile = mFolder / "final.bin";
  }

  void TearDown () override {
    std::error_code r1x;
    fs::remove_all (mFolder, r1x);
  }

  String<char> path () const { return String<char> (mFile.c_str ()); }

  fs::path mFolder;
  fs::path mFile;
};

TEST_F (DatabaseLiteTest, LinkForWritingCreatesTheHeaderRegion) {
  kovo_test::HeapBalance balance;
  {
    Store r1x (path ());
    r1x.link (false, true);
    EXPECT_EQ (r1x.length (), 0);
    EXPECT_FAILS ("index < mFileInfo->mItemCount", r1x.get (0));
  }
  const std::string r2x = slurp (mFile);
  ASSERT_EQ (r2x.size (), std::size_t (kChunk));
  const unsigned char kHead[86] = {
      0, 0, 0, 0, 'D', 'a', 't', 'a', 'b', 'a', 's', 'e', 'L', 'i', 't', 'e', 0, 0, 3, 2, 1, 0,  // tag, mark
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20,                                                          // record size
      0, 0, 0, 0, 0, 0, 0, 0, 0, 8,                                                             // alignment
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                                             // count
      0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0,                                                          // per chunk
      0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0,                                                          // chunk size
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                                             // chunks
      0, 0, 0, 0};
  EXPECT_EQ (std::memcmp (r2x.data (), kHead, sizeof (kHead)), 0);
  EXPECT_EQ (r2x.find_first_not_of ('\0', sizeof (kHead)), std::string::npos);
  EXPECT_EQ (r2x, header_region (Header {}));

  Store r3x (path ());
  r3x.link (true, false);
  EXPECT_EQ (r3x.length (), 0);
  r3x.flush ();
  EXPECT_EQ (slurp (mFile), r2x);
}

TEST_F (DatabaseLiteTest, BadHeaderFailsAtTheFirstBadField) {
  struct Case {
    const char *mName;
    void (*mBreak) (std::string &);
    const char *mCondition;
  };
  const Case kCases[] = {
      {"first gap", [] (std::string &b) { b[1] = 1; }, "rbx == r1x.varify_space_item ()"},
      {"second gap", [] (std::string &b) { b[2] = 1; }, "rbx == r1x.varify_space_item ()"},
      {"tag", [] (std::string &b) { b[15] = 'f'; }, "rax == data[i]"},
      {"gap after tag", [] (std::string &b) { b[17] = 1; }, "rbx == r1x.varify_space_item ()"},
      {"little-endian mark", [] (std::string &b) { put_big_endian (b, 18, 0X00010203, 4); }, "mFileInfo->mEndian == r3x"},
      {"record size", [] (std::string &b) { put_big_endian (b, 24, 16, 8); },
       "mFileInfo->mItemSize == SIZE_OF_TYPE<ITEM>::compile ()"},
      {"record size before a bad count", [] (std::string &b) {
         put_big_endian (b, 24, 64, 8);
         put_big_endian (b, 44, std::uint64_t (-1), 8);
       }, "mFileInfo->mItemSize == SIZE_OF_TYPE<ITEM>::compile ()"},
      {"alignment", [] (std::string &b) { put_big_endian (b, 34, 4, 8); },
       "mFileInfo->mItemAlign == ALIGN_OF_TYPE<ITEM>::compile ()"},
      {"count", [] (std::string &b) { put_big_endian (b, 44, std::uint64_t (-1), 8); }, "mFileInfo->mItemCount >= 0"},
      {"records per chunk", [] (std::string &b) { put_big_endian (b, 54, kPerChunk - 1, 8); },
       "mFileInfo->mChunkItem == r5x"},
      {"chunk size", [] (std::string &b) { put_big_endian (b, 64, 2 * kChunk, 8); },
       "mFileInfo->mChunkSize == CHUNK_SIZE::compile ()"},
      {"chunk count", [] (std::string &b) { put_big_endian (b, 74, std::uint64_t (-5), 8); },
       "mFileInfo->mChunkCount >= 0"},
      {"gap in a number's place", [] (std::string &b) { b[32] = 1; }, "rbx == r1x.varify_space_item ()"},
      {"last gap", [] (std::string &b) { b[85] = 1; }, "rbx == r1x.varify_space_item ()"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE (c.mName);
    std::string r1x = header_region (Header {});
    c.mBreak (r1x);
    spit (mFile, r1x);
    kovo_test::HeapBalance balance;
    Store r2x (path ());
    EXPECT_FAILS (c.mCondition, r2x.link (true, false));
    // The store stays as far as it got: linked again, it refuses.
    EXPECT_FAILS ("!mFileInfo.exist ()", r2x.link (true, false));
  }
  // Bytes after the header's fields are not read.
  std::string r3x = header_region (Header {});
  r3x[86] = 7;
  r3x[kChunk - 1] = 7;
  spit (mFile, r3x);
  Store r4x (path ());
  r4x.link (true, false);
  EXPECT_EQ (r4x.length (), 0);
}

TEST_F (DatabaseLiteTest, RecordsOnBothSidesOfAChunkBoundary) {
  const LENGTH kCount = 40000;
  std::string r1x = store_bytes (kCount);
  // Records 32767 and 32768 by their file offsets alone.
  Point r2x {1.5, 2.5, 3.5, 0xAABBCCDD, 77};
  Point r3x {-1.5, -2.5, -3.5, 0x11223344, 88};
  std::memcpy (&r1x[2097120], &r2x, 32);
  std::memcpy (&r1x[2097152], &r3x, 32);
  spit (mFile, r1x);

  kovo_test::HeapBalance balance;
  Store r4x (path ());
  r4x.link (true, false);
  ASSERT_EQ (r4x.length (), kCount);
  EXPECT_TRUE (same (r4x.get (32767), r2x));
  EXPECT_TRUE (same (r4x.get (32768), r3x));
  for (const LENGTH i : {LENGTH (0), LENGTH (1), LENGTH (32766), LENGTH (32769), kCount - 1})
    EXPECT_TRUE (same (r4x.get (i), point_of (i))) << i;
  EXPECT_FAILS ("index < mFileInfo->mItemCount", r4x.get (kCount));
  EXPECT_FAILS ("index >= 0", r4x.get (-1));

  // Reading runs gives the records that get gives, across the boundary too.
  struct Run {
    LENGTH mFirst;
    LENGTH mCount;
  };
  for (const Run &run : {Run {0, kCount}, Run {32760, 20}, Run {32768, 1}, Run {kCount, 0}, Run {5, 0}}) {
    std::vector<Point> r5x (std::size_t (run.mCount) + 1, Point {9, 9, 9, 9, 9});
    r4x.read (run.mFirst, Buffer<Point, ARGC<-5>> (ARGVP0, reinterpret_cast<Point (*)[]> (r5x.data ()), run.mCount));
    for (LENGTH i = 0; i < run.mCount; i++)
      ASSERT_TRUE (same (r5x[std::size_t (i)], r4x.get (run.mFirst + i))) << run.mFirst + i;
    EXPECT_TRUE (same (r5x.back (), Point {9, 9, 9, 9, 9}));
  }
  std::vector<Point> r6x (2);
  const Buffer<Point, ARGC<-5>> r7x (ARGVP0, reinterpret_cast<Point (*)[]> (r6x.data ()), 2);
  EXPECT_FAILS ("count <= mFileInfo->mItemCount - index", r4x.read (kCount - 1, r7x));
  EXPECT_FAILS ("count <= mFileInfo->mItemCount - index", r4x.read (kCount + 1, Buffer<Point, ARGC<-5>> ()));
  EXPECT_FAILS ("index >= 0", r4x.read (-1, r7x));
}

// With one cached view, the chunk mapped last stays mapped and only it.
TEST_F (DatabaseLiteTest, OneChunkViewAtATime) {
  spit (mFile, store_bytes (3 * kPerChunk));
  {
    Store r1x (path ());
    r1x.link (true, false);
    EXPECT_EQ (mapped_offsets (mFile), (std::multiset<LENGTH> {0}));
    EXPECT_EQ (open_handles (mFile), 2);
    for (const LENGTH i : {LENGTH (0), kPerChunk - 1}) {
      r1x.get (i);
      EXPECT_EQ (mapped_offsets (mFile), (std::multiset<LENGTH> {kChunk}));
    }
    r1x.get (2 * kPerChunk);
    EXPECT_EQ (mapped_offsets (mFile), (std::multiset<LENGTH> {3 * kChunk}));
    r1x.get (5);
    EXPECT_EQ (mapped_offsets (mFile), (std::multiset<LENGTH> {kChunk}));
    std::vector<Point> r2x (std::size_t (2 * kPerChunk));
    r1x.read (kPerChunk / 2, Buffer<Point, ARGC<-5>> (ARGVP0, reinterpret_cast<Point (*)[]> (r2x.data ()), 2 * kPerChunk));
    EXPECT_EQ (mapped_offsets (mFile), (std::multiset<LENGTH> {3 * kChunk}));
  }
  // Destroying the store unmaps its view and closes the file.
  EXPECT_TRUE (mapped_offsets (mFile).empty ());
  EXPECT_EQ (open_handles (mFile), 0);
}

TEST_F (DatabaseLiteTest, ShortFilesFailWhenTheViewWouldPassTheEnd) {
  {
    SCOPED_TRACE ("header cut short");
    spit (mFile, header_region (Header {}).substr (0, 86));
    Store r1x (path ());
    EXPECT_FAILS (kNoView, r1x.link (true, false));
    EXPECT_TRUE (mapped_offsets (mFile).empty ());
  }
  SCOPED_TRACE ("last chunk cut short");
  const std::string r2x = store_bytes (kPerChunk + 10);
  spit (mFile, r2x.substr (0, r2x.size () - 1));
  Store r3x (path ());
  r3x.link (true, false);
  EXPECT_TRUE (same (r3x.get (kPerChunk - 1), point_of (kPerChunk - 1)));
  EXPECT_FAILS (kNoView, r3x.get (kPerChunk));
  EXPECT_FAILS (kNoView, r3x.get (kPerChunk + 9));
  // The failed view left no entry behind: the next reads map as before.
  EXPECT_TRUE (mapped_offsets (mFile).empty ());
  EXPECT_TRUE (same (r3x.get (3), point_of (3)));
  EXPECT_EQ (mapped_offsets (mFile), (std::multiset<LENGTH> {kChunk}));
}

// A count whose chunk offset does not fit in 64 bits is refused, not wrapped.
TEST_F (DatabaseLiteTest, HugeCountsReachNoChunk) {
  Header h;
  h.mItemCount = LENGTH (0X7FFFFFFFFFFFFFFF);
  spit (mFile, header_region (h));
  Store r1x (path ());
  r1x.link (true, false);
  EXPECT_FAILS (kNoView, r1x.get (h.mItemCount - 1));
  EXPECT_FAILS (kNoView, r1x.get (h.mItemCount / 64));
  EXPECT_FAILS (kNoView, r1x.get (0));
}

TEST_F (DatabaseLiteTest, EmptyMissingAndFolderPathsAreRefused) {
  kovo_test::HeapBalance balance;
  spit (mFile, "");
  {
    Store r1x (path ());
    EXPECT_FAILS (kNoHandle, r1x.link (true, false));
  }
  EXPECT_EQ (fs::file_size (mFile), 0u);
  EXPECT_EQ (open_handles (mFile), 0);

  const fs::path r2x = mFolder / "missing.bin";
  {
    Store r3x (String<char> (r2x.c_str ()));
    EXPECT_FAILS (kNoHandle, r3x.link (true, false));
  }
  // Reading never creates the file.
  EXPECT_FALSE (fs::exists (r2x));

  Store r4x (String<char> (mFolder.c_str ()));
  EXPECT_FAILS (kNoHandle, r4x.link (true, false));
  Store r5x (String<char> (""));
  EXPECT_FAILS (kBounds, r5x.link (true, false));
}

// Only a regular file is a store: a named pipe in its place fails at once
// like a missing file, for reading and for writing, and nothing opens it.
TEST_F (DatabaseLiteTest, PipesAreRefusedWithoutWaiting) {
  ASSERT_TRUE (kovo_test::make_fifo (mFile.string ()));
  {
    Store r1x (path ());
    EXPECT_FAILS (kNoHandle, r1x.link (true, false));
  }
  {
    Store r2x (path ());
    EXPECT_FAILS (kNoHandle, r2x.link (false, true));
  }
  EXPECT_TRUE (fs::is_fifo (mFile));
  EXPECT_EQ (open_handles (mFile), 0);
}

TEST_F (DatabaseLiteTest, OnlyOneLinkModeLinks) {
  spit (mFile, store_bytes (3));
  kovo_test::HeapBalance balance;
  for (const bool both : {true, false}) {
    Store r1x (path ());
    r1x.link (both, both);
    EXPECT_FAILS ("exist ()", r1x.length ());
    EXPECT_FAILS ("exist ()", r1x.get (0));
    EXPECT_FAILS ("exist ()", r1x.read (0, Buffer<Point, ARGC<-5>> ()));
    // Unlinked, the store has no view to write its header into.
    EXPECT_FAILS ("!empty ()", r1x.flush ());
    r1x.link (true, false);
    EXPECT_EQ (r1x.length (), 3);
    EXPECT_FAILS ("!mFileInfo.exist ()", r1x.link (true, false));
    EXPECT_FAILS ("!mFileInfo.exist ()", r1x.link (false, true));
  }
  EXPECT_EQ (slurp (mFile), store_bytes (3));
}

// Readers share a file; a writer holds it alone and empties it only once it holds it.
TEST_F (DatabaseLiteTest, ReadersShareAndWritersExclude) {
  const std::string r1x = store_bytes (5);
  spit (mFile, r1x);
  {
    Store r2x (path ());
    Store r3x (path ());
    r2x.link (true, false);
    r3x.link (true, false);
    EXPECT_TRUE (same (r2x.get (4), r3x.get (4)));
    Store r4x (path ());
    EXPECT_FAILS (kNoHandle, r4x.link (false, true));
  }
  EXPECT_EQ (slurp (mFile), r1x);
  Store r5x (path ());
  r5x.link (false, true);
  Store r6x (path ());
  EXPECT_FAILS (kNoHandle, r6x.link (true, false));
}

using Untyped = DatabaseLite<void>;

std::string view_text (const Buffer<unsigned char, ARGC<-5>> &view) {
  return std::string (reinterpret_cast<const char *> (view.self ()), std::size_t (view.size ()));
}

TEST_F (DatabaseLiteTest, ViewsAreCachedByOffset) {
  std::string r1x (std::size_t (4 * kChunk), '\0');
  for (LENGTH i = 0; i < 4; i++)
    r1x[std::size_t (i * kChunk)] = char ('a' + i);
  spit (mFile, r1x);
  kovo_test::HeapBalance balance;
  Untyped r2x;
  auto &r3x = r2x.mThis.to ();
  EXPECT_FAILS (kNoHandle, r3x.open (String<char> ((mFolder / "none").c_str ())));
  r3x.open (path ());
  EXPECT_EQ (mapped_offsets (mFile).size (), 0u);

  // Capacity 0 holds no view at all.
  r3x.set_cache_size (0);
  EXPECT_FAILS ("!empty ()", r3x.watch (0, 16));

  // A second watch of an offset gives the first view, whatever size it asks.
  r3x.set_cache_size (2);
  unsigned char *const r4x = &r3x.watch (kChunk, 16).self ()[0];
  const auto r5x = r3x.watch (kChunk, kChunk);
  EXPECT_EQ (&r5x.self ()[0], r4x);
  EXPECT_EQ (r5x.size (), 16);
  EXPECT_EQ (view_text (r5x)[0], 'b');

  // A hit that is not the tail trades places with the tail: b, c, then b
  // again puts c at the head, and d evicts c.
  EXPECT_EQ (view_text (r3x.watch (2 * kChunk, 8))[0], 'c');
  EXPECT_EQ (&r3x.watch (kChunk, 8).self ()[0], r4x);
  EXPECT_EQ (view_text (r3x.watch (3 * kChunk, 8))[0], 'd');
  EXPECT_EQ (mapped_offsets (mFile), (std::multiset<LENGTH> {kChunk, 3 * kChunk}));
  EXPECT_EQ (&r3x.watch (kChunk, 8).self ()[0], r4x);

  // Views off a page boundary, and views that do not lie inside the file.
  EXPECT_EQ (view_text (r3x.watch (2 * kChunk + 0, 1)), "c");
  EXPECT_EQ (view_text (r3x.watch (kChunk - 1, 2)), std::string ("\0b", 2));
  for (const LENGTH offset : {LENGTH (-1), 4 * kChunk, 4 * kChunk - 1})
    EXPECT_FAILS (kNoView, r3x.watch (offset, 2));
  EXPECT_FAILS (kNoView, r3x.watch (5, 0));

  r3x.flush ();
  EXPECT_EQ (mapped_offsets (mFile).size (), 0u);
  EXPECT_EQ (view_text (r3x.watch (0, 1)), "a");
  r3x.close ();
  EXPECT_EQ (mapped_offsets (mFile).size (), 0u);
  EXPECT_EQ (open_handles (mFile), 0);
  r3x.flush ();
}

// A cache that cannot be rebuilt stays as it was, views and all.
TEST_F (DatabaseLiteTest, FailedCacheRebuildKeepsTheViews) {
  spit (mFile, std::string (std::size_t (3 * kChunk), 'v'));
  kovo_test::HeapBalance balance;
  Untyped r1x;
  auto &r2x = r1x.mThis.to ();
  r2x.open (path ());
  r2x.set_cache_size (2);
  unsigned char *const r3x = &r2x.watch (0, 8).self ()[0];
  unsigned char *const r4x = &r2x.watch (kChunk, 8).self ()[0];
  // Each allocation of the rebuild fails once, the last one too.
  LENGTH failed = 0;
  for (LENGTH n = 1; n < 16; n++) {
    kovo_test::HeapFault fault (n);
    try {
      r2x.set_cache_size (2);
      break;
    } catch (const Kovo::Exception &) {
      failed++;
    }
    EXPECT_EQ (&r2x.watch (kChunk, 8).self ()[0], r4x);
    EXPECT_EQ (&r2x.watch (0, 8).self ()[0], r3x);
  }
  ASSERT_GE (failed, 2);
  // The last rebuild succeeded and released the views.
  EXPECT_TRUE (mapped_offsets (mFile).empty ());
  r2x.watch (0, 8);
  r2x.watch (kChunk, 8);
  EXPECT_EQ (&r2x.watch (kChunk, 8).self ()[0], r4x);
  EXPECT_EQ (&r2x.watch (0, 8).self ()[0], r3x);
  EXPECT_EQ (view_text (r2x.watch (2 * kChunk, 2)), "vv");
  EXPECT_EQ (mapped_offsets (mFile), (std::multiset<LENGTH> {0, 2 * kChunk}));
}

TEST_F (DatabaseLiteTest, CreateEmptiesAndSizesTheFile) {
  spit (mFile, std::string (3 * kChunk, 'x'));
  kovo_test::HeapBalance balance;
  Untyped r1x;
  auto &r2x = r1x.mThis.to ();
  r2x.create (path (), 2 * kChunk + 5);
  EXPECT_EQ (fs::file_size (mFile), std::uintmax_t (2 * kChunk + 5));
  auto r3x = r2x.watch (kChunk + 3, 2 * 1024);
  r3x[0] = 'q';
  r3x[2047] = 'r';
  EXPECT_FAILS (kNoView, r2x.watch (2 * kChunk, 6));
  r2x.flush ();
  const std::string r4x = slurp (mFile);
  EXPECT_EQ (r4x.find_first_not_of ('\0'), std::size_t (kChunk + 3));
  EXPECT_EQ (r4x[std::size_t (kChunk + 3 + 2047)], 'r');
  EXPECT_EQ (r4x.find_last_not_of ('\0'), std::size_t (kChunk + 3 + 2047));
  r2x.close ();

  // A size that is negative or zero fails once the file is emptied.
  EXPECT_FAILS ("mFileSize >= 0", r2x.create (path (), -1));
  EXPECT_EQ (fs::file_size (mFile), 0u);
  // The emptied file stays open and held, as after any create.
  r2x.close ();
  spit (mFile, "abc");
  EXPECT_FAILS (kNoHandle, r2x.create (path (), 0));
  EXPECT_EQ (fs::file_size (mFile), 0u);
  EXPECT_FAILS (kNoHandle, r2x.create (String<char> ((mFolder / "no" / "such").c_str ()), 10));
}

// Every allocation that fails during a link leaves nothing behind.
TEST_F (DatabaseLiteTest, FailedAllocationsInLinkReleaseEverything) {
  spit (mFile, store_bytes (2));
  for (const bool reading : {true, false}) {
    bool linked = false;
    for (LENGTH n = 1; !linked && n < 200; n++) {
      kovo_test::HeapBalance balance;
      Store r1x (path ());
      try {
        kovo_test::HeapFault fault (n);
        r1x.link (reading, !reading);
        linked = true;
      } catch (const Kovo::Exception &) {
      }
      if (linked) {
        EXPECT_EQ (r1x.length (), reading ? 2 : 0);
      }
    }
    EXPECT_TRUE (linked);
    EXPECT_EQ (open_handles (mFile), 0);
    EXPECT_TRUE (mapped_offsets (mFile).empty ());
  }
}

// Threads share one store; the lock keeps each copy whole.
TEST_F (DatabaseLiteTest, ThreadsShareOneStore) {
  const LENGTH kCount = 3 * kPerChunk;
  spit (mFile, store_bytes (kCount));
  Store r1x (path ());
  r1x.link (true, false);
  std::vector<std::thread> r2x;
  std::vector<LENGTH> r3x (4, 0);
  for (std::size_t t = 0; t < 4; t++) {
    r2x.emplace_back ([&, t] () {
      for (LENGTH i = 0; i < 2000; i++) {
        const LENGTH r4x = (i * 7919 + LENGTH (t) * 104729) % kCount;
        if (!same (r1x.get (r4x), point_of (r4x)))
          r3x[t]++;
      }
    });
  }
  for (auto &i : r2x)
    i.join ();
  EXPECT_EQ (r3x, (std::vector<LENGTH> (4, 0)));
}

}  // namespace
