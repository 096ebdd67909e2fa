#pragma once
// The one exception of the system and the literal text view that feeds it.

#include "kovo/core/tags.h"

namespace Kovo {

// A non-owning view of a NUL-terminated literal; its size leaves the NUL out.
template <class T>
class Plain {
 public:
  template <LENGTH N>
  constexpr Plain (const T (&text)[N]) : mText (text), mSize (N - 1) {}

  constexpr const T *self () const { return mText; }
  constexpr LENGTH size () const { return mSize; }

 private:
  const T *mText;
  LENGTH mSize;
};

// Carries a static failure text; it has no base class, so only a handler for
// Kovo::Exception (or a catch-all) catches it. It crosses module boundaries.
class __attribute__ ((visibility ("default"))) Exception {
 public:
  explicit Exception (const Plain<char> &text) : mText (text.self ()) {}
  Exception (const Exception &) = default;
  Exception &operator= (const Exception &) = default;

  // The failure text, static and NUL-terminated.
  const char *what () const { return mText; }

  [[noreturn]] __attribute__ ((noinline, cold)) void raise () const { throw Exception (*this); }

 private:
  const char *mText;
};

}  // namespace Kovo
