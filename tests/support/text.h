#pragma once
// Test support: a Kovo string's text as std::string, through its own iteration (up to the first NUL).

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

}  // namespace kovo_test
