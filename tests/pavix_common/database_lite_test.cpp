// DatabaseLite: the header region, records across chunk boundaries, views and their cache, link modes and refused files.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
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
using kovo_test::read_file;
using kovo_test::write_file;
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
// Three doubles take bytes 0 to 23 and the two 32-bit fields bytes 24 to 31, so no padding is
// left. The memcmp in same and the memcpy into file images depend on that: padding would hold
// unspecified bytes.
static_assert (sizeof (Point) == 32 && alignof (Point) == 8);

using Store = DatabaseLite<Point>;

// The two constants belong together: 32768 records of 32 bytes fill 1048576 bytes exactly, so a
// chunk has no unused tail and no record straddles two chunks.
constexpr LENGTH CHUNK_BYTES = 1048576;
constexpr LENGTH RECORDS_PER_CHUNK = 32768;
// These strings are the condition texts that EXPECT_FAILS is given, so rewording a check in the
// store means changing them here too.
constexpr char OUT_OF_RANGE[] = "index >= 0 && index < size ()";
constexpr char NO_HANDLE[] = "me != nullptr";
constexpr char NO_VIEW[] = "r2x != nullptr";

// Every field depends on the index, so a record fetched from a wrong place shows up as a mismatch.
// Record 3, for example, holds 3.25, -3, 1.5 and ends with mIndex 3. The colour keeps the low 32
// bits of the product.
Point point_of (const LENGTH &i) {
  return Point {double (i) + 0.25, -double (i), double (i) * 0.5, std::uint32_t (i * 2654435761u), std::uint32_t (i)};
}

// Bytes are compared, not values: -0.0, which point_of puts into mY of record 0, does not match
// 0.0.
bool same (const Point &a, const Point &b) { return std::memcmp (&a, &b, sizeof (Point)) == 0; }

// The seven header numbers as a file holds them, valid for Point by default.
struct Header {
  std::uint32_t mEndian = 0X03020100;
  LENGTH mItemSize = 32;
  LENGTH mItemAlign = 8;
  LENGTH mItemCount = 0;
  LENGTH mChunkItem = RECORDS_PER_CHUNK;
  LENGTH mChunkSize = CHUNK_BYTES;
  LENGTH mChunkCount = 0;
};

// Writes the most significant byte first. With width 4 the first shift is 24, so 0X03020100
// becomes the bytes 3, 2, 1, 0. A negative number cast to 64 bits arrives as its two's complement,
// so -1 is eight bytes of 0xFF. The caller must leave room for width bytes from at.
void put_big_endian (std::string &bytes, const std::size_t &at, const std::uint64_t &value, const int &width) {
  for (int i = 0; i < width; i++)
    bytes[at + std::size_t (i)] = char ((value >> (8 * (width - 1 - i))) & 0xFF);
}

// Builds the region independently of the store: zeros in bytes 0 to 3, the tag in 4 to 15, two
// zeros, the mark in 18 to 21, then six numbers of 8 bytes, with two zeros ahead of each. Nothing
// is validated, so tests can pass impossible values.
std::string header_region (const Header &header) {
  std::string ret (std::size_t (CHUNK_BYTES), '\0');
  ret.replace (4, 12, "DatabaseLite");
  put_big_endian (ret, 18, header.mEndian, 4);
  const LENGTH fields[] = {header.mItemSize, header.mItemAlign, header.mItemCount,
                           header.mChunkItem, header.mChunkSize, header.mChunkCount};
  // Field i starts at 24 + 10 * i: the record size at 24, the alignment at 34, and the chunk count
  // at 74, ending at byte 81. The order of the array is therefore the order in the file.
  for (std::size_t i = 0; i < 6; i++)
    put_big_endian (ret, 24 + 10 * i, std::uint64_t (fields[i]), 8);
  return ret;
}

// A header for count records, then whole chunks holding point_of (i) at record i.
std::string store_bytes (const LENGTH &count) {
  Header header;
  header.mItemCount = count;
  // Rounds up to whole chunks: 40000 records give 72767 / 32768 = 2, and no records give 0.
  header.mChunkCount = (count + RECORDS_PER_CHUNK - 1) / RECORDS_PER_CHUNK;
  std::string ret = header_region (header);
  // The last chunk is kept at full length even when partly filled, because the store maps whole
  // chunks and refuses one that passes the end of the file.
  ret.resize (std::size_t (CHUNK_BYTES * (1 + header.mChunkCount)), '\0');
  for (LENGTH i = 0; i < count; i++) {
    const Point point = point_of (i);
    // Chunk 0 follows the header region, hence the leading CHUNK_BYTES. The division must come
    // before the multiplication to drop the remainder: record 32768 lands at 1048576 + 1 * 1048576
    // + 0 = 2097152.
    const std::size_t offset =
        std::size_t (CHUNK_BYTES + i / RECORDS_PER_CHUNK * CHUNK_BYTES + i % RECORDS_PER_CHUNK * 32);
    std::memcpy (&ret[offset], &point, sizeof (Point));
  }
  return ret;
}

// The file offsets at which this process has views of the file mapped.
std::multiset<LENGTH> mapped_offsets (const fs::path &path) {
  // A multiset keeps duplicates, so two views at the same offset would be seen as two.
  std::multiset<LENGTH> ret;
  std::ifstream in ("/proc/self/maps");
  std::string line;
  while (std::getline (in, line)) {
    std::istringstream fields (line);
    // A mapping without a file has no last field, which leaves name empty. Extraction stops at
    // white space, so the path looked for must not contain any.
    std::string range, mode, offset, device, inode, name;
    fields >> range >> mode >> offset >> device >> inode >> name;
    if (name == path.string ())
      ret.insert (LENGTH (std::stoull (offset, nullptr, 16)));
  }
  return ret;
}

// Descriptors of this process open on the file.
LENGTH open_handles (const fs::path &path) {
  LENGTH ret = 0;
  // The walk opens a descriptor of its own, but that one links to the directory under /proc and so
  // does not match the path.
  for (const auto &i : fs::directory_iterator ("/proc/self/fd")) {
    // With an error code, read_symlink returns an empty path instead of throwing, so a descriptor
    // that vanishes during the walk is passed over.
    std::error_code ignored;
    if (fs::read_symlink (i.path (), ignored) == path)
      ret++;
  }
  return ret;
}

class DatabaseLiteTest : public ::testing::Test {
 protected:
  String<char> path () const { return String<char> (mFile.c_str ()); }

  // Must stay ahead of mFolder and mFile: members are initialised in order of declaration, and
  // both paths are taken from it.
  kovo_test::TempFolder mTemp {"pavix-db-"};
  const fs::path mFolder = mTemp.path ();
  const fs::path mFile = mTemp / "final.bin";
};

TEST_F (DatabaseLiteTest, LinkForWritingCreatesTheHeaderRegion) {
  kovo_test::HeapBalance balance;
  {
    // The inner scope ends the writing store before the file is linked again below; a writer holds
    // the file alone, so reread would be refused while this store lived.
    Store store (path ());
    store.link (false, true);
    EXPECT_EQ (store.length (), 0);
    EXPECT_FAILS ("index < mFileInfo->mItemCount", store.get (0));
  }
  const std::string bytes = read_file (mFile);
  ASSERT_EQ (bytes.size (), std::size_t (CHUNK_BYTES));
  // Written out by hand, so it also checks header_region, on which the other tests build. In the
  // rows of numbers the first two zeros are the gap: 0x80, 0 is 32768 and 0x10, 0, 0 is 1048576.
  const unsigned char HEADER[86] = {
      0, 0, 0, 0, 'D', 'a', 't', 'a', 'b', 'a', 's', 'e', 'L', 'i', 't', 'e', 0, 0, 3, 2, 1, 0,  // tag, mark
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20,                                                          // record size
      0, 0, 0, 0, 0, 0, 0, 0, 0, 8,                                                             // alignment
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                                             // count
      0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0,                                                          // per chunk
      0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0,                                                          // chunk size
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                                             // chunks
      0, 0, 0, 0};
  EXPECT_EQ (std::memcmp (bytes.data (), HEADER, sizeof (HEADER)), 0);
  EXPECT_EQ (bytes.find_first_not_of ('\0', sizeof (HEADER)), std::string::npos);
  EXPECT_EQ (bytes, header_region (Header {}));

  Store reread (path ());
  reread.link (true, false);
  EXPECT_EQ (reread.length (), 0);
  // Flushing a store linked for reading must leave the file byte for byte as it was.
  reread.flush ();
  EXPECT_EQ (read_file (mFile), bytes);
}

TEST_F (DatabaseLiteTest, BadHeaderFailsAtTheFirstBadField) {
  struct Case {
    const char *mName;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*mBreak) (std::string &);
    const char *mCondition;
  };
  // Each entry damages a fresh valid header, and the condition is the one that must stop the
  // reading. The little-endian case holds the mark with its four bytes reversed. Byte 32 lies in
  // the gap between the record size, which ends at 31, and the alignment, which starts at 34.
  const Case CASES[] = {
      {"first gap", [] (std::string &bytes) { bytes[1] = 1; }, "rbx == r1x.varify_space_item ()"},
      {"second gap", [] (std::string &bytes) { bytes[2] = 1; }, "rbx == r1x.varify_space_item ()"},
      {"tag", [] (std::string &bytes) { bytes[15] = 'f'; }, "rax == data[i]"},
      {"gap after tag", [] (std::string &bytes) { bytes[17] = 1; }, "rbx == r1x.varify_space_item ()"},
      {"little-endian mark", [] (std::string &bytes) { put_big_endian (bytes, 18, 0X00010203, 4); },
       "mFileInfo->mEndian == r3x"},
      {"record size", [] (std::string &bytes) { put_big_endian (bytes, 24, 16, 8); },
       "mFileInfo->mItemSize == SIZE_OF_TYPE<ITEM>::compile ()"},
      {"record size before a bad count", [] (std::string &bytes) {
         // Two fields are bad here. The record size at 24 comes before the count at 44, so its
         // condition is the one expected, which pins the order of the checks.
         put_big_endian (bytes, 24, 64, 8);
         put_big_endian (bytes, 44, std::uint64_t (-1), 8);
       }, "mFileInfo->mItemSize == SIZE_OF_TYPE<ITEM>::compile ()"},
      {"alignment", [] (std::string &bytes) { put_big_endian (bytes, 34, 4, 8); },
       "mFileInfo->mItemAlign == ALIGN_OF_TYPE<ITEM>::compile ()"},
      {"count", [] (std::string &bytes) { put_big_endian (bytes, 44, std::uint64_t (-1), 8); },
       "mFileInfo->mItemCount >= 0"},
      {"records per chunk", [] (std::string &bytes) { put_big_endian (bytes, 54, RECORDS_PER_CHUNK - 1, 8); },
       "mFileInfo->mChunkItem == r5x"},
      {"chunk size", [] (std::string &bytes) { put_big_endian (bytes, 64, 2 * CHUNK_BYTES, 8); },
       "mFileInfo->mChunkSize == CHUNK_SIZE::compile ()"},
      {"chunk count", [] (std::string &bytes) { put_big_endian (bytes, 74, std::uint64_t (-5), 8); },
       "mFileInfo->mChunkCount >= 0"},
      {"gap in a number's place", [] (std::string &bytes) { bytes[32] = 1; }, "rbx == r1x.varify_space_item ()"},
      {"last gap", [] (std::string &bytes) { bytes[85] = 1; }, "rbx == r1x.varify_space_item ()"},
  };
  for (const Case &test_case : CASES) {
    SCOPED_TRACE (test_case.mName);
    std::string bytes = header_region (Header {});
    test_case.mBreak (bytes);
    write_file (mFile, bytes);
    kovo_test::HeapBalance balance;
    Store store (path ());
    // The failure names the file, whichever field it met.
    EXPECT_FAILS_NAMING (test_case.mCondition, mFile.string (), "not a record store of this kind",
                         store.link (true, false));
    // The store stays as far as it got: linked again, it refuses.
    EXPECT_FAILS ("!mFileInfo.exist ()", store.link (true, false));
  }
  // Bytes after the header's fields are not read.
  std::string padded = header_region (Header {});
  // Byte 86 is the first one after the last gap, and CHUNK_BYTES - 1 is the last of the region.
  padded[86] = 7;
  padded[CHUNK_BYTES - 1] = 7;
  write_file (mFile, padded);
  Store reread (path ());
  reread.link (true, false);
  EXPECT_EQ (reread.length (), 0);
}

TEST_F (DatabaseLiteTest, RecordsOnBothSidesOfAChunkBoundary) {
  // One full chunk and 7232 records of a second, so the count does not fall on a chunk boundary.
  const LENGTH RECORD_COUNT = 40000;
  std::string bytes = store_bytes (RECORD_COUNT);
  // Records 32767 and 32768 by their file offsets alone.
  Point before {1.5, 2.5, 3.5, 0xAABBCCDD, 77};
  Point after {-1.5, -2.5, -3.5, 0x11223344, 88};
  // Record 32767 occupies the last 32 bytes of chunk 0, at 1048576 + 32767 * 32 = 2097120; the
  // next record opens chunk 1 at 2097152. Literal offsets keep this check free of the formula in
  // store_bytes.
  std::memcpy (&bytes[2097120], &before, 32);
  std::memcpy (&bytes[2097152], &after, 32);
  write_file (mFile, bytes);

  kovo_test::HeapBalance balance;
  Store store (path ());
  store.link (true, false);
  ASSERT_EQ (store.length (), RECORD_COUNT);
  EXPECT_TRUE (same (store.get (32767), before));
  EXPECT_TRUE (same (store.get (32768), after));
  for (const LENGTH i : {LENGTH (0), LENGTH (1), LENGTH (32766), LENGTH (32769), RECORD_COUNT - 1})
    EXPECT_TRUE (same (store.get (i), point_of (i))) << i;
  EXPECT_FAILS ("index < mFileInfo->mItemCount", store.get (RECORD_COUNT));
  EXPECT_FAILS ("index >= 0", store.get (-1));

  // Reading runs gives the records that get gives, across the boundary too.
  struct Run {
    LENGTH mFirst;
    LENGTH mCount;
  };
  // The run of 20 from 32760 takes 8 records from chunk 0 and 12 from chunk 1. An empty run may
  // start right at the end, since 0 <= 40000 - 40000 holds.
  for (const Run &run : {Run {0, RECORD_COUNT}, Run {32760, 20}, Run {32768, 1}, Run {RECORD_COUNT, 0}, Run {5, 0}}) {
    // The extra record at the back is a guard: a read that copies one record too many overwrites
    // its nines. It also gives the empty runs a real address.
    std::vector<Point> records (std::size_t (run.mCount) + 1, Point {9, 9, 9, 9, 9});
    store.read (run.mFirst,
                Buffer<Point, ARGC<-5>> (ARGVP0, reinterpret_cast<Point (*)[]> (records.data ()), run.mCount));
    for (LENGTH i = 0; i < run.mCount; i++)
      ASSERT_TRUE (same (records[std::size_t (i)], store.get (run.mFirst + i))) << run.mFirst + i;
    EXPECT_TRUE (same (records.back (), Point {9, 9, 9, 9, 9}));
  }
  std::vector<Point> two (2);
  const Buffer<Point, ARGC<-5>> buffer (ARGVP0, reinterpret_cast<Point (*)[]> (two.data ()), 2);
  // Two records from the last index fail as 2 <= 1. Below, even an empty run is refused when it
  // starts past the end, as 0 <= -1 is false.
  EXPECT_FAILS ("count <= mFileInfo->mItemCount - index", store.read (RECORD_COUNT - 1, buffer));
  EXPECT_FAILS ("count <= mFileInfo->mItemCount - index", store.read (RECORD_COUNT + 1, Buffer<Point, ARGC<-5>> ()));
  EXPECT_FAILS ("index >= 0", store.read (-1, buffer));
}

// With one cached view, the chunk mapped last stays mapped and only it.
TEST_F (DatabaseLiteTest, OneChunkViewAtATime) {
  write_file (mFile, store_bytes (3 * RECORDS_PER_CHUNK));
  {
    Store store (path ());
    store.link (true, false);
    // Linking leaves the header's view at offset 0 in the cache; the first get then evicts it.
    EXPECT_EQ (mapped_offsets (mFile), (std::multiset<LENGTH> {0}));
    EXPECT_EQ (open_handles (mFile), 2);
    // The first and last records of chunk 0 must come from the same view, at file offset 1 MiB.
    for (const LENGTH i : {LENGTH (0), RECORDS_PER_CHUNK - 1}) {
      store.get (i);
      EXPECT_EQ (mapped_offsets (mFile), (std::multiset<LENGTH> {CHUNK_BYTES}));
    }
    store.get (2 * RECORDS_PER_CHUNK);
    EXPECT_EQ (mapped_offsets (mFile), (std::multiset<LENGTH> {3 * CHUNK_BYTES}));
    store.get (5);
    EXPECT_EQ (mapped_offsets (mFile), (std::multiset<LENGTH> {CHUNK_BYTES}));
    std::vector<Point> records (std::size_t (2 * RECORDS_PER_CHUNK));
    // The run covers records 16384 to 81919 and so passes through chunks 0, 1 and 2. What stays
    // mapped is chunk 2, at 3 MiB.
    store.read (RECORDS_PER_CHUNK / 2, Buffer<Point, ARGC<-5>> (ARGVP0, reinterpret_cast<Point (*)[]> (records.data ()),
                                                                 2 * RECORDS_PER_CHUNK));
    EXPECT_EQ (mapped_offsets (mFile), (std::multiset<LENGTH> {3 * CHUNK_BYTES}));
  }
  // Destroying the store unmaps its view and closes the file.
  EXPECT_TRUE (mapped_offsets (mFile).empty ());
  EXPECT_EQ (open_handles (mFile), 0);
}

TEST_F (DatabaseLiteTest, ShortFilesFailWhenTheViewWouldPassTheEnd) {
  {
    SCOPED_TRACE ("header cut short");
    // All 86 bytes of the fields are present, yet linking fails, because the view asked for is the
    // whole region and not just the fields.
    write_file (mFile, header_region (Header {}).substr (0, 86));
    Store store (path ());
    EXPECT_FAILS (NO_VIEW, store.link (true, false));
    EXPECT_TRUE (mapped_offsets (mFile).empty ());
  }
  SCOPED_TRACE ("last chunk cut short");
  const std::string bytes = store_bytes (RECORDS_PER_CHUNK + 10);
  // One missing byte of padding is enough to make chunk 1 unreadable, although its ten records are
  // complete in the file. Chunk 0 still serves its records.
  write_file (mFile, bytes.substr (0, bytes.size () - 1));
  Store reread (path ());
  reread.link (true, false);
  EXPECT_TRUE (same (reread.get (RECORDS_PER_CHUNK - 1), point_of (RECORDS_PER_CHUNK - 1)));
  EXPECT_FAILS (NO_VIEW, reread.get (RECORDS_PER_CHUNK));
  EXPECT_FAILS (NO_VIEW, reread.get (RECORDS_PER_CHUNK + 9));
  // The failed view left no entry behind: the next reads map as before.
  EXPECT_TRUE (mapped_offsets (mFile).empty ());
  EXPECT_TRUE (same (reread.get (3), point_of (3)));
  EXPECT_EQ (mapped_offsets (mFile), (std::multiset<LENGTH> {CHUNK_BYTES}));
}

// A count whose chunk offset does not fit in 64 bits is refused, not wrapped.
TEST_F (DatabaseLiteTest, HugeCountsReachNoChunk) {
  Header header;
  // The header links, because a count is only checked against zero there; the failure comes when a
  // chunk is mapped.
  header.mItemCount = LENGTH (0X7FFFFFFFFFFFFFFF);
  write_file (mFile, header_region (header));
  Store store (path ());
  store.link (true, false);
  EXPECT_FAILS (NO_VIEW, store.get (header.mItemCount - 1));
  // This offset does fit in 64 bits: the record is in chunk 2^42 - 1, at 2^62 bytes, far beyond
  // the file. Record 0 then fails at 1 MiB, where this file ends.
  EXPECT_FAILS (NO_VIEW, store.get (header.mItemCount / 64));
  EXPECT_FAILS (NO_VIEW, store.get (0));
}

TEST_F (DatabaseLiteTest, EmptyMissingAndFolderPathsAreRefused) {
  kovo_test::HeapBalance balance;
  write_file (mFile, "");
  {
    Store store (path ());
    EXPECT_FAILS (NO_HANDLE, store.link (true, false));
  }
  // A refused link must not write a header into the empty file.
  EXPECT_EQ (fs::file_size (mFile), 0u);
  EXPECT_EQ (open_handles (mFile), 0);

  const fs::path missing = mFolder / "missing.bin";
  {
    Store store (String<char> (missing.c_str ()));
    EXPECT_FAILS (NO_HANDLE, store.link (true, false));
  }
  // Reading never creates the file.
  EXPECT_FALSE (fs::exists (missing));

  Store folder (String<char> (mFolder.c_str ()));
  EXPECT_FAILS (NO_HANDLE, folder.link (true, false));
  Store nameless (String<char> (""));
  EXPECT_FAILS (OUT_OF_RANGE, nameless.link (true, false));
}

// Only a regular file is a store: a named pipe in its place fails at once
// like a missing file, for reading and for writing, and nothing opens it.
TEST_F (DatabaseLiteTest, PipesAreRefusedWithoutWaiting) {
  // A plain blocking open of a pipe for reading waits for a writer, so a store that did that would
  // hang this test instead of failing it.
  ASSERT_TRUE (kovo_test::make_fifo (mFile.string ()));
  {
    Store store (path ());
    EXPECT_FAILS (NO_HANDLE, store.link (true, false));
  }
  {
    Store store (path ());
    EXPECT_FAILS (NO_HANDLE, store.link (false, true));
  }
  EXPECT_TRUE (fs::is_fifo (mFile));
  EXPECT_EQ (open_handles (mFile), 0);
}

TEST_F (DatabaseLiteTest, OnlyOneLinkModeLinks) {
  write_file (mFile, store_bytes (3));
  kovo_test::HeapBalance balance;
  // Asking for both modes or for neither returns without an error and without linking. The store
  // is not used up by it: the proper link further down still works.
  for (const bool both : {true, false}) {
    Store store (path ());
    store.link (both, both);
    EXPECT_FAILS ("exist ()", store.length ());
    EXPECT_FAILS ("exist ()", store.get (0));
    EXPECT_FAILS ("exist ()", store.read (0, Buffer<Point, ARGC<-5>> ()));
    // Unlinked, the store has no view to write its header into.
    EXPECT_FAILS ("!empty ()", store.flush ());
    store.link (true, false);
    EXPECT_EQ (store.length (), 3);
    EXPECT_FAILS ("!mFileInfo.exist ()", store.link (true, false));
    EXPECT_FAILS ("!mFileInfo.exist ()", store.link (false, true));
  }
  EXPECT_EQ (read_file (mFile), store_bytes (3));
}

// Readers share a file; a writer holds it alone and empties it only once it holds it.
TEST_F (DatabaseLiteTest, ReadersShareAndWritersExclude) {
  const std::string bytes = store_bytes (5);
  write_file (mFile, bytes);
  {
    Store reader (path ());
    Store other_reader (path ());
    reader.link (true, false);
    other_reader.link (true, false);
    EXPECT_TRUE (same (reader.get (4), other_reader.get (4)));
    Store writer (path ());
    // The refused writer must not have emptied the file, which the comparison after this scope
    // confirms.
    EXPECT_FAILS (NO_HANDLE, writer.link (false, true));
  }
  EXPECT_EQ (read_file (mFile), bytes);
  // This writer stays alive to the end of the test, so the reader below meets a held file.
  Store writer (path ());
  writer.link (false, true);
  Store reader (path ());
  EXPECT_FAILS (NO_HANDLE, reader.link (true, false));
}

using Untyped = DatabaseLite<void>;

// Copies the bytes out by length, so embedded zeros are kept and the text outlives the view, which
// a later watch may unmap.
std::string view_text (const Buffer<unsigned char, ARGC<-5>> &view) {
  return std::string (reinterpret_cast<const char *> (view.self ()), std::size_t (view.size ()));
}

TEST_F (DatabaseLiteTest, ViewsAreCachedByOffset) {
  std::string bytes (std::size_t (4 * CHUNK_BYTES), '\0');
  // The chunks start with a, b, c and d, so the first byte of a view tells which chunk it shows.
  for (LENGTH i = 0; i < 4; i++)
    bytes[std::size_t (i * CHUNK_BYTES)] = char ('a' + i);
  write_file (mFile, bytes);
  kovo_test::HeapBalance balance;
  Untyped store;
  // A reference into store, used to drive the file and its cache without the record layer; it is
  // valid only as long as store is.
  auto &file = store.mThis.to ();
  EXPECT_FAILS (NO_HANDLE, file.open (String<char> ((mFolder / "none").c_str ())));
  file.open (path ());
  EXPECT_EQ (mapped_offsets (mFile).size (), 0u);

  // Capacity 0 holds no view at all.
  file.set_cache_size (0);
  EXPECT_FAILS ("!empty ()", file.watch (0, 16));

  // A second watch of an offset gives the first view, whatever size it asks.
  file.set_cache_size (2);
  unsigned char *const second = &file.watch (CHUNK_BYTES, 16).self ()[0];
  const auto again = file.watch (CHUNK_BYTES, CHUNK_BYTES);
  EXPECT_EQ (&again.self ()[0], second);
  // The view keeps the 16 bytes of the first request although a whole chunk was asked for. Code
  // that watches one offset with different sizes must go by the size it gets back.
  EXPECT_EQ (again.size (), 16);
  EXPECT_EQ (view_text (again)[0], 'b');

  // A hit that is not the tail trades places with the tail: b, c, then b
  // again puts c at the head, and d evicts c.
  EXPECT_EQ (view_text (file.watch (2 * CHUNK_BYTES, 8))[0], 'c');
  EXPECT_EQ (&file.watch (CHUNK_BYTES, 8).self ()[0], second);
  EXPECT_EQ (view_text (file.watch (3 * CHUNK_BYTES, 8))[0], 'd');
  EXPECT_EQ (mapped_offsets (mFile), (std::multiset<LENGTH> {CHUNK_BYTES, 3 * CHUNK_BYTES}));
  // This hit trades places again and leaves d at the head, so the next new view evicts d.
  EXPECT_EQ (&file.watch (CHUNK_BYTES, 8).self ()[0], second);

  // Views off a page boundary, and views that do not lie inside the file.
  EXPECT_EQ (view_text (file.watch (2 * CHUNK_BYTES + 0, 1)), "c");
  // Mappings start on page boundaries, so the view has to begin inside its mapping here. It shows
  // the last zero of chunk 0 and then b; the explicit length is needed because the literal starts
  // with a zero.
  EXPECT_EQ (view_text (file.watch (CHUNK_BYTES - 1, 2)), std::string ("\0b", 2));
  // With two bytes asked for, the offsets lie before the start, exactly at the end, and one byte
  // short of it, where the second byte would pass the end.
  for (const LENGTH offset : {LENGTH (-1), 4 * CHUNK_BYTES, 4 * CHUNK_BYTES - 1})
    EXPECT_FAILS (NO_VIEW, file.watch (offset, 2));
  EXPECT_FAILS (NO_VIEW, file.watch (5, 0));

  file.flush ();
  EXPECT_EQ (mapped_offsets (mFile).size (), 0u);
  // After the flush the file is still open, so a watch simply maps again. Closing below gives up
  // the descriptors as well, and a flush on the closed file must not fail.
  EXPECT_EQ (view_text (file.watch (0, 1)), "a");
  file.close ();
  EXPECT_EQ (mapped_offsets (mFile).size (), 0u);
  EXPECT_EQ (open_handles (mFile), 0);
  file.flush ();
}

// A cache that cannot be rebuilt stays as it was, views and all.
TEST_F (DatabaseLiteTest, FailedCacheRebuildKeepsTheViews) {
  write_file (mFile, std::string (std::size_t (3 * CHUNK_BYTES), 'v'));
  kovo_test::HeapBalance balance;
  Untyped store;
  auto &file = store.mThis.to ();
  file.open (path ());
  file.set_cache_size (2);
  unsigned char *const first = &file.watch (0, 8).self ()[0];
  unsigned char *const second = &file.watch (CHUNK_BYTES, 8).self ()[0];
  // Each allocation of the rebuild fails once, the last one too.
  LENGTH failed = 0;
  // n moves the failure one allocation further per round until a rebuild meets none and breaks
  // out. The bound of 16 keeps the loop finite if that does not happen.
  for (LENGTH n = 1; n < 16; n++) {
    kovo_test::HeapFault fault (n);
    try {
      file.set_cache_size (2);
      break;
    } catch (const Kovo::Exception &) {
      failed++;
    }
    EXPECT_EQ (&file.watch (CHUNK_BYTES, 8).self ()[0], second);
    EXPECT_EQ (&file.watch (0, 8).self ()[0], first);
  }
  // At least two rounds must have failed, or the loop would not have reached a failure in the
  // middle of a rebuild.
  ASSERT_GE (failed, 2);
  // The last rebuild succeeded and released the views.
  EXPECT_TRUE (mapped_offsets (mFile).empty ());
  file.watch (0, 8);
  file.watch (CHUNK_BYTES, 8);
  EXPECT_EQ (&file.watch (CHUNK_BYTES, 8).self ()[0], second);
  EXPECT_EQ (&file.watch (0, 8).self ()[0], first);
  // The hit on offset 0 has just moved it to the tail, so this third view evicts the one at
  // CHUNK_BYTES.
  EXPECT_EQ (view_text (file.watch (2 * CHUNK_BYTES, 2)), "vv");
  EXPECT_EQ (mapped_offsets (mFile), (std::multiset<LENGTH> {0, 2 * CHUNK_BYTES}));
}

TEST_F (DatabaseLiteTest, CreateEmptiesAndSizesTheFile) {
  // The old bytes are not zero, so the searches for nonzero bytes below would find them if create
  // resized the file without emptying it.
  write_file (mFile, std::string (3 * CHUNK_BYTES, 'x'));
  kovo_test::HeapBalance balance;
  Untyped store;
  auto &file = store.mThis.to ();
  file.create (path (), 2 * CHUNK_BYTES + 5);
  EXPECT_EQ (fs::file_size (mFile), std::uintmax_t (2 * CHUNK_BYTES + 5));
  auto view = file.watch (CHUNK_BYTES + 3, 2 * 1024);
  view[0] = 'q';
  view[2047] = 'r';
  // The file has 5 bytes from this offset on, one fewer than asked for.
  EXPECT_FAILS (NO_VIEW, file.watch (2 * CHUNK_BYTES, 6));
  file.flush ();
  const std::string bytes = read_file (mFile);
  EXPECT_EQ (bytes.find_first_not_of ('\0'), std::size_t (CHUNK_BYTES + 3));
  // The two bytes written through the view are its first and last, so both ends of an unaligned
  // view are seen to reach the right place in the file.
  EXPECT_EQ (bytes[std::size_t (CHUNK_BYTES + 3 + 2047)], 'r');
  EXPECT_EQ (bytes.find_last_not_of ('\0'), std::size_t (CHUNK_BYTES + 3 + 2047));
  file.close ();

  // A size that is negative or zero fails once the file is emptied.
  EXPECT_FAILS ("mFileSize >= 0", file.create (path (), -1));
  EXPECT_EQ (fs::file_size (mFile), 0u);
  // The emptied file stays open and held, as after any create.
  file.close ();
  write_file (mFile, "abc");
  // Zero passes the check for a negative size and fails later, hence the other condition; the file
  // is emptied again first.
  EXPECT_FAILS (NO_HANDLE, file.create (path (), 0));
  EXPECT_EQ (fs::file_size (mFile), 0u);
  EXPECT_FAILS (NO_HANDLE, file.create (String<char> ((mFolder / "no" / "such").c_str ()), 10));
}

// Every allocation that fails during a link leaves nothing behind.
TEST_F (DatabaseLiteTest, FailedAllocationsInLinkReleaseEverything) {
  write_file (mFile, store_bytes (2));
  // Reading has to come first: a successful link for writing empties the file, after which the two
  // records are gone and the length is 0.
  for (const bool reading : {true, false}) {
    bool linked = false;
    for (LENGTH n = 1; !linked && n < 200; n++) {
      kovo_test::HeapBalance balance;
      // Built before the fault is set, so the counted allocations are those of link alone.
      Store store (path ());
      try {
        // The fault lives inside the try block and is gone before length is asked for.
        kovo_test::HeapFault fault (n);
        store.link (reading, !reading);
        linked = true;
      } catch (const Kovo::Exception &) {
      }
      if (linked) {
        EXPECT_EQ (store.length (), reading ? 2 : 0);
      }
    }
    EXPECT_TRUE (linked);
    EXPECT_EQ (open_handles (mFile), 0);
    EXPECT_TRUE (mapped_offsets (mFile).empty ());
  }
}

// Threads share one store; the lock keeps each copy whole.
TEST_F (DatabaseLiteTest, ThreadsShareOneStore) {
  const LENGTH RECORD_COUNT = 3 * RECORDS_PER_CHUNK;
  write_file (mFile, store_bytes (RECORD_COUNT));
  Store store (path ());
  store.link (true, false);
  std::vector<std::thread> threads;
  // Each thread writes its own element of a vector that is not resized, so the counters need no
  // lock. They are compared after the joins.
  std::vector<LENGTH> mismatches (4, 0);
  for (std::size_t t = 0; t < 4; t++) {
    threads.emplace_back ([&, t] () {
      for (LENGTH i = 0; i < 2000; i++) {
        // The stride of 7919 changes chunk every four or five steps and the threads start at
        // different records, 6425 for the second one. With a single cached view they keep evicting
        // each other's chunk.
        const LENGTH index = (i * 7919 + LENGTH (t) * 104729) % RECORD_COUNT;
        if (!same (store.get (index), point_of (index)))
          mismatches[t]++;
      }
    });
  }
  for (auto &i : threads)
    i.join ();
  EXPECT_EQ (mismatches, (std::vector<LENGTH> (4, 0)));
}

}  // namespace
