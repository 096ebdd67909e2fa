/*
 * Wraps a Buffer as a sequence with indexing, iteration, equality and ordering. The sign of
 * SIZE::compile () selects the constructors: a positive size takes a value list, a negative one a
 * run-time length. Range-for loops go through ArrayIterator, which calls back into iterator_next
 * and iterator_get. The body of make stands below the class, after the include of the ArrayRange
 * that it walks.
 */
#pragma once
// Array<T, ARGC<N>>: N values inline (N > 0) or on the heap (N = -2).

#include <initializer_list>

#include "kovo/array/array_iterator.h"
#include "kovo/basic/buffer.h"

namespace Kovo {

template <class T, class SIZE>
class Array {
 public:
  Array () = default;

  explicit Array (const LENGTH &len)
    requires (SIZE::compile () < 0)
      : mArray (len) {}

  // A list written at the call site; it must give exactly N values.
  Array (const std::initializer_list<T> &that)
    requires (SIZE::compile () > 0)
      : mArray (LENGTH (that.size ())) {
    // Checked before anything is copied: with N = 3, a list of two values fails here.
    dynamic_assert (size () == LENGTH (that.size ()));
    LENGTH iw = 0;
    for (const auto &i : that)
      mArray.get (iw++) = i;
    dynamic_assert (iw == mArray.size ());
  }

  // lb, lb + 1, ..., rb - 1; empty when rb <= lb.
  template <class LB, class RB>
  static Array make (const LB &lb, const RB &rb);

  LENGTH size () const { return mArray.size (); }
  LENGTH length () const { return mArray.size (); }

  T &operator[] (const LENGTH &index) & { return mArray.get (index); }
  const T &operator[] (const LENGTH &index) const & { return mArray.get (index); }

  // Returns a reference to an array of unknown bound; the type carries no length, so callers have
  // to take it from size ().
  T (&self ())[] { return mArray.self (); }
  const T (&self () const)[] { return mArray.self (); }

  ArrayIterator<Array> begin () { return {*this, 0}; }
  ArrayIterator<Array> end () { return {*this, size ()}; }
  ArrayIterator<const Array> begin () const { return {*this, 0}; }
  ArrayIterator<const Array> end () const { return {*this, size ()}; }

  LENGTH iterator_next (const LENGTH &index) const { return index + 1; }
  T &iterator_get (const LENGTH &index) { return mArray.get (index); }
  const T &iterator_get (const LENGTH &index) const { return mArray.get (index); }

  // Element-wise equality and lexicographic order, the first difference deciding.
  friend bool operator== (const Array &a, const Array &b) {
    if (a.size () != b.size ())
      return false;
    for (LENGTH i = 0; i < a.size (); i++)
      if (!(a.mArray.get (i) == b.mArray.get (i)))
        return false;
    return true;
  }

  // Needs only < on the elements, asked both ways. {1, 3} is not below {1, 2, 9}, since index 1
  // decides; {1, 2} is below {1, 2, 0}, since the common part is equal and the shorter comes
  // first.
  friend bool operator< (const Array &a, const Array &b) {
    const LENGTH n = _MIN_ (a.size (), b.size ());
    for (LENGTH i = 0; i < n; i++) {
      if (a.mArray.get (i) < b.mArray.get (i))
        return true;
      if (b.mArray.get (i) < a.mArray.get (i))
        return false;
    }
    return a.size () < b.size ();
  }

 private:
  Buffer<T, SIZE> mArray;
};

}  // namespace Kovo

#include "kovo/array/array_range.h"

namespace Kovo {

template <class T, class SIZE>
template <class LB, class RB>
inline Array<T, SIZE> Array<T, SIZE>::make (const LB &lb, const RB &rb) {
  static_assert (SIZE::compile () == -2, "make builds heap arrays");
  // make (2, 5) gives a range of size 3, and the loop writes 2, 3, 4 and leaves iw at 3, which the
  // check below confirms.
  const ArrayRange<ARGC<1>> range {LENGTH (lb), LENGTH (rb)};
  Array ret (range.size ());
  LENGTH iw = 0;
  for (const LENGTH i : range)
    ret[iw++] = T (i);
  dynamic_assert (iw == ret.size ());
  return ret;
}

}  // namespace Kovo
