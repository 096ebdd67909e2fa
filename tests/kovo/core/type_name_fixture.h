#pragma once
// Two modules built like the real one (hidden visibility) each write the
// registry key of the same class template instances.

#include <cstring>

#include "kovo/core/type_name.h"

namespace kovo_fixture {

template <class T>
class Singleton {};
class Console {};
class Logger {};

// The key of Singleton<Console> (which 0) or Singleton<Logger> (else), copied
// into out with its NUL when it fits; returns its length. Each module has its own copy.
inline __int64 copy_key (__int64 which, char *out, __int64 room) {
  using Kovo::TypeNameInvokeProc;
  const Kovo::Function<void (Kovo::TextWriter<char> &)> writer =
      which == 0 ? Kovo::Function<void (Kovo::TextWriter<char> &)> (
                       TypeNameInvokeProc::template_key_writer<Singleton<Console>, Console> ())
                 : Kovo::Function<void (Kovo::TextWriter<char> &)> (
                       TypeNameInvokeProc::template_key_writer<Singleton<Logger>, Logger> ());
  const auto key = Kovo::String<char>::make (writer.to ());
  const __int64 ret = key.length ();
  if (ret < room)
    std::memcpy (out, &key.get (0), std::size_t (ret + 1));
  return ret;
}

}  // namespace kovo_fixture

#define TYPE_NAME_EXPORT extern "C" __attribute__ ((visibility ("default")))

TYPE_NAME_EXPORT __int64 type_name_lib_a_key (__int64 which, char *out, __int64 room);
TYPE_NAME_EXPORT __int64 type_name_lib_b_key (__int64 which, char *out, __int64 room);
