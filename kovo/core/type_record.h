#pragma once
// Run-time type records: identity and layout of a type whose static type is gone.
// Any type has them: nothing is listed by hand, Class<T> is made for whatever
// T a holder or a downcast names (node types, closures, packs, interfaces).

#include <cstdint>
#include <type_traits>

#include "kovo/core/tags.h"

namespace Kovo {

// The layout record of a type. The name points to static text of the module
// that is never freed; nothing reads it, types are told apart by identity.
struct TYPEABI {
  LENGTH mAlign;
  LENGTH mSize;
  const char *mName;
};

class TypeInfo : private Interface {
 public:
  virtual LENGTH type_mid () const = 0;
  virtual TYPEABI type_abi () const = 0;
};

template <class T>
class Class;

// The tag form of the query; a constant of the program for every T.
template <class T>
constexpr TYPEABI type_abi_of (void (&)(const ARGV<T> &)) noexcept;

namespace Private {

// One object per type; its address is the type's identity. T may still be
// incomplete here: identities are asked for while a class is being declared.
template <class T>
struct TypeAnchor {
  static constexpr char mAnchor = 0;
};

template <LENGTH N>
struct TypeNameText {
  char mText[N];
};

template <LENGTH N>
constexpr TypeNameText<N> type_name_text (const char (&text)[N]) {
  TypeNameText<N> ret {};
  for (LENGTH i = 0; i < N; i++)
    ret.mText[i] = text[i];
  return ret;
}

// T's name storage: exactly as long as its text, filled when the program is
// built (so no query waits or locks), one array per type in the module.
template <class T>
struct TypeName {
  static constexpr auto mName = type_name_text (Class<T>::type_abi_text ());
};

}  // namespace Private

template <class T>
class Class final : public TypeInfo {
  // A const type has no record of its own: the unqualified type's serves.
  using BASE = std::remove_cv_t<T>;

 public:
  // The identity without a record object or a virtual call.
  static LENGTH mid () noexcept {
    return LENGTH (reinterpret_cast<std::intptr_t> (&Private::TypeAnchor<BASE>::mAnchor));
  }

  LENGTH type_mid () const noexcept override { return mid (); }

  // The slot form: the same record as the tag form, name pointer included.
  TYPEABI type_abi () const noexcept override { return type_abi_of (TYPE_TAG<T>); }

 private:
  friend struct Private::TypeName<T>;

  // The name text is this compiler's signature of this function, written for T.
  static constexpr const auto &type_abi_text () noexcept { return __PRETTY_FUNCTION__; }
};

template <class T>
constexpr TYPEABI type_abi_of (void (&)(const ARGV<T> &)) noexcept {
  using BASE = std::remove_cv_t<T>;
  return {LENGTH (alignof (BASE)), LENGTH (sizeof (BASE)), Private::TypeName<BASE>::mName.mText};
}

}  // namespace Kovo
