// Sizes that the option file can make huge (the cells of the floor and the
// grid they become) are refused with their own condition before anything of
// that size is allocated, and every number of the option file at an absurd
// value either runs or is refused by a check. The suite runs under an
// address-space limit, so a size that escaped its check fails at once
// instead of taking the machine's memory.

#include "tests/support/failure.h"

#include <filesystem>
#include <string>
#include <vector>

#include "kovo/core/exception.h"
#include "pavix_common/memory_budget.h"
#include "pavix_skybox/easy_free_space/floor_polygons.h"
#include "pavix_skybox/easy_free_space/free_space_grid.h"
#include "pavix_skybox/easy_free_space/free_space_writer.h"
#include "tests/support/files.h"
#include "tests/support/process_outcome.h"

namespace {

namespace fs = std::filesystem;
using namespace Pavix::EasyFreeSpaceProcess::Private;
using Kovo::LENGTH;
using VECTOR = Kovo::Vector<double>;

// A case proves its refusal only where the machine could not give what it
// asks for; under the suite's address-space limit every case does.
bool beyond_this_machine (const double &bytes) { return double (Pavix::MemoryBudget::available ()) < bytes; }

// The square from (0, 0) to (3, 3) on the floor, as two triangles.
EASY_TRIANGLES square () {
  EASY_TRIANGLES ret;
  ret.add (EASY_TRIANGLE {VECTOR (0, 0, 0, 1), VECTOR (3, 0, 0, 1), VECTOR (3, 3, 0, 1)});
  ret.add (EASY_TRIANGLE {VECTOR (0, 0, 0, 1), VECTOR (3, 3, 0, 1), VECTOR (0, 3, 0, 1)});
  return ret;
}

NDS_mEasyPointCloudOption width (const double &voxel_width) {
  return NDS_mEasyPointCloudOption {0.2, 0, voxel_width, 10};
}

// 1 mm cells on 3 x 3 m make 9 million cells: refused before the first.
TEST (EasyFreeSpaceSizes, CellsThatCannotFitAreRefusedBeforeTheFirst) {
  if (!beyond_this_machine (9e6 * double (EASY_CELL_BYTES + EASY_NODE_BYTES)))
    GTEST_SKIP () << "this machine could hold the cells";
  EXPECT_FAILS ("cells_fit_in_memory", compute_rasterize (square (), width (0.001)));
  // Past the cell limit, the count refuses them within its first rows.
  EXPECT_FAILS ("cell_count < CELL_COUNT_LIMIT", compute_rasterize (square (), width (1e-6)));
}

// A sliver 4 million rows tall has a bound beyond the memory, but covers no
// cell: it is counted, and not refused.
TEST (EasyFreeSpaceSizes, ABoundBeyondTheMemoryIsCountedBeforeItIsRefused) {
  EASY_TRIANGLES sliver;
  sliver.add (EASY_TRIANGLE {VECTOR (0, 0, 0, 1), VECTOR (0, 2e6, 0, 1), VECTOR (0, 4e6, 0, 1)});
  EXPECT_EQ (compute_rasterize (sliver, width (1)).length (), 0);
  // The cells of an ordinary floor are listed as before.
  EXPECT_EQ (compute_rasterize (square (), width (0.5)).length (), 36);
}

// Six million cells, listed by hand, are refused before the grid is made.
TEST (EasyFreeSpaceSizes, AGridThatCannotFitIsRefusedBeforeTheFirstNode) {
  constexpr LENGTH CELLS = 6000000;
  if (!beyond_this_machine (double (CELLS) * double (EASY_NODE_BYTES)))
    GTEST_SKIP () << "this machine could hold the grid";
  EASY_CELLS cells (CELLS);
  for (LENGTH i = 0; i < CELLS; i++)
    cells.add (EASY_CELL {i % 2000, i / 2000});
  const EASY_LINK open ([] (const VECTOR &, const VECTOR &) { return true; });
  EXPECT_FAILS ("grid_fits_in_memory", compute_free_space (width (1), cells, open, 1));
}

// The option file of a floor of 3 x 3 cells of width 1, drawn in the file
// frame (second axis up), with the numbers given before the polygon and the
// first corner's x.
std::string option_json (const std::string &numbers, const std::string &first_x) {
  return "{" + numbers + "\"obj_file\": \"far.obj\", \"polygon\": [{\"triangle\": [" +
         "{\"position\": {\"x\": " + first_x + ", \"y\": 0, \"z\": 0}}, " +
         "{\"position\": {\"x\": 3, \"y\": 0, \"z\": 0}}, {\"position\": {\"x\": 3, \"y\": 0, \"z\": 3}}, "
         "{\"position\": {\"x\": 0, \"y\": 0, \"z\": 3}}]}]}";
}

class EasyFreeSpaceOptionTest : public kovo_test::TempFolderTest {
 protected:
  // One whole run on a project of this option file and a mesh far away from
  // the floor: the condition of its failure, or "" when it ran.
  std::string run (const std::string &option) const {
    const fs::path project = path ("p" + std::to_string (mRuns++));
    fs::create_directories (project / "extras");
    kovo_test::write_file ((project / "extras/option.json").string (), option);
    kovo_test::write_file ((project / "extras/far.obj").string (), "v 100 0 100\nv 101 0 100\nv 100 1 100\nf 1 2 3\n");
    const std::string ret = kovo_test::condition_of_run (&Pavix::create_EasyFreeSpaceProcess, project, "");
    if (ret.empty ())
      fs::remove_all (project);
    return ret;
  }

  mutable int mRuns = 0;
};

// Every number of the option file at each absurd value: the run ends, with
// its files or with a check's condition, never in the heap or by a signal.
TEST_F (EasyFreeSpaceOptionTest, AbsurdNumbersRunOrAreRefused) {
  const std::vector<std::string> VALUES = {"0",
                                           "-1",
                                           "2147483648",
                                           "4611686018427387904",
                                           "9223372036854775807",
                                           "-9223372036854775807",
                                           "1e-6",
                                           "1e308"};
  const struct {
    const char *mKey;
    std::vector<std::string> mConditions;  // by value; "" for a run that ends well
  } CASES[] = {
      {"camera_height", {"", "", "", "", "", "", "", ""}},
      {"ground_height", {"", "", "", "", "", "", "", ""}},
      {"voxel_width", {"", "", "", "", "", "", "cell_count < CELL_COUNT_LIMIT", ""}},
      {"distance_limit", {"", "", "", "", "", "", "", ""}},
      // A corner 2^31 cells out makes rows past the cell limit; one beyond
      // 2^52 cells is off the grid.
      {"x", {"", "", "cell_count < CELL_COUNT_LIMIT", "corner_is_on_the_grid", "corner_is_on_the_grid",
             "corner_is_on_the_grid", "", "corner_is_on_the_grid"}},
  };
  for (const auto &c : CASES) {
    for (std::size_t v = 0; v < VALUES.size (); v++) {
      SCOPED_TRACE (std::string (c.mKey) + " " + VALUES[v]);
      const bool corner = std::string (c.mKey) == "x";
      const std::string numbers = corner ? "" : "\"" + std::string (c.mKey) + "\": " + VALUES[v] + ", ";
      EXPECT_EQ (run (option_json (numbers, corner ? VALUES[v] : "0")), c.mConditions[v]);
    }
  }
}

}  // namespace
