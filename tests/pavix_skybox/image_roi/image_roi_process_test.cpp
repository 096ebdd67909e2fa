// The ImageROI18 process object as the host drives it: the enable decision
// of `initialize`, the console text of a skipped and of an empty run, the
// bytes of the panoramas it writes, and runs that fail, which keep what was
// written before or, when the list itself is refused, write nothing.

#include "tests/support/failure.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kovo/core/exception.h"
#include "pavix_common/image_proc.h"
#include "pavix_skybox/image_roi/image_roi_process.h"
#include "tests/support/console_log.h"
#include "tests/support/files.h"
#include "tests/support/text.h"

namespace {

namespace fs = std::filesystem;
using Kovo::LENGTH;
using Implement = Pavix::ImageROI18Process::Private::Implement;
using Pavix::ImageProc;
using kovo_test::LogCapture;
using kovo_test::masked;
using kovo_test::StdoutCapture;

// The lines every run begins and ends with.
const std::string BANNER = "[*][PRINT] : \n"
                           "[*][INFO] : ImageROI18Process:\n"
                           "[*][INFO] : BUILD-TIME = *\n"
                           "[*][WARN] : in *\n";
const std::string CLOSING = "[*][WARN] : total time costs : *\n"
                            "[*][INFO] : all done\n"
                            "[*][PRINT] : \n";

// A rectangle of a region list: column, row, columns, rows.
struct RECT {
  LENGTH mX;
  LENGTH mY;
  LENGTH mWidth;
  LENGTH mHeight;
};

std::string rect_json (const RECT &r) {
  return "{\"x\": " + std::to_string (r.mX) + ", \"y\": " + std::to_string (r.mY) + ", \"width\": " +
         std::to_string (r.mWidth) + ", \"height\": " + std::to_string (r.mHeight) + "}";
}

// An item of "batch" with its rectangles; its resolution is not the
// panorama's, which must not matter.
std::string item_json (const std::string &id, const std::vector<RECT> &rects) {
  std::string ret = "{\"panoId\": \"" + id + "\", \"resolution\": {\"x\": 7, \"y\": 3}, \"rect\": [";
  for (std::size_t i = 0; i < rects.size (); i++)
    ret += (i == 0 ? "" : ", ") + rect_json (rects[i]);
  return ret + "]}";
}

std::string batch_json (const std::vector<std::string> &items) {
  std::string ret = "{\"batch\": [";
  for (std::size_t i = 0; i < items.size (); i++)
    ret += (i == 0 ? "" : ", ") + items[i];
  return ret + "]}";
}

class ImageROIProcessTest : public kovo_test::TempFolderTest {
 protected:
  // A project folder without trailing separator, as the host passes it.
  std::string project () const { return path ("p"); }

  void write (const std::string &name, const std::string &text) const {
    fs::create_directories (fs::path (path ("p/" + name)).parent_path ());
    kovo_test::write_file (path ("p/" + name), text);
  }

  // An enabled project with the list and, for each name, a 64 x 32 panorama
  // "extras/<name>.jpg" whose colours change from pixel to pixel, so that
  // the repair changes every pixel it reaches. The seed varies the picture.
  void make_project (const std::string &list, const std::vector<std::string> &panoramas) const {
    write ("caches/split_data.json", "{\"ImageROI18Process\": {}}");
    write ("extras/image-ROI.json", list);
    fs::create_directories (path ("p/extras/images"));
    int seed = 0;
    for (const std::string &name : panoramas) {
      Kovo::Image<ImageProc::BGR> image;
      image.load_data ({64, 32});
      for (LENGTH y = 0; y < 32; y++)
        for (LENGTH x = 0; x < 64; x++)
          image.get (x, y) = ImageProc::BGR {(unsigned char) (4 * x + seed), (unsigned char) (8 * y),
                                             (unsigned char) ((x * 37 + y * 11 + seed * 5) % 256)};
      ImageProc::compute_image_save (image, file ("p/extras/" + name + ".jpg"), 90);
      seed += 40;
    }
  }

  void settings (const std::string &keys) const {
    write ("setting.xml", "<_Morlane><ImageROI18Process>" + keys + "</ImageROI18Process></_Morlane>");
  }

  // The bytes of "extras/<name>.jpg" decoded, repaired where the rectangles
  // lie and saved at the quality, computed here without the process.
  std::string expected (const std::string &name, const std::vector<RECT> &rects, const __int64 &quality) const {
    Kovo::Image<ImageProc::BGR> image;
    image.load_data_file (file ("p/extras/" + name + ".jpg"));
    if (!rects.empty ()) {
      Kovo::Image<unsigned char> mask;
      mask.load_data (image.width ());
      for (const RECT &r : rects)
        for (LENGTH y = r.mY; y < r.mY + r.mHeight; y++)
          for (LENGTH x = r.mX; x < r.mX + r.mWidth; x++)
            mask.get (x, y) = 255;
      ImageProc::compute_image_inpaint (image, mask);
    }
    ImageProc::compute_image_save (image, file ("expected.jpg"), quality);
    return bytes_of ("expected.jpg");
  }

  // A log folder of its own for each capture: the log is appended to.
  std::string log_folder () const { return path ("log" + std::to_string (mLogs++)); }

  // One whole run; the console text it printed, masked.
  std::string run_process () const {
    Implement process;
    const LogCapture log (log_folder ());
    process.initialize (Kovo::String<char> (project ().c_str ()));
    process.execute ();
    return masked (log.text ());
  }

  // The names in "caches/images", sorted.
  std::vector<std::string> outputs () const {
    std::vector<std::string> ret;
    for (const auto &entry : fs::directory_iterator (path ("p/caches/images")))
      ret.push_back (entry.path ().filename ().string ());
    std::sort (ret.begin (), ret.end ());
    return ret;
  }

  mutable int mLogs = 0;
};

// The text with the lines first and second in this order where they follow
// each other the other way round: nodes that do not depend on each other may
// run in either order.
std::string in_order (std::string text, const std::string &first, const std::string &second) {
  const std::size_t at = text.find (second + first);
  if (at != std::string::npos)
    text.replace (at, second.size () + first.size (), first + second);
  return text;
}

TEST_F (ImageROIProcessTest, TheMemberOfTheProcessDecidesWhetherItRuns) {
  const struct {
    const char *mSplitData;
    bool mEnable;
  } CASES[] = {
      {"{\"ImageROI18Process\": null}", false},
      {"{\"SkyboxProcess\": {}}", false},
      {"[{\"ImageROI18Process\": {}}]", false},
      {"{\"ImageROI18Process\": false}", true},
      {"{\"ImageROI18Process\": 0}", true},
      {"{\"ImageROI18Process\": []}", true},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE (c.mSplitData);
    write ("caches/split_data.json", c.mSplitData);
    Implement process;
    process.initialize (Kovo::String<char> (project ().c_str ()));
    EXPECT_EQ (process.mEnableProcess, c.mEnable);
    EXPECT_EQ (kovo_test::text_of (process.mWorkingName), "p");
  }
}

TEST_F (ImageROIProcessTest, DisabledProcessPrintsItsSkipAndTouchesNothing) {
  for (const char *split_data : {"{\"ImageROI18Process\": null}", "{\"SkyboxProcess\": {}}"}) {
    SCOPED_TRACE (split_data);
    write ("caches/split_data.json", split_data);
    // A list that would be refused: it must not even be read.
    write ("extras/image-ROI.json", "{\"batch\": [{\"panoId\": \"../x\"}]}");
    EXPECT_EQ (run_process (), BANNER + "[*][WARN] : skip ImageROI18Process\n" + CLOSING);
    EXPECT_FALSE (fs::exists (path ("p/caches/images")));
  }
}

TEST_F (ImageROIProcessTest, InitializeNeedsTheSplitDataAndAWorkingName) {
  fs::create_directories (path ("p"));
  Implement missing;
  EXPECT_THROW (missing.initialize (Kovo::String<char> (project ().c_str ())), Kovo::Exception);
  EXPECT_FALSE (missing.mEnableProcess);
  write ("caches/split_data.json", "{\"ImageROI18Process\": {}}");
  Implement slashed;
  EXPECT_FAILS ("!mWorkingName.empty ()", slashed.initialize (Kovo::String<char> ((project () + "/").c_str ())));
}

// An empty batch: the output folder is made, every node names itself, the
// pool reports no item, and no image is read or written.
TEST_F (ImageROIProcessTest, EmptyBatchMakesTheFolderAndWritesNoImage) {
  for (const char *list : {"{\"batch\": []}", "{}", "{\"batch\": {\"panoId\": \"a\"}}"}) {
    SCOPED_TRACE (list);
    fs::remove_all (path ("p"));
    make_project (list, {});
    const std::string console = run_process ();
    const std::string settings_xml = "[*][INFO] : CON_mSettingXml\n";
    const std::string setting = "[*][INFO] : CON_mSetting\n";
    const std::string data = "[*][INFO] : CON_mImageROIData\n";
    const std::string painter = "[*][INFO] : SUB_mImageROIMaskImage\n";
    EXPECT_EQ (in_order (in_order (console, settings_xml, data), setting, painter), BANNER +
                                   "[*][INFO] : ACT_mWorkingPath\n"
                                   "[*][INFO] : CON_mImageROIJson\n"
                                   "[*][INFO] : CON_mSettingXml\n"
                                   "[*][INFO] : CON_mImageROIData\n"
                                   "[*][INFO] : CON_mSetting\n"
                                   "[*][INFO] : SUB_mImageROIMaskImage\n"
                                   "[*][INFO] : ACT_mImageROI\n"
                                   "[*][DEBUG] : async processing 0\n"
                                   "[*][WARN] : time costs : *\n" +
                                   CLOSING);
    ASSERT_TRUE (fs::is_directory (path ("p/caches/images")));
    EXPECT_TRUE (fs::is_empty (path ("p/caches/images")));
  }
}

// With no setting.xml the quality is 95; a panorama without rectangles is
// its decoded input re-encoded.
TEST_F (ImageROIProcessTest, PanoramaWithoutRectanglesIsReencodedAtTheDefaultQuality) {
  make_project (batch_json ({item_json ("a", {})}), {"images/a"});
  run_process ();
  EXPECT_EQ (outputs (), (std::vector<std::string> {"a.jpg"}));
  const std::string written = bytes_of ("p/caches/images/a.jpg");
  EXPECT_EQ (written, expected ("images/a", {}, 95));
  EXPECT_NE (written, bytes_of ("p/extras/images/a.jpg"));
}

// Rectangles repaired as the image operation does it, saved at the quality
// of the settings; each item with its own rectangles on its own panorama.
TEST_F (ImageROIProcessTest, RectanglesAreRepairedAndSavedAtTheConfiguredQuality) {
  const std::vector<RECT> first = {{0, 0, 64, 32}};
  const std::vector<RECT> second = {{5, 7, 1, 1}, {40, 20, 24, 12}, {30, 0, 0, 32}, {44, 22, 10, 5}};
  make_project (batch_json ({item_json ("a", first), item_json ("b", second), item_json ("c", {})}),
                {"images/a", "images/b", "images/c"});
  settings ("<mThreadConcurrency v=\"1\"/><mPanoramaImageCompress v=\"70\"/>");
  const std::string console = run_process ();
  EXPECT_NE (console.find ("[*][DEBUG] : async processing 3\n"
                           "[*][DEBUG] : processing image [a]\n"
                           "[*][DEBUG] : processing image [b]\n"
                           "[*][DEBUG] : processing image [c]\n"
                           "[*][WARN] : time costs : *\n"),
             std::string::npos)
      << console;
  EXPECT_EQ (outputs (), (std::vector<std::string> {"a.jpg", "b.jpg", "c.jpg"}));
  EXPECT_EQ (bytes_of ("p/caches/images/a.jpg"), expected ("images/a", first, 70));
  EXPECT_EQ (bytes_of ("p/caches/images/b.jpg"), expected ("images/b", second, 70));
  EXPECT_EQ (bytes_of ("p/caches/images/c.jpg"), expected ("images/c", {}, 70));
  // The rectangles did change the pictures.
  EXPECT_NE (bytes_of ("p/caches/images/a.jpg"), expected ("images/a", {}, 70));
  EXPECT_NE (bytes_of ("p/caches/images/b.jpg"), expected ("images/b", {}, 70));
}

// With one worker the jobs run in order: the panorama before the missing one
// is written whole, the missing one leaves no file.
TEST_F (ImageROIProcessTest, MissingPanoramaFailsAndKeepsWhatWasWrittenBefore) {
  const std::vector<RECT> rects = {{3, 4, 20, 10}};
  make_project (batch_json ({item_json ("a", rects), item_json ("b", rects), item_json ("c", rects)}),
                {"images/a", "images/c"});
  settings ("<mThreadConcurrency v=\"1\"/>");
  StdoutCapture capture;
  EXPECT_FAILS ("!rax.empty ()", run_process ());
  EXPECT_EQ (bytes_of ("p/caches/images/a.jpg"), expected ("images/a", rects, 95));
  EXPECT_FALSE (fs::exists (path ("p/caches/images/b.jpg")));
}

// A rectangle outside its panorama fails in the painter, before its panorama
// is saved.
TEST_F (ImageROIProcessTest, RectangleOutsideThePanoramaFailsItsJob) {
  make_project (batch_json ({item_json ("a", {{60, 0, 5, 1}})}), {"images/a"});
  StdoutCapture capture;
  EXPECT_FAILS ("i.mXOffSet >= 0 && i.mXOffSet <= width[0] - i.mWidth[0]", run_process ());
  EXPECT_TRUE (fs::is_empty (path ("p/caches/images")));
}

// A list that is refused is refused before any job: every listed panorama
// exists, and yet nothing is written, not even beside the output folder.
TEST_F (ImageROIProcessTest, RefusedListWritesNothing) {
  const struct {
    const char *mName;
    std::vector<std::string> mItems;
    const char *mCondition;
  } CASES[] = {
      {"an id listed twice",
       {item_json ("a", {}), item_json ("b", {{0, 0, 2, 2}}), item_json ("a", {{1, 1, 2, 2}})},
       "ids.find (mImageROIData[i].mPanoId) == Kovo::VAR_NONE"},
      {"an id climbing out", {item_json ("a", {}), item_json ("../a", {})},
       "ConsistencyProc::is_path_name (mImageROIData[i].mPanoId)"},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE (c.mName);
    fs::remove_all (path ("p"));
    // "extras/images/../a.jpg" is "extras/a.jpg".
    make_project (batch_json (c.mItems), {"images/a", "images/b", "a"});
    StdoutCapture capture;
    EXPECT_FAILS (c.mCondition, run_process ());
    EXPECT_TRUE (fs::is_empty (path ("p/caches/images")));
    EXPECT_FALSE (fs::exists (path ("p/caches/a.jpg")));
  }
}

TEST_F (ImageROIProcessTest, NoWorkerFailsBeforeAnyImage) {
  make_project (batch_json ({item_json ("a", {})}), {"images/a"});
  settings ("<mThreadConcurrency v=\"0\"/>");
  StdoutCapture capture;
  EXPECT_FAILS ("count > 0", run_process ());
  EXPECT_TRUE (fs::is_empty (path ("p/caches/images")));
}

}  // namespace
