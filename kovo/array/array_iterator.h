#pragma once
// ArrayIterator: the one iterator shape of the framework. The iterated object
// supplies iterator_next (position) and iterator_get (position); the end is a
// position like any other, and the loop test compares positions only.

#include "kovo/basic/phan_ref.h"

namespace Kovo {

template <class BASE>
class ArrayIterator {
 public:
  ArrayIterator (BASE &base, const LENGTH &index) : mBase (base), mIndex (index) {}

  decltype (auto) operator* () const { return mBase.to ().iterator_get (mIndex); }

  ArrayIterator &operator++ () {
    mIndex = mBase.to ().iterator_next (mIndex);
    return *this;
  }

  bool operator!= (const ArrayIterator &that) const { return mIndex != that.mIndex; }
  bool operator== (const ArrayIterator &that) const { return mIndex == that.mIndex; }

  const LENGTH &index () const { return mIndex; }

 private:
  PhanRef<BASE> mBase;
  LENGTH mIndex;
};

}  // namespace Kovo
