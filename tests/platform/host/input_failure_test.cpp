// Every input document of the four processes, broken in turn in a generated
// sample project and run through the host: the run exits 1, the failure text
// is the check's own, and the next line names the document relative to the
// project with what is wrong with it, "pavix: caches/skybox.json: not valid
// JSON (at byte 40)". The settings "setting.xml" are left out: one that does
// not parse is passed over in silence.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kovo/array/string.h"
#include "pavix_common/consistency_proc.h"
#include "tests/support/files.h"
#include "tests/support/program_run.h"
#include "tests/support/text.h"

namespace {

namespace fs = std::filesystem;

const std::string HOST = PAVIX_HOST_PATH;
const std::string GENERATOR = PAVIX_SAMPLE_PROJECT_PATH;

// How a case breaks its file.
enum class BREAK {
  CUT,          // the first 40 bytes alone, or the first half of a shorter file
  GARBAGE,      // bytes of no known format
  ITEM_SIZE,    // the record store's header claims 12-byte records
  SMALL_IMAGE,  // a valid image of another size (a 64 x 32 panorama)
  BROKEN_OBJ,   // a face on vertex 0, which OBJ does not have
  REMOVED,      // not there at all
};

struct CASE {
  const char *mProcess;
  // The skybox_type of data.json, for the variant that reads the file.
  const char *mSkyboxType;
  // Relative to the project; <uuid> stands for the first standpoint's.
  std::string mFile;
  BREAK mBreak;
  const char *mCondition;
  const char *mReason;
  // FinalFreeSpace fed from extras/.
  bool mExtras = false;
};

const char *const JSON_40 = "not valid JSON (at byte 40)";
const char *const LITERAL = "get (0) == data[i]";
const char *const QUOTE = "rax[0] == STRU8 ('\\\"')";
const char *const DECODED = "Cannot decode the file";

const CASE CASES[] = {
    {"Skybox", "SKYBOX_V1", "data.json", BREAK::CUT, LITERAL, "not valid JSON (at byte 14)"},
    {"Skybox", "SKYBOX_V1", "caches/split_data.json", BREAK::CUT, QUOTE, JSON_40},
    {"Skybox", "SKYBOX_V1", "caches/skybox.json", BREAK::CUT, QUOTE, JSON_40},
    {"Skybox", "SKYBOX_V1", "caches/images/<uuid>.jpg", BREAK::GARBAGE, "!rax.empty ()", DECODED},
    {"Skybox", "SKYBOX_V11", "caches/depthmap_web/<uuid>.png", BREAK::GARBAGE, "!rax.empty ()", DECODED},
    {"Skybox", "SKYBOX_V3", "caches/skybox/<uuid>_skybox0.jpg", BREAK::GARBAGE, "!rax.empty ()", DECODED},
    {"Skybox", "SKYBOX_V3", "caches/skybox/<uuid>_skybox0.jpg", BREAK::SMALL_IMAGE,
     "mSkyboxImage[0].width () == r1x", "size differs from the face size of the settings"},
    {"EasyFreeSpace", "", "extras/option.json", BREAK::CUT, QUOTE, JSON_40},
    {"EasyFreeSpace", "", "extras/room.obj", BREAK::BROKEN_OBJ, "false", DECODED},
    {"EasyFreeSpace", "", "extras/room.obj", BREAK::REMOVED, "FileSystemProc::find_file (mEasyPointCloudFile)",
     "No such file or directory"},
    {"FinalFreeSpace", "", "caches/split_data.json", BREAK::CUT, QUOTE, JSON_40},
    {"FinalFreeSpace", "", "caches/panorama.json", BREAK::CUT, QUOTE, JSON_40},
    {"FinalFreeSpace", "", "caches/reconstruction/chunk.json", BREAK::CUT, QUOTE, JSON_40},
    {"FinalFreeSpace", "", "caches/reconstruction/final.bin", BREAK::ITEM_SIZE,
     "mFileInfo->mItemSize == SIZE_OF_TYPE<ITEM>::compile ()", "not a record store of this kind"},
    {"FinalFreeSpace", "", "caches/reimages/<uuid>.jpg", BREAK::GARBAGE, "!rax.empty ()", DECODED},
    {"FinalFreeSpace", "", "caches/reimages/<uuid>.jpg", BREAK::SMALL_IMAGE,
     "mTempImage.cx () == mSetting.mPanoramaImageWidth", "size differs from the panorama size of the settings"},
    {"FinalFreeSpace", "", "extras/info.json", BREAK::CUT, QUOTE, JSON_40, true},
    {"FinalFreeSpace", "", "extras/final_freespace.png", BREAK::GARBAGE, "!rax.empty ()", DECODED, true},
    {"FinalFreeSpace", "", "extras/final_freespace.png", BREAK::SMALL_IMAGE,
     "mTempImage.cx () == mFinalFreeSpaceCoverResolution[0]", "size differs from the resolution in extras/info.json",
     true},
    {"ImageROI18", "", "caches/split_data.json", BREAK::CUT, QUOTE, JSON_40},
    {"ImageROI18", "", "extras/image-ROI.json", BREAK::CUT, QUOTE, JSON_40},
    {"ImageROI18", "", "extras/images/<uuid>.jpg", BREAK::GARBAGE, "!rax.empty ()", DECODED},
};

// Small outputs for the variants the cases run; the cache faces are as large as the generator makes them.
const char *const SETTINGS =
    "<_Morlane><SkyboxProcess>"
    "<SKYBOX_V1><mHighImageWidth v=\"128\"/><mHighImageHeight v=\"64\"/><mLowImageWidth v=\"64\"/>"
    "<mLowImageHeight v=\"32\"/></SKYBOX_V1>"
    "<SKYBOX_V3><mSkyboxImageWidth v=\"32\"/><mPanoramaImageWidth v=\"128\"/><mPanoramaImageHeight v=\"64\"/>"
    "</SKYBOX_V3>"
    "<SKYBOX_V11><mSkyboxImageWidth v=\"32\"/><mHighImageWidth v=\"128\"/><mHighImageHeight v=\"64\"/>"
    "<mLowImageWidth v=\"64\"/><mLowImageHeight v=\"32\"/></SKYBOX_V11>"
    "</SkyboxProcess></_Morlane>";

class InputFailureTest : public kovo_test::TempFolderTest {
 protected:
  void SetUp () override {
    generate ("base", {});
    // The cover that the extras project takes as its own.
    const kovo_test::RESULT computed = kovo_test::run (HOST, {"FinalFreeSpace", path ("base")});
    ASSERT_EQ (computed.mStatus, 0) << computed.mErr;
    generate ("extras", {"--extras", path ("base/results/laserData/cover")});
    const Kovo::JsonParser locations =
        Pavix::ConsistencyProc::load_json (file ("base/caches/skybox.json")).child (kovo_test::json_key ("sweepLocations"));
    mUuid = kovo_test::text_of (locations.child_array ()[0].child (kovo_test::json_key ("uuid")).value ());
  }

  void generate (const std::string &name, const std::vector<std::string> &options) const {
    std::vector<std::string> args = {path (name), "--points", "2000", "--panorama-width", "64", "--depthmap-width",
                                     "32", "--skybox-faces", "32"};
    args.insert (args.end (), options.begin (), options.end ());
    const kovo_test::RESULT result = kovo_test::run (GENERATOR, args);
    ASSERT_EQ (result.mStatus, 0) << result.mErr;
    kovo_test::write_file (path (name + "/setting.xml"), SETTINGS);
  }

  // A fresh copy of the base, without the results of a run.
  std::string copy_of (const std::string &base) const {
    fs::remove_all (path ("case"));
    fs::copy (path (base), path ("case"), fs::copy_options::recursive);
    fs::remove_all (path ("case/results"));
    return path ("case");
  }

  std::string named (const std::string &relative) const {
    std::string ret = relative;
    const std::size_t at = ret.find ("<uuid>");
    if (at != std::string::npos)
      ret.replace (at, 6, mUuid);
    return ret;
  }

  void break_file (const std::string &project, const std::string &relative, const BREAK &kind) const {
    const std::string target = project + "/" + relative;
    const std::string bytes = kovo_test::read_file (target);
    switch (kind) {
      case BREAK::CUT:
        kovo_test::write_file (target, bytes.substr (0, std::min<std::size_t> (40, bytes.size () / 2)));
        break;
      case BREAK::GARBAGE:
        kovo_test::write_file (target, "no image at all\n");
        break;
      case BREAK::ITEM_SIZE: {
        std::string header = bytes;
        header[31] = 12;
        kovo_test::write_file (target, header);
        break;
      }
      case BREAK::SMALL_IMAGE:
        fs::copy_file (project + "/caches/images/" + mUuid + ".jpg", target, fs::copy_options::overwrite_existing);
        break;
      case BREAK::BROKEN_OBJ:
        kovo_test::write_file (target, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n");
        break;
      case BREAK::REMOVED:
        fs::remove (target);
        break;
    }
  }

  std::string mUuid;
};

TEST_F (InputFailureTest, EachBrokenInputIsNamedAfterTheFailureText) {
  for (const CASE &c : CASES) {
    const std::string relative = named (c.mFile);
    SCOPED_TRACE (std::string (c.mProcess) + " " + c.mSkyboxType + " " + relative);
    const std::string project = copy_of (c.mExtras ? "extras" : "base");
    if (c.mSkyboxType[0] != 0)
      kovo_test::write_file (project + "/data.json", std::string ("{\"skybox_type\": \"") + c.mSkyboxType + "\"}\n");
    break_file (project, relative, c.mBreak);
    const kovo_test::RESULT result = kovo_test::run (HOST, {c.mProcess, project});
    EXPECT_EQ (result.mStatus, 1) << result.mErr;
    const std::string text = std::string ("dynamic_assert failed : ") + c.mCondition + " : at ";
    EXPECT_EQ (result.mErr.rfind (text, 0), 0u) << result.mErr;
    // The text is one line; the next names the file.
    const std::size_t end = result.mErr.find ('\n');
    EXPECT_EQ (end == std::string::npos ? "" : result.mErr.substr (end + 1),
               "pavix: " + relative + ": " + c.mReason + "\n")
        << result.mErr;
  }
}

}  // namespace
