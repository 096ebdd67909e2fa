#pragma once
// The order of the items of the keyed sets.

#include <concepts>
#include <type_traits>

#include "kovo/core/tags.h"

namespace Kovo {

namespace Private {

template <class T>
concept HasCompare = requires (const T &a, const T &b) {
  { a.compare (b) } -> std::convertible_to<LENGTH>;
};

// Three-way order of keyed-set items: negative, zero or positive. Enumerations
// order as signed 64-bit numbers, arithmetic types and arrays by their own
// less-than, and types with a compare member (strings) by that member.
template <class T>
inline LENGTH item_order (const T &a, const T &b) {
  if constexpr (HasCompare<T>) {
    return LENGTH (a.compare (b));
  } else if constexpr (std::is_enum_v<T>) {
    const auto r1x = LENGTH (a);
    const auto r2x = LENGTH (b);
    return LENGTH (r2x < r1x) - LENGTH (r1x < r2x);
  } else {
    return LENGTH (b < a) - LENGTH (a < b);
  }
}

template <class T>
inline bool item_less (const T &a, const T &b) {
  if constexpr (HasCompare<T> || std::is_enum_v<T>)
    return item_order (a, b) < 0;
  else
    return a < b;
}

}  // namespace Private

}  // namespace Kovo
