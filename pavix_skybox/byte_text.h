#pragma once
// byte_text: a text of bytes from a plain literal, as the JSON and XML
// parsers name members and elements ("uuid", "_Morlane").

#include "kovo/array/string.h"
#include "kovo/core/tags.h"

namespace Pavix {

template <Kovo::LENGTH N>
inline Kovo::String<unsigned char> byte_text (const char (&text)[N]) {
  Kovo::String<unsigned char> ret (N - 1);
  for (Kovo::LENGTH i = 0; i < N - 1; i++)
    ret.get (i) = (unsigned char) (text[i]);
  return ret;
}

inline Kovo::String<unsigned char> byte_text (std::string_view text) {
  Kovo::String<unsigned char> ret (Kovo::LENGTH (text.size ()));
  for (Kovo::LENGTH i = 0; i < Kovo::LENGTH (text.size ()); i++)
    ret.get (i) = (unsigned char) (text[std::size_t (i)]);
  return ret;
}

}  // namespace Pavix
