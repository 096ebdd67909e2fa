// The settings reader: each field of a record read on its own, and the path below _Morlane.

#include "pavix_skybox/process_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "kovo/basic/buffer.h"
#include "tests/support/files.h"

namespace {

using Kovo::LENGTH;
using Kovo::XmlParser;

// The cases below fill this record by position, so the order of its members matters: {5, 2.0, 512,
// 3} is count, scale, width, limit.
struct Record {
  __int64 mCount;
  double mScale;
  __int64 mWidth;
  __int64 mLimit;
};

// Applied to the count whether it was read or defaulted: a text of "10" gives 5, and the default
// 64 gives 32.
__int64 halved (const __int64 &value) { return value / 2; }

// A keyed count adjusted once read, a keyed double, a fixed width, a keyed limit.
constexpr auto FIELDS = std::make_tuple (Pavix::keyed_setting (&Record::mCount, "mCount", 64, &halved),
                                         Pavix::keyed_setting (&Record::mScale, "mScale", 0.5),
                                         Pavix::fixed_setting (&Record::mWidth, 512),
                                         Pavix::keyed_setting (&Record::mLimit, "mLimit", 7));

// The array type in the cast carries no bound, so the byte count has to be passed beside the
// pointer.
XmlParser parse (const std::string &text) {
  const unsigned char (*const bytes)[] = reinterpret_cast<const unsigned char (*)[]> (text.data ());
  return XmlParser (Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> (Kovo::ARGVP0, bytes, LENGTH (text.size ())));
}

// The value goes in unescaped, so it must hold no quote, ampersand or angle bracket.
std::string key (const std::string &name, const std::string &value) { return "<" + name + " v=\"" + value + "\"/>"; }

// Each expected limit of 3 differs from its default 7, which shows that a missing or unreadable
// neighbour does not stop the later fields from being read. "1x" is refused whole rather than read
// as 1, so the count falls back to 64 and is then halved to 32.
TEST (ProcessSettingsTest, EachFieldReadOnItsOwn) {
  const struct {
    const char *mWhat;
    std::string mBody;
    Record mExpected;
  } cases[] = {
      {"no element", "", {32, 0.5, 512, 7}},
      {"every key", key ("mCount", "10") + key ("mScale", "2") + key ("mLimit", "3"), {5, 2.0, 512, 3}},
      {"a key missing", key ("mCount", "10") + key ("mLimit", "3"), {5, 0.5, 512, 3}},
      {"a text that does not convert", key ("mCount", "1x") + key ("mScale", "wide") + key ("mLimit", "3"),
       {32, 0.5, 512, 3}},
      {"a fixed field never read", key ("mWidth", "9"), {32, 0.5, 512, 7}},
  };
  for (const auto &test_case : cases) {
    SCOPED_TRACE (test_case.mWhat);
    // An empty body stands for an element that does not exist, not for an <e> without children.
    const XmlParser element = test_case.mBody.empty ()
                                  ? XmlParser ()
                                  : parse ("<e>" + test_case.mBody + "</e>").child (Pavix::byte_text ("e"));
    const Record record = Pavix::read_setting_record (element, FIELDS);
    EXPECT_EQ (record.mCount, test_case.mExpected.mCount);
    // Decimal text is read to within a few units of the 14th digit.
    EXPECT_NEAR (record.mScale, test_case.mExpected.mScale, 1e-12);
    EXPECT_EQ (record.mWidth, test_case.mExpected.mWidth);
    EXPECT_EQ (record.mLimit, test_case.mExpected.mLimit);
  }
  // The plain defaults skip the adjustment: the count stays 64 here, while reading from an absent
  // element gives 32.
  const Record defaults = Pavix::default_setting_record (FIELDS);
  EXPECT_EQ (defaults.mCount, 64);
  EXPECT_EQ (defaults.mWidth, 512);
}

// The element path is followed below "_Morlane", one name after another.
class SettingElementTest : public kovo_test::TempFolderTest {};

TEST_F (SettingElementTest, PathBelowMorlane) {
  kovo_test::write_file (path ("setting.xml"),
                         "<_Morlane><SkyboxProcess><SKYBOX_V12>" + key ("mLimit", "4") +
                             "</SKYBOX_V12></SkyboxProcess></_Morlane>");
  const Kovo::String<char> working = file ("");
  // The 4 can only come from the file, since the default limit is 7.
  EXPECT_EQ (Pavix::read_setting_record (Pavix::compute_setting_element (working, "SkyboxProcess", "SKYBOX_V12"), FIELDS)
                 .mLimit,
             4);
  EXPECT_FALSE (Pavix::compute_setting_element (working, "SkyboxProcess", "SKYBOX_V13").exist ());
  // SKYBOX_V12 does exist, but one level deeper: a name is matched among direct children, not
  // searched for further down.
  EXPECT_FALSE (Pavix::compute_setting_element (working, "SKYBOX_V12").exist ());
}

}  // namespace
