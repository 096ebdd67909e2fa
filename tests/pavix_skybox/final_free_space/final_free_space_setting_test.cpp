// FinalFreeSpace's settings: the defaults, every key, the thread count and the values it refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "kovo/runtime/file_system_proc.h"
#include "kovo/runtime/runtime_proc.h"
#include "pavix_skybox/final_free_space/final_free_space_setting.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"
#include "tests/support/text.h"

namespace {

using Kovo::LENGTH;
using Kovo::XmlParser;
using Pavix::FinalFreeSpaceProcess::Private::check_free_space_setting;
using Pavix::FinalFreeSpaceProcess::Private::compute_read_setting;
using Pavix::FinalFreeSpaceProcess::Private::compute_setting_xml;
using Pavix::FinalFreeSpaceProcess::Private::NDS_mSetting;
namespace fs = std::filesystem;

// Decimal text is read to within a few units of the 14th digit, not to the nearest double.
constexpr double READ_TOLERANCE = 1e-12;

// The value is pasted in unescaped, so a quote or an ampersand in it would break the XML.
std::string key (const std::string &name, const std::string &value) { return "<" + name + " value=\"" + value + "\"/>"; }

std::string element (const std::string &name, const std::string &body) { return "<" + name + ">" + body + "</" + name + ">"; }

// Puts the body under the root element, behind an XML declaration. Cases that need a broken
// document write their text out by hand instead.
std::string morlane (const std::string &body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + element ("_Morlane", body) + "\n";
}

// Two levels of nesting, root then process element: keys count only when they sit directly in this
// inner element.
std::string final_process (const std::string &body) { return morlane (element ("FinalFreeSpaceProcess", body)); }

// Expected thread counts are worked out from the running machine, so the cases hold on any number
// of cores.
LENGTH hardware () { return Kovo::RuntimeProc::thread_concurrency (); }

// The working folder is also the current folder, so the settings come from
// its "setting.xml" alone; the program's own folder must hold none.
class SettingTest : public kovo_test::TempFolderTest {
 protected:
  // The base class goes first because mFolder is used right after it. The current folder belongs
  // to the whole process, so the old one is kept for TearDown. A failed assertion here makes gtest
  // skip the test body, while TearDown still runs.
  void SetUp () override {
    TempFolderTest::SetUp ();
    mOldCurrent = fs::current_path ();
    fs::current_path (mFolder);
    const fs::path stray = fs::path (kovo_test::text_of (Kovo::FileSystemProc::module_path ())) / "setting.xml";
    ASSERT_FALSE (fs::exists (stray)) << "a stray " << stray << " would be read in every case";
  }

  // Leaves the temporary folder before the base class cleans up, since Windows does not delete a
  // folder that is some process's current one.
  void TearDown () override {
    fs::current_path (mOldCurrent);
    TempFolderTest::TearDown ();
  }

  // Replaces "setting.xml" on each call, so one test can read many texts in turn and only the
  // latest counts.
  NDS_mSetting read (const std::string &xml) {
    kovo_test::write_file (path ("setting.xml"), xml);
    return read ();
  }

  // Runs both steps of reading: finding this process's element, then turning its keys into fields.
  // It also works when no file was written, which is how the defaults are checked.
  NDS_mSetting read () { return compute_read_setting (compute_setting_xml (file (""))); }

  fs::path mOldCurrent;
};

// Leaves out mThreadConcurrency, whose default depends on the machine. Doubles are compared
// exactly here because defaults are not converted from text, unlike the values that need
// READ_TOLERANCE.
void expect_defaults_after_concurrency (const NDS_mSetting &s) {
  EXPECT_EQ (s.mTextureImageCompress, 95);
  EXPECT_EQ (s.mPanoramaImageWidth, 2048);
  EXPECT_EQ (s.mPanoramaImageHeight, 1024);
  EXPECT_EQ (s.mPointCloudFreeSpacePatch, 100);
  EXPECT_EQ (s.mPointCloudFreeSpaceDistanceFirst, 0.72);
  EXPECT_EQ (s.mPointCloudFreeSpaceDistanceLimit, 20.0);
  EXPECT_EQ (s.mPointCloudFreeSpaceZTop, 0.18);
  EXPECT_EQ (s.mPointCloudFreeSpaceZBottom, 0.18);
  EXPECT_EQ (s.mPointCloudFreeSpaceXYRadius, 0.25);
  EXPECT_EQ (s.mPointCloudFreeSpaceIndicator, 0.1);
  EXPECT_EQ (s.mPointCloudFreeSpaceWidth, 0.36);
  EXPECT_EQ (s.mPointCloudFreeSpacePuckRadius, 0.06);
  EXPECT_EQ (s.mPointCloudFreeSpacePuckHeight, 0.51);
  EXPECT_EQ (s.mFreeSpaceCoverImageScale, 33);
  EXPECT_EQ (s.mFreeSpaceCoverImageTilesWidth, 256);
  // Goes with the tile width above: 2 to the power of 8 is 256.
  EXPECT_EQ (s.mFreeSpacePowerOfTwoTilesWidth, 8);
  // 256 * 1024 * 1024.
  EXPECT_EQ (s.mFileWriterBufferSize, 268435456);
}

// An absent file, an unclosed root, an empty root, another process's element and an empty element
// of this process must all end in the same defaults. Only the last one counts as an existing
// element.
TEST_F (SettingTest, DefaultsWithoutAnyUsableElement) {
  const struct {
    std::string mXml;
    bool mElement;
  } cases[] = {
      {"", false},  // no file at all
      {"<_Morlane>", false},
      {morlane (""), false},
      {morlane (element ("EasyFreeSpaceProcess", key ("mPanoramaImageWidth", "100"))), false},
      {final_process (""), true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE (c.mXml);
    // The case without a file has to come first, as every later case leaves its "setting.xml" in
    // the folder.
    if (!c.mXml.empty ())
      kovo_test::write_file (path ("setting.xml"), c.mXml);
    EXPECT_EQ (compute_setting_xml (file ("")).exist (), c.mElement);
    const NDS_mSetting setting = read ();
    // The default of 64 is lowered as a configured value would be: 8 hardware threads give 8, 128
    // give 64.
    EXPECT_EQ (setting.mThreadConcurrency, std::min (LENGTH (64), hardware ()));
    expect_defaults_after_concurrency (setting);
  }
}

// Distinct values for every key show that each field reads its own key.
TEST_F (SettingTest, EveryKeyIsRead) {
  // Apart from the thread count on a single-threaded machine, each value also differs from its
  // field's default, so a key that is not read shows up too.
  const std::string body =
      key ("mThreadConcurrency", "1") + key ("mTextureImageCompress", "80") + key ("mPanoramaImageWidth", "4096") +
      key ("mPanoramaImageHeight", "2048") + key ("mPointCloudFreeSpacePatch", "7") +
      key ("mPointCloudFreeSpaceDistanceFirst", "1.5") + key ("mPointCloudFreeSpaceDistanceLimit", "2.5") +
      key ("mPointCloudFreeSpaceZTop", "3.5") + key ("mPointCloudFreeSpaceZBottom", "4.5") +
      key ("mPointCloudFreeSpaceXYRadius", "5.5") + key ("mPointCloudFreeSpaceIndicator", "6.5") +
      key ("mPointCloudFreeSpaceWidth", "7.5") + key ("mPointCloudFreeSpacePuckRadius", "8.5") +
      key ("mPointCloudFreeSpacePuckHeight", "9.5") + key ("mFreeSpaceCoverImageScale", "11") +
      key ("mFreeSpaceCoverImageTilesWidth", "12") + key ("mFreeSpacePowerOfTwoTilesWidth", "13") +
      key ("mFileWriterBufferSize", "14");
  const NDS_mSetting s = read (final_process (body));
  // The one positive count that no machine's hardware limit can lower.
  EXPECT_EQ (s.mThreadConcurrency, 1);
  EXPECT_EQ (s.mTextureImageCompress, 80);
  EXPECT_EQ (s.mPanoramaImageWidth, 4096);
  EXPECT_EQ (s.mPanoramaImageHeight, 2048);
  EXPECT_EQ (s.mPointCloudFreeSpacePatch, 7);
  EXPECT_NEAR (s.mPointCloudFreeSpaceDistanceFirst, 1.5, READ_TOLERANCE);
  EXPECT_NEAR (s.mPointCloudFreeSpaceDistanceLimit, 2.5, READ_TOLERANCE);
  EXPECT_NEAR (s.mPointCloudFreeSpaceZTop, 3.5, READ_TOLERANCE);
  EXPECT_NEAR (s.mPointCloudFreeSpaceZBottom, 4.5, READ_TOLERANCE);
  EXPECT_NEAR (s.mPointCloudFreeSpaceXYRadius, 5.5, READ_TOLERANCE);
  EXPECT_NEAR (s.mPointCloudFreeSpaceIndicator, 6.5, READ_TOLERANCE);
  EXPECT_NEAR (s.mPointCloudFreeSpaceWidth, 7.5, READ_TOLERANCE);
  EXPECT_NEAR (s.mPointCloudFreeSpacePuckRadius, 8.5, READ_TOLERANCE);
  EXPECT_NEAR (s.mPointCloudFreeSpacePuckHeight, 9.5, READ_TOLERANCE);
  EXPECT_EQ (s.mFreeSpaceCoverImageScale, 11);
  EXPECT_EQ (s.mFreeSpaceCoverImageTilesWidth, 12);
  // 12 and 13 do not match as a width and its power of two, yet both are taken as given: the keys
  // are read independently.
  EXPECT_EQ (s.mFreeSpacePowerOfTwoTilesWidth, 13);
  EXPECT_EQ (s.mFileWriterBufferSize, 14);
}

// Lowered to the hardware thread count, and never raised to 1.
TEST_F (SettingTest, ThreadConcurrencyIsAtMostTheHardwareCount) {
  // mRead is the number before the hardware limit applies. With 8 hardware threads, 1000 becomes
  // 8, while 2, 0 and -3 stay as they are.
  const struct {
    const char *mText;
    LENGTH mRead;
  } cases[] = {{"1000", 1000}, {"2", 2}, {"0", 0}, {"-3", -3}};
  for (const auto &c : cases) {
    SCOPED_TRACE (c.mText);
    EXPECT_EQ (read (final_process (key ("mThreadConcurrency", c.mText))).mThreadConcurrency,
               std::min (c.mRead, hardware ()));
  }
}

// A key that cannot be read takes its own default; the keys after it are still read.
TEST_F (SettingTest, UnreadableKeyFallsBackAlone) {
  // These two follow the bad key and differ from their defaults of 1024 and 0.36, so a reader that
  // stopped at the bad key would be noticed.
  const std::string after = key ("mPanoramaImageHeight", "512") + key ("mPointCloudFreeSpaceWidth", "0.5");
  // In turn: no number, trailing letters, a fraction for an integer field, empty text, no
  // attribute, two attributes, and a child element beside a good value.
  const std::string cases[] = {
      key ("mPanoramaImageWidth", "wide"),
      key ("mPanoramaImageWidth", "12px"),
      key ("mPanoramaImageWidth", "1.5"),
      key ("mPanoramaImageWidth", ""),
      "<mPanoramaImageWidth/>",
      "<mPanoramaImageWidth a=\"1\" b=\"2\"/>",
      "<mPanoramaImageWidth value=\"100\"><x value=\"1\"/></mPanoramaImageWidth>",
  };
  for (const std::string &bad : cases) {
    SCOPED_TRACE (bad);
    // A second unreadable key, this time a floating-point one, closes the element, so two failures
    // in one read are covered as well.
    const NDS_mSetting s = read (final_process (bad + after + key ("mPointCloudFreeSpaceZTop", "x.5")));
    EXPECT_EQ (s.mPanoramaImageWidth, 2048);
    EXPECT_EQ (s.mPanoramaImageHeight, 512);
    EXPECT_NEAR (s.mPointCloudFreeSpaceWidth, 0.5, READ_TOLERANCE);
    EXPECT_EQ (s.mPointCloudFreeSpaceZTop, 0.18);
  }
  // The attribute's name is free.
  EXPECT_EQ (read (final_process ("<mPanoramaImageWidth any=\"640\"/>")).mPanoramaImageWidth, 640);
}

// A cell width of 0 or below, not a number or infinite would give a grid
// without cells or without centres; a text that does not convert still
// gives the default.
TEST_F (SettingTest, CellWidthOutsideTheSoundRangeIsRefused) {
  // These must match the source text of the checks letter for letter, so rewording a condition
  // means changing it here too. They tell which of the two checks refused the value.
  const char NOT_POSITIVE[] = "mSetting.mPointCloudFreeSpaceWidth > 0";
  const char NOT_FINITE[] = "!Kovo::MathProc::is_infinity (mSetting.mPointCloudFreeSpaceWidth)";
  const struct {
    const char *mText;
    const char *mCondition;
  } cases[] = {
      {"0", NOT_POSITIVE}, {"-0", NOT_POSITIVE}, {"-0.36", NOT_POSITIVE}, {"nan", NOT_POSITIVE},
      {"-inf", NOT_POSITIVE}, {"inf", NOT_FINITE},
  };
  // Any comparison with nan is false, so nan already fails the check for a positive width, as do
  // -0 and -inf. Only positive infinity gets past it to the second check.
  for (const auto &c : cases) {
    SCOPED_TRACE (c.mText);
    EXPECT_FAILS (c.mCondition, read (final_process (key ("mPointCloudFreeSpaceWidth", c.mText))));
  }
  NDS_mSetting s = read (final_process (key ("mPointCloudFreeSpaceWidth", "1e-3")));
  EXPECT_NEAR (s.mPointCloudFreeSpaceWidth, 1e-3, READ_TOLERANCE);
  EXPECT_EQ (read (final_process (key ("mPointCloudFreeSpaceWidth", "wide"))).mPointCloudFreeSpaceWidth, 0.36);
  // Spoils one field of a setting that was just accepted and calls the check directly, so nothing
  // but this nan can be the cause.
  s.mPointCloudFreeSpaceWidth = std::numeric_limits<double>::quiet_NaN ();
  EXPECT_FAILS (NOT_POSITIVE, check_free_space_setting (s));
}

// Only direct children of this process's element count.
TEST_F (SettingTest, KeysElsewhereHaveNoEffect) {
  const std::string width_key = key ("mPanoramaImageWidth", "100");
  // The key sits in three wrong places: in another process's element, one level too deep in the
  // right one, and directly under the root. Taking any of them would give 100.
  const NDS_mSetting s = read (morlane (element ("EasyFreeSpaceProcess", width_key) + element ("FinalFreeSpaceProcess", element ("Other", width_key)) + width_key));
  EXPECT_EQ (s.mPanoramaImageWidth, 2048);
}

}  // namespace
