// Files that are not what they seem, in a generated FinalFreeSpace project: a
// named pipe in place of an input makes the run fail at once, naming the
// pipe, where an open would wait forever for a writer; an output that is a
// link to a file elsewhere is replaced by the new file, and the file
// elsewhere stays as it was.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kovo/core/exception.h"
#include "pavix_skybox/final_free_space/final_free_space_process.h"
#include "tests/support/files.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;
using Implement = Pavix::FinalFreeSpaceProcess::Private::Implement;

const std::string GENERATOR = PAVIX_SAMPLE_PROJECT_PATH;

// How one run over a project ended: the failure's text and the file it
// named, all empty when the run succeeded.
struct OUTCOME {
  bool mFailed = false;
  std::string mText;
  std::string mPath;
  std::string mReason;
};

class SpecialInputFilesTest : public kovo_test::TempFolderTest {
 protected:
  // A project folder without trailing separator, as the host passes it.
  std::string project (const std::string &name) const { return path (name); }

  void generate (const std::string &name, const std::vector<std::string> &options = {}) const {
    std::vector<std::string> r1x = {project (name), "--points", "20000"};
    r1x.insert (r1x.end (), options.begin (), options.end ());
    const kovo_test::RESULT r2x = kovo_test::run (GENERATOR, r1x);
    ASSERT_EQ (r2x.mStatus, 0) << r2x.mErr;
  }

  // One whole run in this process, its console text put aside.
  OUTCOME run_process (const std::string &name) const {
    OUTCOME ret;
    kovo_test::StdoutCapture r1x;
    try {
      Implement r2x;
      r2x.initialize (Kovo::String<char> (project (name).c_str ()));
      r2x.execute ();
    } catch (const Kovo::Exception &e) {
      ret.mFailed = true;
      ret.mText = e.what ();
      ret.mPath = e.path () != nullptr ? e.path () : "";
      ret.mReason = e.reason () != nullptr ? e.reason () : "";
    }
    r1x.text ();
    return ret;
  }

  // A copy of the project base under name, replacing any earlier one,
  // without the results of the base's own run.
  void copy_project (const std::string &base, const std::string &name) const {
    fs::remove_all (path (name));
    fs::copy (path (base), path (name), fs::copy_options::recursive);
    fs::remove_all (path (name + "/results"));
  }
};

// Each input in turn becomes a named pipe. The store's own opens do not name
// their file, so for it only the failure itself is checked.
TEST_F (SpecialInputFilesTest, APipeInPlaceOfAnInputFailsTheRunAtOnce) {
  generate ("computed");
  ASSERT_FALSE (run_process ("computed").mFailed);
  generate ("extras", {"--extras", path ("computed/results/laserData/cover")});
  ASSERT_FALSE (run_process ("extras").mFailed);
  std::string r1x;
  for (const auto &i : fs::directory_iterator (path ("computed/caches/reimages")))
    r1x = "caches/reimages/" + i.path ().filename ().string ();
  ASSERT_FALSE (r1x.empty ());
  const struct {
    const char *mBase;
    std::string mInput;
    bool mNamed;
  } kCases[] = {
      {"computed", "caches/split_data.json", true},
      {"computed", "caches/panorama.json", true},
      {"computed", "caches/reconstruction/chunk.json", true},
      {"computed", "caches/reconstruction/final.bin", true},
      {"computed", r1x, true},
      {"extras", "extras/info.json", true},
      {"extras", "extras/final_freespace.png", true},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE (c.mInput);
    copy_project (c.mBase, "case");
    const std::string r2x = project ("case") + "/" + c.mInput;
    fs::remove (r2x);
    ASSERT_TRUE (kovo_test::make_fifo (r2x));
    const OUTCOME r3x = run_process ("case");
    ASSERT_TRUE (r3x.mFailed) << "the run succeeded";
    EXPECT_TRUE (fs::is_fifo (r2x));
    EXPECT_FALSE (fs::exists (path ("case/results/laserData/cover/info.json")));
    if (!c.mNamed)
      continue;
    EXPECT_EQ (r3x.mPath, r2x) << r3x.mText;
    EXPECT_EQ (r3x.mReason, "Not a regular file") << r3x.mText;
  }
}

// A setting file is one of several candidates, and one that cannot be read
// contributes nothing: a pipe in its place is passed over like a missing
// file, and the run goes on with the other settings.
TEST_F (SpecialInputFilesTest, APipeInPlaceOfTheSettingFileIsPassedOver) {
  generate ("p");
  ASSERT_TRUE (kovo_test::make_fifo (path ("p/setting.xml")));
  const OUTCOME r1x = run_process ("p");
  EXPECT_FALSE (r1x.mFailed) << r1x.mText;
  EXPECT_TRUE (fs::exists (path ("p/results/laserData/cover/info.json")));
}

// The grid's file is a link to a file outside the project: the save replaces
// the link with the new file and leaves the outside file and its mode alone.
TEST_F (SpecialInputFilesTest, ALinkedOutputIsReplacedNotWrittenThrough) {
  generate ("p");
  kovo_test::write_file (path ("outside.csv"), "outside bytes");
  ASSERT_EQ (::chmod (path ("outside.csv").c_str (), 0640), 0);
  fs::create_directories (path ("p/results/laserData"));
  const std::string r1x = path ("p/results/laserData/final_freespace.csv");
  fs::create_symlink (path ("outside.csv"), r1x);
  const OUTCOME r2x = run_process ("p");
  ASSERT_FALSE (r2x.mFailed) << r2x.mText;
  EXPECT_FALSE (fs::is_symlink (r1x));
  EXPECT_TRUE (fs::is_regular_file (r1x));
  EXPECT_GT (fs::file_size (r1x), 0u);
  EXPECT_EQ (bytes_of ("outside.csv"), "outside bytes");
  EXPECT_EQ (fs::status (path ("outside.csv")).permissions (),
             fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
