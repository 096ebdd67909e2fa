#pragma once
// dynamic_assert: a violated condition throws Kovo::Exception with the text
// "dynamic_assert failed : COND : at SIGNATURE in PATH ,LINE", made when the program is built.

#include <cstddef>

#include "kovo/core/exception.h"

namespace Kovo::Private {

template <std::size_t N>
struct StaticText {
  char mText[N];
};

template <std::size_t A, std::size_t B, std::size_t C>
consteval StaticText<A + B + C - 2> join_static_text (const char (&a)[A], const char (&b)[B], const char (&c)[C]) {
  StaticText<A + B + C - 2> ret {};
  std::size_t iw = 0;
  for (std::size_t i = 0; i + 1 < A; i++)
    ret.mText[iw++] = a[i];
  for (std::size_t i = 0; i + 1 < B; i++)
    ret.mText[iw++] = b[i];
  for (std::size_t i = 0; i < C; i++)
    ret.mText[iw++] = c[i];
  return ret;
}

}  // namespace Kovo::Private

// The inner step lets macros inside the condition expand before it becomes text.
#define KOVO_TEXT_IMPL(...) #__VA_ARGS__
#define KOVO_TEXT(...) KOVO_TEXT_IMPL (__VA_ARGS__)

// clang-format off
#define dynamic_assert(...)                                                                              \
  do {                                                                                                   \
    if (!(__VA_ARGS__)) [[unlikely]] {                                                                   \
      static constexpr auto kovo_failure_text_ = ::Kovo::Private::join_static_text (                     \
          "dynamic_assert failed : " KOVO_TEXT (__VA_ARGS__) " : at ", __PRETTY_FUNCTION__,              \
          " in " __FILE__ " ," KOVO_TEXT (__LINE__));                                                     \
      ::Kovo::Exception (::Kovo::Plain<char> (kovo_failure_text_.mText)).raise ();                       \
    }                                                                                                    \
  } while (false)
// clang-format on
