// The Skybox process object as the host drives it: the variant that
// "skybox_type" names, the console text of whole runs, the files each
// variant leaves, the panorama table's refusals, and the variants that skip.

#include "pavix_skybox/skybox/skybox_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kovo/core/exception.h"
#include "pavix_common/image_proc.h"
#include "tests/support/console_log.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using Dispatcher = Pavix::SkyboxProcess::Private::Implement<Kovo::ARGC<0>>;
using kovo_test::LogCapture;
using kovo_test::masked;

// The opening of a run's masked console text, as execute prints it: a successful initialize adds
// nothing, since two of them before one execute still give a single banner. A star stands where
// masked() has replaced text that differs between runs, such as the build time and the folder.
std::string banner (const std::string &variant) {
  return "[*][PRINT] : \n"
         "[*][INFO] : SkyboxProcess<" +
         variant +
         ">:\n"
         "[*][INFO] : BUILD-TIME = *\n"
         "[*][WARN] : in *\n";
}

// Ends skipped runs and full runs alike, so a golden is the banner, then SKIP or the step lines,
// then this.
const std::string CLOSING = "[*][WARN] : total time costs : *\n"
                            "[*][INFO] : all done\n"
                            "[*][PRINT] : \n";

// Takes the place of all the step lines when a variant has nothing to do.
const std::string SKIP = "[*][WARN] : skip SkyboxProcess\n";

// Each test gets a temporary folder with the project in p and the log folders beside it, so that
// no log file ever turns up in outputs ().
class SkyboxProcessTest : public kovo_test::TempFolderTest {
 protected:
  std::string project () const { return path ("p"); }

  // The parent folder is made first because names such as caches/skybox.json lie in a folder that
  // a new project does not have yet.
  void write (const std::string &name, const std::string &text) const {
    fs::create_directories (fs::path (path ("p/" + name)).parent_path ());
    kovo_test::write_file (path ("p/" + name), text);
  }

  // A project of the variant with two panoramas, A of the main device and B
  // of another, and settings that keep every image small. One worker takes
  // the jobs in order, so the console goldens are the same on every run.
  void make_project (const std::string &variant) const {
    write ("data.json", "{\"skybox_type\":\"" + variant + "\"}");
    // An object under SkyboxProcess lets the variant run; a missing key or a null there makes it
    // skip.
    write ("caches/split_data.json", "{\"SkyboxProcess\":{}}");
    // A gives no subdevice, which reads as 0 and puts it on the main device; the 1 of B puts it on
    // another.
    write ("caches/skybox.json", "{\"sweepLocations\":[{\"uuid\":\"A\"},{\"uuid\":\"B\",\"subdevice\":1}]}");
    // The settings sit in an element named after the variant, because a variant reads no other.
    // The same keys go to every variant, also to those with a fixed face side, which must then
    // ignore the width of 16.
    write ("setting.xml",
           "<_Morlane><SkyboxProcess><" + variant +
               "><mThreadConcurrency v=\"1\"/><mSkyboxImageWidth v=\"16\"/>"
               "<mHighImageWidth v=\"64\"/><mHighImageHeight v=\"32\"/><mLowImageWidth v=\"32\"/>"
               "<mLowImageHeight v=\"16\"/></" +
               variant + "></SkyboxProcess></_Morlane>");
    Pavix::SAMPLER_IMAGE image;
    image.load_data ({128, 64});
    // A gradient across and down: the largest values are 2 * 127 = 254 and 4 * 63 = 252, so
    // neither channel wraps round.
    for (Kovo::LENGTH y = 0; y < 64; y++)
      for (Kovo::LENGTH x = 0; x < 128; x++)
        image.get (x, y) = Pavix::SAMPLER_PIXEL {(unsigned char) (2 * x), (unsigned char) (4 * y), 90};
    fs::create_directories (path ("p/caches/images"));
    for (const char *uuid : {"A", "B"})
      Pavix::ImageProc::compute_image_save (image, file (std::string ("p/caches/images/") + uuid + ".jpg"), 90);
  }

  // A log folder of its own for each capture: the log is appended to.
  std::string log_folder () const { return path ("log" + std::to_string (mLogs++)); }

  // One whole run; the console text it printed, masked.
  std::string run_process () const {
    // The log is captured around both calls and read before the capture ends. An exception from
    // either call leaves through here, so a test can wrap the whole run in EXPECT_FAILS.
    Dispatcher process;
    const LogCapture log (log_folder ());
    process.initialize (Kovo::String<char> (project ().c_str ()));
    process.execute ();
    return masked (log.text ());
  }

  // The files below the project that a run made, sorted, inputs left out.
  std::vector<std::string> outputs () const {
    std::vector<std::string> ret;
    // The iterator gives no fixed order, hence the sort below.
    for (const auto &entry : fs::recursive_directory_iterator (path ("p"))) {
      const std::string name = fs::relative (entry.path (), path ("p")).string ();
      // The rfind at position 0 is a prefix test, which drops the caches/images folder together
      // with the files in it. The folder caches is an input too, but a caches/skybox folder is
      // kept as an output.
      if (name.rfind ("caches/images", 0) == 0 || name == "caches" || name == "data.json" ||
          name == "setting.xml" || name == "caches/split_data.json" || name == "caches/skybox.json")
        continue;
      // The slash marks a folder, so that a folder left empty by a run still shows in the list.
      ret.push_back (name + (entry.is_directory () ? "/" : ""));
    }
    std::sort (ret.begin (), ret.end ());
    return ret;
  }

  // Mutable because run_process and log_folder are const yet must count up; a repeated number
  // would put the text of an earlier run into the next capture.
  mutable int mLogs = 0;
};

TEST_F (SkyboxProcessTest, TheWholeTextNamesTheVariant) {
  // SKYBOX_V1 beside SKYBOX_V10 shows that the whole name decides and not its beginning.
  const struct {
    std::string mData;
    std::string mTitle;
  } chosen[] = {
      {"{\"skybox_type\":\"SKYBOX_V1\"}", "SKYBOX_V1"},
      {"{\"skybox_type\":\"SKYBOX_V10\"}", "SKYBOX_V10"},
      {"{\"skybox_type\":\"SKYBOX_V5\"}", "SKYBOX_V5"},
  };
  for (const auto &c : chosen) {
    write ("data.json", c.mData);
    // Without a SkyboxProcess key the chosen variant skips, so its title can be checked with no
    // panoramas in the project.
    write ("caches/split_data.json", "{}");
    EXPECT_EQ (run_process (), banner (c.mTitle) + SKIP + CLOSING) << c.mData;
  }
  // Wrong case, a trailing space, a number past the last variant, a value that is no string, null
  // and a missing key: none falls back to a default variant.
  const char *refused[] = {"{\"skybox_type\":\"skybox_v1\"}", "{\"skybox_type\":\"SKYBOX_V1 \"}",
                           "{\"skybox_type\":\"SKYBOX_V16\"}", "{\"skybox_type\":6}", "{\"skybox_type\":null}",
                           "{}"};
  for (const char *data : refused) {
    write ("data.json", data);
    // A new object for each case, so that no variant chosen earlier can answer for a refused one.
    Dispatcher process;
    const LogCapture log (log_folder ());
    EXPECT_FAILS ("false", process.initialize (Kovo::String<char> (project ().c_str ())));
    EXPECT_EQ (masked (log.text ()), "[*][PRINT] : \n[*][ERROR] : bad 'skybox_type' in data.json\n") << data;
    // The refused initialize leaves no variant behind, and execute then fails on its own check
    // instead of doing nothing.
    EXPECT_FAILS ("mDispatcher.exist ()", process.execute ());
  }
  // A missing data.json fails under the same condition as a bad one.
  fs::remove (path ("p/data.json"));
  Dispatcher missing;
  EXPECT_FAILS ("false", missing.initialize (Kovo::String<char> (project ().c_str ())));
}

TEST_F (SkyboxProcessTest, AFolderWithATrailingSeparatorFailsBeforeAnythingIsRead) {
  // The broken JSON makes the order visible: had it been read first, the failure would name
  // another condition than the empty folder name.
  write ("data.json", "{ broken");
  Dispatcher process;
  EXPECT_FAILS ("!mWorkingName.empty ()", process.initialize (Kovo::String<char> ((project () + "/").c_str ())));
}

TEST_F (SkyboxProcessTest, TheFifthVariantReadsNothingAndAlwaysSkips) {
  // The project holds data.json alone, with neither split_data.json nor setting.xml, so a variant
  // that needed one of them could not finish the run.
  write ("data.json", "{\"skybox_type\":\"SKYBOX_V5\"}");
  EXPECT_EQ (run_process (), banner ("SKYBOX_V5") + SKIP + CLOSING);
  EXPECT_TRUE (outputs ().empty ());
}

TEST_F (SkyboxProcessTest, ASecondInitializeRunsTheNewVariant) {
  make_project ("SKYBOX_V1");
  Dispatcher process;
  const LogCapture log (log_folder ());
  process.initialize (Kovo::String<char> (project ().c_str ()));
  // The project stays enabled for SKYBOX_V1, which would print its steps if it were still the
  // chosen one. The skip therefore proves that data.json was read again and the first choice
  // replaced.
  write ("data.json", "{\"skybox_type\":\"SKYBOX_V5\"}");
  process.initialize (Kovo::String<char> (project ().c_str ()));
  process.execute ();
  EXPECT_EQ (masked (log.text ()), banner ("SKYBOX_V5") + SKIP + CLOSING);
}

TEST_F (SkyboxProcessTest, CopiesOfEveryPanoramaAndTheirManifest) {
  make_project ("SKYBOX_V1");
  // The step names are part of the golden, in order: the manifest comes after the images. The 2
  // counts one job for each panorama, and A precedes B only because make_project asks for one
  // worker.
  EXPECT_EQ (run_process (), banner ("SKYBOX_V1") +
                                 "[*][INFO] : ACT_mWorkingPath\n"
                                 "[*][INFO] : CON_mSettingXml\n"
                                 "[*][INFO] : CON_mSkyboxJson\n"
                                 "[*][INFO] : CON_mSetting\n"
                                 "[*][INFO] : CON_mPanorama\n"
                                 "[*][INFO] : ACT_mResultsImage\n"
                                 "[*][DEBUG] : async processing 2\n"
                                 "[*][DEBUG] : processing image [A]\n"
                                 "[*][DEBUG] : processing image [B]\n"
                                 "[*][WARN] : time costs : *\n"
                                 "[*][INFO] : ACT_mUploadPart1Json\n" +
                                 CLOSING);
  EXPECT_EQ (outputs (), (std::vector<std::string> {"caches/upload.part1.json", "results/", "results/high/",
                                                    "results/high/A.jpg", "results/high/B.jpg", "results/low/",
                                                    "results/low/A.jpg", "results/low/B.jpg"}));
}

TEST_F (SkyboxProcessTest, AMissingPanoramaEndsTheRunBeforeTheManifest) {
  make_project ("SKYBOX_V1");
  // The old text is a marker: if it is still there after the failed run, the manifest was not
  // touched.
  write ("caches/upload.part1.json", "earlier");
  fs::remove (path ("p/caches/images/B.jpg"));
  EXPECT_FAILS ("!rax.empty ()", run_process ());
  EXPECT_EQ (bytes_of ("p/caches/upload.part1.json"), "earlier");
}

TEST_F (SkyboxProcessTest, CacheFacesOfEveryPanoramaAndNoManifest) {
  make_project ("SKYBOX_V2");
  run_process ();
  // The names are added in sorted order, the folder before its files and A before B, to match what
  // outputs () returns. The missing upload.part1.json in this list is the check that no manifest
  // is written.
  std::vector<std::string> expected = {"caches/skybox/"};
  for (const char *uuid : {"A", "B"})
    for (int face = 0; face < 6; face++)
      expected.push_back (std::string ("caches/skybox/") + uuid + "_skybox" + std::to_string (face) + ".jpg");
  EXPECT_EQ (outputs (), expected);
  Pavix::SAMPLER_IMAGE face;
  // The last face of the panorama on the other device; its side is the mSkyboxImageWidth of 16
  // from the settings.
  face.load_data_file (file ("p/caches/skybox/B_skybox5.jpg"));
  EXPECT_EQ (face.cx (), 16);
}

TEST_F (SkyboxProcessTest, FacesOfTheMainDeviceOnlyAndEmptyCopyFolders) {
  make_project ("SKYBOX_V9");
  const std::string text = run_process ();
  // The high and low folders are expected although no file lies in them; only the trailing slash
  // entries of outputs () can show that.
  std::vector<std::string> expected = {"caches/upload.part1.json", "results/", "results/high/", "results/low/",
                                       "results/tiles/", "results/tiles/1k/"};
  for (int face = 0; face < 6; face++)
    expected.push_back ("results/tiles/1k/A_skybox" + std::to_string (face) + ".jpg");
  EXPECT_EQ (outputs (), expected);
  // Six jobs are the six faces of the one main-device panorama; with B counted in there would be
  // twelve.
  EXPECT_NE (text.find ("[*][DEBUG] : async processing 6\n"), std::string::npos) << text;
  EXPECT_NE (text.find ("[*][INFO] : CON_mPanoramaMainDevice\n"), std::string::npos) << text;
  Pavix::SAMPLER_IMAGE face;
  face.load_data_file (file ("p/results/tiles/1k/A_skybox0.jpg"));
  // The side is fixed at 1024 for this variant, whatever the mSkyboxImageWidth of 16 says.
  EXPECT_EQ (face.cx (), 1024);
}

TEST_F (SkyboxProcessTest, ADisabledTiledVariantSkipsAndMakesNothing) {
  make_project ("SKYBOX_V12");
  // The key is present but null, which counts as disabled just like a missing key.
  write ("caches/split_data.json", "{\"SkyboxProcess\":null}");
  EXPECT_EQ (run_process (), banner ("SKYBOX_V12") + SKIP + CLOSING);
  EXPECT_TRUE (outputs ().empty ());
}

TEST_F (SkyboxProcessTest, ThePanoramaTableRefusesWhatCannotNameAFile) {
  make_project ("SKYBOX_V1");
  // Each list of locations with the text of the condition it must fail on. An entry without a
  // uuid, or one that is no object, reads as an empty name; the second A is found among the uuids
  // already taken; a negative number is refused in each of the four number fields.
  const struct {
    const char *mLocations;
    const char *mCondition;
  } cases[] = {
      {"[{\"uuid\":\"\"}]", "!mPanorama[i].mName.empty ()"},
      {"[{}]", "!mPanorama[i].mName.empty ()"},
      {"[7]", "!mPanorama[i].mName.empty ()"},
      {"[{\"uuid\":\"../A\"}]", "ConsistencyProc::is_path_name (mPanorama[i].mName)"},
      {"[{\"uuid\":\"a/b\"}]", "ConsistencyProc::is_path_name (mPanorama[i].mName)"},
      {"[{\"uuid\":\"A\"},{\"uuid\":\"A\"}]", "uuids.find (mPanorama[i].mName) == Kovo::VAR_NONE"},
      {"[{\"uuid\":\"A\",\"group\":-1}]", "r2x >= 0"},
      {"[{\"uuid\":\"A\",\"subgroup\":-1}]", "r3x >= 0"},
      {"[{\"uuid\":\"A\",\"device\":-1}]", "r4x >= 0"},
      {"[{\"uuid\":\"A\",\"subdevice\":-2}]", "r5x >= 0"},
  };
  for (const auto &c : cases) {
    // Only the table is replaced, so the rest of the project stays valid and the failure must come
    // from the locations.
    write ("caches/skybox.json", std::string ("{\"sweepLocations\":") + c.mLocations + "}");
    EXPECT_FAILS (c.mCondition, run_process ()) << c.mLocations;
  }
}

TEST (SkyboxPanoramaTable, NumbersReadAsTheirWholeValueAndTheMainDeviceByItsSubdevice) {
  // One entry for each way to read a number: 1.5 has a fraction and gives 0, not 1; the quoted "1"
  // gives 1; an absent subdevice gives 0.
  const std::string text = "{\"sweepLocations\":[{\"uuid\":\"A\",\"group\":1.5},{\"uuid\":\"B\",\"subdevice\":\"1\"},"
                           "{\"uuid\":\"C\",\"subdevice\":0,\"device\":3}]}";
  // The parser is handed a pointer into text, so text is a named string that lives to the end of
  // the test.
  const unsigned char (*const bytes)[] = reinterpret_cast<const unsigned char (*)[]> (text.data ());
  const Kovo::JsonParser document (Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> (Kovo::ARGVP0, bytes,
                                                                                Kovo::LENGTH (text.size ())));
  const auto table = Pavix::SkyboxProcess::Private::compute_read_panorama (document);
  ASSERT_EQ (table.length (), 3);
  EXPECT_EQ (table[0].mGroup, 0);
  EXPECT_EQ (table[1].mSubdevice, 1);
  EXPECT_EQ (table[2].mDevice, 3);
  // Only the subdevice decides: C has device 3 but subdevice 0 and is of the main device, while B
  // with subdevice 1 is not.
  const Kovo::BitSet<> main_device = Pavix::SkyboxProcess::Private::compute_panorama_main_device (table);
  EXPECT_TRUE (bool (main_device.get (0)));
  EXPECT_FALSE (bool (main_device.get (1)));
  EXPECT_TRUE (bool (main_device.get (2)));
  // A missing key, a null, an object in place of the list and a document that is itself a list all
  // give an empty table and no failure.
  for (const char *empty : {"{}", "{\"sweepLocations\":null}", "{\"sweepLocations\":{}}", "[]"}) {
    const std::string other (empty);
    const unsigned char (*const other_bytes)[] = reinterpret_cast<const unsigned char (*)[]> (other.data ());
    const Kovo::JsonParser other_document (
        Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> (Kovo::ARGVP0, other_bytes, Kovo::LENGTH (other.size ())));
    EXPECT_EQ (Pavix::SkyboxProcess::Private::compute_read_panorama (other_document).length (), 0) << empty;
  }
}

}  // namespace
