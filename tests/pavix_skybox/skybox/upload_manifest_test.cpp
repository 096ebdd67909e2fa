// The upload manifest: its exact bytes, the entry lists of the variants, the
// string escapes read back by the JSON parser, and a text too long for its
// buffer, which fails and leaves the earlier manifest as it was.

#include "pavix_skybox/skybox/upload_manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kovo/serialization/json_parser.h"
#include "pavix_common/consistency_proc.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"
#include "tests/support/text.h"

namespace {

using Kovo::LENGTH;
using namespace Pavix::SkyboxProcess::Private;

// Large enough for the manifests written here; the tests of the limit pass their own small sizes
// instead.
constexpr __int64 DEFAULT_BUFFER = 268435456;

// Row order is kept, and the expected lists below follow from it.
PANORAMA_TABLE table_of (const std::vector<std::pair<std::string, __int64>> &panoramas) {
  PANORAMA_TABLE ret (LENGTH (panoramas.size ()));
  for (LENGTH i = 0; i < ret.length (); i++) {
    ret[i].mName = Kovo::String<char> (panoramas[i].first.c_str ());
    ret[i].mSubdevice = panoramas[i].second;
  }
  return ret;
}

// A row is marked when its sub-device is 0; the other bits stay as the new set holds them, which
// must be cleared.
Kovo::BitSet<> main_device_of (const PANORAMA_TABLE &panorama) {
  Kovo::BitSet<> ret (panorama.length ());
  for (LENGTH i = 0; i < panorama.length (); i++)
    if (panorama[i].mSubdevice == 0)
      ret.get (i) = true;
  return ret;
}

// Keeps order and duplicates, so a comparison checks the sequence as well as the names.
std::vector<std::pair<std::string, __int64>> entries_of (const UPLOAD_LIST &list) {
  std::vector<std::pair<std::string, __int64>> ret;
  for (const UPLOAD_ENTRY &entry : list)
    ret.emplace_back (kovo_test::text_of (entry.mFile), entry.mClazz);
  return ret;
}

// Both helpers use the same file name, so each write replaces the text that the previous check
// read.
class UploadManifestTest : public kovo_test::TempFolderTest {
 protected:
  Kovo::String<char> manifest () const { return file ("upload.part1.json"); }
  std::string written () const { return bytes_of ("upload.part1.json"); }
};

TEST_F (UploadManifestTest, WritesTheExactBytes) {
  write_unlisted_upload_manifest (manifest (), DEFAULT_BUFFER);
  // An unlisted manifest closes its bracket on the same line: 1 + 2 + 1 + 8 + 3 + 2 + 1 = 18
  // bytes.
  EXPECT_EQ (written (), "{\r\n\t\"upload\":[]\r\n}");
  EXPECT_EQ (written ().size (), 18u);

  write_upload_manifest (manifest (), UPLOAD_LIST (), DEFAULT_BUFFER);
  // An empty list still opens and closes the bracket on separate lines, which adds a line end and
  // a tab: 18 + 3 = 21 bytes.
  EXPECT_EQ (written (), "{\r\n\t\"upload\":[\r\n\t]\r\n}");
  EXPECT_EQ (written ().size (), 21u);

  UPLOAD_LIST list;
  add_high_low_entries (list, table_of ({{"A", 0}}));
  write_upload_manifest (manifest (), list, DEFAULT_BUFFER);
  // The comma stands at the start of the following line, before its tabs, and the slash in the
  // path is escaped. Readers that compare bytes depend on both.
  EXPECT_EQ (written (),
             "{\r\n\t\"upload\":[\r\n\t\t{\r\n\t\t\t\"file\":\"high\\/A.jpg\"\r\n,\t\t\t\"clazz\":3\r\n\t\t}"
             "\r\n,\t\t{\r\n\t\t\t\"file\":\"low\\/A.jpg\"\r\n,\t\t\t\"clazz\":4\r\n\t\t}\r\n\t]\r\n}");
  EXPECT_EQ (written ().size (), 121u);
}

TEST (UploadManifestList, NamesTheFilesOfEachVariantInItsOrder) {
  // A main panorama after one of another device, and a second main one.
  const PANORAMA_TABLE panorama = table_of ({{"B", 2}, {"A", 0}, {"C", 0}});
  const Kovo::BitSet<> main_device = main_device_of (panorama);
  UPLOAD_LIST faces;
  // Faces are listed for A and C alone, six each with class 5, while the copies that follow cover
  // B too.
  add_face_entries (faces, panorama, main_device, Kovo::Plain<char> ("tiles/4k/"));
  add_high_low_entries (faces, panorama);
  std::vector<std::pair<std::string, __int64>> expected;
  for (const char *uuid : {"A", "C"})
    for (int face = 0; face < 6; face++)
      expected.emplace_back (std::string ("tiles/4k/") + uuid + "_skybox" + std::to_string (face) + ".jpg", 5);
  // The high copies of the whole table come before the first low one.
  for (const char *uuid : {"B", "A", "C"})
    expected.emplace_back (std::string ("high/") + uuid + ".jpg", 3);
  for (const char *uuid : {"B", "A", "C"})
    expected.emplace_back (std::string ("low/") + uuid + ".jpg", 4);
  EXPECT_EQ (entries_of (faces), expected);

  UPLOAD_LIST rebuilt;
  add_rebuilt_entries (rebuilt, panorama, main_device);
  EXPECT_EQ (entries_of (rebuilt),
             (std::vector<std::pair<std::string, __int64>> {{"images/A.jpg", 6}, {"images/C.jpg", 6}}));

  // Without a main-device panorama the face and rebuilt lists are empty.
  const PANORAMA_TABLE others = table_of ({{"B", 1}});
  UPLOAD_LIST none;
  add_face_entries (none, others, main_device_of (others), Kovo::Plain<char> ("tiles/1k/"));
  add_rebuilt_entries (none, others, main_device_of (others));
  EXPECT_EQ (none.length (), 0);
}

TEST_F (UploadManifestTest, EscapesGiveValidJsonThatReadsBackTheName) {
  // The written form leaves out the surrounding quotes; the check adds them.
  struct Case {
    std::string mName;
    std::string mWritten;
  };
  const std::vector<Case> cases = {
      {"it's", "it's"},           {"a\"b", "a\\\"b"},         {"a\\b", "a\\\\b"},  {"a/b", "a\\/b"},
      {"a\tb", "a\\tb"},          {"a\nb\rc", "a\\nb\\rc"},   {"\b\f", "\\b\\f"},  {"a\vb", "a\\u000bb"},
      {"a\x01" "b", "a\\u0001b"}, {"\x1f\x7f", "\\u001f\x7f"}, {"\xc3\xa9", "\xc3\xa9"},
  };
  for (const Case &c : cases) {
    Kovo::String<unsigned char> text (LENGTH (c.mName.size ()));
    for (size_t i = 0; i < c.mName.size (); i++)
      text.get (LENGTH (i)) = (unsigned char) (c.mName[i]);
    // 64 bytes hold the longest case with its quotes; a fresh writer per case keeps the texts
    // apart.
    Kovo::TextWriter<unsigned char> writer (Kovo::SharedRef<Kovo::Buffer<unsigned char, Kovo::ARGC<-1>>>::make (64));
    write_json_string (writer, text);
    const Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> bytes = writer.raw ();
    // Built from pointer and size, so the comparison needs no terminating zero in the buffer.
    EXPECT_EQ (std::string (reinterpret_cast<const char *> (&bytes.self ()[0]), size_t (bytes.size ())),
               "\"" + c.mWritten + "\"")
        << c.mName;
  }

  // The written manifest of a name with an apostrophe and a quote is JSON
  // that gives the path back.
  UPLOAD_LIST list;
  add_rebuilt_entries (list, table_of ({{"o'k\"1", 0}}), main_device_of (table_of ({{"o'k\"1", 0}})));
  write_upload_manifest (manifest (), list, DEFAULT_BUFFER);
  const Kovo::JsonParser document = Pavix::ConsistencyProc::load_json (manifest ());
  const auto entries = document.child (Kovo::StringProc::cvt_uas_u8s (Kovo::String<char> ("upload"))).child_array ();
  // Stops the test on a wrong count, because entries[0] is read next.
  ASSERT_EQ (entries.length (), 1);
  const Kovo::JsonParser name = entries[0].child (Kovo::StringProc::cvt_uas_u8s (Kovo::String<char> ("file")));
  // The parser has to undo both the escaped quote and the escaped slash; the apostrophe was never
  // escaped.
  EXPECT_EQ (kovo_test::text_of (name.value ()), "images/o'k\"1.jpg");
}

TEST_F (UploadManifestTest, ATextLongerThanItsBufferFailsAndSavesNothing) {
  UPLOAD_LIST list;
  add_high_low_entries (list, table_of ({{"A", 0}}));
  // The 121 bytes fit exactly. Before the last line end 118 are used, and 118 + 2 < 121 leaves
  // room for the closing brace; with 120 the same test fails.
  write_upload_manifest (manifest (), list, 121);
  EXPECT_EQ (written ().size (), 121u);
  // Known content replaces the good manifest, so that the last check shows that none of the
  // failing calls touched the file.
  kovo_test::write_file (path ("upload.part1.json"), "earlier");
  // One byte short, the last line end finds no room; a byte within a line
  // finds none in a buffer that ends there.
  EXPECT_TRUE (kovo_test::fails_with ([&] { write_upload_manifest (manifest (), list, 120); },
                                      "rax.length () + 2 < rax.size ()"));
  // The opening lines take 16 bytes and the first tab of the entry the 17th, so the second tab has
  // no room.
  EXPECT_TRUE (kovo_test::fails_with ([&] { write_upload_manifest (manifest (), list, 17); },
                                      "mWrite < mStream.size ()"));
  // A size of zero gets as far as the first byte, unlike -1 below, which the length check refuses.
  EXPECT_TRUE (kovo_test::fails_with ([&] { write_unlisted_upload_manifest (manifest (), 0); },
                                      "mWrite < mStream.size ()"));
  EXPECT_TRUE (kovo_test::fails_with ([&] { write_upload_manifest (manifest (), list, -1); }, "len > 0"));
  EXPECT_EQ (written (), "earlier");

  // The buffer is cut to the text's own length, escapes and separators
  // included: a long list fits exactly its length, as in the full buffer.
  const PANORAMA_TABLE panorama = table_of ({{"a\tb", 0}, {"c\"d", 1}, {"e", 0}});
  UPLOAD_LIST faces;
  add_face_entries (faces, panorama, main_device_of (panorama), Kovo::Plain<char> ("tiles/2k/"));
  add_high_low_entries (faces, panorama);
  write_upload_manifest (manifest (), faces, DEFAULT_BUFFER);
  const std::string full = written ();
  // Escapes make the text longer than the names: the tab and the quote each take two bytes, so a
  // size counted from the raw names would be too small.
  write_upload_manifest (manifest (), faces, __int64 (full.size ()));
  EXPECT_EQ (written (), full);
}

}  // namespace
