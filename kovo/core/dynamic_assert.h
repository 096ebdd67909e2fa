#pragma once
// dynamic_assert: a violated condition throws Kovo::Exception with the text
// "dynamic_assert failed : COND : at SIGNATURE in PATH ,LINE", made when the program is built.

#include <cerrno>
#include <cstddef>
#include <cstring>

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

// Reasons of the file layer's own, set in errno where no system call failed.
// NOT_A_FILE: the path names something other than a regular file (a folder,
// a pipe, a device), which an input never is. FILE_TOO_SHORT: the file holds
// fewer bytes than its reader needs (it shrank, or was cut). NOT_DECODED: the
// bytes are not in a format the reader decodes. NOT_ENCODED: the data cannot
// be written in the format the file's name asks for. IMAGE_CUT_SHORT: image
// data that ends before its end marker (a JPEG cut short). IMAGE_TOO_LARGE:
// an image whose header asks for more memory than the run can take, or more
// pixels than the decoder takes, refused before it is decoded.
inline constexpr int NOT_A_FILE = -4096;
inline constexpr int FILE_TOO_SHORT = -4097;
inline constexpr int NOT_DECODED = -4098;
inline constexpr int NOT_ENCODED = -4099;
inline constexpr int IMAGE_CUT_SHORT = -4100;
inline constexpr int IMAGE_TOO_LARGE = -4101;

// errno's text, with the layer's own reasons.
inline const char *error_reason (const int &error) {
  if (error == NOT_A_FILE)
    return "Not a regular file";
  if (error == FILE_TOO_SHORT)
    return "File too short";
  if (error == NOT_DECODED)
    return "Cannot decode the file";
  if (error == NOT_ENCODED)
    return "Cannot encode the file's format";
  if (error == IMAGE_CUT_SHORT)
    return "The image data ends before its end marker";
  if (error == IMAGE_TOO_LARGE)
    return "The image is larger than the run can decode";
  if (error == 0)
    return "Failed";
  return std::strerror (error);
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

// dynamic_assert_file (PATH, COND): dynamic_assert (COND) for the check that
// ends a file operation. The text is the same; the exception also carries
// PATH (a const char *) and the system's reason, read from errno as the
// check fails, so the failing call must be the last to set it.
#define dynamic_assert_file(kovo_path_, ...)                                                             \
  KOVO_ASSERT_ON_FILE (kovo_path_, ::Kovo::Private::error_reason (errno), __VA_ARGS__)

// dynamic_assert_input (PATH, REASON, COND): the same for a check on what an
// input file holds, where no system call failed: REASON (a const char *) says
// what is wrong with the file ("size differs from ...").
#define dynamic_assert_input(kovo_path_, kovo_reason_, ...) KOVO_ASSERT_ON_FILE (kovo_path_, kovo_reason_, __VA_ARGS__)

// The reason is taken first, before PATH can set errno.
#define KOVO_ASSERT_ON_FILE(kovo_path_, kovo_reason_, ...)                                               \
  do {                                                                                                   \
    if (!(__VA_ARGS__)) [[unlikely]] {                                                                   \
      const char *const kovo_file_reason_ = (kovo_reason_);                                              \
      static constexpr auto kovo_failure_text_ = ::Kovo::Private::join_static_text (                     \
          "dynamic_assert failed : " KOVO_TEXT (__VA_ARGS__) " : at ", __PRETTY_FUNCTION__,              \
          " in " __FILE__ " ," KOVO_TEXT (__LINE__));                                                     \
      ::Kovo::Exception (::Kovo::Plain<char> (kovo_failure_text_.mText))                                  \
          .with_file ((kovo_path_), kovo_file_reason_)                                                   \
          .raise ();                                                                                     \
    }                                                                                                    \
  } while (false)
// clang-format on
