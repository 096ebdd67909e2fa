#pragma once
// JsonEscape: a text written as a JSON string (RFC 8259), so that a name read
// from an input file never breaks the document. In double quotes, '"', '\'
// and BS, TAB, LF, FF, CR get their two-byte escapes, the other bytes below
// 0x20 \u00xx; every other byte goes as it is, UTF-8 sequences, DEL and the
// apostrophe included. JSON lets '/' stand either way: the caller chooses.

#include "kovo/array/string.h"
#include "kovo/core/tags.h"
#include "kovo/stream/text_writer.h"

namespace Kovo {

// How '/' is written inside a string: as it is, or as backslash and slash.
enum class JSON_SLASH { PLAIN, ESCAPED };

class JsonEscape {
 public:
  // The longest form of one byte, \u00xx.
  static constexpr LENGTH MAX_ESCAPE_SIZE = 6;

  // The bytes that stand for `item` inside a string, at the start of `text`;
  // returns their count: 1 (the byte itself), 2 or 6.
  static LENGTH escape (const unsigned char &item, const JSON_SLASH &slash, unsigned char (&text)[MAX_ESCAPE_SIZE]) {
    static constexpr unsigned char M_HEX[] = "0123456789abcdef";
    const unsigned char letter = short_escape (item, slash);
    if (letter != 0) {
      text[0] = (unsigned char) ('\\');
      text[1] = letter;
      return 2;
    }
    if (item < 0x20) {
      text[0] = (unsigned char) ('\\');
      text[1] = (unsigned char) ('u');
      text[2] = (unsigned char) ('0');
      text[3] = (unsigned char) ('0');
      text[4] = M_HEX[item >> 4];
      text[5] = M_HEX[item & 0x0F];
      return MAX_ESCAPE_SIZE;
    }
    text[0] = item;
    return 1;
  }

  // How many bytes `item` takes inside a string.
  static LENGTH escaped_size (const unsigned char &item, const JSON_SLASH &slash) {
    unsigned char text[MAX_ESCAPE_SIZE] = {};
    return escape (item, slash, text);
  }

  // The text up to its first NUL, escaped, in double quotes. The bytes go
  // one by one through the writer, so a full writer fails at the first byte
  // that does not fit.
  static void write_string (TextWriter<unsigned char> &writer, const String<unsigned char> &text,
                            const JSON_SLASH &slash) {
    writer.write ((unsigned char) ('\"'));
    for (const unsigned char item : text) {
      unsigned char escaped[MAX_ESCAPE_SIZE] = {};
      const LENGTH size = escape (item, slash, escaped);
      for (LENGTH i = 0; i < size; i++)
        writer.write (escaped[i]);
    }
    writer.write ((unsigned char) ('\"'));
  }

 private:
  // The letter of the two-byte escape of a byte, or 0 for none.
  static unsigned char short_escape (const unsigned char &item, const JSON_SLASH &slash) {
    switch (item) {
      case '\"':
        return '\"';
      case '\\':
        return '\\';
      case '/':
        return slash == JSON_SLASH::ESCAPED ? (unsigned char) ('/') : (unsigned char) (0);
      case '\b':
        return 'b';
      case '\f':
        return 'f';
      case '\n':
        return 'n';
      case '\r':
        return 'r';
      case '\t':
        return 't';
      default:
        return 0;
    }
  }
};

}  // namespace Kovo
