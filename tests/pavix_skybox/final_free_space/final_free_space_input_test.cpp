// FinalFreeSpace's input documents: visibles, poses, groups and chunks, and the documents and names it refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "kovo/core/exception.h"
#include "pavix_common/consistency_proc.h"
#include "pavix_common/database_lite.h"
#include "pavix_skybox/final_free_space/final_free_space_input.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"
#include "tests/support/text.h"

namespace {

using Kovo::ARGC;
using Kovo::LENGTH;
using Pavix::ConsistencyProc;
using namespace Pavix::FinalFreeSpaceProcess::Private;
namespace fs = std::filesystem;

// Decimal text is read to within a few units of the 14th digit, not to the nearest double.
constexpr double READ_TOLERANCE = 1e-12;

using CLOUD = Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>>;
using Store = Pavix::DatabaseLite<NDS_mFinalPointCloud>;

// The store is laid out in steps of this size: one step for the header, then the records in whole
// steps. At 32 bytes a record, one step holds 1048576 / 32 = 32768 points, so 32769 points already
// need a second one.
constexpr LENGTH CHUNK_BYTES = 1048576;
constexpr LENGTH POINTS_PER_CHUNK = CHUNK_BYTES / 32;

// Each field depends on i, so a swapped, shifted or repeated record shows up in a comparison.
// Point 0 has panorama index -3 and point 1 has 4, which also covers a negative index. The height
// repeats only every 97 points and the normal's y every 3.
NDS_mFinalPointCloud point_of (const LENGTH &i) {
  NDS_mFinalPointCloud ret;
  ret.mPanoramaIndex = i * 7 - 3;
  ret.mPosition = {float (i) * 0.25f, -float (i), float (i % 97) + 0.5f};
  ret.mNormal = {0.0f, float (i % 3), 1.0f};
  return ret;
}

// The shift runs from 56 down to 0, so the highest byte is written first whatever the machine's
// own byte order. The value 32 becomes seven zero bytes followed by 0x20. The write replaces eight
// bytes in place and leaves the rest of the file alone.
void put_big_endian (std::fstream &file, const std::streamoff &at, const std::uint64_t &value) {
  char bytes[8];
  for (int i = 0; i < 8; i++)
    bytes[i] = char ((value >> (8 * (7 - i))) & 0XFF);
  file.seekp (at);
  file.write (bytes, 8);
}

// The store writes the header of an empty file; the count fields are set and
// the records follow chunk by chunk, the last chunk padded with zeros.
// Header numbers: a gap before each, after 22 bytes of tag and mark.
void save_store (const std::string &path, const std::vector<NDS_mFinalPointCloud> &points, const LENGTH &item_size = 32) {
  {
    // The inner block ends the store's life before the file is opened again below. It also has to
    // come first, because a stream opened with both in and out does not create a file that is
    // absent.
    Store store {Kovo::String<char> (path.c_str ())};
    store.link (false, true);
  }
  const LENGTH count = LENGTH (points.size ());
  // This rounds up: 0 points give 0 chunks, 32768 give 1 and 32769 give 2. With no points nothing
  // is written behind the header.
  const LENGTH chunks = (count + POINTS_PER_CHUNK - 1) / POINTS_PER_CHUNK;
  std::fstream file (path, std::ios::in | std::ios::out | std::ios::binary);
  // Each header number takes a slot of 10 bytes, 2 of gap and 8 of value. Slots 0, 2 and 5 are set
  // here, at offsets 24, 44 and 74. Only this number follows item_size; the records below are
  // always laid out as full structs, so another value gives a header that disagrees with its data.
  put_big_endian (file, 22 + 2, std::uint64_t (item_size));
  put_big_endian (file, 22 + 2 * 10 + 2, std::uint64_t (count));
  put_big_endian (file, 22 + 5 * 10 + 2, std::uint64_t (chunks));
  std::vector<char> records (std::size_t (CHUNK_BYTES * chunks), '\0');
  // The structs are copied as raw memory, so the records are in the machine's own byte order,
  // unlike the header numbers. The buffer is sized for 32 bytes a record, so a larger struct would
  // run past its end when the last chunk is nearly full.
  if (count > 0)
    std::memcpy (records.data (), points.data (), points.size () * sizeof (NDS_mFinalPointCloud));
  // The first chunk's worth of bytes belongs to the header, so record 0 starts at offset 1048576
  // however little of that space the header uses.
  file.seekp (CHUNK_BYTES);
  file.write (records.data (), std::streamsize (records.size ()));
  // A failed ASSERT leaves only this helper. The calling test goes on, though it is already marked
  // as failed.
  ASSERT_TRUE (file.good ());
}

std::vector<NDS_mFinalPointCloud> points (const LENGTH &count) {
  std::vector<NDS_mFinalPointCloud> ret;
  for (LENGTH i = 0; i < count; i++)
    ret.push_back (point_of (i));
  return ret;
}

// Index and normal come from point_of, so only the positions need to be spelled out by a test. The
// order is kept: positions[i] becomes cloud point i, which the tree test relies on.
CLOUD cloud_of (const std::vector<Kovo::Array<float, ARGC<3>>> &positions) {
  CLOUD ret (LENGTH (positions.size ()));
  for (LENGTH i = 0; i < ret.size (); i++) {
    ret[i] = point_of (i);
    ret[i].mPosition = positions[std::size_t (i)];
  }
  return ret;
}

// The helpers send JSON text through a real file and load_json, so each test covers parsing
// together with the reader it is about. Errors from either one reach the test as exceptions.
class InputTest : public kovo_test::TempFolderTest {
 protected:
  // The same file is overwritten on each call, so a test can load many documents one after the
  // other, but only the last text remains on disk.
  Kovo::JsonParser json (const std::string &text) {
    kovo_test::write_file (path ("input.json"), text);
    return ConsistencyProc::load_json (file ("input.json"));
  }

  // The items are pasted between the brackets as they are. Several items need their own commas,
  // and an empty string gives an empty array.
  Kovo::Array<NDS_mPanorama, ARGC<-2>> panoramas (const std::string &items) {
    return compute_read_panorama (json ("{\"sweepLocations\": [" + items + "]}"));
  }

  // The total comes back through the reference. Tests start it at -1, a value no accepted table
  // can yield, so a total that was never set is noticed.
  Kovo::Array<NDS_mFinalPointCloudChunk, ARGC<-2>> chunks (const std::string &items, __int64 &total) {
    return compute_read_chunk (json ("{\"chunk\": [" + items + "]}"), total);
  }
};

// Begin, length and end are written without checking that they agree, so the same helper builds
// good chunks and contradictory ones such as (10, 5, 14).
std::string chunk (const LENGTH &begin, const LENGTH &length, const LENGTH &end) {
  return "{\"begin\": " + std::to_string (begin) + ", \"length\": " + std::to_string (length) + ", \"end\": " + std::to_string (end) + "}";
}

// Positions come out in ascending order, so the lists in the expectations must be sorted as well,
// whatever the order of the visibles in the document.
std::vector<LENGTH> bits_of (const Kovo::BitSet<> &bits) {
  std::vector<LENGTH> ret;
  for (LENGTH i = 0; i < bits.size (); i++)
    if (bits.get (i))
      ret.push_back (i);
  return ret;
}

void expect_matrix_near (const Kovo::Matrix<double> &a, const Kovo::Matrix<double> &b) {
  for (LENGTH y = 0; y < 4; y++)
    for (LENGTH x = 0; x < 4; x++)
      EXPECT_NEAR (a.get (y, x), b.get (y, x), 1e-12) << "at " << y << ", " << x;
}

// ---------------------------------------------------------------------------
// Panorama poses

// Ids name items; an item without one is known by its position, the first of
// two equal ids keeps it, later items may be named, unknown ids and
// non-numbers mark nothing.
TEST_F (InputTest, VisiblesFollowIds) {
  // The four items are known as 7, 1, nobody and 3. In the first list 1 marks bit 1, 7 marks bit 0
  // and 3 marks bit 3, while 99, "abc" and null drop out. The last item's id is the string "3",
  // which counts as the number.
  const auto table = panoramas (
      "{\"id\": 7, \"uuid\": \"a\", \"visibles\": [1, 7, 3, 99, \"abc\", null]},"
      "{\"uuid\": \"b\", \"visibles\": [7]},"
      "{\"id\": 7, \"uuid\": \"c\", \"visibles\": [0, 2]},"
      "{\"id\": \"3\", \"uuid\": \"d\"}");
  ASSERT_EQ (table.size (), 4);
  EXPECT_EQ (bits_of (table[0].mVisibles), (std::vector<LENGTH> {0, 1, 3}));
  EXPECT_EQ (bits_of (table[1].mVisibles), (std::vector<LENGTH> {0}));
  // Position 0 is nobody's id here (the first item is 7), 2 is the third item's position.
  EXPECT_EQ (bits_of (table[2].mVisibles), (std::vector<LENGTH> {}));
  // The item has no visibles at all, yet its set still has one bit for each of the four items, so
  // it can be indexed by panorama without a size check.
  EXPECT_EQ (table[3].mVisibles.size (), 4);
  EXPECT_EQ (bits_of (table[3].mVisibles), (std::vector<LENGTH> {}));
  EXPECT_EQ (kovo_test::text_of (table[2].mName), "c");
}

TEST_F (InputTest, PoseCameraAndPuck) {
  const auto table = panoramas (
      "{\"uuid\": \"a\", \"pose\": {\"translation\": {\"x\": 1.5, \"y\": -2, \"z\": 3}}, \"puck\": {\"x\": 4, \"y\": 5, \"z\": -6}},"
      "{\"uuid\": \"b\", \"pose\": {\"rotation\": {\"w\": 2}, \"translation\": {\"x\": 1.5, \"y\": -2, \"z\": 3}}},"
      "{\"uuid\": \"c\", \"pose\": {\"rotation\": {\"x\": 0, \"y\": 0, \"z\": 1, \"w\": 1}, \"translation\": {\"x\": 10, \"y\": 20, \"z\": 30}}}");
  // Items 0 and 1 share this translation, one without a rotation and one with only w given, so a
  // single expected matrix serves both.
  const Kovo::Matrix<double> translation = Kovo::Matrix<double>::make_translation (1.5, -2, 3);
  // No rotation is the identity, and (0, 0, 0, 2) is the same as (0, 0, 0, 1).
  expect_matrix_near (table[0].mPose, translation);
  expect_matrix_near (table[1].mPose, translation);
  expect_matrix_near (table[0].mPoseInverse, Kovo::Matrix<double>::make_translation (-1.5, 2, -3));
  // A quarter turn about z, then the move: x goes to y.
  const Kovo::Vector<double> turned = table[2].mPose * Kovo::Vector<double> (1, 0, 0, 1);
  EXPECT_NEAR (turned[0], 10, 1e-12);
  EXPECT_NEAR (turned[1], 21, 1e-12);
  EXPECT_NEAR (turned[2], 30, 1e-12);
  expect_matrix_near (table[2].mPoseInverse * table[2].mPose, Kovo::Matrix<double>::make_diag (1, 1, 1, 1));
  // The camera is the translation part of the pose with w = 1. The third item shows that the
  // rotation does not move it.
  const double cameras[3][4] = {{1.5, -2, 3, 1}, {1.5, -2, 3, 1}, {10, 20, 30, 1}};
  for (LENGTH i = 0; i < 3; i++)
    for (LENGTH k = 0; k < 4; k++)
      EXPECT_NEAR (table[i].mCamera[k], cameras[i][k], 1e-12) << i << ", " << k;
  const double puck[4] = {4, 5, -6, 1};
  for (LENGTH k = 0; k < 4; k++) {
    EXPECT_NEAR (table[0].mPuck[k], puck[k], READ_TOLERANCE);
    // An item without a puck gets the origin as a point, (0, 0, 0, 1), not a vector of four zeros.
    EXPECT_EQ (table[1].mPuck[k], k == 3 ? 1 : 0);
  }
}

TEST_F (InputTest, GroupsAndDevices) {
  // The subgroup is given as a string and must still read as the number 2. The second item leaves
  // out all four members.
  const auto table = panoramas ("{\"uuid\": \"a\", \"group\": 1, \"subgroup\": \"2\", \"device\": 3, \"subdevice\": 4}, {\"uuid\": \"b\"}");
  EXPECT_EQ (table[0].mGroup, 1);
  EXPECT_EQ (table[0].mSubGroup, 2);
  EXPECT_EQ (table[0].mDevice, 3);
  EXPECT_EQ (table[0].mSubDevice, 4);
  // One sum can stand for four checks because negative values are refused, as the next test shows:
  // a sum of 0 then means that each member is 0.
  EXPECT_EQ (table[1].mGroup + table[1].mSubGroup + table[1].mDevice + table[1].mSubDevice, 0);
}

TEST_F (InputTest, NegativeNumbersAreRefusedInOrder) {
  // All but the last case hold two bad members, and the expected text names the first. That pins
  // the order of the checks: group, subgroup, device, subdevice.
  const struct {
    const char *mMembers;
    const char *mCondition;
  } cases[] = {
      {"\"group\": -1, \"subgroup\": -1", "r8x >= 0"},
      {"\"subgroup\": -1, \"device\": -1", "r9x >= 0"},
      {"\"device\": -1, \"subdevice\": -1", "r10x >= 0"},
      {"\"subdevice\": -1", "r11x >= 0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE (c.mMembers);
    // The bad item comes second, after a good one, so a check that looked only at the first record
    // would not pass.
    EXPECT_FAILS (c.mCondition, panoramas ("{\"uuid\": \"a\"}, {\"uuid\": \"b\", " + std::string (c.mMembers) + "}"));
  }
}

TEST_F (InputTest, UuidMustBeAPathName) {
  const char EMPTY_NAME[] = "!mPanorama[i].mName.empty ()";
  const char NOT_A_PATH_NAME[] = "ConsistencyProc::is_path_name (mPanorama[i].mName)";
  // An absent uuid, an empty one, null and an object all end up as an empty name, so they stop at
  // the emptiness check. The others have text and reach the path check after it.
  const struct {
    const char *mItem;
    const char *mCondition;
  } cases[] = {
      {"{}", EMPTY_NAME},
      {"{\"uuid\": \"\"}", EMPTY_NAME},
      {"{\"uuid\": null}", EMPTY_NAME},
      {"{\"uuid\": {\"a\": 1}}", EMPTY_NAME},
      {"{\"uuid\": \"../x\"}", NOT_A_PATH_NAME},
      {"{\"uuid\": \"a/b\"}", NOT_A_PATH_NAME},
      {"{\"uuid\": \"a\\/b\"}", NOT_A_PATH_NAME},
      {"{\"uuid\": \"a\\\\b\"}", NOT_A_PATH_NAME},
      {"{\"uuid\": \"..\"}", NOT_A_PATH_NAME},
      {"{\"uuid\": \"x..\"}", NOT_A_PATH_NAME},
      {"{\"uuid\": \"a\\tb\"}", NOT_A_PATH_NAME},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE (c.mItem);
    EXPECT_FAILS (c.mCondition, panoramas ("{\"uuid\": \"ok\"}," + std::string (c.mItem)));
  }
  // Accepted names show the limits of the rule: a dot may lead or stand in the middle, spaces and
  // UTF-8 bytes are fine, and the number 12 becomes the text "12".
  const auto table = panoramas (
      "{\"uuid\": \"3f2c9e1a-4b5d-6e7f-8a9b-0c1d2e3f4a5b\"}, {\"uuid\": \"pano.01\"}, {\"uuid\": \"a b\"},"
      "{\"uuid\": \"\xE5\x85\xA8\xE6\x99\xAF\"}, {\"uuid\": 12}, {\"uuid\": \".x\"}");
  const std::string expected_names[] = {"3f2c9e1a-4b5d-6e7f-8a9b-0c1d2e3f4a5b", "pano.01", "a b", "\xE5\x85\xA8\xE6\x99\xAF", "12", ".x"};
  ASSERT_EQ (table.size (), 6);
  for (LENGTH i = 0; i < 6; i++)
    EXPECT_EQ (kovo_test::text_of (table[i].mName), expected_names[i]);
}

// Names built in memory: bytes no JSON text here delivers.
TEST (PathName, RefusesEveryByteThatLeavesTheFolder) {
  // The literal is split after \x01 because the b would otherwise be taken as another hex digit.
  // The name with a zero inside needs its explicit length of 3, or the string would end at "a".
  const std::string refused[] = {"", "../x", "a/b", "a\\b", "..", "a\x01" "b", std::string ("a\0b", 3), "\x7F", "\n", "/"};
  for (const std::string &s : refused) {
    SCOPED_TRACE (s);
    // The name gets its length first and its bytes one at a time. Built from a C string, "a\0b"
    // would shrink to "a" and be accepted.
    Kovo::String<char> name (LENGTH (s.size ()));
    for (std::size_t i = 0; i < s.size (); i++)
      name.get (LENGTH (i)) = s[i];
    EXPECT_FALSE (ConsistencyProc::is_path_name (name));
  }
  // Room after the text is no part of it.
  Kovo::String<char> roomy (LENGTH (8));
  roomy.get (0) = 'a';
  EXPECT_TRUE (ConsistencyProc::is_path_name (roomy));
  EXPECT_TRUE (ConsistencyProc::is_path_name (Kovo::String<char> ("a.b.c")));
  // Bytes of 0x80 and above pass, here those of UTF-8 text, although 0x7F itself is refused.
  EXPECT_TRUE (ConsistencyProc::is_path_name (Kovo::String<char> ("\xC3\xA9t\xC3\xA9")));
}

// A file below a folder may sit in subfolders, but never starts at the root
// or climbs out.
TEST (PathName, ARelativeFileMayHoldFoldersButNotLeaveThem) {
  // Empty parts are refused wherever they stand: at the start ("/a"), in the middle ("a//b") and
  // at the end ("a/"). A part of ".." is refused at the start, in the middle and at the end alike,
  // and a backslash separates parts just as a slash does.
  const std::string refused[] = {"",     "/a",    "\\a",  "a/",      "a//b", "../a", "a/../b",
                                 "a/..", "a\x01/b", "..\\a", std::string ("a\0/b", 4)};
  for (const std::string &s : refused) {
    SCOPED_TRACE (s);
    Kovo::String<char> name (LENGTH (s.size ()));
    for (std::size_t i = 0; i < s.size (); i++)
      name.get (LENGTH (i)) = s[i];
    EXPECT_FALSE (ConsistencyProc::is_relative_file (name));
  }
  // Unlike is_path_name, separators are allowed here, of either kind, and single dots within a
  // part do no harm.
  for (const char *accepted : {"room.obj", "mesh/room.obj", "mesh\\room.obj", "a.b/c.d/e"})
    EXPECT_TRUE (ConsistencyProc::is_relative_file (Kovo::String<char> (accepted))) << accepted;
}

TEST_F (InputTest, NoItemsNoRecords) {
  EXPECT_EQ (panoramas ("").size (), 0);
  EXPECT_EQ (compute_read_panorama (json ("{}")).size (), 0);
  EXPECT_EQ (compute_read_panorama (json ("{\"sweepLocations\": null}")).size (), 0);
}

// Read as no items, a document of another shape would replace the results of
// a good run with empty ones; both tables refuse it. A missing or null table
// and an empty array stay no items.
TEST_F (InputTest, DocumentsOfAnotherShapeAreRefused) {
  const char NOT_AN_OBJECT[] = "is_json_object (document)";
  const struct {
    const char *mTable;
    const char *mCondition;
  } tables[] = {
      {"sweepLocations", "is_json_array_or_null (sweep_locations)"},
      {"chunk", "is_json_array_or_null (chunk)"},
  };
  // Both tables run through the same cases; the name picks the reader. The chunk total is needed
  // for the call but is not looked at here.
  const auto items = [&] (const std::string &table, const std::string &text) {
    __int64 total = -1;
    if (table == "chunk")
      return compute_read_chunk (json (text), total).size ();
    return compute_read_panorama (json (text)).size ();
  };
  for (const auto &t : tables) {
    SCOPED_TRACE (t.mTable);
    // The opening brace is included and the closing one is not, so each use below must add it
    // after the value.
    const std::string member = "{\"" + std::string (t.mTable) + "\": ";
    // An array of otherwise good items is refused too: the table has to sit in an object, under
    // its own name.
    for (const char *root : {"null", "0", "\"x\"", "true", "[]", "[1, 2]", "[{\"uuid\": \"a\"}]"}) {
      SCOPED_TRACE (root);
      EXPECT_FAILS (NOT_AN_OBJECT, items (t.mTable, root));
    }
    // The string "[]" only looks like an array, and an empty object is not taken for an empty
    // table.
    for (const char *value : {"0", "\"x\"", "true", "\"[]\"", "{}", "{\"a\": 1}"}) {
      SCOPED_TRACE (value);
      EXPECT_FAILS (t.mCondition, items (t.mTable, member + value + "}"));
    }
    for (const std::string &text : {std::string ("{}"), member + "null}", member + "[]}", std::string ("{\"other\": [1]}")})
      EXPECT_EQ (items (t.mTable, text), 0) << text;
  }
}

TEST_F (InputTest, MissingOrMalformedDocumentFails) {
  // The same call is tried twice: first with no file there, then with one that breaks off inside
  // the array. Both must throw rather than give an empty document.
  EXPECT_THROW (ConsistencyProc::load_json (file ("panorama.json")), Kovo::Exception);
  kovo_test::write_file (path ("panorama.json"), "{\"sweepLocations\": [");
  EXPECT_THROW (ConsistencyProc::load_json (file ("panorama.json")), Kovo::Exception);
}

// ---------------------------------------------------------------------------
// Chunk table

TEST_F (InputTest, ChunkRecordsAndTotal) {
  __int64 total = -1;
  // The chunks are neither sorted nor adjacent: the third begins at 0 although the first ends at
  // 15. Only the lengths count towards the total, 5 + 0 + 7 = 12, and a chunk of length 0 is
  // valid.
  const auto chunk_table = chunks (
      "{\"node\": \"r0\", \"width\": 2.5, \"center\": {\"x\": 1, \"y\": 2, \"z\": 3},"
      " \"bound\": {\"min_x\": -1, \"max_x\": 1, \"min_y\": -2, \"max_y\": 2, \"min_z\": -3, \"max_z\": 3},"
      " \"length\": 5, \"begin\": 10, \"end\": 15}," +
          chunk (15, 0, 15) + "," + chunk (0, 7, 7),
      total);
  ASSERT_EQ (chunk_table.size (), 3);
  EXPECT_EQ (total, 12);
  EXPECT_EQ (kovo_test::text_of (chunk_table[0].mNode), "r0");
  EXPECT_NEAR (chunk_table[0].mWidth, 2.5, READ_TOLERANCE);
  EXPECT_NEAR (chunk_table[0].mCenter[0], 1, READ_TOLERANCE);
  EXPECT_NEAR (chunk_table[0].mCenter[1], 2, READ_TOLERANCE);
  EXPECT_NEAR (chunk_table[0].mCenter[2], 3, READ_TOLERANCE);
  const double bound[3][2] = {{-1, 1}, {-2, 2}, {-3, 3}};
  for (LENGTH a = 0; a < 3; a++)
    for (LENGTH k = 0; k < 2; k++)
      EXPECT_NEAR (chunk_table[0].mBound[a][k], bound[a][k], READ_TOLERANCE);
  EXPECT_EQ (chunk_table[0].mBegin, 10);
  EXPECT_EQ (chunk_table[0].mLength, 5);
  EXPECT_EQ (chunk_table[0].mEnd, 15);
  // A chunk without a node is accepted and its name stays empty.
  EXPECT_EQ (chunk_table[2].mNode.size (), 0);
}

TEST_F (InputTest, EmptyChunkTableTotalsZero) {
  for (const char *text : {"{\"chunk\": []}", "{}"}) {
    // Even with no chunk to add, the reader must set the total itself; a leftover -1 would fail
    // the check below.
    __int64 total = -1;
    EXPECT_EQ (compute_read_chunk (json (text), total).size (), 0);
    EXPECT_EQ (total, 0);
  }
}

TEST_F (InputTest, BadChunksAreRefused) {
  const std::string INT64_MAX_TEXT = std::to_string (std::numeric_limits<__int64>::max ());
  // In the third case 10 - 5 = 5 agrees with the end, so only the check on the length can refuse
  // it. In the fourth, the largest 64-bit number plus 1 must be caught before the sum is formed.
  // In the last, each 5e18 fits, but together they make 1e19, beyond the limit of about 9.22e18.
  const struct {
    std::string mItems;
    const char *mCondition;
  } cases[] = {
      {chunk (10, 5, 14), "mFinalPointCloudChunk[i].mBegin + mFinalPointCloudChunk[i].mLength == mFinalPointCloudChunk[i].mEnd"},
      {chunk (0, 1, 1) + ",{\"begin\": 10, \"length\": 5}", "mFinalPointCloudChunk[i].mBegin + mFinalPointCloudChunk[i].mLength == mFinalPointCloudChunk[i].mEnd"},
      {chunk (10, -5, 5), "mFinalPointCloudChunk[i].mLength >= 0"},
      {"{\"begin\": " + INT64_MAX_TEXT + ", \"length\": 1, \"end\": 0}", "sum_fits (mFinalPointCloudChunk[i].mBegin, mFinalPointCloudChunk[i].mLength)"},
      {chunk (0, 5000000000000000000, 5000000000000000000) + "," + chunk (0, 5000000000000000000, 5000000000000000000),
       "sum_fits (mFinalPointCloudChunkTotalLength, mFinalPointCloudChunk[i].mLength)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE (c.mItems);
    __int64 total = -1;
    EXPECT_FAILS (c.mCondition, chunks (c.mItems, total));
  }
}

// ---------------------------------------------------------------------------
// Point records

TEST_F (InputTest, RecordsReadBackAcrossChunks) {
  // This makes 32768 + 1234 = 34002 points in 2 chunks, so the reader must cross a chunk border
  // and stop partway through the second, before the zero padding.
  const LENGTH count = POINTS_PER_CHUNK + 1234;
  const std::vector<NDS_mFinalPointCloud> saved = points (count);
  save_store (path ("final.bin"), saved);
  kovo_test::StdoutCapture capture;
  const CLOUD cloud = compute_read_point_cloud (file ("final.bin"), count);
  const std::string output = capture.text ();
  ASSERT_EQ (cloud.size (), count);
  // The comparison is on raw bytes, so the layout of the struct in memory must match the 32-byte
  // records exactly.
  EXPECT_EQ (std::memcmp (&cloud[0], saved.data (), saved.size () * sizeof (NDS_mFinalPointCloud)), 0);
  EXPECT_NE (output.find ("loading caches"), std::string::npos) << output;
}

TEST_F (InputTest, EmptyStoreGivesAnEmptyCloud) {
  save_store (path ("final.bin"), {});
  EXPECT_EQ (compute_read_point_cloud (file ("final.bin"), 0).size (), 0);
}

TEST_F (InputTest, CountMustMatchTheChunkTable) {
  save_store (path ("final.bin"), points (10));
  // The store holds 10 points. One too few, one too many and none at all are each refused, and the
  // missing "loading caches" line shows that the counts are compared before loading is announced.
  for (const __int64 total : {9, 11, 0}) {
    kovo_test::StdoutCapture capture;
    EXPECT_FAILS ("r2x == mFinalPointCloudChunkTotalLength", compute_read_point_cloud (file ("final.bin"), total));
    EXPECT_EQ (capture.text ().find ("loading caches"), std::string::npos);
  }
}

TEST_F (InputTest, BadStoresFailWithoutCrashing) {
  save_store (path ("short.bin"), points (POINTS_PER_CHUNK + 10));
  // The file is cut to 1.5 chunks: the header stays whole and half of the first record chunk is
  // left, while the header still promises 32778 points.
  fs::resize_file (path ("short.bin"), std::uintmax_t (CHUNK_BYTES + CHUNK_BYTES / 2));
  save_store (path ("item16.bin"), points (10), 16);
  kovo_test::write_file (path ("zero.bin"), "");
  kovo_test::write_file (path ("text.bin"), "not a store");
  for (const char *name : {"short.bin", "item16.bin", "zero.bin", "text.bin", "missing.bin"}) {
    SCOPED_TRACE (name);
    // The expected total equals the count written by save_store, so for short.bin and item16.bin a
    // count mismatch cannot be the reason for the exception.
    const LENGTH total = std::string (name) == "short.bin" ? POINTS_PER_CHUNK + 10 : 10;
    EXPECT_THROW (compute_read_point_cloud (file (name), total), Kovo::Exception);
  }
  // Reading never creates the file.
  EXPECT_FALSE (fs::exists (path ("missing.bin")));
}

// ---------------------------------------------------------------------------
// Derived from the points

TEST (ToVector, WidensAndSetsW) {
  const Kovo::Array<float, ARGC<3>> position = {0.1f, -2.5f, 3.0f};
  const TO_VECTOR to_vector = make_to_vector ();
  for (const float w : {1.0f, 0.0f}) {
    const Kovo::Vector<double> widened = to_vector.invoke (position, w);
    // The expected value is the float 0.1f widened, which differs from the double 0.1. The
    // conversion must add no rounding of its own.
    EXPECT_EQ (widened[0], double (0.1f));
    EXPECT_EQ (widened[1], -2.5);
    EXPECT_EQ (widened[2], 3.0);
    EXPECT_EQ (widened[3], double (w));
  }
}

TEST (BoundingBox, LeastAndGreatestPerAxis) {
  const float nan = std::numeric_limits<float>::quiet_NaN ();
  // A NaN drops out only on its own axis; the rest of that point still counts. On x the values 1,
  // -3 and 2 give -3 to 2, on y 5, -1 and 2 give -1 to 5, and on z -2, 4 and 0 give -2 to 4.
  const BOUNDING_BOX box = compute_bounding_box (cloud_of ({{1, 5, -2}, {nan, -1, 4}, {-3, 2, nan}, {2, nan, 0}}));
  const double expected[3][2] = {{-3, 2}, {-1, 5}, {-2, 4}};
  for (LENGTH a = 0; a < 3; a++)
    for (LENGTH k = 0; k < 2; k++)
      EXPECT_EQ (box[a][k], expected[a][k]) << a << ", " << k;
  const BOUNDING_BOX single = compute_bounding_box (cloud_of ({{1, 2, 3}}));
  EXPECT_EQ (single[1][0], 2);
  EXPECT_EQ (single[1][1], 2);
}

TEST (BoundingBox, EmptyAxesFail) {
  const float nan = std::numeric_limits<float>::quiet_NaN ();
  // The axes are checked in the order x, y, z, and each needs at least one usable number. An empty
  // cloud stops at x, a point with only x stops at y, and one with x and y stops at z.
  EXPECT_FAILS ("mFinalPointCloudBoundingBox[0][0] <= mFinalPointCloudBoundingBox[0][1]", compute_bounding_box (CLOUD ()));
  EXPECT_FAILS ("mFinalPointCloudBoundingBox[1][0] <= mFinalPointCloudBoundingBox[1][1]",
                compute_bounding_box (cloud_of ({{1, nan, nan}})));
  EXPECT_FAILS ("mFinalPointCloudBoundingBox[2][0] <= mFinalPointCloudBoundingBox[2][1]",
                compute_bounding_box (cloud_of ({{1, 2, nan}})));
}

TEST (KDTree, PointIIsCloudPointI) {
  const CLOUD cloud = cloud_of ({{0, 0, 0}, {5, 0, 0}, {5.5f, 0, 0}, {0, 9, 0}});
  const Pavix::KD_Tree tree = compute_kd_tree (cloud);
  // Points 1 and 2 lie 0.1 and 0.4 from the query, inside the radius of 1; the others are more
  // than 5 away. The results are indices into the cloud, so the tree must not renumber its points.
  const Kovo::Array<__int64, ARGC<-2>> found = tree.find_radius (Kovo::Vector<double> (5.1, 0, 0, 1), 1.0);
  ASSERT_EQ (found.size (), 2);
  EXPECT_EQ (found[0], 1);
  EXPECT_EQ (found[1], 2);
  EXPECT_THROW (compute_kd_tree (CLOUD ()), Kovo::Exception);
}

}  // namespace
