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

constexpr unsigned char TAB[] = "\t";
constexpr unsigned char COMMA[] = ",";
constexpr unsigned char NAME_B[] = "b";
// Holds a quote, a backslash, a tab, a line feed and a carriage return, each of which has a
// two-character JSON escape.
constexpr unsigned char AWKWARD[] = "q\"b\\s\tn\nr\r";

// A writer over room of its own, and the repeater the system's writers use.
struct Doc {
  Doc ()
      : mRoom (1 << 16),
        mWriter (Buffer<unsigned char, ARGC<-5>> (ARGVP0, reinterpret_cast<unsigned char (*)[]> (mRoom.data ()),
                                                  LENGTH (mRoom.size ()))),
        mRepeater (AutoRef<Repeater>::make (Plain<unsigned char> (TAB), Plain<unsigned char> (COMMA))) {}

  // Hands out a reference because the guards and item must work on one repeater: it carries the
  // depth and whether the next item gets a comma.
  Repeater &rep () { return mRepeater.to (); }

  // Writes the text with no separator before it, up to the first zero byte.
  Doc &put (const char *text) {
    for (const char *i = text; *i != 0; i++)
      mWriter.write ((unsigned char) (*i));
    return *this;
  }

  // The separator goes before an item, not after it: a line break, then a comma unless this is the
  // first item since the depth last changed, then one tab per level.
  Doc &item (const char *text) {
    mWriter << rep ();
    return put (text);
  }

  std::string text () const {
    const auto written = mWriter.raw ();
    return std::string (reinterpret_cast<const char *> (&written.self ()[0]), size_t (written.size ()));
  }

  // Must stay declared before mWriter, because members are built in this order and the writer's
  // buffer points into this vector. Resizing it later could move the bytes away from under the
  // writer.
  std::vector<unsigned char> mRoom;
  Writer mWriter;
  AutoRef<Repeater> mRepeater;
};

// Closing the inner guard drops the comma for the next item, so "]" gets none although two items
// came before it at that depth. The "c" member after it gets one again.
TEST (TextRepeater, DocumentLayout) {
  Doc d;
  d.put ("{");
  {
    ScopedGuard<Repeater> outer (d.rep ());
    d.item ("\"a\": 1");
    d.item ("\"b\": [");
    {
      ScopedGuard<Repeater> inner (d.rep ());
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
    ScopedGuard<Repeater> outer (d.rep ());
    d.item ("\"a\": [");
    {
      ScopedGuard<Repeater> inner (d.rep ());
    }
    d.item ("]");
    d.item ("\"b\": {");
    {
      ScopedGuard<Repeater> inner (d.rep ());
      d.item ("\"x\": true");
    }
    d.item ("}");
  }
  d.item ("}");
  const std::string text = d.text ();
  // The buffer points into text, which outlives the parser here. The commas at the start of lines
  // and the empty array are what the reader has to cope with.
  const Kovo::JsonParser document (
      Buffer<unsigned char, ARGC<-4>> (ARGVP0, reinterpret_cast<const unsigned char (*)[]> (text.data ()),
                                       LENGTH (text.size ())));
  EXPECT_EQ (document.child (String<unsigned char> (Plain<unsigned char> (NAME_B))).child_array ().size (), 0);
}

// With no lock held there are no tabs, but the comma rule still holds: the first item gets a bare
// line break and the second gets one with a comma.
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
    ScopedGuard<Repeater> outer (d.rep ());
    d.item ("m");
  }
  d.item ("}");
  EXPECT_EQ (d.text (), "{\r\n\tm\r\n}");
}

// A level that is entered and left without an item still clears the comma, so "]" follows the line
// break and the tab directly.
TEST (TextRepeater, EmptyNestedArray) {
  Doc d;
  d.put ("{");
  ScopedGuard<Repeater> outer (d.rep ());
  d.item ("a [");
  {
    ScopedGuard<Repeater> inner (d.rep ());
  }
  d.item ("]");
  d.item ("b");
  EXPECT_EQ (d.text (), "{\r\n\ta [\r\n\t]\r\n,\tb");
}

// At depth 256 the first item gets no line break at all, while the second gets the usual break,
// comma and 256 tabs. The refused lock must leave the depth as it was, since exactly 256 unlocks
// then bring it back to zero.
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
  unsigned char room[2] = {};
  Writer writer (Buffer<unsigned char, ARGC<-5>> (ARGVP0, &room, 2));
  auto repeater = AutoRef<Repeater>::make (Plain<unsigned char> (TAB), Plain<unsigned char> (COMMA));
  ScopedGuard<Repeater> guard (repeater.to ());
  // With nothing written yet, the check for the line break compares 0 + 2 with a size of 2. It is
  // strict, so a room of exactly two bytes is already too small.
  EXPECT_FAILS ("rax.length () + 2 < rax.size ()", writer << repeater.to ());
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
    String<unsigned char> text (LENGTH (i.mText.size ()));
    for (size_t k = 0; k < i.mText.size (); k++)
      text.get (LENGTH (k)) = (unsigned char) (i.mText[k]);
    Repeater::write_string (d.mWriter, text);
    EXPECT_EQ (d.text (), i.mWant);
  }
}

TEST (TextRepeater, EscapedStringsReadBackUnchanged) {
  // The reader knows no \u, so only the texts of its own escapes round-trip.
  Doc d;
  const String<unsigned char> text = Plain<unsigned char> (AWKWARD);
  Repeater::write_string (d.mWriter, text);
  // The ten bytes of AWKWARD become 17 here: five of them double in length and two quotes enclose
  // the text.
  const std::string written = d.text ();
  const Kovo::JsonParser document (Buffer<unsigned char, ARGC<-4>> (
      ARGVP0, reinterpret_cast<const unsigned char (*)[]> (written.data ()), LENGTH (written.size ())));
  EXPECT_EQ (kovo_test::text_of (document.value ()), "q\"b\\s\tn\nr\r");
}

}  // namespace
