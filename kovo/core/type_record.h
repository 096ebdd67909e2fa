#pragma once
// Run-time type records: identity and layout of a type whose static type is gone.

#include "kovo/core/tags.h"

namespace Kovo {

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

namespace Private {
// One object per type; its address is the type's identity.
template <class T>
struct TypeAnchor {
  static constexpr char mAnchor = 0;
};
}  // namespace Private

template <class T>
class Class final : public TypeInfo {
 public:
  // The identity without a record object or a virtual call.
  static LENGTH mid () { return LENGTH (reinterpret_cast<std::intptr_t> (&Private::TypeAnchor<T>::mAnchor)); }

  LENGTH type_mid () const override { return mid (); }

  // The name is this function's own signature, a static text of the module.
  TYPEABI type_abi () const override { return {LENGTH (alignof (T)), LENGTH (sizeof (T)), __PRETTY_FUNCTION__}; }
};

template <class T>
inline TYPEABI type_abi_of (void (&)(const ARGV<T> &)) {
  return Class<T> ().Class<T>::type_abi ();
}

}  // namespace Kovo
