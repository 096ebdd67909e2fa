#pragma once
// Test support for the texts the processes write: the lines of a text that
// ends every line with CR LF, the bytes a text writer holds, and a framework
// array as a std::vector.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kovo/array/array.h"
#include "kovo/stream/text_writer.h"

namespace kovo_test {

// The lines; a part after the last CR LF fails the calling test.
inline std::vector<std::string> crlf_lines (const std::string &text) {
  std::vector<std::string> ret;
  std::size_t start = 0;
  while (start < text.size ()) {
    const std::size_t end = text.find ("\r\n", start);
    EXPECT_NE (end, std::string::npos) << "a line without CR LF at the end";
    if (end == std::string::npos)
      break;
    ret.push_back (text.substr (start, end - start));
    start = end + 2;
  }
  return ret;
}

inline std::string writer_text (const Kovo::TextWriter<unsigned char> &writer) {
  const auto raw = writer.raw ();
  return std::string (reinterpret_cast<const char *> (&raw.self ()[0]), std::size_t (raw.size ()));
}

template <class T>
std::vector<T> list_of (const Kovo::Array<T, Kovo::ARGC<-2>> &items) {
  std::vector<T> ret;
  for (const T &i : items)
    ret.push_back (i);
  return ret;
}

}  // namespace kovo_test
