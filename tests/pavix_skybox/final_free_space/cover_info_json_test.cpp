// The cover's info JSON: its text byte for byte, its bound, and what the extras readers read back.

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "kovo/serialization/json_parser.h"
#include "pavix_skybox/final_free_space/cover_info_json.h"
#include "pavix_skybox/final_free_space/final_free_space_setting.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"

namespace {

using namespace Pavix::FinalFreeSpaceProcess::Private;

// Checks the JSON text that describes a cover, and the file written from it. The helpers turn a
// setting, a resolution, a zoom table and a matrix into a std::string, deriving the parts a test
// does not hand in. The tests compare that string with literal text, parse it again, or hold it
// against the bytes on disk. The setting made here has a writer buffer of 65536 bytes, and the
// tests about the buffer change that size before they call the writer.
NDS_mSetting cover_setting () {
  NDS_mSetting ret = default_setting ();
  ret.mThreadConcurrency = 4;
  ret.mFileWriterBufferSize = 1 << 16;
  return ret;
}

// The base of the other two helpers. It takes the matrix and the zoom table as given, so a test
// can pass parts that do not belong to the resolution.
std::string text_of (const NDS_mSetting &s, const COVER_RESOLUTION &r, const COVER_ZOOM_RANK &z,
                     const COVER_MATRIX &m) {
  // The length is passed explicitly, so the string ends where the buffer's size says and needs no
  // closing zero byte.
  const auto b = cover_info_json_text (s, r, z, m);
  return std::string (reinterpret_cast<const char *> (&b.self ()[0]), std::size_t (b.size ()));
}

std::string text_of (const NDS_mSetting &s, const COVER_RESOLUTION &r, const COVER_ZOOM_RANK &z) {
  return text_of (s, r, z, compute_cover_matrix (s, r));
}

std::string computed_text (const NDS_mSetting &s, __int64 side) {
  const COVER_RESOLUTION r = {side, side};
  return text_of (s, r, compute_cover_zoom_rank (s, r));
}

// Lines as (leading comma, tabs, rest), joined with CR LF and no line end after the last.
struct Line {
  bool mComma;
  int mTabs;
  const char *mRest;
};

// The separator goes in front of a line, so nothing follows the last one. The comma comes before
// the tabs: {true, 1, "\"i_count\":2"} after another line becomes CR LF, comma, tab, then the
// text.
std::string layout (const std::vector<Line> &lines) {
  std::string ret;
  for (std::size_t i = 0; i < lines.size (); i++) {
    if (i > 0)
      ret += "\r\n";
    if (lines[i].mComma)
      ret += ",";
    ret += std::string (std::size_t (lines[i].mTabs), '\t');
    ret += lines[i].mRest;
  }
  return ret;
}

Kovo::JsonParser parse (const std::string &text) {
  return Kovo::JsonParser (Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> (
      Kovo::ARGVP0, reinterpret_cast<const unsigned char (*)[]> (text.data ()), Kovo::LENGTH (text.size ())));
}

TEST (CoverInfoJson, TwoLevelCoverByteForByte) {
  // A side of 512 with tiles of 256 gives two levels: 1 x 1 tiles at 256 pixels and 2 x 2 tiles at
  // 512. The bounds carry 13 significant digits.
  const std::string expected = layout ({
      {false, 0, "{"},
      {false, 1, "\"tiles\":256"},
      {true, 1, "\"i_count\":2"},
      {true, 1, "\"resolution\":{"},
      {false, 2, "\"width\":512"},
      {true, 2, "\"height\":512"},
      {false, 1, "}"},
      {true, 1, "\"bound\":{"},
      {false, 2, "\"x_min\":-7.757575757576"},
      {true, 2, "\"x_max\":7.757575757576"},
      {true, 2, "\"y_min\":-7.757575757576"},
      {true, 2, "\"y_max\":7.757575757576"},
      {false, 1, "}"},
      {true, 1, "\"zoom\":["},
      {false, 2, "{"},
      {false, 3, "\"i_id\":0"},
      {true, 3, "\"j_count\":1"},
      {true, 3, "\"k_count\":1"},
      {true, 3, "\"resolution\":{"},
      {false, 4, "\"width\":256"},
      {true, 4, "\"height\":256"},
      {false, 3, "}"},
      {false, 2, "}"},
      {true, 2, "{"},
      {false, 3, "\"i_id\":1"},
      {true, 3, "\"j_count\":2"},
      {true, 3, "\"k_count\":2"},
      {true, 3, "\"resolution\":{"},
      {false, 4, "\"width\":512"},
      {true, 4, "\"height\":512"},
      {false, 3, "}"},
      {false, 2, "}"},
      {false, 1, "]"},
      {false, 0, "}"},
  });
  EXPECT_EQ (computed_text (cover_setting (), 512), expected);
}

TEST (CoverInfoJson, EmptyZoomTableAndValuesAsRead) {
  // A size of 0 has no matrix (its inverse does not exist); the text takes the values as they come.
  const NDS_mSetting s = cover_setting ();
  const std::string t =
      text_of (s, COVER_RESOLUTION {0, -4}, COVER_ZOOM_RANK (), compute_cover_matrix (s, COVER_RESOLUTION {512, 512}));
  // The count is the length of the zoom table handed in, here empty, and is not worked out from
  // the resolution.
  EXPECT_NE (t.find ("\r\n,\t\"i_count\":0\r\n"), std::string::npos) << t;
  EXPECT_NE (t.find ("\r\n\t\t\"width\":0\r\n,\t\t\"height\":-4\r\n"), std::string::npos) << t;
  // An empty table still puts its closing bracket on a line of its own, indented by one tab.
  const std::string tail = "\r\n,\t\"zoom\":[\r\n\t]\r\n}";
  ASSERT_GE (t.size (), tail.size ());
  EXPECT_EQ (t.substr (t.size () - tail.size ()), tail);
}

TEST (CoverInfoJson, BoundOfA1024Cover) {
  // Twice the side gives twice the bound, 7.7575... to 15.5151.... With 13 significant digits in
  // both, the larger number shows one decimal fewer.
  const std::string t = computed_text (cover_setting (), 1024);
  EXPECT_NE (t.find ("\r\n\t\t\"x_min\":-15.51515151515\r\n,\t\t\"x_max\":15.51515151515\r\n"
                     ",\t\t\"y_min\":-15.51515151515\r\n,\t\t\"y_max\":15.51515151515\r\n\t}"),
             std::string::npos)
      << t;
}

TEST (CoverInfoJson, ReadsBackThroughTheExtrasReaders) {
  const NDS_mSetting s = cover_setting ();
  // The third size is not square, so a reader or writer that swapped width and height would be
  // caught there.
  for (const COVER_RESOLUTION r : {COVER_RESOLUTION {512, 512}, COVER_RESOLUTION {65536, 65536},
                                   COVER_RESOLUTION {1024, 512}}) {
    const COVER_ZOOM_RANK z = compute_cover_zoom_rank (s, r);
    const Kovo::JsonParser p = parse (text_of (s, r, z));
    const COVER_RESOLUTION r2 = compute_cover_resolution (p);
    EXPECT_EQ (r2[0], r[0]);
    EXPECT_EQ (r2[1], r[1]);
    const COVER_ZOOM_RANK z2 = compute_cover_zoom_rank (p);
    // This must stop the test on a mismatch, because the loop below indexes z2 by the length of z.
    ASSERT_EQ (z2.length (), z.length ());
    for (Kovo::LENGTH i = 0; i < z.length (); i++) {
      EXPECT_EQ (z2[i].mJCount, z[i].mJCount);
      EXPECT_EQ (z2[i].mKCount, z[i].mKCount);
      EXPECT_EQ (z2[i].mResolution[0], z[i].mResolution[0]);
      EXPECT_EQ (z2[i].mResolution[1], z[i].mResolution[1]);
    }
    static constexpr unsigned char TILES_KEY[] = "tiles";
    static constexpr unsigned char COUNT_KEY[] = "i_count";
    EXPECT_EQ (p.child (Kovo::Plain<unsigned char> (TILES_KEY)).value (__int64 (0)), 256);
    EXPECT_EQ (p.child (Kovo::Plain<unsigned char> (COUNT_KEY)).value (__int64 (0)), z.length ());
  }
}

TEST (CoverInfoJson, LongestNumbersFitTheDefaultBuffer) {
  NDS_mSetting s = cover_setting ();
  s.mFileWriterBufferSize = 268435456;
  // The lowest __int64 is its longest decimal text: a sign and 19 digits, 20 characters.
  constexpr __int64 LOWEST = std::numeric_limits<__int64>::min ();
  s.mFreeSpaceCoverImageTilesWidth = LOWEST;
  COVER_ZOOM_RANK z (3);
  for (auto &l : z) {
    l.mJCount = LOWEST;
    l.mKCount = LOWEST;
    l.mResolution = {LOWEST, LOWEST};
  }
  COVER_MATRIX m;
  // With both scale entries set to 0 below, only the translation is left, so a bound equals it
  // whichever edge it stands for. The y value has a sign, a full run of digits and a three-digit
  // exponent, which makes it a longest case for a double.
  m[0] = Kovo::Matrix<double>::make_translation (-1.2345678901234e-12, -1.2345678901234e-300, 0.0);
  m[0].get (0, 0) = 0.0;
  m[0].get (1, 1) = 0.0;
  const std::string t = text_of (s, COVER_RESOLUTION {LOWEST, LOWEST}, z, m);
  EXPECT_NE (t.find ("\r\n\t\t\"width\":-9223372036854775808\r\n"), std::string::npos) << t;
  // The search text stops before the last printed digit and the exponent, so it does not depend on
  // how they are written.
  EXPECT_NE (t.find ("\r\n,\t\t\"y_max\":-1.23456789012"), std::string::npos) << t;
  // The seven characters are CR LF, tab, bracket, CR LF and brace.
  EXPECT_EQ (t.substr (t.size () - 7), "\r\n\t]\r\n}");
  static constexpr unsigned char COUNT_KEY[] = "i_count";
  EXPECT_EQ (parse (t).child (Kovo::Plain<unsigned char> (COUNT_KEY)).value (__int64 (0)), 3);
}

class CoverInfoJsonFile : public kovo_test::TempFolderTest {};

TEST_F (CoverInfoJsonFile, WritesTheTextInOneFile) {
  // The folders are made by the test before the writer runs.
  std::filesystem::create_directories (path ("results/laserData/cover"));
  NDS_mSetting s = cover_setting ();
  s.mFileWriterBufferSize = 268435456;
  const COVER_RESOLUTION r = {512, 512};
  compute_write_cover_info_json (file ("results/laserData/cover/info.json"), s, r, compute_cover_zoom_rank (s, r),
                                 compute_cover_matrix (s, r));
  EXPECT_EQ (bytes_of ("results/laserData/cover/info.json"), computed_text (s, 512));
  EXPECT_EQ (names (), (std::vector<std::string> {"results"}));
}

TEST_F (CoverInfoJsonFile, TooSmallBufferFailsAndWritesNothing) {
  std::filesystem::create_directories (path ("results/laserData/cover"));
  NDS_mSetting s = cover_setting ();
  // Measured while the buffer is still 65536 bytes. It has to come before the sizes below, which
  // are too small to build the text at all.
  const std::size_t whole = computed_text (s, 512).size ();
  const COVER_RESOLUTION r = {512, 512};
  const COVER_ZOOM_RANK z = compute_cover_zoom_rank (s, r);
  const COVER_MATRIX m = compute_cover_matrix (s, r);
  const Kovo::String<char> target = file ("results/laserData/cover/info.json");
  // The buffer ends inside "\"tiles\":".
  s.mFileWriterBufferSize = 10;
  // The opening brace, CR LF and a tab take 4 bytes, so 6 of the 8 bytes of the key and its colon
  // fit before the write at position 10 fails.
  EXPECT_FAILS ("mWrite < mStream.size ()", compute_write_cover_info_json (target, s, r, z, m));
  // A line end needs more than two free bytes: the one before the closing brace has two.
  s.mFileWriterBufferSize = __int64 (whole) - 1;
  EXPECT_FAILS ("rax.length () + 2 < rax.size ()", compute_write_cover_info_json (target, s, r, z, m));
  s.mFileWriterBufferSize = 0;
  // With no room at all, the opening brace already fails: 0 < 0 is false.
  EXPECT_FAILS ("mWrite < mStream.size ()", compute_write_cover_info_json (target, s, r, z, m));
  // None of the three failures may leave a file behind, not even an empty one.
  EXPECT_FALSE (std::filesystem::exists (path ("results/laserData/cover/info.json")));
  EXPECT_TRUE (std::filesystem::is_empty (path ("results/laserData/cover")));
  // Exactly the document's size is enough.
  s.mFileWriterBufferSize = __int64 (whole);
  // Before the last line end whole - 3 bytes are written, and whole - 3 + 2 < whole holds. The
  // brace then takes the last byte, at whole - 1. With one byte less, the same check compares
  // whole - 1 with itself and fails.
  compute_write_cover_info_json (target, s, r, z, m);
  EXPECT_EQ (bytes_of ("results/laserData/cover/info.json").size (), whole);
}

}  // namespace
