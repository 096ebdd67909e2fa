// The FinalFreeSpace process object as the host drives it: the enable
// decision of `initialize`, the console text of whole runs in both modes, and
// runs on broken projects, which must fail with a clear text and leave no
// half-written file.

#include "tests/support/failure.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kovo/core/exception.h"
#include "pavix_skybox/final_free_space/final_free_space_process.h"
#include "tests/support/console_log.h"
#include "tests/support/files.h"
#include "tests/support/program_run.h"
#include "tests/support/text.h"

namespace {

namespace fs = std::filesystem;
using Implement = Pavix::FinalFreeSpaceProcess::Private::Implement;
using kovo_test::LogCapture;
using kovo_test::masked;
using kovo_test::StdoutCapture;

// The path of the program that builds sample projects, set by the build through a macro. It runs
// as a separate process, so its output does not mix with the log under test.
const std::string GENERATOR = PAVIX_SAMPLE_PROJECT_PATH;

// Every output a run may leave, recursively, for the "no half-written file" checks.
std::vector<std::string> saved_leftovers (const fs::path &folder) {
  // A name counts only if it begins with ".kovo-save": rfind with position 0 can match nowhere but
  // at the start. Full paths are returned, so a failed check shows where the file was left.
  std::vector<std::string> ret;
  for (const auto &i : fs::recursive_directory_iterator (folder))
    if (i.path ().filename ().string ().rfind (".kovo-save", 0) == 0)
      ret.push_back (i.path ().string ());
  return ret;
}

// The lines every run begins and ends with.
const std::string BANNER = "[*][PRINT] : \n"
                           "[*][INFO] : FinalFreeSpaceProcess:\n"
                           "[*][INFO] : BUILD-TIME = *\n"
                           "[*][WARN] : in *\n";
// The stars are compared literally, so the console text has to pass through masked first. This
// text and the banner must be defined before the whole-run texts further down, which are built
// from them at start-up in order of definition.
const std::string CLOSING = "[*][WARN] : total time costs : *\n"
                            "[*][INFO] : all done\n"
                            "[*][PRINT] : \n";

// Each test gets a temporary folder, with projects as subfolders of it. Logs are written beside
// the projects, not inside them, so they do not disturb checks on a project's files.
class FinalFreeSpaceProcessTest : public kovo_test::TempFolderTest {
 protected:
  // A project folder without trailing separator, as the host passes it.
  std::string project (const std::string &name) const { return path (name); }

  // The parent folders are created on the way, so a single call can start a project from nothing.
  // Writing the same name again replaces the file, which the tables of cases below make use of.
  void write (const std::string &name, const std::string &text) const {
    fs::create_directories (fs::path (path (name)).parent_path ());
    kovo_test::write_file (path (name), text);
  }

  // Extra options go after the fixed ones. The fixed number of points matters to the expected log,
  // whose counts depend on the generated cloud. A failed ASSERT ends only this helper, not the
  // test that called it.
  void generate (const std::string &name, const std::vector<std::string> &options = {}) const {
    std::vector<std::string> args = {project (name), "--points", "20000"};
    args.insert (args.end (), options.begin (), options.end ());
    const kovo_test::RESULT result = kovo_test::run (GENERATOR, args);
    ASSERT_EQ (result.mStatus, 0) << result.mErr;
  }

  // One whole run in this process; the console text it printed.
  std::string run_process (const std::string &name) const {
    // The process is created anew for each run, because an object can be initialized only once and
    // keeps its evaluated nodes. Initialize happens while the log is already being captured, so
    // anything it prints counts as part of the run.
    Implement process;
    const LogCapture log (path ("log-" + name));
    process.initialize (Kovo::String<char> (project (name).c_str ()));
    process.execute ();
    return log.text ();
  }
};

TEST_F (FinalFreeSpaceProcessTest, FolderWithTrailingSeparatorIsRefused) {
  write ("p/caches/split_data.json", "{\"FinalFreeSpaceProcess\": {}}");
  // A second object is used for the plain path, since initialize may be called only once on each.
  // The project file is the same for both, so only the trailing separator makes the difference.
  Implement slashed;
  EXPECT_FAILS ("!mWorkingName.empty ()", slashed.initialize (Kovo::String<char> ((project ("p") + "/").c_str ())));
  Implement plain;
  plain.initialize (Kovo::String<char> (project ("p").c_str ()));
  // The separator is added by initialize: the folder comes in as ".../p" and is kept as ".../p/",
  // ready for file names to be appended. The name is the part after the last separator, which is
  // why a path ending in one leaves it empty.
  EXPECT_EQ (kovo_test::text_of (plain.mWorkingPath), project ("p") + "/");
  EXPECT_EQ (kovo_test::text_of (plain.mWorkingName), "p");
}

TEST_F (FinalFreeSpaceProcessTest, TheMemberOfTheProcessDecidesWhetherItRuns) {
  // What counts is whether the member is there and not null; its value does not matter, so even
  // false enables the process. The last case has the right member inside an array, where it is not
  // found.
  const struct {
    const char *mSplitData;
    bool mEnable;
  } CASES[] = {
      {"{\"FinalFreeSpaceProcess\": null}", false},
      {"{\"FinalFreeSpaceProcess\": {}}", true},
      {"{\"FinalFreeSpaceProcess\": true}", true},
      {"{\"FinalFreeSpaceProcess\": false}", true},
      {"{\"SkyboxProcess\": {}}", false},
      {"[{\"FinalFreeSpaceProcess\": {}}]", false},
  };
  for (const auto &c : CASES) {
    write ("p/caches/split_data.json", c.mSplitData);
    Implement process;
    process.initialize (Kovo::String<char> (project ("p").c_str ()));
    EXPECT_EQ (process.mEnableProcess, c.mEnable) << c.mSplitData;
  }
}

TEST_F (FinalFreeSpaceProcessTest, SplitDataMustBeThereAndReadable) {
  // The folder "p" was never created, so the file is absent for the first object. The second finds
  // a file that breaks off after the colon. Either way initialize itself throws, before any
  // execute.
  Implement missing;
  EXPECT_THROW (missing.initialize (Kovo::String<char> (project ("p").c_str ())), Kovo::Exception);
  write ("q/caches/split_data.json", "{\"FinalFreeSpaceProcess\": ");
  Implement malformed;
  EXPECT_THROW (malformed.initialize (Kovo::String<char> (project ("q").c_str ())), Kovo::Exception);
}

TEST_F (FinalFreeSpaceProcessTest, OnlyTrueInLowerOrUpperCaseTakesTheCoverFromExtras) {
  // The JSON value true and the strings "true" and "TRUE" count; mixed case, the number 1 and an
  // array do not. In the last case the process entry is a bare true, which enables the process but
  // has no member to read, so the answer is false.
  const struct {
    const char *mMember;
    bool mExtra;
  } CASES[] = {
      {"{\"mUseExtraFinalFreeSpace\": true}", true},   {"{\"mUseExtraFinalFreeSpace\": \"TRUE\"}", true},
      {"{\"mUseExtraFinalFreeSpace\": \"true\"}", true}, {"{\"mUseExtraFinalFreeSpace\": 1}", false},
      {"{\"mUseExtraFinalFreeSpace\": \"True\"}", false}, {"{\"mUseExtraFinalFreeSpace\": null}", false},
      {"{\"mUseExtraFinalFreeSpace\": [true]}", false}, {"{}", false},
      {"true", false},
  };
  for (const auto &c : CASES) {
    write ("p/caches/split_data.json", std::string ("{\"FinalFreeSpaceProcess\": ") + c.mMember + "}");
    Implement process;
    process.initialize (Kovo::String<char> (project ("p").c_str ()));
    // Each entry in the table is non-null, so the process must be enabled in every case. This
    // keeps the enable decision apart from the setting tested below.
    ASSERT_TRUE (process.mEnableProcess) << c.mMember;
    StdoutCapture capture;
    // stack hands back a reference to the node, and its value is worked out only when play runs.
    // Reading it before play would not show the result for this document.
    const auto &extra = process.mSyntaxTree.stack (Kovo::TYPE_TAG<Implement::CON_mUseExtraFinalFreeSpace>);
    process.mSyntaxTree.play ();
    EXPECT_EQ (extra.mUseExtraFinalFreeSpace, c.mExtra) << c.mMember;
  }
}

TEST_F (FinalFreeSpaceProcessTest, DisabledProcessPrintsItsSkipAndTouchesNothing) {
  // Only the settings file exists, without cloud or panoramas, so the run can end normally only if
  // it skips before reading its inputs.
  write ("p/caches/split_data.json", "{\"FinalFreeSpaceProcess\": null}");
  const std::string console = masked (run_process ("p"));
  EXPECT_EQ (console, BANNER + "[*][WARN] : skip FinalFreeSpaceProcess\n" + CLOSING);
  // The log and the project are the only entries in the temporary folder, so the skipped run left
  // nothing beside the project either.
  EXPECT_EQ (kovo_test::TempFolderTest::names (), (std::vector<std::string> {"log-p", "p"}));
  EXPECT_FALSE (fs::exists (path ("p/results")));
  EXPECT_FALSE (fs::exists (path ("p/caches/reconstruction")));
}

TEST_F (FinalFreeSpaceProcessTest, ExecuteWithoutInitializeSkipsWithEmptyNames) {
  Implement process;
  const LogCapture log (path ("log"));
  process.execute ();
  const std::string console = log.text ();
  // Both names are empty, which leaves two spaces after "in" and nothing between the brackets.
  // Enabling needs a successful initialize, so without one the run skips.
  EXPECT_NE (console.find ("[WARN] : in  ()"), std::string::npos) << console;
  EXPECT_NE (console.find ("skip FinalFreeSpaceProcess"), std::string::npos) << console;
}

TEST_F (FinalFreeSpaceProcessTest, SecondInitializeFails) {
  write ("p/caches/split_data.json", "{\"FinalFreeSpaceProcess\": {}}");
  Implement process;
  process.initialize (Kovo::String<char> (project ("p").c_str ()));
  // The failure comes from the tree's own check of its mPlayed mark, set during the first call,
  // not from a check on the path, which is the same both times.
  EXPECT_FAILS ("!(mTree[iy].mPlayed)", process.initialize (Kovo::String<char> (project ("p").c_str ())));
}

// The log of a computed run of the generated project: the banner, every
// node's name in the order of evaluation with the lines of its body, the
// total time. The counts of the grid are those of the generated room.
const std::string COMPUTED_RUN = BANNER +
    "[*][INFO] : ACT_mWorkingPath\n"
    "[*][INFO] : CON_mSettingXml\n"
    "[*][INFO] : CON_mSetting\n"
    "[*][INFO] : CON_mUseExtraFinalFreeSpace\n"
    "[*][INFO] : ACT_mFinalFreeSpaceCSV\n"
    "[*][INFO] : CON_mFinalPointCloudChunkJson\n"
    "[*][INFO] : CON_mFinalPointCloudChunk\n"
    "[*][INFO] : CON_mFinalPointCloud\n"
    "[*][WARN] : loading caches\n"
    "[*][INFO] : SUB_mToVector\n"
    "[*][INFO] : CON_mPanoramaJson\n"
    "[*][INFO] : CON_mFinalPointCloudKDTree\n"
    "[*][INFO] : CON_mPanorama\n"
    "[*][INFO] : CON_mFinalFreeSpace\n"
    "[*][DEBUG] : freespace weight\n"
    "[*][DEBUG] : freespace puck\n"
    "[*][DEBUG] : freespace indicator\n"
    "[*][DEBUG] : freespace neighbor\n"
    "[*][DEBUG] : freespace source\n"
    "[*][INFO] : CON_mFinalFreeSpaceOrder\n"
    "[*][DEBUG] : total points count = 4685\n"
    "[*][DEBUG] : rest points count = 263 (5.6%)\n"
    "[*][INFO] : ACT_mFinalFreeSpaceCSV_mEnable\n"
    "[*][INFO] : ACT_mFinalFreeSpaceObj\n"
    "[*][INFO] : ACT_mFinalFreeSpaceObj_mEnable\n"
    "[*][INFO] : CON_mFinalPointCloudBoundingBox\n"
    "[*][INFO] : CON_mFinalFreeSpaceCoverResolution_mShare\n"
    "[*][INFO] : CON_mFinalFreeSpaceCoverResolution\n"
    "[*][INFO] : CON_mFinalFreeSpaceCoverMatrix\n"
    "[*][INFO] : SUB_mSphericalSamplerColor\n"
    "[*][INFO] : CON_mFinalFreeSpaceCoverImage_mShare\n"
    "[*][DEBUG] : async processing 4\n"
    "[*][WARN] : time costs : *\n"
    "[*][INFO] : CON_mFinalFreeSpaceCoverZoomRank_mShare\n"
    "[*][INFO] : CON_mFinalFreeSpaceCoverImage\n"
    "[*][INFO] : CON_mFinalFreeSpaceCoverZoomRank\n"
    "[*][INFO] : CON_mFinalFreeSpaceCoverZoomQuadraTree\n"
    "[*][INFO] : ACT_mFinalFreeSpaceCoverImagePNG\n"
    "[*][WARN] : time costs : *\n"
    "[*][INFO] : ACT_mFinalFreeSpaceCoverInfoJson\n" + CLOSING;

// With the cover from "extras/": the grid switches print their names and
// evaluate nothing, the cover nodes read "extras/".
const std::string EXTRAS_RUN = BANNER +
    "[*][INFO] : ACT_mWorkingPath\n"
    "[*][INFO] : CON_mSettingXml\n"
    "[*][INFO] : CON_mSetting\n"
    "[*][INFO] : CON_mUseExtraFinalFreeSpace\n"
    "[*][INFO] : ACT_mFinalFreeSpaceCSV\n"
    "[*][INFO] : ACT_mFinalFreeSpaceObj\n"
    "[*][INFO] : CON_mFinalFreeSpaceCoverInfoJson\n"
    "[*][INFO] : CON_mFinalFreeSpaceCoverResolution\n"
    "[*][INFO] : CON_mFinalFreeSpaceCoverMatrix\n"
    "[*][INFO] : CON_mFinalFreeSpaceCoverImage\n"
    "[*][INFO] : CON_mFinalFreeSpaceCoverZoomRank\n"
    "[*][INFO] : CON_mFinalFreeSpaceCoverZoomQuadraTree\n"
    "[*][INFO] : ACT_mFinalFreeSpaceCoverImagePNG\n"
    "[*][WARN] : time costs : *\n"
    "[*][INFO] : ACT_mFinalFreeSpaceCoverInfoJson\n" + CLOSING;

// The second half feeds the first run's cover back in, so the order of the two runs is fixed.
// Comparing whole logs means that any node added, renamed or evaluated in another order changes
// the expected text.
TEST_F (FinalFreeSpaceProcessTest, ComputedAndExtrasRunsPrintTheirNodesInOrder) {
  generate ("computed");
  const std::string computed = masked (run_process ("computed"));
  // The share in the log follows from its counts: 263 of 4685 points is 5.6 percent. Another
  // number of generated points would change these lines.
  EXPECT_EQ (computed, COMPUTED_RUN);
  // An ASSERT, since the second project is generated from this cover and would have nothing to
  // copy without it.
  ASSERT_TRUE (fs::exists (path ("computed/results/laserData/cover/info.json")));

  // The cover of the first run fed in from "extras/": neither the cloud nor
  // the panoramas may be read, so they are taken away.
  generate ("extras", {"--extras", path ("computed/results/laserData/cover")});
  // With the inputs gone, a node that still tried to load the cloud or an image would fail instead
  // of quietly costing time.
  fs::remove (path ("extras/caches/reconstruction/final.bin"));
  fs::remove_all (path ("extras/caches/reimages"));
  const std::string extras = masked (run_process ("extras"));
  EXPECT_EQ (extras, EXTRAS_RUN);
  EXPECT_FALSE (fs::exists (path ("extras/results/laserData/final_freespace.csv")));
  EXPECT_FALSE (fs::exists (path ("extras/caches/reconstruction/final_freespace.obj")));
  // Reading the cover from "extras/" and saving it again must reproduce both files byte for byte,
  // so no number or pixel may drift on the way through.
  EXPECT_EQ (bytes_of ("extras/results/laserData/cover/info.json"), bytes_of ("computed/results/laserData/cover/info.json"));
  EXPECT_EQ (bytes_of ("extras/results/laserData/cover/final_freespace.png"),
             bytes_of ("computed/results/laserData/cover/final_freespace.png"));
}

TEST_F (FinalFreeSpaceProcessTest, SecondExecuteEvaluatesNothingAgain) {
  generate ("p");
  Implement process;
  process.initialize (Kovo::String<char> (project ("p").c_str ()));
  {
    // The capture ends with this block, before the second one starts, so the first run's output
    // cannot end up in the log that is checked.
    StdoutCapture capture;
    process.execute ();
  }
  // Removing the results makes a repeated save visible. The second run prints no node names and
  // does not bring the folder back: nodes keep their results for the life of the object, so fresh
  // output needs a new one.
  fs::remove_all (path ("p/results"));
  const LogCapture log (path ("log"));
  process.execute ();
  const std::string console = masked (log.text ());
  EXPECT_EQ (console, BANNER + CLOSING);
  EXPECT_FALSE (fs::exists (path ("p/results")));
}

// Puts text into the file right after the first mark.
void insert_after (const fs::path &file, const std::string &mark, const std::string &text) {
  // Only the first occurrence is changed, so one record is broken and the rest stay valid. If the
  // mark is not found the ASSERT reports it, so a change in the file format cannot leave a case
  // with an unbroken project unnoticed.
  std::string contents = kovo_test::read_file (file.string ());
  const std::size_t at = contents.find (mark);
  ASSERT_NE (at, std::string::npos) << mark;
  contents.insert (at + mark.size (), text);
  kovo_test::write_file (file.string (), contents);
}

// Broken projects: each fails with its text; what was saved before the
// failure is whole, and no temporary file is left behind.
TEST_F (FinalFreeSpaceProcessTest, BrokenProjectsFailWithAClearText) {
  // The project is generated once and copied for each case, so each one starts from the same good
  // state and carries a single defect.
  generate ("sample");
  const std::string PANORAMA_TABLE = "caches/panorama.json";
  const std::string CHUNK_TABLE = "caches/reconstruction/chunk.json";
  const std::string CLOUD_STORE = "caches/reconstruction/final.bin";
  // Each entry pairs a change to the copied folder with a piece of the expected message. For the
  // chunk case, putting "1" in front of the first digit turns a length such as 5 into 15, so begin
  // plus length no longer gives the end.
  const struct {
    const char *mName;
    std::function<void (const fs::path &)> mBreak;
    const char *mCondition;
  } CASES[] = {
      {"no panorama table", [&] (const fs::path &p) { fs::remove (p / PANORAMA_TABLE); }, "me != nullptr"},
      {"malformed panorama table",
       [&] (const fs::path &p) { kovo_test::write_file ((p / PANORAMA_TABLE).string (), "{\"sweepLocations\": [}"); },
       "dynamic_assert failed : false : at void Kovo::JsonParser"},
      {"chunk lengths off", [&] (const fs::path &p) { insert_after (p / CHUNK_TABLE, "\"length\": ", "1"); },
       "mFinalPointCloudChunk[i].mBegin + mFinalPointCloudChunk[i].mLength == mFinalPointCloudChunk[i].mEnd"},
      {"truncated cloud",
       [&] (const fs::path &p) { fs::resize_file (p / CLOUD_STORE, fs::file_size (p / CLOUD_STORE) / 2); },
       "r2x != nullptr"},
      {"bad header",
       [&] (const fs::path &p) {
         // Opening with both in and out keeps the contents, so only the first 8 bytes of the
         // header are replaced and the size of the file stays the same.
         std::fstream store (p / CLOUD_STORE, std::ios::in | std::ios::out | std::ios::binary);
         store.write ("Database", 8);
       },
       "rbx == r1x.varify_space_item ()"},
      {"missing panorama image",
       [&] (const fs::path &p) {
         // The order of a directory listing is unspecified, so any one image may go; the run needs
         // each of them. The loop stops right after the removal and does not carry on with a
         // changed folder.
         for (const auto &i : fs::directory_iterator (p / "caches/reimages")) {
           fs::remove (i.path ());
           break;
         }
       },
       "!rax.empty ()"},
      {"traversal uuid", [&] (const fs::path &p) { insert_after (p / PANORAMA_TABLE, "\"uuid\": \"", "../"); },
       "ConsistencyProc::is_path_name (mPanorama[i].mName)"},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE (c.mName);
    const fs::path broken = path (std::string ("broken"));
    // The folder of the previous case is cleared first, so neither its defect nor its partial
    // output carries over into this one.
    fs::remove_all (broken);
    fs::copy (path ("sample"), broken, fs::copy_options::recursive);
    c.mBreak (broken);
    Implement process;
    StdoutCapture capture;
    std::string failure;
    // Initialize is inside the try as well, so a failure in either call is accepted. Only
    // Kovo::Exception is caught; an exception of another type would escape and fail the test.
    try {
      process.initialize (Kovo::String<char> (broken.c_str ()));
      process.execute ();
    } catch (const Kovo::Exception &e) {
      failure = e.what ();
    }
    capture.text ();
    // An empty text means that the run went through despite the defect. Stopping here keeps the
    // later checks from reporting on a run that did not fail.
    ASSERT_FALSE (failure.empty ()) << "no failure";
    EXPECT_NE (failure.find (std::string (c.mCondition)), std::string::npos) << failure;
    // The temporary files are looked for in the whole project, caches as well as results, since a
    // run writes to both.
    EXPECT_EQ (saved_leftovers (broken), std::vector<std::string> ());
    // Nothing of the grid or the cover is written after a failure of its inputs.
    EXPECT_FALSE (fs::exists (broken / "results/laserData/cover/info.json")) << failure;
  }
}

// Every file below folder, by its path relative to it, with its bytes.
std::map<std::string, std::string> files_below (const fs::path &folder) {
  // The map is keyed by relative path, so comparing two of them finds added, removed and changed
  // files alike. Folders are not recorded, so a new empty one would go unnoticed.
  std::map<std::string, std::string> ret;
  for (const auto &i : fs::recursive_directory_iterator (folder))
    if (i.is_regular_file ())
      ret[fs::relative (i.path (), folder).string ()] = kovo_test::read_file (i.path ().string ());
  return ret;
}

// A panorama table of null once read as an empty project: the run went on to
// "all done" and replaced the CSV, the OBJ and the cover of the good run with
// empty ones. It fails before anything is written.
TEST_F (FinalFreeSpaceProcessTest, APanoramaTableOfNullLeavesTheEarlierResults) {
  generate ("p");
  {
    StdoutCapture capture;
    Implement process;
    process.initialize (Kovo::String<char> (project ("p").c_str ()));
    process.execute ();
  }
  // The three outputs must exist before the second run; otherwise an unchanged folder would prove
  // nothing about keeping them.
  ASSERT_TRUE (fs::exists (path ("p/results/laserData/final_freespace.csv")));
  ASSERT_TRUE (fs::exists (path ("p/caches/reconstruction/final_freespace.obj")));
  ASSERT_TRUE (fs::exists (path ("p/results/laserData/cover/final_freespace.png")));
  // The bad table is written before the snapshot is taken, so this change itself is not counted as
  // a difference.
  write ("p/caches/panorama.json", "null");
  const std::map<std::string, std::string> before = files_below (path ("p"));
  // Checked once the console is back, so that a failed check is seen.
  ::testing::AssertionResult failed = ::testing::AssertionFailure ();
  {
    StdoutCapture capture;
    Implement process;
    // Initialize stays outside the check because it must succeed: the settings are still good, and
    // only execute gets as far as the panorama table.
    process.initialize (Kovo::String<char> (project ("p").c_str ()));
    // The value starts as a failure, so the check below passes only if this line has run. Despite
    // its name, it is true when execute threw with the expected text.
    failed = kovo_test::fails_with ([&] () { process.execute (); }, "is_json_object (document)");
  }
  EXPECT_TRUE (failed);
  // The maps are compared inside EXPECT_TRUE, since EXPECT_EQ would try to print both of them,
  // with the contents of the files, on a mismatch.
  EXPECT_TRUE (files_below (path ("p")) == before) << "a file of the earlier run was changed";
}

}  // namespace
