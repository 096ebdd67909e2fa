#pragma once
// Reference, the record a holder gives for its value, and SafeReference, the
// one road from that record back to a typed object: the layout is checked first.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kovo/core/dynamic_assert.h"
#include "kovo/core/type_record.h"

namespace Kovo {

// Owns nothing; all four fields are zero in an empty record. mConst is 1 for an
// object handed out for reading only; any value but 0 is taken as read-only.
struct Reference {
  unsigned char mConst;
  void *mPointer;
  LENGTH mTypeMid;
  TYPEABI mTypeABI;
};

// View holders store whole records and producers outside this module fill them.
static_assert (offsetof (Reference, mPointer) == 8 && offsetof (Reference, mTypeMid) == 16 &&
                   offsetof (Reference, mTypeABI) == 24 && sizeof (Reference) == 48,
               "the record is flag, pointer, identity, layout");

template <class T>
class SafeReference {
 public:
  // Alignment and size must be T's and a read-only object may only be taken as
  // const; identity and name are carried along but never compared. T's record is
  // fetched only for a record that could be taken at all, and a const T is
  // compared as the unqualified type. A 1-aligned T fits at any address.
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
