// `pavix FinalFreeSpace` on a generated sample project, as a user runs it:
// every output file exists and has its format, and the cover, its tiles and
// "info.json" agree with each other.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kovo/array/string.h"
#include "kovo/image/image.h"
#include "kovo/serialization/json_parser.h"
#include "pavix_common/consistency_proc.h"
#include "tests/support/files.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;
using Kovo::JsonParser;

using BGRA = Kovo::Array<unsigned char, Kovo::ARGC<4>>;

Kovo::String<unsigned char> key (const char *text) {
  const std::string r1x = text;
  Kovo::String<unsigned char> ret (Kovo::LENGTH (r1x.size ()));
  for (std::size_t i = 0; i < r1x.size (); i++)
    ret.get (Kovo::LENGTH (i)) = (unsigned char) (r1x[i]);
  return ret;
}

// The lines of a text that ends every line with CR LF.
std::vector<std::string> crlf_lines (const std::string &text) {
  std::vector<std::string> ret;
  std::size_t ix = 0;
  while (ix < text.size ()) {
    const std::size_t iy = text.find ("\r\n", ix);
    EXPECT_NE (iy, std::string::npos) << "a line without CR LF at the end";
    if (iy == std::string::npos)
      break;
    ret.push_back (text.substr (ix, iy - ix));
    ix = iy + 2;
  }
  return ret;
}

// A CSV row: twelve fields, each followed by one space; the last eight are
// -1 or a row number, without leading zeros.
bool is_row (const std::string &row) {
  std::vector<std::string> r1x;
  std::size_t ix = 0;
  while (ix < row.size ()) {
    const std::size_t iy = row.find (' ', ix);
    if (iy == std::string::npos || iy == ix)
      return false;
    r1x.push_back (row.substr (ix, iy - ix));
    ix = iy + 1;
  }
  if (r1x.size () != 12)
    return false;
  for (std::size_t i = 4; i < 12; i++) {
    const std::string &k = r1x[i];
    const bool r2x = k == "-1" || (k[0] >= '1' && k[0] <= '9' && k.find_first_not_of ("0123456789") == std::string::npos);
    if (!r2x)
      return false;
  }
  return true;
}

class FinalFreeSpaceRunTest : public kovo_test::TempFolderTest {};

TEST_F (FinalFreeSpaceRunTest, HostRunWritesTheGridTheCoverAndItsTiles) {
  const std::string r1x = path ("sample");
  const kovo_test::RESULT r2x = kovo_test::run (PAVIX_SAMPLE_PROJECT_PATH, {r1x, "--points", "30000"});
  ASSERT_EQ (r2x.mStatus, 0) << r2x.mErr;
  const kovo_test::RESULT r3x = kovo_test::run (PAVIX_HOST_PATH, {"FinalFreeSpace", r1x});
  ASSERT_EQ (r3x.mStatus, 0) << r3x.mErr << r3x.mOut;
  EXPECT_EQ (r3x.mErr, "");
  EXPECT_NE (r3x.mOut.find ("all done"), std::string::npos);

  // The CSV: twelve fields, each followed by one space; neighbour numbers name rows.
  const std::vector<std::string> r4x = crlf_lines (bytes_of ("sample/results/laserData/final_freespace.csv"));
  ASSERT_GT (r4x.size (), 100u) << "the room has a walkable floor";
  const long r5x = long (r4x.size ());
  for (const std::string &row : r4x) {
    ASSERT_TRUE (is_row (row)) << row;
    std::istringstream r6x (row);
    double r7x[4];
    for (double &i : r7x)
      r6x >> i;
    for (long k = 0; k < 8; k++) {
      long r8x = 0;
      r6x >> r8x;
      EXPECT_TRUE (r8x == -1 || (r8x >= 1 && r8x <= r5x)) << row;
    }
  }

  // The OBJ: an empty line, one vertex per row, an empty line, the links, an empty line.
  const std::vector<std::string> r9x = crlf_lines (bytes_of ("sample/caches/reconstruction/final_freespace.obj"));
  ASSERT_GE (r9x.size (), r4x.size () + 3);
  EXPECT_EQ (r9x.front (), "");
  EXPECT_EQ (r9x.back (), "");
  EXPECT_EQ (r9x[r4x.size () + 1], "");
  std::set<std::pair<long, long>> r10x;
  for (std::size_t i = 1; i <= r4x.size (); i++)
    EXPECT_EQ (r9x[i].rfind ("v ", 0), 0u) << r9x[i];
  for (std::size_t i = r4x.size () + 2; i + 1 < r9x.size (); i++) {
    long a = 0;
    long b = 0;
    ASSERT_EQ (std::sscanf (r9x[i].c_str (), "l %ld %ld", &a, &b), 2) << r9x[i];
    r10x.insert ({a, b});
  }
  // Every link is written from both ends.
  for (const auto &[a, b] : r10x)
    EXPECT_EQ (r10x.count ({b, a}), 1u) << a << " " << b;

  // The cover: its size and levels as "info.json" gives them, a tile per
  // covered square of each level, and the level-0 tile present.
  const std::string r11x = bytes_of ("sample/results/laserData/cover/info.json");
  const JsonParser r12x (Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> (
      Kovo::ARGVP0, reinterpret_cast<const unsigned char (*)[]> (r11x.data ()), Kovo::LENGTH (r11x.size ())));
  const __int64 r13x = r12x.child (key ("resolution")).child (key ("width")).value (__int64 (0));
  const __int64 r14x = r12x.child (key ("resolution")).child (key ("height")).value (__int64 (0));
  const __int64 r15x = r12x.child (key ("tiles")).value (__int64 (0));
  EXPECT_EQ (r15x, 256);
  EXPECT_GE (r13x, 512);
  EXPECT_EQ (r13x, r14x);
  Kovo::Image<BGRA> r16x;
  r16x.load_data_file (file ("sample/results/laserData/cover/final_freespace.png"));
  EXPECT_EQ (r16x.cx (), r13x);
  EXPECT_EQ (r16x.cy (), r14x);
  const auto r17x = r12x.child (key ("zoom")).child_array ();
  EXPECT_EQ (r12x.child (key ("i_count")).value (__int64 (0)), __int64 (r17x.size ()));
  for (Kovo::LENGTH i = 0; i < r17x.size (); i++) {
    const __int64 r18x = r17x[i].child (key ("j_count")).value (__int64 (0));
    const __int64 r19x = r17x[i].child (key ("k_count")).value (__int64 (0));
    const fs::path r20x = path ("sample/results/laserData/cover/" + std::to_string (i));
    ASSERT_TRUE (fs::is_directory (r20x)) << r20x;
    for (const auto &column : fs::directory_iterator (r20x)) {
      const long j = std::stol (column.path ().filename ().string ());
      EXPECT_TRUE (j >= 0 && j < r18x);
      for (const auto &tile : fs::directory_iterator (column.path ())) {
        const long k = std::stol (tile.path ().stem ().string ());
        EXPECT_TRUE (k >= 0 && k < r19x);
        Kovo::Image<BGRA> r21x;
        r21x.load_data_file (Kovo::String<char> (tile.path ().c_str ()));
        EXPECT_EQ (r21x.cx (), r15x);
        EXPECT_EQ (r21x.cy (), r15x);
      }
    }
  }
  EXPECT_TRUE (fs::exists (path ("sample/results/laserData/cover/0/0/0.png")));
}

}  // namespace
