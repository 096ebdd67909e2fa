#pragma once
// Test support: a Kovo string's text as std::string, through its own
// iteration (up to the first NUL), and a text as the byte string that the
// JSON parser takes as a member name.

#include <cstring>
#include <string>

#include "kovo/array/string.h"

namespace kovo_test {

template <class T>
std::string text_of (const Kovo::String<T> &s) {
  std::string ret;
  for (const T &c : s)
    ret.push_back (char (c));
  return ret;
}

inline Kovo::String<unsigned char> json_key (const char *text) {
  Kovo::String<unsigned char> ret (Kovo::LENGTH (std::strlen (text)));
  for (Kovo::LENGTH i = 0; text[i] != 0; i++)
    ret.get (i) = (unsigned char) (text[i]);
  return ret;
}

}  // namespace kovo_test
