#pragma once
// BitSet: a fixed number of bits packed eight to a byte, bit i in byte i / 8
// under the mask 1 << (i % 8). The spare bits of the last byte stay 0.

#include <type_traits>

#include "kovo/array/array.h"
#include "kovo/array/array_iterator.h"
#include "kovo/basic/buffer.h"
#include "kovo/basic/phan_ref.h"

namespace Kovo {

template <class SIZE = ARGC<-2>>
class BitSet;

namespace Private {

// The number of ones in each byte value.
struct BitCountTable {
  unsigned char mCount[256];
};

consteval BitCountTable make_bit_count_table () {
  BitCountTable ret {};
  for (int i = 0; i < 256; i++)
    ret.mCount[i] = static_cast<unsigned char> ((i & 1) + ret.mCount[i / 2]);
  return ret;
}

inline constexpr BitCountTable BIT_COUNT_TABLE = make_bit_count_table ();

// The positions of the set bits, walked with ArrayIterator. It is the bit set
// itself seen through this type (an empty base of it), so the iterator's
// reference designates the bit set and the view costs nothing to hand out.
template <class BITSET>
class BitSetRange {
 public:
  ArrayIterator<const BitSetRange> begin () const { return {*this, bit_set ().first_index ()}; }
  ArrayIterator<const BitSetRange> end () const { return {*this, VAR_NONE}; }

  LENGTH iterator_next (const LENGTH &index) const { return bit_set ().next_index (index); }
  LENGTH iterator_get (const LENGTH &index) const { return index; }

 private:
  const BITSET &bit_set () const { return static_cast<const BITSET &> (*this); }
};

}  // namespace Private

template <class SIZE>
class BitSet : private Kovo::Private::BitSetRange<BitSet<SIZE>> {
  static_assert (SIZE::compile () == -2, "bit sets keep their bits in growable heap storage");

  friend class Kovo::Private::BitSetRange<BitSet>;

 public:
  struct Private {
    // One bit of the set: writable over BitSet, read-only over const BitSet.
    template <class BASE>
    class Bit {
     public:
      Bit (BASE &base, const LENGTH &index) : mBase (base), mIndex (index) {}
      Bit (const Bit &) = default;
      // A proxy is assigned a value, never another proxy: write bool (that).
      Bit &operator= (const Bit &) = delete;

      Bit &operator= (const bool &that)
        requires (!std::is_const_v<BASE>)
      {
        auto &r1x = mBase.to ().mSet[mIndex / 8];
        const auto r2x = static_cast<unsigned char> (1 << (mIndex % 8));
        if (that)
          r1x = static_cast<unsigned char> (r1x | r2x);
        else
          r1x = static_cast<unsigned char> (r1x & ~r2x);
        return *this;
      }

      operator bool () const {
        const auto &r1x = mBase.to ().mSet[mIndex / 8];
        return (r1x & (1 << (mIndex % 8))) != 0;
      }

     private:
      PhanRef<BASE> mBase;
      LENGTH mIndex;
    };

    using ArrayRange = Kovo::Private::BitSetRange<BitSet>;
  };

  BitSet () : mWidth (0) { clear (); }

  explicit BitSet (const LENGTH &width) : mSet (forward_width (width)), mWidth (width) { clear (); }

  BitSet (const BitSet &) = default;
  BitSet (BitSet &&) noexcept = default;
  BitSet &operator= (const BitSet &) = default;
  BitSet &operator= (BitSet &&) noexcept = default;

  // The bytes that hold width bits.
  static LENGTH forward_width (const LENGTH &width) {
    dynamic_assert (width >= 0 && width < VAR32_MAX);
    return (width + 7) / 8;
  }

  void clear () {
    for (LENGTH i = 0; i < mSet.size (); i++)
      mSet[i] = 0;
  }

  // The width; 0 once the storage has been taken away.
  LENGTH size () const {
    if (mSet.size () == 0)
      return 0;
    return mWidth;
  }

  // The number of set bits, one table lookup per byte; spare bits do not count.
  LENGTH length () const {
    LENGTH ret = 0;
    for (LENGTH i = 0; i < mSet.size (); i++)
      ret += Kovo::Private::BIT_COUNT_TABLE.mCount[mSet[i]];
    const LENGTH r1x = size ();
    if (r1x % 8 != 0) {
      const auto r2x = static_cast<unsigned char> (mSet[r1x / 8] & (0xFF << (r1x % 8)));
      ret -= Kovo::Private::BIT_COUNT_TABLE.mCount[r2x];
    }
    return ret;
  }

  typename Private::template Bit<BitSet> get (const LENGTH &index) {
    dynamic_assert (index >= 0 && index < mWidth);
    return {*this, index};
  }

  typename Private::template Bit<const BitSet> get (const LENGTH &index) const {
    dynamic_assert (index >= 0 && index < mWidth);
    return {*this, index};
  }

  // The lowest set bit, or VAR_NONE.
  LENGTH first_index () const {
    const LENGTH r1x = size ();
    if (r1x == 0)
      return VAR_NONE;
    for (LENGTH i = 0; i < r1x; i++)
      if (get (i))
        return i;
    return VAR_NONE;
  }

  // The lowest set bit above index, or VAR_NONE; at or past the last bit there is nothing to test.
  LENGTH next_index (const LENGTH &index) const {
    const LENGTH r1x = index + 1;
    const LENGTH r2x = _MAX_ (r1x, size ());
    if (r1x == r2x)
      return VAR_NONE;
    for (LENGTH i = r1x; i < r2x; i++)
      if (get (i))
        return i;
    return VAR_NONE;
  }

  // The positions of the set bits in ascending order.
  Array<__int64, ARGC<-2>> range () const {
    Array<__int64, ARGC<-2>> ret (length ());
    LENGTH iw = 0;
    for (LENGTH i = first_index (); i != VAR_NONE; i = next_index (i))
      ret[iw++] = i;
    dynamic_assert (iw == ret.length ());
    return ret;
  }

  // The view whose iteration yields the positions of the set bits.
  const typename Private::ArrayRange &positions () const { return *this; }

 private:
  Buffer<unsigned char, ARGC<-2>> mSet;
  LENGTH mWidth;
};

}  // namespace Kovo
