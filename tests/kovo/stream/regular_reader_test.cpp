// RegularReader: the look-ahead window, gaps, literals, and the scans of scalars, identifiers and strings.

#include <gtest/gtest.h>

#include <string>

#include "kovo/stream/regular_reader.h"
#include "tests/support/failure.h"
#include "tests/support/text.h"

namespace {

using Kovo::ARGC;
using Kovo::ARGVP0;
using Kovo::Buffer;
using Kovo::LENGTH;
using Kovo::PhanRef;
using Kovo::Plain;
using Kovo::RegularReader;
using Kovo::String;
using U8Reader = Kovo::TextReader<unsigned char>;

// The reader is given the address of the string's own bytes and their count without the closing
// NUL, so the string has to stay alive and unchanged while the reader is in use.
U8Reader reader_over (const std::string &text) {
  const unsigned char (*const bytes)[] = reinterpret_cast<const unsigned char (*)[]> (text.data ());
  return U8Reader (Buffer<unsigned char, ARGC<-4>> (ARGVP0, bytes, LENGTH (text.size ())));
}

// A text reader and the scanner over it, as the parsers hold them.
struct Scan {
  // The reader is built over the member copy, not the parameter: a test passes a literal, and the
  // temporary string made from it is gone once the constructor returns.
  explicit Scan (const std::string &text, LENGTH window = 2)
      : mText (text), mReader (reader_over (mText)), mScan (PhanRef<U8Reader> (mReader), window) {}

  // Members are initialised in this order, and each one is built from the one before it. Putting
  // mReader above mText would make a reader over a string that does not exist yet.
  std::string mText;
  U8Reader mReader;
  RegularReader mScan;
};

// The token is as long as the last hint scan measured, so a HINT read has to come before this
// call. The read fills an empty String, which has to get its room on the way.
std::string take_token (RegularReader &scan) {
  String<unsigned char> s;
  scan.read (s);
  return kovo_test::text_of (s);
}

// With "ab" and two places, one take shifts 'b' to index 0 and brings in 0 for the end of the
// text. Further takes at the end succeed and keep giving 0, while an index outside 0 to 1 fails
// even there.
TEST (RegularReader, WindowLooksAhead) {
  Scan s ("ab");
  EXPECT_EQ (s.mScan.get (0), 'a');
  EXPECT_EQ (s.mScan.get (1), 'b');
  s.mScan.take ();
  EXPECT_EQ (s.mScan.get (0), 'b');
  EXPECT_EQ (s.mScan.get (1), 0);
  EXPECT_FAILS ("index >= 0 && index < mCache.length ()", s.mScan.get (2));
  EXPECT_FAILS ("index >= 0 && index < mCache.length ()", s.mScan.get (-1));
  s.mScan.take ();
  s.mScan.take ();
  EXPECT_EQ (s.mScan.get (0), 0);
}

// A window of 0 places can be constructed, but it has no character to give, so both take and get
// fail although the text still holds "ab".
TEST (RegularReader, EmptyWindowCannotTake) {
  Scan s ("ab", 0);
  EXPECT_FAILS ("!empty ()", s.mScan.take ());
  EXPECT_FAILS ("index >= 0 && index < mCache.length ()", s.mScan.get (0));
}

// The three mark bytes are dropped before the window fills. Otherwise index 0 would hold 0xEF and
// a parser would not see the brace first.
TEST (RegularReader, SkipsAByteOrderMark) {
  Scan s ("\xEF\xBB\xBF{");
  EXPECT_EQ (s.mScan.get (0), '{');
  EXPECT_EQ (s.mScan.get (1), 0);
}

// Constructing the scanner is what declares the spaces and escapes on the reader, so the reader
// answers for them here although the test declared none itself.
TEST (RegularReader, DeclaresSpacesAndEscapesOnce) {
  Scan s ("x");
  // Declaring the escapes leaves the flag off: the reader hands backslashes through unchanged, and
  // the string scan decodes them.
  EXPECT_FALSE (s.mReader.attribute ().escape_flag ());
  for (const unsigned char c : {' ', '\t', '\v', '\b', '\r', '\n', '\f'})
    EXPECT_TRUE (s.mReader.varify_space (c)) << int (c);
  EXPECT_FALSE (s.mReader.varify_space ('x'));
  EXPECT_EQ (s.mReader.attribute ().convert_escape_r ('n'), '\n');
  EXPECT_EQ (s.mReader.attribute ().convert_escape_r ('/'), '/');
  // A second scanner over the same reader would declare the same characters again, and the
  // declaration insists that they are new. One reader therefore takes one constructed scanner;
  // another one comes from a copy or a move.
  EXPECT_FAILS ("ix == VAR_NONE", RegularReader (PhanRef<U8Reader> (s.mReader), 2));
  EXPECT_FAILS ("exist ()", RegularReader (PhanRef<U8Reader> (), 2));
}

// The end of the text reads as 0, which is not a space, so the second skip ends there instead of
// running on.
TEST (RegularReader, SkipGapStopsAtOtherCharactersAndTheEnd) {
  Scan s (" \t\r\n\v\f\b:  ");
  s.mScan.read (RegularReader::SKIP_GAP);
  EXPECT_EQ (s.mScan.get (0), ':');
  s.mScan.take ();
  s.mScan.read (RegularReader::SKIP_GAP);
  EXPECT_EQ (s.mScan.get (0), 0);
}

// The literal's closing NUL takes no part in the match, since ',' is next after the first read. A
// mismatch keeps what matched before it: "tru" is gone from "trux" when the read fails, and 'x' is
// at the front.
TEST (RegularReader, Literals) {
  static constexpr unsigned char TRUE_TEXT[] = "true";
  Scan s ("true,trux");
  s.mScan.read (Plain<unsigned char> (TRUE_TEXT));
  EXPECT_EQ (s.mScan.get (0), ',');
  s.mScan.take ();
  EXPECT_FAILS ("get (0) == data[i]", s.mScan.read (Plain<unsigned char> (TRUE_TEXT)));
  EXPECT_EQ (s.mScan.get (0), 'x');
}

// A scan measures the longest scalar at the front. "0123" gives 1 because a leading zero ends the
// whole part, "1." gives 2 because digits after the point may be missing, and "0.25E-07]" gives 8
// because an exponent may begin with zero.
TEST (RegularReader, ScalarScans) {
  const struct {
    const char *text;
    LENGTH size;
  } good[] = {{"-12.5e+3,", 8}, {"0123", 1}, {"1.", 2}, {"+7", 2}, {"0.25E-07]", 8}, {"5e3x", 3}, {"9", 1}};
  for (const auto &c : good) {
    Scan s (c.text);
    s.mScan.read (RegularReader::HINT_SCALAR);
    // The scan leaves the token in the window, so the first character is still there; the read
    // that follows takes the token and sets the hint back to 0.
    EXPECT_EQ (s.mScan.hint_size (), c.size) << c.text;
    EXPECT_EQ (s.mScan.hint_index (), 0);
    EXPECT_EQ (s.mScan.get (0), (unsigned char) (c.text[0])) << c.text;
    EXPECT_EQ (take_token (s.mScan), std::string (c.text, std::size_t (c.size)));
    EXPECT_EQ (s.mScan.hint_size (), 0);
  }
  // The first two rows lack the digit that has to follow the optional sign, the last two the digit
  // that has to follow the exponent mark and its sign.
  const struct {
    const char *text;
    const char *condition;
  } bad[] = {{"-x", "r1x >= STRU8 ('0') && r1x <= STRU8 ('9')"},
             {"", "r1x >= STRU8 ('0') && r1x <= STRU8 ('9')"},
             {"1e+ ", "rax[0] >= STRU8 ('0') && rax[0] <= STRU8 ('9')"},
             {"1E", "rax[0] >= STRU8 ('0') && rax[0] <= STRU8 ('9')"}};
  for (const auto &c : bad) {
    Scan s (c.text);
    EXPECT_FAILS (c.condition, s.mScan.read (RegularReader::HINT_SCALAR)) << c.text;
  }
}

// Digits, '-', '.' and ':' may stand inside an identifier but not begin one, as the failing rows
// show; '_' may begin one. An empty text fails the same check, because the end reads as 0.
TEST (RegularReader, IdentifierScans) {
  Scan s ("ns:item-2.x=");
  s.mScan.read (RegularReader::HINT_IDENTIFIER);
  EXPECT_EQ (s.mScan.hint_size (), 11);
  EXPECT_EQ (take_token (s.mScan), "ns:item-2.x");
  EXPECT_EQ (s.mScan.get (0), '=');
  for (const char *text : {"2x", "", "-a", ":"}) {
    Scan t (text);
    EXPECT_FAILS ("r1x || r2x || r3x", t.mScan.read (RegularReader::HINT_IDENTIFIER)) << text;
  }
  Scan u ("_Morlane>");
  u.mScan.read (RegularReader::HINT_IDENTIFIER);
  EXPECT_EQ (take_token (u.mScan), "_Morlane");
}

TEST (RegularReader, StringScansDecodeEscapes) {
  Scan s ("\"a\\\"b\",");
  s.mScan.read (RegularReader::HINT_STRING);
  // The size counts decoded characters: a, the quote and b make 3, though the text spends four
  // bytes on them. The index 1 records that the content begins after the opening quote, and the
  // read then takes both quotes.
  EXPECT_EQ (s.mScan.hint_size (), 3);
  EXPECT_EQ (s.mScan.hint_index (), 1);
  EXPECT_EQ (s.mScan.get (0), '"');
  EXPECT_EQ (take_token (s.mScan), "a\"b");
  EXPECT_EQ (s.mScan.get (0), ',');

  Scan t ("\"\\t\\n\\/\\\\\\'x\"");
  t.mScan.read (RegularReader::HINT_STRING);
  EXPECT_EQ (take_token (t.mScan), "\t\n/\\'x");
}

// Raw tabs and line ends are kept because they are declared spaces, and UTF-8 is counted in bytes:
// the body measures 10, three of them for its last character.
TEST (RegularReader, StringsKeepSpacesAndUtf8) {
  const std::string body = "a\tb\r\nc \xE4\xB8\xAD";
  Scan s ("\"" + body + "\"");
  s.mScan.read (RegularReader::HINT_STRING);
  EXPECT_EQ (s.mScan.hint_size (), LENGTH (body.size ()));
  EXPECT_EQ (take_token (s.mScan), body);
  EXPECT_EQ (s.mScan.get (0), 0);
}

// The rows lack an opening quote, lack a closing quote, hold control characters 0x01 and 0x7F that
// are not spaces, use an escape that is not declared, and end right after a backslash.
TEST (RegularReader, BrokenStrings) {
  const struct {
    std::string text;
    const char *condition;
  } bad[] = {{"abc", "rax[0] == STRU8 ('\\\"')"},
             {"\"abc", "rax[0] == STRU8 ('\\\"')"},
             {std::string ("\"a\x01\"", 4), "!r2x"},
             {"\"a\x7F\"", "!r2x"},
             {"\"\\u0041\"", "ix != VAR_NONE"},
             {"\"\\", "ix != VAR_NONE"}};
  for (const auto &c : bad) {
    Scan s (c.text);
    EXPECT_FAILS (c.condition, s.mScan.read (RegularReader::HINT_STRING)) << c.text;
  }
}

TEST (RegularReader, StringReadWithoutItsScan) {
  // A read after a string scan expects the quotes where the scan found them.
  Scan s ("\"ab\"");
  s.mScan.read (RegularReader::HINT_STRING);
  // This take removes the opening quote, so the read meets 'a' where the hint index of 1 tells it
  // to expect a quote.
  s.mScan.take ();
  String<unsigned char> item;
  EXPECT_FAILS ("get (0) == STRU8 ('\\\"')", s.mScan.read (item));
}

TEST (RegularReader, StringReadChecksControlCharacters) {
  // A scalar scan measures the sign and digits only; a read over other text checks each character.
  Scan s (std::string ("1\x02", 2));
  // The scan stops after the digit with size 1, so the read takes '1' and leaves the 0x02 behind
  // it.
  s.mScan.read (RegularReader::HINT_SCALAR);
  String<unsigned char> item;
  s.mScan.read (item);
  EXPECT_EQ (kovo_test::text_of (item), "1");
  Scan t ("\"\\q\"");
  EXPECT_FAILS ("ix != VAR_NONE", t.mScan.read (RegularReader::HINT_STRING));
}

// Both tokens fit in 16 places, so the size stays 16 and the text ends where the token does. The
// second token has to replace the first completely.
TEST (RegularReader, StringReadReusesABufferThatFits) {
  Scan s ("\"xy\" abcd");
  String<unsigned char> item (16);
  s.mScan.read (RegularReader::HINT_STRING);
  s.mScan.read (item);
  EXPECT_EQ (item.size (), 16);
  EXPECT_EQ (kovo_test::text_of (item), "xy");
  s.mScan.read (RegularReader::SKIP_GAP);
  s.mScan.read (RegularReader::HINT_IDENTIFIER);
  s.mScan.read (item);
  EXPECT_EQ (item.size (), 16);
  EXPECT_EQ (kovo_test::text_of (item), "abcd");
}

// The balance is declared first and so destroyed last, after the scanners and the reader have
// given back their memory.
TEST (RegularReader, ScansLeaveTheTextReaderWhereItWas) {
  kovo_test::HeapBalance balance;
  Scan s ("\"abc\"");
  const LENGTH before = s.mReader.position ();
  s.mScan.read (RegularReader::HINT_STRING);
  EXPECT_EQ (s.mReader.position (), before);
  // The copy has a window of its own: two takes bring it to 'b' while the source still shows the
  // opening quote.
  RegularReader copy (s.mScan);
  copy.take ();
  copy.take ();
  EXPECT_EQ (s.mScan.get (0), '"');
  EXPECT_EQ (copy.get (0), 'b');
  RegularReader moved (std::move (copy));
  EXPECT_EQ (moved.get (0), 'b');
  moved.take ();
  EXPECT_EQ (moved.get (0), 'c');
}

}  // namespace

namespace {

// What a scan and the read after it leave behind.
struct Outcome {
  LENGTH mHint;
  std::string mToken;
  LENGTH mPosition;
};

template <class HINT>
Outcome scan_and_read (Scan &s, HINT &hint) {
  s.mScan.read (hint);
  // The hint has to be stored before the token is read, because the read resets it to 0.
  Outcome ret {s.mScan.hint_size (), "", 0};
  ret.mToken = take_token (s.mScan);
  ret.mPosition = s.mReader.position ();
  return ret;
}

// The size must not exceed the scanner's window, or get fails. Places past the end of the text
// come back as NUL characters in the string.
std::string window_of (const RegularReader &scan, const LENGTH &size) {
  std::string ret;
  for (LENGTH i = 0; i < size; i++)
    ret.push_back (char (scan.get (i)));
  return ret;
}

TEST (RegularReader, ScansAgreeWhetherTheyWalkInPlaceOrOnTheScanner) {
  // With the escape flag on, scans walk the scanner itself and put it back;
  // without backslashes in the text, both ways must measure and take alike.
  const struct {
    std::string mText;
    // 1 selects the identifier scan, 2 the scalar scan, and any other value the string scan.
    int mKind;
  } cases[] = {{"-12.5e+3,", 2}, {"0123", 2}, {"1.", 2}, {"\"ab c\"x", 3}, {"\"\"", 3}, {"ns:item-2.x=", 1}, {"a", 1},
               {"7", 2}, {"\"\xC3\xA9\"", 3}};
  for (const auto &c : cases) {
    for (const LENGTH window : {1, 2, 3}) {
      std::string seen[2];
      for (const bool escape : {false, true}) {
        Scan s (c.mText, window);
        // The flag changes after the window has been filled, so it affects the characters read
        // from here on.
        s.mReader.attribute ().modify_escape_flag (escape);
        const Outcome outcome = c.mKind == 1   ? scan_and_read (s, RegularReader::HINT_IDENTIFIER)
                                : c.mKind == 2 ? scan_and_read (s, RegularReader::HINT_SCALAR)
                                               : scan_and_read (s, RegularReader::HINT_STRING);
        // Hint, token, window and position go into one string, so a difference in any of them
        // fails the comparison below.
        seen[escape ? 1 : 0] = std::to_string (outcome.mHint) + "|" + outcome.mToken + "|" +
                               window_of (s.mScan, window) + "|" + std::to_string (outcome.mPosition);
      }
      EXPECT_EQ (seen[0], seen[1]) << c.mText << " window " << window;
    }
  }
}

// A window of 1 cannot hold "12", so the scan has to look past it and still restore both window
// and position. After the token the reader stands one window ahead, capped by the text length: 3
// for a window of 1, and 4 for the others.
TEST (RegularReader, ScanLeavesWindowAndPositionOfEveryWindowSize) {
  for (const LENGTH window : {1, 2, 3, 5}) {
    Scan s ("12 x", window);
    const std::string window_before = window_of (s.mScan, window);
    const LENGTH position_before = s.mReader.position ();
    s.mScan.read (RegularReader::HINT_SCALAR);
    EXPECT_EQ (s.mScan.hint_size (), 2);
    EXPECT_EQ (window_of (s.mScan, window), window_before);
    EXPECT_EQ (s.mReader.position (), position_before);
    EXPECT_EQ (take_token (s.mScan), "12");
    EXPECT_EQ (s.mScan.get (0), ' ');
    EXPECT_EQ (s.mReader.position (), Kovo::_MIN_ (LENGTH (2) + window, LENGTH (4)));
  }
}

TEST (RegularReader, EscapesDecodedByTheTextReaderReachTheScans) {
  // With the flag on, the reader turns backslash t into TAB before the window
  // sees it; a TAB is a space, so the quoted string holds it.
  Scan s ("\"a\\tb\"");
  // The window already holds the opening quote and 'a', so the backslash is still unread when the
  // flag goes on.
  s.mReader.attribute ().modify_escape_flag (true);
  s.mScan.read (RegularReader::HINT_STRING);
  EXPECT_EQ (s.mScan.hint_size (), 3);
  EXPECT_EQ (take_token (s.mScan), "a\tb");
  EXPECT_EQ (s.mScan.get (0), 0);
}

TEST (RegularReader, FailedTakeLeavesTheWindow) {
  // The read behind a take fails on a backslash at the end; the window keeps its characters.
  Scan s ("ab\\");
  s.mReader.attribute ().modify_escape_flag (true);
  EXPECT_FAILS ("mRead < mWrite", s.mScan.take ());
  EXPECT_EQ (window_of (s.mScan, 2), "ab");
}

// The scan measures "ab" as 2, and the two takes bring 0x01 to the front. The read takes that
// character before its check fails, which is why 'c' is next afterwards.
TEST (RegularReader, FailedTokenReadKeepsWhatItTook) {
  // A read measured by an earlier scan meets a control character: the
  // characters up to it are taken, as they are one take at a time.
  Scan s (std::string ("ab\x01" "c", 4));
  s.mScan.read (RegularReader::HINT_IDENTIFIER);
  s.mScan.take ();
  s.mScan.take ();
  String<unsigned char> item;
  EXPECT_FAILS ("!r5x", s.mScan.read (item));
  EXPECT_EQ (s.mScan.get (0), 'c');
}

}  // namespace
