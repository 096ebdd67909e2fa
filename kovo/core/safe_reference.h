#pragma once
// Reference, the record a holder gives for its value, and SafeReference, the
// one road from that record back to a typed object: the layout is checked first.

#include <cstdint>
#include <type_traits>

#include "kovo/core/dynamic_assert.h"
#include "kovo/core/type_record.h"

namespace Kovo {

// Owns nothing; all four fields are zero in an empty record.
struct Reference {
  unsigned char mConst;
  void *mPointer;
  LENGTH mTypeMid;
  TYPEABI mTypeABI;
};

template <class T>
class SafeReference {
 public:
  // Alignment and size must be T's and a read-only object may only be taken as
  // const; identity and name are carried along but never compared.
  explicit SafeReference (const Reference &that) {
    using BASE = std::remove_const_t<T>;
    bool r1x = that.mPointer != nullptr && (std::is_const_v<T> || that.mConst == 0);
    if (r1x) {
      const TYPEABI r3x = type_abi_of (TYPE_TAG<BASE>);
      r1x = that.mTypeABI.mAlign == r3x.mAlign && that.mTypeABI.mSize == r3x.mSize;
    }
    dynamic_assert (r1x);
    void *r2x = that.mPointer;
    if constexpr (alignof (T) > 1)
      if (LENGTH (reinterpret_cast<std::intptr_t> (r2x)) % LENGTH (alignof (T)) != 0)
        r2x = nullptr;
    dynamic_assert (r2x != nullptr);
    mPointer = static_cast<T *> (r2x);
  }

  T &to () const { return *mPointer; }

 private:
  T *mPointer;
};

}  // namespace Kovo
