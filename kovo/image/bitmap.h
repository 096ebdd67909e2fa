#pragma once
// Bitmap<T>: a width x height grid of T in main memory, with a row stride and
// a leading offset. Element (x, y) is storage item y * stride + offset + x.
// Copies share one storage pack; moving hands the pack over.

#include <utility>

#include "kovo/array/array.h"
#include "kovo/array/array_range.h"
#include "kovo/basic/buffer.h"
#include "kovo/basic/shared_ref.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/tags.h"

namespace Kovo {

template <class T>
class Bitmap {
  // The framework heap hands out blocks aligned to 16 and no more.
  static_assert (alignof (T) <= 16, "a bitmap element is aligned to at most 16");

 public:
  // The block every copy of one bitmap shares; the bitmap's sizes cache its own.
  struct HEAP_PACK {
    SharedRef<Buffer<T, ARGC<-1>>> mBuffer;
    LENGTH mCX;
    LENGTH mCY;
    LENGTH mCW;
    LENGTH mCK;
    LENGTH mSize;
  };

  // Where the elements are and how they are laid out, for loops that walk rows.
  struct LAYOUT_PACK {
    T *mAddress;
    LENGTH mCX;
    LENGTH mCY;
    LENGTH mCW;
    LENGTH mCK;
  };

  Bitmap () = default;

  // cw * cy + ck value-initialised elements. The stride is bounded by the
  // width test alone; the element count is computed exactly, and one that
  // does not fit in 64 bits is refused before anything is allocated.
  Bitmap (const LENGTH &cx_, const LENGTH &cy_, const LENGTH &cw_, const LENGTH &ck_) {
    dynamic_assert (cx_ >= 0);
    dynamic_assert (cy_ >= 0);
    dynamic_assert (cx_ <= cw_);
    dynamic_assert (ck_ >= 0);
    LENGTH r1x = 0;
    if (__builtin_mul_overflow (cw_, cy_, &r1x) || __builtin_add_overflow (r1x, ck_, &r1x))
      r1x = VAR_NONE;
    dynamic_assert (r1x >= 0);
    SharedRef<HEAP_PACK> r2x = SharedRef<HEAP_PACK>::make ();
    HEAP_PACK &r3x = r2x.to ();
    r3x.mBuffer = SharedRef<Buffer<T, ARGC<-1>>>::make (r1x);
    r3x.mCX = cx_;
    r3x.mCY = cy_;
    r3x.mCW = cw_;
    r3x.mCK = ck_;
    r3x.mSize = r1x;
    Buffer<T, ARGC<-1>> &r4x = r3x.mBuffer.to ();
    mBitmap = Buffer<T, ARGC<-5>> (ARGVP0, &r4x.self (), r4x.size ());
    mHeap = std::move (r2x);
    update_layout ();
  }

  Bitmap (const Bitmap &) = delete;
  Bitmap &operator= (const Bitmap &) = delete;

  // The source is left without storage and with all sizes 0, so any access to it fails.
  Bitmap (Bitmap &&that) noexcept { take (that); }

  Bitmap &operator= (Bitmap &&that) noexcept {
    if (&that == this)
      return *this;
    mBitmap = Buffer<T, ARGC<-5>> ();
    take (that);
    return *this;
  }

  // The view is declared after the pack, so it goes first; the last pack
  // release frees the storage.
  ~Bitmap () noexcept = default;

  // A second bitmap on the same storage: a write through either is seen by both.
  Bitmap copy () const {
    Bitmap ret;
    ret.mHeap = mHeap;
    ret.mBitmap = Buffer<T, ARGC<-5>> (ARGVP0, &mBitmap.self (), mBitmap.size ());
    ret.mCX = mCX;
    ret.mCY = mCY;
    ret.mCW = mCW;
    ret.mCK = mCK;
    return ret;
  }

  void update_layout () {
    if (!mHeap.exist ()) {
      mCX = 0;
      mCY = 0;
      mCW = 0;
      mCK = 0;
      return;
    }
    const HEAP_PACK &r1x = mHeap.to ();
    mCX = r1x.mCX;
    mCY = r1x.mCY;
    mCW = r1x.mCW;
    mCK = r1x.mCK;
  }

  // Elements in storage, the stride gaps and the leading offset included.
  LENGTH size () const { return mBitmap.size (); }

  Array<LENGTH, ARGC<2>> width () const { return {mCX, mCY}; }

  // The row stride; 0 for a bitmap without storage.
  LENGTH cw () const { return mCW; }

  ArrayRange<ARGC<2>> range () const { return ArrayRange<ARGC<2>> (mCX, mCY); }

  LAYOUT_PACK layout () const { return {mBitmap.size () > 0 ? &mBitmap.self ()[0] : nullptr, mCX, mCY, mCW, mCK}; }

  T &get (const LENGTH &x, const LENGTH &y) & {
    dynamic_assert (x >= 0 && x < mCX);
    dynamic_assert (y >= 0 && y < mCY);
    return mBitmap.get (y * mCW + mCK + x);
  }

  const T &get (const LENGTH &x, const LENGTH &y) const & {
    dynamic_assert (x >= 0 && x < mCX);
    dynamic_assert (y >= 0 && y < mCY);
    return mBitmap.get (y * mCW + mCK + x);
  }

  T &operator[] (const Array<LENGTH, ARGC<2>> &xy) & { return get (xy[0], xy[1]); }
  const T &operator[] (const Array<LENGTH, ARGC<2>> &xy) const & { return get (xy[0], xy[1]); }

  // Row by row, x fastest; the stride gap and the leading offset are not written.
  void fill (const T &value) {
    for (LENGTH y = 0; y < mCY; y++)
      for (LENGTH x = 0; x < mCX; x++)
        get (x, y) = value;
  }

 private:
  void take (Bitmap &that) noexcept {
    mHeap = std::move (that.mHeap);
    mBitmap = std::move (that.mBitmap);
    mCX = std::exchange (that.mCX, 0);
    mCY = std::exchange (that.mCY, 0);
    mCW = std::exchange (that.mCW, 0);
    mCK = std::exchange (that.mCK, 0);
  }

  SharedRef<HEAP_PACK> mHeap;
  Buffer<T, ARGC<-5>> mBitmap;
  LENGTH mCX = 0;
  LENGTH mCY = 0;
  LENGTH mCW = 0;
  LENGTH mCK = 0;
};

}  // namespace Kovo
