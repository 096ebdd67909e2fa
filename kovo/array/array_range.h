#pragma once
// Index ranges: ARGC<1> an interval [lb, end), ARGC<2> a width x height grid
// walked with x fastest, carrying the coordinates beside one linear counter.

#include "kovo/array/array_iterator.h"
#include "kovo/basic/buffer.h"

namespace Kovo {

template <class SIZE>
class ArrayRange;

template <class T, class SIZE>
class Array;

template <>
class ArrayRange<ARGC<1>> {
 public:
  ArrayRange (const LENGTH &lb, const LENGTH &rb) : mLB (lb), mRB (_MAX_ (lb, rb)) {}

  LENGTH size () const { return mRB - mLB; }

  ArrayIterator<const ArrayRange> begin () const { return {*this, mLB}; }
  ArrayIterator<const ArrayRange> end () const { return {*this, mRB}; }

  LENGTH iterator_next (const LENGTH &index) const { return index + 1; }
  LENGTH iterator_get (const LENGTH &index) const { return index; }

 private:
  LENGTH mLB;
  LENGTH mRB;
};

template <>
class ArrayRange<ARGC<2>> {
 public:
  ArrayRange (const LENGTH &width, const LENGTH &height) : mWidth (width), mHeight (height), mSize (width * height) {}

  LENGTH width () const { return mWidth; }
  LENGTH height () const { return mHeight; }
  LENGTH size () const { return mSize; }

  class Iterator;
  Iterator begin () const;
  Iterator end () const;

 private:
  LENGTH mWidth;
  LENGTH mHeight;
  LENGTH mSize;
};

// The 2-D iterator yields (x, y); it advances a counter and the pair, never dividing.
class ArrayRange<ARGC<2>>::Iterator {
 public:
  Iterator (const ArrayRange &base, const LENGTH &index) : mBase (base), mIndex (index), mX (0), mY (0) {}

  Array<LENGTH, ARGC<2>> operator* () const;

  Iterator &operator++ () {
    mIndex++;
    mX++;
    if (mX >= mBase.to ().width ()) {
      mY++;
      mX = 0;
    }
    return *this;
  }

  bool operator!= (const Iterator &that) const { return mIndex != that.mIndex; }
  bool operator== (const Iterator &that) const { return mIndex == that.mIndex; }

 private:
  PhanRef<const ArrayRange> mBase;
  LENGTH mIndex;
  LENGTH mX;
  LENGTH mY;
};

inline ArrayRange<ARGC<2>>::Iterator ArrayRange<ARGC<2>>::begin () const { return {*this, 0}; }
inline ArrayRange<ARGC<2>>::Iterator ArrayRange<ARGC<2>>::end () const { return {*this, mSize}; }

}  // namespace Kovo

#include "kovo/array/array.h"

namespace Kovo {

inline Array<LENGTH, ARGC<2>> ArrayRange<ARGC<2>>::Iterator::operator* () const { return {mX, mY}; }

}  // namespace Kovo
