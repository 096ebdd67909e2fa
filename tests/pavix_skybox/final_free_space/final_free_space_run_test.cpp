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
#include "tests/support/text.h"
#include "tests/support/text_lines.h"

namespace {

using kovo_test::json_key;

namespace fs = std::filesystem;
using Kovo::JsonParser;

using BGRA = Kovo::Array<unsigned char, Kovo::ARGC<4>>;

using kovo_test::crlf_lines;

// A CSV row: twelve fields, each followed by one space; the last eight are
// -1 or a row number, without leading zeros.
bool is_row (const std::string &row) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (start < row.size ()) {
    const std::size_t end = row.find (' ', start);
    if (end == std::string::npos || end == start)
      return false;
    fields.push_back (row.substr (start, end - start));
    start = end + 1;
  }
  if (fields.size () != 12)
    return false;
  for (std::size_t i = 4; i < 12; i++) {
    const std::string &field = fields[i];
    const bool is_number = field == "-1" || (field[0] >= '1' && field[0] <= '9' && field.find_first_not_of ("0123456789") == std::string::npos);
    if (!is_number)
      return false;
  }
  return true;
}

class FinalFreeSpaceRunTest : public kovo_test::TempFolderTest {};

TEST_F (FinalFreeSpaceRunTest, HostRunWritesTheGridTheCoverAndItsTiles) {
  const std::string project = path ("sample");
  const kovo_test::RESULT generated = kovo_test::run (PAVIX_SAMPLE_PROJECT_PATH, {project, "--points", "30000"});
  ASSERT_EQ (generated.mStatus, 0) << generated.mErr;
  const kovo_test::RESULT host = kovo_test::run (PAVIX_HOST_PATH, {"FinalFreeSpace", project});
  ASSERT_EQ (host.mStatus, 0) << host.mErr << host.mOut;
  EXPECT_EQ (host.mErr, "");
  EXPECT_NE (host.mOut.find ("all done"), std::string::npos);

  // The CSV: twelve fields, each followed by one space; neighbour numbers name rows.
  const std::vector<std::string> rows = crlf_lines (bytes_of ("sample/results/laserData/final_freespace.csv"));
  ASSERT_GT (rows.size (), 100u) << "the room has a walkable floor";
  const long row_count = long (rows.size ());
  for (const std::string &row : rows) {
    ASSERT_TRUE (is_row (row)) << row;
    std::istringstream fields (row);
    double values[4];
    for (double &i : values)
      fields >> i;
    for (long k = 0; k < 8; k++) {
      long neighbour = 0;
      fields >> neighbour;
      EXPECT_TRUE (neighbour == -1 || (neighbour >= 1 && neighbour <= row_count)) << row;
    }
  }

  // The OBJ: an empty line, one vertex per row, an empty line, the links, an empty line.
  const std::vector<std::string> obj_lines = crlf_lines (bytes_of ("sample/caches/reconstruction/final_freespace.obj"));
  ASSERT_GE (obj_lines.size (), rows.size () + 3);
  EXPECT_EQ (obj_lines.front (), "");
  EXPECT_EQ (obj_lines.back (), "");
  EXPECT_EQ (obj_lines[rows.size () + 1], "");
  std::set<std::pair<long, long>> links;
  for (std::size_t i = 1; i <= rows.size (); i++)
    EXPECT_EQ (obj_lines[i].rfind ("v ", 0), 0u) << obj_lines[i];
  for (std::size_t i = rows.size () + 2; i + 1 < obj_lines.size (); i++) {
    long a = 0;
    long b = 0;
    ASSERT_EQ (std::sscanf (obj_lines[i].c_str (), "l %ld %ld", &a, &b), 2) << obj_lines[i];
    links.insert ({a, b});
  }
  // Every link is written from both ends.
  for (const auto &[a, b] : links)
    EXPECT_EQ (links.count ({b, a}), 1u) << a << " " << b;

  // The cover: its size and levels as "info.json" gives them, a tile per
  // covered square of each level_folder, and the level_folder-0 tile present.
  const std::string info_text = bytes_of ("sample/results/laserData/cover/info.json");
  const JsonParser info (Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> (
      Kovo::ARGVP0, reinterpret_cast<const unsigned char (*)[]> (info_text.data ()), Kovo::LENGTH (info_text.size ())));
  const __int64 width = info.child (json_key ("resolution")).child (json_key ("width")).value (__int64 (0));
  const __int64 height = info.child (json_key ("resolution")).child (json_key ("height")).value (__int64 (0));
  const __int64 tile_size = info.child (json_key ("tiles")).value (__int64 (0));
  EXPECT_EQ (tile_size, 256);
  EXPECT_GE (width, 512);
  EXPECT_EQ (width, height);
  Kovo::Image<BGRA> cover;
  cover.load_data_file (file ("sample/results/laserData/cover/final_freespace.png"));
  EXPECT_EQ (cover.cx (), width);
  EXPECT_EQ (cover.cy (), height);
  const auto levels = info.child (json_key ("zoom")).child_array ();
  EXPECT_EQ (info.child (json_key ("i_count")).value (__int64 (0)), __int64 (levels.size ()));
  for (Kovo::LENGTH i = 0; i < levels.size (); i++) {
    const __int64 column_count = levels[i].child (json_key ("j_count")).value (__int64 (0));
    const __int64 tile_count = levels[i].child (json_key ("k_count")).value (__int64 (0));
    const fs::path level_folder = path ("sample/results/laserData/cover/" + std::to_string (i));
    ASSERT_TRUE (fs::is_directory (level_folder)) << level_folder;
    for (const auto &column : fs::directory_iterator (level_folder)) {
      const long j = std::stol (column.path ().filename ().string ());
      EXPECT_TRUE (j >= 0 && j < column_count);
      for (const auto &tile : fs::directory_iterator (column.path ())) {
        const long k = std::stol (tile.path ().stem ().string ());
        EXPECT_TRUE (k >= 0 && k < tile_count);
        Kovo::Image<BGRA> image;
        image.load_data_file (Kovo::String<char> (tile.path ().c_str ()));
        EXPECT_EQ (image.cx (), tile_size);
        EXPECT_EQ (image.cy (), tile_size);
      }
    }
  }
  EXPECT_TRUE (fs::exists (path ("sample/results/laserData/cover/0/0/0.png")));
}

}  // namespace
