#pragma once
// Compile-time tags: numbers, types and overload choices carried as types.

#include <cstdint>

// The signed 64-bit integer of the whole system.
using __int64 = std::int64_t;

namespace Kovo {

using LENGTH = __int64;

// The framework's enumeration type: options, node kinds.
using EFLAG = __int64;

inline constexpr LENGTH VAR_NONE = -1;
inline constexpr LENGTH VAR_USED = -2;
inline constexpr LENGTH VAR32_MAX = 2147483647;

// A signed 64-bit constant carried as a type: sizes, storage kinds, variant numbers.
template <LENGTH N>
struct ARGC {
  static constexpr LENGTH compile () { return N; }
};

// A type carried as a tag; operations take `void (&)(const ARGV<T> &)`.
template <class T>
struct ARGV {};

// An overload-variant number, used wrapped as ARGV<ARGVP<ARGC<n>>>.
template <class N>
struct ARGVP {};

// The tag function that carries a type; it is passed, never called.
template <class T>
inline void TYPE_TAG (const ARGV<T> &) {}

// The tag object that selects the view constructors of a buffer.
inline constexpr ARGV<ARGVP<ARGC<0>>> ARGVP0 {};

// Base-class selector: a template instantiated over SPECIALIZATION<T, flags...>
// supplies the members that depend on a capability of T.
template <class T, class... FLAGS>
struct SPECIALIZATION {};

// Raw, unconstructed storage of exactly one T.
template <class T>
struct TEMP {
  alignas (T) unsigned char mStorage[sizeof (T)];
};

// A plain pair record.
template <class A, class B>
struct PACK {
  A m1st;
  B m2nd;
};

template <class T>
struct SIZE_OF_TYPE : ARGC<LENGTH (sizeof (T))> {};

template <class T>
struct ALIGN_OF_TYPE : ARGC<LENGTH (alignof (T))> {};

// The longest NUL-terminated text a string is built from.
using DEFAULT_HUGESTRING_SIZE = ARGC<8388607>;
// The deepest nesting the JSON and XML recursion counters admit.
using DEFAULT_RECURSIVE_SIZE = ARGC<256>;

template <class T>
constexpr T _ABS_ (const T &value) {
  return value < T (0) ? -value : value;
}

template <class T>
constexpr const T &_MAX_ (const T &a, const T &b) {
  return a < b ? b : a;
}

template <class T>
constexpr const T &_MIN_ (const T &a, const T &b) {
  return b < a ? b : a;
}

// Root of every polymorphic class of the framework and the product.
class Interface {
 public:
  Interface () = default;
  Interface (const Interface &) = default;
  Interface &operator= (const Interface &) = default;
  virtual ~Interface () = default;
};

}  // namespace Kovo
