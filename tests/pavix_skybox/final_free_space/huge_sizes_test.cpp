// Sizes that a project or a setting can make huge (the cover, its zoom
// levels, the grid's windows, the point array) are refused with their own
// condition before anything of that size is allocated. The suite runs under
// an address-space limit (huge_sizes.cmake), so a size that escaped its check
// fails at once instead of taking the machine's memory.

#include "tests/support/failure.h"

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kovo/core/exception.h"
#include "kovo/serialization/json_parser.h"
#include "pavix_common/database_lite.h"
#include "pavix_common/memory_budget.h"
#include "pavix_skybox/final_free_space/cover_geometry.h"
#include "pavix_skybox/final_free_space/final_free_space_grid.h"
#include "pavix_skybox/final_free_space/final_free_space_input.h"
#include "pavix_skybox/final_free_space/final_free_space_setting.h"
#include "tests/support/files.h"
#include "tests/support/process_outcome.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;
using namespace Pavix::FinalFreeSpaceProcess::Private;
using Kovo::LENGTH;
using Store = Pavix::DatabaseLite<NDS_mFinalPointCloud>;

constexpr double GIB = 1073741824.0;

// A case proves its refusal only where the machine could not give what it
// asks for; under the suite's address-space limit every case does.
bool beyond_this_machine (const double &bytes) { return double (Pavix::MemoryBudget::available ()) < bytes; }

// Runs f with the console's lines kept from the test output; a failure's
// message, printed after f has thrown, is not kept back.
template <class F>
void quietly (F &&f) {
  kovo_test::StdoutCapture quiet;
  f ();
}

Kovo::JsonParser parse (const std::string &text) {
  return Kovo::JsonParser (Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> (
      Kovo::ARGVP0, reinterpret_cast<const unsigned char (*)[]> (text.data ()), LENGTH (text.size ())));
}

std::string level (const LENGTH &side, const LENGTH &tiles) {
  const std::string s = std::to_string (side);
  const std::string t = std::to_string (tiles);
  return "{\"j_count\": " + t + ", \"k_count\": " + t + ", \"resolution\": {\"width\": " + s + ", \"height\": " + s + "}}";
}

// An "info.json" of a 1024-pixel cover with the given levels.
std::string info_json (const std::vector<std::string> &levels) {
  std::string ret = "{\"resolution\": {\"width\": 1024, \"height\": 1024}, \"zoom\": [";
  for (std::size_t i = 0; i < levels.size (); i++)
    ret += (i > 0 ? ", " : "") + levels[i];
  return ret + "]}";
}

// Levels of "extras/info.json" are refused before any level image is made;
// the cover's own size is refused before its image is read.
TEST (HugeSizes, ExtrasSizesThatCannotFitAreRefused) {
  const struct {
    const char *mName;
    std::string mInfo;
    double mBytes;
  } CASES[] = {
      {"a 40000 x 40000 level", info_json ({level (256, 1), level (40000, 156), level (1024, 4)}), 40000.0 * 40000 * 4},
      {"a 1e6 x 1e6 level", info_json ({level (256, 1), level (1000000, 3907)}), 1e12 * 4},
      {"100 000 levels", info_json (std::vector<std::string> (100000, level (1024, 4))), 1e5 * 1024 * 1024 * 4},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE (c.mName);
    if (!beyond_this_machine (c.mBytes))
      continue;
    EXPECT_FAILS ("cover_fits_in_memory", compute_extras_cover_zoom_rank (parse (c.mInfo)));
  }
  const std::string MILLION_WIDE_COVER = "{\"resolution\": {\"width\": 1000000, \"height\": 1000000}}";
  EXPECT_FAILS ("cover_fits_in_memory", compute_extras_cover_resolution (parse (MILLION_WIDE_COVER)));
  // Documents with sizes that fit read as before.
  const Kovo::JsonParser fitting = parse (info_json ({level (256, 1), level (512, 2), level (1024, 4)}));
  EXPECT_EQ (compute_extras_cover_zoom_rank (fitting).length (), 3);
  EXPECT_EQ (compute_extras_cover_resolution (fitting)[0], 1024);
}

// A cell width of 1 mm with the default 20 m limit makes windows of
// 20001 x 20001 cells a camera: refused before the first cell is made.
TEST (HugeSizes, TinyCellsWithAFarLimitAreRefusedBeforeTheWindow) {
  NDS_mSetting setting = default_setting ();
  setting.mPointCloudFreeSpaceWidth = 0.001;
  setting.mPointCloudFreeSpaceDistanceLimit = 20.0;
  Kovo::Array<NDS_mPanorama, Kovo::ARGC<-2>> panorama (1);
  panorama[0].mCamera = Kovo::Vector<double> (0.0, 0.0, 1.5, 1.0);
  panorama[0].mPuck = Kovo::Vector<double> (0.0, 0.0, 0.0, 1.0);
  Kovo::Array<NDS_mFinalPointCloud, Kovo::ARGC<-2>> cloud (1);
  cloud[0] = {0, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  const Pavix::KD_Tree tree = compute_kd_tree (cloud);
  EXPECT_FAILS ("grid_fits_in_memory", quietly ([&] { compute_final_free_space (setting, panorama, cloud, tree); }));
}

class HugeSizesStore : public kovo_test::TempFolderTest {
 protected:
  // A store whose header counts count records, in a file of size bytes
  // (sparse beyond the header).
  Kovo::String<char> store (const std::uint64_t &count, const std::uint64_t &size) const {
    {
      Store created (file ("final.bin"));
      created.link (false, true);
    }
    std::fstream bytes (path ("final.bin"), std::ios::in | std::ios::out | std::ios::binary);
    // The count is the third number of the header, each behind a two-byte gap.
    bytes.seekp (22 + 2 * 10 + 2);
    for (int i = 7; i >= 0; i--)
      bytes.put (char ((count >> (8 * i)) & 0XFF));
    bytes.close ();
    fs::resize_file (path ("final.bin"), size);
    return file ("final.bin");
  }
};

// A chunk table and a header that agree on 2^40 points (32 TiB) in a file of
// two chunks: refused before the array is made.
TEST_F (HugeSizesStore, ACountTheFileCannotHoldIsRefused) {
  constexpr std::uint64_t POINT_COUNT = std::uint64_t (1) << 40;
  const Kovo::String<char> cloud = store (POINT_COUNT, 2 * Store::CHUNK_SIZE::compile ());
  EXPECT_FAILS ("point_cloud_fits_in_file", quietly ([&] { compute_read_point_cloud (cloud, __int64 (POINT_COUNT)); }));
}

// 2^28 points (8 GiB) in a sparse file that can hold them, beyond what the
// machine can give: refused before the array is made.
TEST_F (HugeSizesStore, ACountTheMemoryCannotTakeIsRefused) {
  constexpr std::uint64_t POINT_COUNT = std::uint64_t (1) << 28;
  if (!beyond_this_machine (double (POINT_COUNT) * 32))
    GTEST_SKIP () << "this machine could hold the points";
  const Kovo::String<char> cloud = store (POINT_COUNT, Store::CHUNK_SIZE::compile () + POINT_COUNT * 32);
  EXPECT_FAILS ("point_cloud_fits_in_memory",
                quietly ([&] { compute_read_point_cloud (cloud, __int64 (POINT_COUNT)); }));
}

class HugeSizesProcess : public kovo_test::TempFolderTest {
 protected:
  // The condition of the failure that ends a run of the process on project.
  static std::string failure_of_run (const fs::path &project) {
    return kovo_test::condition_of_run (&Pavix::create_FinalFreeSpaceProcess, project, "no failure");
  }
};

// One stray point 2 km out, or a scale of a million pixels per unit, sizes
// the cover at its cap of 65536 x 65536 (48 GiB of images and working data):
// the run ends with the cover's condition before the colouring starts, and
// writes no cover.
TEST_F (HugeSizesProcess, ACoverThatCannotFitEndsTheRunWithItsCondition) {
  const kovo_test::RESULT generated = kovo_test::run (PAVIX_SAMPLE_PROJECT_PATH, {path ("sample"), "--points", "20000"});
  ASSERT_EQ (generated.mStatus, 0) << generated.mErr;
  const struct {
    const char *mName;
    std::function<void (const fs::path &)> mBreak;
  } CASES[] = {
      {"a stray point 2 km out",
       [] (const fs::path &p) {
         // The x of the first record, at the start of the first chunk.
         std::fstream bytes (p / "caches/reconstruction/final.bin", std::ios::in | std::ios::out | std::ios::binary);
         bytes.seekp (Store::CHUNK_SIZE::compile () + 8);
         const float x = 2000.0f;
         bytes.write (reinterpret_cast<const char *> (&x), sizeof (x));
       }},
      {"a huge cover scale",
       [] (const fs::path &p) {
         kovo_test::write_file ((p / "setting.xml").string (),
                                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<_Morlane><FinalFreeSpaceProcess>"
                                "<mFreeSpaceCoverImageScale value=\"1000000\"/></FinalFreeSpaceProcess></_Morlane>\n");
       }},
  };
  if (!beyond_this_machine (48 * GIB))
    GTEST_SKIP () << "this machine could hold the cover";
  for (const auto &c : CASES) {
    SCOPED_TRACE (c.mName);
    const fs::path project = path ("broken");
    fs::remove_all (project);
    fs::copy (path ("sample"), project, fs::copy_options::recursive);
    c.mBreak (project);
    EXPECT_EQ (failure_of_run (project), "cover_fits_in_memory");
    EXPECT_FALSE (fs::exists (project / "results/laserData/cover/final_freespace.png"));
  }
}

}  // namespace
