// TextRepeater: the layout of the JSON documents it writes, strings that read back unchanged, and a full writer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kovo/basic/auto_ref.h"
#include "kovo/basic/scoped_guard.h"
#include "kovo/serialization/json_parser.h"
#include "kovo/serialization/text_repeater.h"
#include "tests/support/failure.h"
#include "tests/support/text.h"

namespace {

using Kovo::ARGC;
using Kovo::ARGVP0;
using Kovo::AutoRef;
using Kovo::Buffer;
using Kovo::LENGTH;
using Kovo::Plain;
using Kovo::ScopedGuard;
using Kovo::String;
using Repeater = Kovo::TextRepeater<unsigned char>;
using Writer = Kovo::TextWriter<unsigned char>;

constexpr unsigned char kTab[] = "\t";
constexpr unsigned char kComma[] = ",";
constexpr unsigned char kNameB[] = "b";
constexpr unsigned char kAwkward[] = "q\"b\\s\tn\nr\r";

// A writer over room of its own, and the repeater the system's writers use.
struct Doc {
  Doc ()
      : mRoom (1 << 16),
        mWriter (Buffer<unsigned char, ARGC<-5>> (ARGVP0, reinterpret_cast<unsigned char (*)[]> (mRoom.data ()),
                                                  LENGTH (mRoom.size ()))),
        mRepeater (AutoRef<Repeater>::make (Plain<unsigned char> (kTab), Plain<unsigned char> (kComma))) {}

  Repeater &rep () { return mRepeater.to (); }

  Doc &put (const char *text) {
    for (const char *i = text; *i != 0; i++)
      mWriter.write ((unsigned char) (*i));
    return *this;
  }

  Doc &item (const char *text) {
    mWriter << rep ();
    return put (text);
  }

  std::string text () const {
    const auto r1x = mWriter.raw ();
    return std::string (reinterpret_cast<const char *> (&r1x.self ()[0]), size_t (r1x.size ()));
  }

  std::vector<unsigned char> mRoom;
  Writer mWriter;
  AutoRef<Repeater> mRepeater;
};

TEST (TextRepeater, DocumentLayout) {
  Doc d;
  d.put ("{");
  {
    ScopedGuard<Repeater> r1x (d.rep ());
    d.item ("\"a\": 1");
    d.item ("\"b\": [");
    {
      ScopedGuard<Repeater> r2x (d.rep ());
      d.item ("1");
      d.item ("2");
    }
    d.item ("]");
    d.item ("\"c\": 3");
  }
  d.item ("}");
  EXPECT_EQ (d.text (),
             "{\r\n\t\"a\": 1\r\n,\t\"b\": [\r\n\t\t1\r\n,\t\t2\r\n\t]\r\n,\t\"c\": 3\r\n}");
}

TEST (TextRepeater, TheLayoutIsValidJson) {
  Doc d;
  d.put ("{");
  {
    ScopedGuard<Repeater> r1x (d.rep ());
    d.item ("\"a\": [");
    {
      ScopedGuard<Repeater> r2x (d.rep ());
    }
    d.item ("]");
    d.item ("\"b\": {");
    {
      ScopedGuard<Repeater> r2x (d.rep ());
      d.item ("\"x\": true");
    }
    d.item ("}");
  }
  d.item ("}");
  const std::string r3x = d.text ();
  const Kovo::JsonParser r4x (
      Buffer<unsigned char, ARGC<-4>> (ARGVP0, reinterpret_cast<const unsigned char (*)[]> (r3x.data ()),
                                       LENGTH (r3x.size ())));
  EXPECT_EQ (r4x.child (String<unsigned char> (Plain<unsigned char> (kNameB))).child_array ().size (), 0);
}

TEST (TextRepeater, DepthZero) {
  Doc d;
  d.item ("");
  EXPECT_EQ (d.text (), "\r\n");
  d.item ("");
  EXPECT_EQ (d.text (), "\r\n\r\n,");
}

TEST (TextRepeater, OneMemberObject) {
  Doc d;
  d.put ("{");
  {
    ScopedGuard<Repeater> r1x (d.rep ());
    d.item ("m");
  }
  d.item ("}");
  EXPECT_EQ (d.text (), "{\r\n\tm\r\n}");
}

TEST (TextRepeater, EmptyNestedArray) {
  Doc d;
  d.put ("{");
  ScopedGuard<Repeater> r1x (d.rep ());
  d.item ("a [");
  {
    ScopedGuard<Repeater> r2x (d.rep ());
  }
  d.item ("]");
  d.item ("b");
  EXPECT_EQ (d.text (), "{\r\n\ta [\r\n\t]\r\n,\tb");
}

TEST (TextRepeater, DeepestLevelStaysOnTheLine) {
  Doc d;
  for (int i = 0; i < 256; i++)
    d.rep ().lock ();
  d.put ("[");
  d.item ("1");
  d.item ("2");
  EXPECT_EQ (d.text (), "[1\r\n," + std::string (256, '\t') + "2");
  EXPECT_FAILS ("mCounter < mMaxDepth", d.rep ().lock ());
  for (int i = 0; i < 256; i++)
    d.rep ().unlock ();
  d.item ("x");
  EXPECT_EQ (d.text (), "[1\r\n," + std::string (256, '\t') + "2\r\nx");
}

TEST (TextRepeater, FullWriterFailsTheWrite) {
  unsigned char r1x[2] = {};
  Writer r2x (Buffer<unsigned char, ARGC<-5>> (ARGVP0, &r1x, 2));
  auto r3x = AutoRef<Repeater>::make (Plain<unsigned char> (kTab), Plain<unsigned char> (kComma));
  ScopedGuard<Repeater> r4x (r3x.to ());
  EXPECT_FAILS ("rax.length () + 2 < rax.size ()", r2x << r3x.to ());
}

struct Escape {
  std::string mText;
  std::string mWant;
};

TEST (TextRepeater, StringsAreWrittenAsValidJson) {
  const Escape cases[] = {
      {"pano_01", "\"pano_01\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\\b", "\"a\\\\b\""},
      {"it's/a", "\"it's/a\""},
      {"\t\n\r\b\f", "\"\\t\\n\\r\\b\\f\""},
      {"\v", "\"\\u000b\""},
      {"\x01\x1F\x7F", "\"\\u0001\\u001f\x7F\""},
      {"\xC3\xA9", "\"\xC3\xA9\""},
      {"", "\"\""},
  };
  for (const auto &i : cases) {
    SCOPED_TRACE (i.mWant);
    Doc d;
    String<unsigned char> r1x (LENGTH (i.mText.size ()));
    for (size_t k = 0; k < i.mText.size (); k++)
      r1x.get (LENGTH (k)) = (unsigned char) (i.mText[k]);
    Repeater::write_string (d.mWriter, r1x);
    EXPECT_EQ (d.text (), i.mWant);
  }
}

TEST (TextRepeater, EscapedStringsReadBackUnchanged) {
  // The reader knows no \u, so only the texts of its own escapes round-trip.
  Doc d;
  const String<unsigned char> r1x = Plain<unsigned char> (kAwkward);
  Repeater::write_string (d.mWriter, r1x);
  const std::string r2x = d.text ();
  const Kovo::JsonParser r3x (Buffer<unsigned char, ARGC<-4>> (
      ARGVP0, reinterpret_cast<const unsigned char (*)[]> (r2x.data ()), LENGTH (r2x.size ())));
  EXPECT_EQ (kovo_test::text_of (r3x.value ()), "q\"b\\s\tn\nr\r");
}

}  // namespace
