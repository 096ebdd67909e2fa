// TextReader: items and the end of text, byte order marks, escapes, declarations, truth values and path components.

#include <gtest/gtest.h>

#include <string>

#include "kovo/stream/text_reader.h"
#include "tests/support/failure.h"
#include "tests/support/text.h"

namespace {

using Kovo::ARGC;
using Kovo::ARGVP0;
using Kovo::Buffer;
using Kovo::LENGTH;
using Kovo::String;
using Kovo::TextReader;

// Builds a reader from the address of the string's characters and their count. Callers keep the
// string in a named variable that outlives the reader. Because the count is size (), a NUL inside
// the text is part of it.
template <class T>
TextReader<T> reader_over (const std::string &text) {
  const T (*const chars)[] = reinterpret_cast<const T (*)[]> (text.data ());
  return TextReader<T> (Buffer<T, ARGC<-4>> (ARGVP0, chars, LENGTH (text.size ())));
}

using U8Reader = TextReader<unsigned char>;

// The escapes the document scanner declares.
void declare_escapes (U8Reader &r) {
  // The handle changes declarations that the reader shares with its copies, so they stay in force
  // after this local handle is gone.
  auto a = r.attribute ();
  const char pairs[][2] = {{'t', '\t'}, {'v', '\v'}, {'b', '\b'}, {'r', '\r'}, {'n', '\n'},
                           {'f', '\f'}, {'\'', '\''}, {'"', '"'}, {'/', '/'}, {'\\', '\\'}};
  // The first item of a pair is the character after the backslash, the second what the reader
  // yields for both. A character may be declared once per reader, since a second declaration of it
  // fails.
  for (const auto &p : pairs)
    a.modify_escape_r ((unsigned char) (p[0]), (unsigned char) (p[1]));
}

// Collects items until the reader yields 0, which happens at the end of the text but also at a NUL
// inside it. The reader is taken by reference, so its position moves; a caller that needs it again
// passes a copy.
std::string read_all (U8Reader &r) {
  std::string ret;
  while (true) {
    unsigned char c = 0;
    r.read (c);
    if (c == 0)
      return ret;
    ret.push_back (char (c));
  }
}

TEST (TextReader, YieldsTheEndingItemPastTheEnd) {
  const std::string text = "ab";
  auto r = reader_over<unsigned char> (text);
  unsigned char c = 0;
  r.read (c);
  EXPECT_EQ (c, 'a');
  r.read (c);
  EXPECT_EQ (c, 'b');
  // Reading on at the end keeps giving 0 and leaves the position at 2, which is what lets a loop
  // such as read_all stop on the item alone.
  for (int i = 0; i < 3; i++) {
    r.read (c);
    EXPECT_EQ (c, 0);
    EXPECT_EQ (r.position (), 2);
  }
}

TEST (TextReader, EndOfText) {
  // The length of 3 is needed: built from the literal alone, the string would end before the NUL.
  const std::string text = std::string ("x\0y", 3);
  auto r = reader_over<unsigned char> (text);
  // A failed read of EOS takes nothing, so the same reader can go on with 'x' from position 0.
  EXPECT_FAILS ("rbx == r1x.varify_ending_item ()", r.read (Kovo::EOS));
  EXPECT_EQ (r.position (), 0);
  unsigned char c = 0;
  r.read (c);
  // A NUL inside the text is the ending item, and EOS takes it.
  r.read (Kovo::EOS);
  EXPECT_EQ (r.position (), 2);
  r.read (c);
  // At the end itself EOS can be read repeatedly: two reads leave the position at 3.
  r.read (Kovo::EOS);
  r.read (Kovo::EOS);
  EXPECT_EQ (r.position (), 3);
}

TEST (TextReader, ByteOrderMark) {
  // Only the complete mark EF BB BF is taken, which moves the position to 3. One or two of its
  // bytes are left unread at position 0, and that is no failure.
  const struct {
    std::string text;
    LENGTH after;
  } cases[] = {{"\xEF\xBB\xBF{", 3}, {"\xEF\xBB{", 0}, {"\xEF", 0}, {"{", 0}, {"", 0}, {"\xEF\xBB\xBF", 3}};
  for (const auto &c : cases) {
    auto r = reader_over<unsigned char> (c.text);
    r.read (Kovo::BOM);
    EXPECT_EQ (r.position (), c.after) << c.text;
    EXPECT_FALSE (r.attribute ().endian_flag ());
  }
}

TEST (TextReader, EscapesWhenTheFlagIsOn) {
  // The text holds eight characters: a, backslash, t, b, three backslashes and a quote. Unescaped
  // they become five: a, tab, b, backslash, quote.
  const std::string text = "a\\tb\\\\\\\"";
  auto r = reader_over<unsigned char> (text);
  declare_escapes (r);
  {
    // The copy is read to its end while r stays at 0, so the same text can be read again with the
    // flag on. Declared escapes alone change nothing.
    auto copy = r;
    EXPECT_EQ (read_all (copy), text);
  }
  r.attribute ().modify_escape_flag (true);
  EXPECT_EQ (read_all (r), "a\tb\\\"");

  // A backslash as the last character has no partner, so the escape runs out of text and fails
  // instead of yielding the backslash.
  const std::string lone = "a\\";
  auto r2 = reader_over<unsigned char> (lone);
  declare_escapes (r2);
  r2.attribute ().modify_escape_flag (true);
  unsigned char c = 0;
  r2.read (c);
  EXPECT_FAILS ("mRead < mWrite", r2.read (c));

  const std::string unknown = "\\q";
  auto r3 = reader_over<unsigned char> (unknown);
  declare_escapes (r3);
  r3.attribute ().modify_escape_flag (true);
  EXPECT_FAILS ("ix != VAR_NONE", r3.read (c));
  EXPECT_FAILS ("ix != VAR_NONE", r3.attribute ().convert_escape_r ('u'));
}

TEST (TextReader, DeclarationsAreCheckedAndShared) {
  const std::string text = "a b";
  auto r = reader_over<unsigned char> (text);
  auto copy = r;
  // Declared through the copy and then seen through r, both by the reader and by its attribute
  // handle.
  copy.attribute ().modify_space (' ', 1);
  EXPECT_TRUE (r.varify_space (' '));
  EXPECT_TRUE (r.attribute ().varify_space (' '));
  EXPECT_FALSE (r.varify_space ('a'));
  // A second declaration of a character is refused even with another value.
  EXPECT_FAILS ("ix == VAR_NONE", r.attribute ().modify_space (' ', 2));
  // The ending item 0 cannot be declared a space, nor can it be what an escape stands for, as it
  // would then read like the end of the text.
  EXPECT_FAILS ("item != varify_ending_item ()", r.attribute ().modify_space (0, 1));
  r.attribute ().modify_escape_r ('n', '\n');
  EXPECT_FAILS ("ix == VAR_NONE", copy.attribute ().modify_escape_r ('n', '\r'));
  EXPECT_FAILS ("str_e != varify_ending_item ()", copy.attribute ().modify_escape_r ('z', 0));
  // The refused '\r' has not replaced the first declaration.
  EXPECT_EQ (copy.attribute ().convert_escape_r ('n'), '\n');
  EXPECT_TRUE (r.attribute ().varify_number_item ('0'));
  EXPECT_TRUE (r.attribute ().varify_number_item ('9'));
  EXPECT_FALSE (r.attribute ().varify_number_item ('a'));
  EXPECT_EQ (r.attribute ().varify_ending_item (), 0);
}

TEST (TextReader, EmptyAttributeHandleFails) {
  // Building a handle on an empty reference succeeds; the failure comes with its first use.
  U8Reader::Private::Attribute a {Kovo::PhanRef<U8Reader> ()};
  EXPECT_FAILS ("exist ()", a.varify_space (' '));
}

TEST (TextReader, TruthValues) {
  const struct {
    const char *text;
    bool value;
    LENGTH after;
  } good[] = {{"true", true, 4}, {"TRUE", true, 4}, {"false", false, 5}, {"FALSE", false, 5}, {"truex", true, 4}};
  for (const auto &c : good) {
    const std::string s = c.text;
    auto r = reader_over<unsigned char> (s);
    // Starts as the opposite of the expected value, so a read that stored nothing would show.
    bool v = !c.value;
    r.read (v);
    EXPECT_EQ (v, c.value) << c.text;
    EXPECT_EQ (r.position (), c.after) << c.text;
  }
  // The first letter settles the case of the rest: after 'T' an 'R' is required, so "True" fails
  // at its second letter. Another first letter, or none, meets the condition "false". A short word
  // such as "tru" fails where the ending item stands in place of the next letter.
  const struct {
    const char *text;
    const char *condition;
  } bad[] = {{"True", "rax == REAL ('R')"}, {"yes", "false"},          {"", "false"},
             {"tru", "rax == REAL ('e')"}, {"fAlse", "rax == REAL ('a')"}, {"FALSe", "rax == REAL ('E')"},
             {"FaLSE", "rax == REAL ('A')"}, {"trUe", "rax == REAL ('u')"}, {"fals", "rax == REAL ('e')"},
             {"TRuE", "rax == REAL ('U')"}, {"fa", "rax == REAL ('l')"},  {"fal", "rax == REAL ('s')"},
             {"FA", "rax == REAL ('L')"},   {"FAL", "rax == REAL ('S')"}, {"t", "rax == REAL ('r')"}};
  for (const auto &c : bad) {
    const std::string s = c.text;
    auto r = reader_over<unsigned char> (s);
    bool v = false;
    EXPECT_FAILS (c.condition, r.read (v)) << c.text;
  }
}

TEST (TextReader, PathComponents) {
  const std::string text = "a/b\\c";
  auto r = reader_over<char> (text);
  // Path separators are declared as spaces, since a string read ends at the first space character.
  r.attribute ().modify_space ('\\', 0);
  r.attribute ().modify_space ('/', 0);
  String<char> part;
  r.read (part);
  EXPECT_EQ (kovo_test::text_of (part), "a");
  // The separator stays unread after a component. It has to be taken with a read of one character,
  // or the next string read would come out empty.
  EXPECT_EQ (r.position (), 1);
  char c = 0;
  r.read (c);
  EXPECT_TRUE (r.varify_space (c));
  r.read (part);
  EXPECT_EQ (kovo_test::text_of (part), "b");
  r.read (c);
  r.read (part);
  EXPECT_EQ (kovo_test::text_of (part), "c");
  r.read (Kovo::EOS);
  // An empty component leaves a string with buffer emptied.
  r.read (part);
  EXPECT_EQ (kovo_test::text_of (part), "");
}

TEST (TextReader, ComponentReuseKeepsALargeEnoughBuffer) {
  const std::string text = "abc/de";
  auto r = reader_over<char> (text);
  r.attribute ().modify_space ('/', 0);
  // The string has room for 8, so both components go into it without a change of size, and the
  // shorter "de" shows nothing of the "abc" before it.
  String<char> part (8);
  r.read (part);
  EXPECT_EQ (part.size (), 8);
  EXPECT_EQ (kovo_test::text_of (part), "abc");
  char c = 0;
  r.read (c);
  r.read (part);
  EXPECT_EQ (part.size (), 8);
  EXPECT_EQ (kovo_test::text_of (part), "de");
}

TEST (TextReader, CopiesReadOnTheirOwnAndCommitByAssignment) {
  // Declared first so that it is destroyed last, after the readers have released what they
  // allocated.
  kovo_test::HeapBalance balance;
  const std::string text = "xyz";
  auto r = reader_over<unsigned char> (text);
  auto copy = r;
  unsigned char c = 0;
  copy.read (c);
  copy.read (c);
  EXPECT_EQ (r.position (), 0);
  // Reading ahead on a copy and assigning it back is how a trial read is committed: r jumps from 0
  // to 2 and goes on with 'z'.
  r = std::move (copy);
  EXPECT_EQ (r.position (), 2);
  r.read (c);
  EXPECT_EQ (c, 'z');
}

TEST (TextReader, FailedPackAllocationFails) {
  const std::string text = "x";
  kovo_test::HeapBalance balance;
  // Armed after the text is built, so the allocation that fails belongs to the reader's
  // construction.
  kovo_test::HeapFault fault (1);
  EXPECT_FAILS ("r1x != nullptr", reader_over<unsigned char> (text));
}

TEST (TextReader, EmptyViewReadsTheEnd) {
  U8Reader r {Buffer<unsigned char, ARGC<-4>> ()};
  // Starts at 5 so that the 0 has to come from the read. Over an empty view EOS and the byte order
  // mark can be read too, without failing.
  unsigned char c = 5;
  r.read (c);
  EXPECT_EQ (c, 0);
  r.read (Kovo::EOS);
  r.read (Kovo::BOM);
}

}  // namespace

namespace {

TEST (TextReader, SeekAndTheUnreadRest) {
  const std::string text = "abc";
  U8Reader r = reader_over<unsigned char> (text);
  unsigned char c = 0;
  r.read (c);
  // The rest is what lies between the position and the end, here "bc". Asking for it does not move
  // the reader.
  const auto rest = r.rest ();
  ASSERT_EQ (rest.size (), 2);
  EXPECT_EQ (rest[0], 'b');
  r.seek (0);
  r.read (c);
  EXPECT_EQ (c, 'a');
  // The position just past the last character is allowed and leaves an empty rest. Positions 4 and
  // -1 are refused and leave the reader at 3.
  r.seek (3);
  EXPECT_EQ (r.rest ().size (), 0);
  EXPECT_FAILS ("position_ >= 0 && position_ <= mWrite", r.seek (4));
  EXPECT_FAILS ("position_ >= 0 && position_ <= mWrite", r.seek (-1));
  EXPECT_EQ (r.position (), 3);
}

TEST (TextReader, SpaceTestsFollowTheSpaceSet) {
  // Every character value, through the reader, a copy and the attribute handle.
  const std::string text = "x";
  U8Reader r = reader_over<unsigned char> (text);
  U8Reader copy (r);
  copy.attribute ().modify_space ((unsigned char) ('/'), 0);
  // 0xFF is the highest character value and would be negative as a signed char. One character is
  // declared through the copy and one through r, and both readers have to know both.
  r.attribute ().modify_space ((unsigned char) (0xFF), 1);
  // The counter is an int because an unsigned char could not reach 256 and the loop would not end.
  for (int i = 0; i < 256; i++) {
    const bool is_space = i == '/' || i == 0xFF;
    EXPECT_EQ (r.varify_space ((unsigned char) (i)), is_space) << i;
    EXPECT_EQ (copy.attribute ().varify_space ((unsigned char) (i)), is_space) << i;
  }
}

}  // namespace
