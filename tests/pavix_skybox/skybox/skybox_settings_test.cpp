// The settings of the Skybox variants: each record's fields and
// defaults in order, the fixed face sides, and each variant reading only its
// own element.

#include "pavix_skybox/skybox/skybox_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kovo/runtime/runtime_proc.h"
#include "tests/support/files.h"

namespace {

using Kovo::LENGTH;
using namespace Pavix::SkyboxProcess::Private;

// Every field is a signed 64-bit integer, so a record reads as its list of values.
template <class RECORD>
std::vector<__int64> values_of (const RECORD &record) {
  // A field of another size would in many cases break the even division; the copy below also takes
  // for granted that there is no padding between the fields.
  static_assert (sizeof (RECORD) % sizeof (__int64) == 0);
  std::vector<__int64> ret (sizeof (RECORD) / sizeof (__int64));
  // Copying the bytes reads the record as numbers without going through a pointer of the wrong
  // type.
  std::memcpy (ret.data (), &record, sizeof (RECORD));
  return ret;
}

// The defaults as the field table of variant N gives them, before a settings file or the limit on
// the worker count is applied.
template <LENGTH N>
std::vector<__int64> defaults () {
  return values_of (Pavix::default_setting_record (SkyboxSetting<N>::FIELDS));
}

TEST (SkyboxSettings, EachVariantHasItsFieldsAndDefaultsInOrder) {
  // 256 * 1024 * 1024, the last default of every variant but SKYBOX_V2, which has no such field.
  constexpr __int64 BUFFER = 268435456;
  // The lists are compared by position, so a field that is added, removed or moved fails here even
  // if its default is right. The leading 64 is mThreadConcurrency.
  EXPECT_EQ (defaults<1> (), (std::vector<__int64> {64, 75, 4096, 2048, 50, 1024, 512, BUFFER}));
  EXPECT_EQ (defaults<2> (), (std::vector<__int64> {64, 75, 2048}));
  EXPECT_EQ (defaults<3> (), (std::vector<__int64> {64, 75, 4096, 2048, 2048, BUFFER}));
  EXPECT_EQ (defaults<6> (), (std::vector<__int64> {64, 75, 4096, 75, 4096, 2048, 50, 512, 256, BUFFER}));
  EXPECT_EQ (defaults<7> (), (std::vector<__int64> {64, 75, 2048, 75, 4096, 2048, 50, 512, 256, BUFFER}));
  EXPECT_EQ (defaults<8> (), (std::vector<__int64> {64, 75, 2048, 75, 8192, 4096, BUFFER}));
  EXPECT_EQ (defaults<9> (), (std::vector<__int64> {64, 75, 1024, BUFFER}));
  EXPECT_EQ (defaults<10> (), (std::vector<__int64> {64, 75, 2048, 400, 75, 4096, 2048, 50, 512, 256, BUFFER}));
  EXPECT_EQ (defaults<11> (),
             (std::vector<__int64> {64, 75, 4096, 75, 4096, 2048, 50, 512, 256, 2048, 1024, BUFFER}));
  // The tiled variants: their levels' qualities and fixed sides, 4K to K5.
  EXPECT_EQ (defaults<4> (), (std::vector<__int64> {64, 75, 2048, 75, 1024, 75, 512, BUFFER}));
  EXPECT_EQ (defaults<12> (), (std::vector<__int64> {64, 75, 4096, 75, 2048, 75, 1024, 75, 512, BUFFER}));
  EXPECT_EQ (defaults<13> (),
             (std::vector<__int64> {64, 75, 2048, 75, 1024, 75, 512, 75, 4096, 2048, 50, 512, 256, BUFFER}));
  EXPECT_EQ (defaults<14> (), (std::vector<__int64> {64, 75, 4096, 75, 2048, 75, 1024, 75, 512, 75, 4096, 2048, 50,
                                                     512, 256, BUFFER}));
  EXPECT_EQ (defaults<15> (), (std::vector<__int64> {64, 75, 4096, 75, 2048, 75, 1024, 75, 512, 75, 4096, 2048, 50,
                                                     512, 256, 2048, 1024, BUFFER}));
}

class SkyboxSettingsFile : public kovo_test::TempFolderTest {
 protected:
  // The body goes right under SkyboxProcess, so a test may put keys there as well as elements of
  // single variants.
  void settings (const std::string &body) {
    kovo_test::write_file (path ("setting.xml"), "<_Morlane><SkyboxProcess>" + body + "</SkyboxProcess></_Morlane>");
  }
};

std::string key (const std::string &name, const std::string &value) { return "<" + name + " v=\"" + value + "\"/>"; }

TEST_F (SkyboxSettingsFile, EachVariantReadsOnlyItsOwnElement) {
  // The 111 lies outside any variant and must be ignored. The mLowImageWidth has no v attribute
  // and keeps its default of 1024. For SKYBOX_V10 the face width of 999 must not replace the fixed
  // 2048, and a million workers must be cut down.
  settings (key ("mHighImageWidth", "111") + "<SKYBOX_V1>" + key ("mHighImageWidth", "3000") +
            key ("mLowImageCompress", "60") + "<mLowImageWidth a=\"1\" b=\"2\"/>" + key ("mThreadConcurrency", "1") +
            "</SKYBOX_V1><SKYBOX_V10>" + key ("m2KSkyboxMaskImageRadius", "250") +
            key ("m2KSkyboxImageWidth", "999") + key ("mThreadConcurrency", "1000000") + "</SKYBOX_V10>");
  const Kovo::String<char> working = file ("");
  // SKYBOX_V1 is not a prefix match for SKYBOX_V10, and the key under
  // SkyboxProcess itself reaches no variant.
  const NDS_mSettingV1 v1 = compute_read_setting<1> (compute_setting_xml (working, 1));
  EXPECT_EQ (values_of (v1), (std::vector<__int64> {1, 75, 3000, 2048, 60, 1024, 512, 268435456}));
  const NDS_mSettingV10 v10 = compute_read_setting<10> (compute_setting_xml (working, 10));
  EXPECT_EQ (v10.m2KSkyboxMaskImageRadius, 250);
  EXPECT_EQ (v10.m2KSkyboxImageWidth, 2048);
  // The wish for 1000000 workers is limited to what thread_concurrency () reports for the machine.
  EXPECT_EQ (v10.mThreadConcurrency, __int64 (Kovo::RuntimeProc::thread_concurrency ()));
  // No element for the variant: every default.
  const NDS_mSettingV7 v7 = compute_read_setting<7> (compute_setting_xml (working, 7));
  std::vector<__int64> expected = defaults<7> ();
  // The limit holds for the default too: where 8 threads are reported, the 64 becomes 8, so the
  // expected value depends on the machine.
  expected[0] = std::min<__int64> (64, Kovo::RuntimeProc::thread_concurrency ());
  EXPECT_EQ (values_of (v7), expected);
}

// A tiled variant reads its own element only, and never its fixed sides.
TEST_F (SkyboxSettingsFile, TiledVariantsReadTheirQualitiesButNotTheirSides) {
  // The 90 is taken, while the side of 300 is ignored and stays 512. The text 12abc is no whole
  // number and leaves the low width at its default of 512, but +1 is read as 1.
  settings ("<SKYBOX_V13>" + key ("m2KSkyboxImageCompress", "90") + key ("mK5SkyboxImageWidth", "300") +
            key ("mLowImageWidth", "12abc") + key ("mThreadConcurrency", "+1") + "</SKYBOX_V13>");
  const Kovo::String<char> working = file ("");
  const NDS_mSettingV13 v13 = compute_read_setting<13> (compute_setting_xml (working, 13));
  EXPECT_EQ (values_of (v13),
             (std::vector<__int64> {1, 90, 2048, 75, 1024, 75, 512, 75, 4096, 2048, 50, 512, 256, 268435456}));
  // SKYBOX_V4 and SKYBOX_V14 have a field of the same name but no element in the file, so the 90
  // meant for SKYBOX_V13 must not reach them.
  EXPECT_EQ (compute_read_setting<4> (compute_setting_xml (working, 4)).m2KSkyboxImageCompress, 75);
  EXPECT_EQ (compute_read_setting<14> (compute_setting_xml (working, 14)).m2KSkyboxImageCompress, 75);
}

}  // namespace
