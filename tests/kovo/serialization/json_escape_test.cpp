// JsonEscape: texts written as JSON strings with the slash as it is and escaped, the size of
// every byte's form, the end of a text at its first NUL, and a full writer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kovo/serialization/json_escape.h"
#include "tests/support/failure.h"

namespace {

using Kovo::ARGC;
using Kovo::ARGVP0;
using Kovo::Buffer;
using Kovo::JSON_SLASH;
using Kovo::JsonEscape;
using Kovo::LENGTH;
using Kovo::String;
using Writer = Kovo::TextWriter<unsigned char>;

// Copies by size and not up to a NUL, so texts with a NUL inside arrive whole.
String<unsigned char> bytes_of (const std::string &text) {
  String<unsigned char> ret (LENGTH (text.size ()));
  for (size_t i = 0; i < text.size (); i++)
    ret.get (LENGTH (i)) = (unsigned char) (text[i]);
  return ret;
}

// What write_string writes into a writer of `room` bytes.
std::string written (const std::string &text, const JSON_SLASH &slash, const LENGTH &room = 256) {
  std::vector<unsigned char> bytes (size_t (room), 0);
  // The writer works directly on the vector's bytes and fails once `room` bytes are used up.
  Writer writer (Buffer<unsigned char, ARGC<-5>> (ARGVP0, reinterpret_cast<unsigned char (*)[]> (bytes.data ()), room));
  JsonEscape::write_string (writer, bytes_of (text), slash);
  // Only the part written so far, so the zero fill behind it does not show in the result.
  const auto raw = writer.raw ();
  return std::string (reinterpret_cast<const char *> (&raw.self ()[0]), size_t (raw.size ()));
}

TEST (JsonEscape, TextsAreWrittenAsJsonStringsWithTheSlashEitherWay) {
  struct Case {
    std::string mText;
    std::string mPlain;
    std::string mEscaped;
  };
  const Case cases[] = {
      {"", "\"\"", "\"\""},
      {"pano_01", "\"pano_01\"", "\"pano_01\""},
      {"high/A.jpg", "\"high/A.jpg\"", "\"high\\/A.jpg\""},
      {"//", "\"//\"", "\"\\/\\/\""},
      {"a\"b", "\"a\\\"b\"", "\"a\\\"b\""},
      {"a\\b", "\"a\\\\b\"", "\"a\\\\b\""},
      {"it's", "\"it's\"", "\"it's\""},
      {"\t\n\r\b\f", "\"\\t\\n\\r\\b\\f\"", "\"\\t\\n\\r\\b\\f\""},
      {"a\vb", "\"a\\u000bb\"", "\"a\\u000bb\""},
      {"\x01\x1f", "\"\\u0001\\u001f\"", "\"\\u0001\\u001f\""},
      {"\x7f\xc3\xa9\xff", "\"\x7f\xc3\xa9\xff\"", "\"\x7f\xc3\xa9\xff\""},
      {std::string ("a\0/b", 4), "\"a\"", "\"a\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE (c.mPlain);
    EXPECT_EQ (written (c.mText, JSON_SLASH::PLAIN), c.mPlain);
    EXPECT_EQ (written (c.mText, JSON_SLASH::ESCAPED), c.mEscaped);
  }
}

TEST (JsonEscape, EveryByteTakesTheSizeItIsWrittenIn) {
  for (const JSON_SLASH slash : {JSON_SLASH::PLAIN, JSON_SLASH::ESCAPED}) {
    // Starts at 1 because a NUL ends the text and has no written form.
    for (int i = 1; i < 256; i++) {
      const std::string text (1, char (i));
      unsigned char form[JsonEscape::MAX_ESCAPE_SIZE] = {};
      const LENGTH size = JsonEscape::escape ((unsigned char) (i), slash, form);
      // Three paths must agree for each byte: the size foretold by escaped_size, the size returned
      // by escape, and what write_string puts between the quotes.
      EXPECT_EQ (JsonEscape::escaped_size ((unsigned char) (i), slash), size) << i;
      EXPECT_EQ (written (text, slash), "\"" + std::string (reinterpret_cast<const char *> (form), size_t (size)) + "\"")
          << i;
      const bool short_form = i == '"' || i == '\\' || i == '\b' || i == '\t' || i == '\n' || i == '\f' || i == '\r' ||
                              (i == '/' && slash == JSON_SLASH::ESCAPED);
      EXPECT_EQ (size, short_form ? 2 : i < 0x20 ? 6 : 1) << i;
    }
  }
}

TEST (JsonEscape, AFullWriterFailsAtTheFirstByteThatDoesNotFit) {
  std::vector<unsigned char> bytes (4, 0);
  Writer writer (Buffer<unsigned char, ARGC<-5>> (ARGVP0, reinterpret_cast<unsigned char (*)[]> (bytes.data ()), 4));
  EXPECT_FAILS ("mWrite < mStream.size ()", JsonEscape::write_string (writer, bytes_of ("\v"), JSON_SLASH::PLAIN));
  // Nothing is taken back on failure: the bytes that fitted stay in the buffer, and the length
  // counts them.
  EXPECT_EQ (std::string (bytes.begin (), bytes.end ()), "\"\\u0");
  EXPECT_EQ (writer.length (), 4);
}

}  // namespace
