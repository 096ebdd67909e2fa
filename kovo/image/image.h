#pragma once
// Image<T>: an image whose pixels belong to a codec backend (one matrix of the
// codec library). The handle keeps the backend and a cached, bounds-tested
// view of its pixels, so per-pixel work runs on plain memory; every operation
// that may change the matrix ends by refreshing the view from the backend.

#include <utility>
#include <vector>

#include "kovo/array/array.h"
#include "kovo/array/array_range.h"
#include "kovo/array/string.h"
#include "kovo/basic/any_ref.h"
#include "kovo/basic/buffer.h"
#include "kovo/basic/phan_ref.h"
#include "kovo/basic/unique_ref.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/safe_reference.h"
#include "kovo/core/tags.h"
#include "kovo/extend/strong_ref.h"

// The matrix type of the backend; only the codec file includes its definition.
namespace cv {
class Mat;
}  // namespace cv

namespace Kovo {

template <class T>
class Image {
 public:
  // The writer parameters held by an option: pairs of a codec parameter code and its value.
  using PARAMETER_LIST = std::vector<int>;

  // The backend's pixels as the image addresses them; sizes in pixels.
  struct LAYOUT_PACK {
    T *mAddress;
    LENGTH mCX;
    LENGTH mCY;
    LENGTH mCW;
    LENGTH mCK;
  };

  // The codec backend. Slot order: destructor, layout, native (read-only),
  // native, decode, zero image, encode, file read, file write, keep storage.
  class Abstract : public Interface {
   public:
    virtual LAYOUT_PACK layout () const = 0;
    virtual Reference native () const = 0;
    virtual Reference native () = 0;
    virtual void load_data (const Buffer<unsigned char, ARGC<-2>> &data) = 0;
    virtual void load_data (const LENGTH &cx_, const LENGTH &cy_) = 0;
    virtual void save_data (Buffer<unsigned char, ARGC<-2>> &data, const AnyRef<void> &param) const = 0;
    virtual void load_data_file (const String<char> &file) = 0;
    virtual void save_data_file (const String<char> &file, const AnyRef<void> &param) const = 0;
    virtual void keep_storage () = 0;
  };

  class Private {
   public:
    // Defined by the codec file for the 8-bit pixel types and by the 16-bit
    // codec file for unsigned short; other pixel types define this class for
    // themselves, before their first image is made.
    class Implement;

    // The first subscript of a read-only image: one row of it.
    class RowProxy {
     public:
      RowProxy (const Image &image, const LENGTH &y) : mImage (image), mY (y) {}

      const T &operator[] (const LENGTH &x) const { return mImage.to ().get (x, mY); }

     private:
      PhanRef<const Image> mImage;
      LENGTH mY;
    };

    // Scoped access to the backend's matrix. The view is stale while this
    // lives; when it ends, the image is refreshed from whatever matrix the
    // backend then holds.
    template <class NATIVE>
    class NativeProxy {
     public:
      explicit NativeProxy (Image &image)
          : mKeep ([&image] (PhanRef<Image> &keep) { keep = PhanRef<Image> (image); }, &NativeProxy::close) {}

      NATIVE &to () const {
        dynamic_assert (mKeep.exist ());
        Image &r1x = mKeep.to ().to ();
        return SafeReference<NATIVE> (r1x.mThis.to ().native ()).to ();
      }

     private:
      static void close (PhanRef<Image> &keep) {
        if (keep.exist ())
          keep.to ().update_layout ();
      }

      UniqueRef<PhanRef<Image>> mKeep;
    };
  };

  // A backend with an empty matrix; no pixel is reachable before the first load.
  Image ();

  Image (const Image &) = delete;
  Image &operator= (const Image &) = delete;
  Image (Image &&) = delete;
  Image &operator= (Image &&) = delete;

  // The view is declared after the backend, so it goes first.
  ~Image () noexcept = default;

  // A new zero image of cx x cy pixels; each side below VAR32_MAX, neither 0.
  void load_data (const Array<LENGTH, ARGC<2>> &size_) {
    const LENGTH cx_ = size_[0];
    const LENGTH cy_ = size_[1];
    dynamic_assert (cx_ >= 0 && cx_ < VAR32_MAX);
    dynamic_assert (cy_ >= 0 && cy_ < VAR32_MAX);
    dynamic_assert (cx_ * cy_ > 0);
    refreshed ([&] () { mThis.to ().load_data (cx_, cy_); });
  }

  // The file's image converted to T.
  void load_data_file (const String<char> &file) {
    refreshed ([&] () { mThis.to ().load_data_file (file); });
  }

  // From now on the image keeps the memory of its pixels from one load to the
  // next, for an image that is loaded again and again at one size (a
  // worker's panorama, its faces): a zero image, a file read, a resize into
  // it and a save reuse the memory the image already holds instead of
  // taking new memory from the system each time. The pixels are the same as
  // without it; only a failed load or resize may leave the image without
  // pixels, where an image that does not keep its storage keeps its old ones.
  void keep_storage () {
    mThis.to ().keep_storage ();
    mKeepsStorage = true;
  }

  bool keeps_storage () const { return mKeepsStorage; }

  // The format follows the file's extension; option is empty or holds a PARAMETER_LIST.
  void save_data_file (const String<char> &file, const AnyRef<void> &option) {
    mThis.to ().save_data_file (file, option);
    update_layout ();
  }

  Array<LENGTH, ARGC<2>> width () const { return {mCX, mCY}; }

  // Width, height and row stride in pixels; all 0 for an image without pixels.
  LENGTH cx () const { return mCX; }
  LENGTH cy () const { return mCY; }
  LENGTH cw () const { return mCW; }

  ArrayRange<ARGC<2>> range () const { return ArrayRange<ARGC<2>> (mCX, mCY); }

  // The cached view's layout, for loops that walk rows of pixels.
  LAYOUT_PACK layout () const { return {mImage.size () > 0 ? &mImage.self ()[0] : nullptr, mCX, mCY, mCW, mCK}; }

  T &get (const LENGTH &x, const LENGTH &y) & {
    dynamic_assert (x >= 0 && x < mCX);
    dynamic_assert (y >= 0 && y < mCY);
    dynamic_assert (mImage.size () > 0);
    return mImage.get (mCW * y + mCK + x);
  }

  const T &get (const LENGTH &x, const LENGTH &y) const & {
    dynamic_assert (x >= 0 && x < mCX);
    dynamic_assert (y >= 0 && y < mCY);
    dynamic_assert (mImage.size () > 0);
    return mImage.get (mCW * y + mCK + x);
  }

  T &operator[] (const Array<LENGTH, ARGC<2>> &xy) & { return get (xy[0], xy[1]); }
  const T &operator[] (const Array<LENGTH, ARGC<2>> &xy) const & { return get (xy[0], xy[1]); }

  typename Private::RowProxy operator[] (const LENGTH &y) const & { return typename Private::RowProxy (*this, y); }

  // Row by row, x fastest, each write through get.
  void fill (const T &value) {
    for (LENGTH y = 0; y < mCY; y++)
      for (LENGTH x = 0; x < mCX; x++)
        get (x, y) = value;
  }

  typename Private::template NativeProxy<cv::Mat> native () {
    return typename Private::template NativeProxy<cv::Mat> (*this);
  }

  // Points the view at the backend's pixels and copies their layout; no pixel is copied.
  // A count that does not fit in 64 bits reads as negative and fails the view's size test.
  void update_layout () {
    const LAYOUT_PACK r1x = mThis.to ().layout ();
    LENGTH r2x = 0;
    if (__builtin_mul_overflow (r1x.mCW, r1x.mCY, &r2x) || __builtin_add_overflow (r2x, r1x.mCK, &r2x))
      r2x = VAR_NONE;
    // A matrix header without pixel memory shows no pixels.
    if (r1x.mAddress == nullptr && r2x > 0)
      r2x = 0;
    Buffer<T, ARGC<-5>> r3x;
    if (r2x != 0)
      r3x = Buffer<T, ARGC<-5>> (ARGVP0, reinterpret_cast<T (*)[]> (r1x.mAddress), r2x);
    mImage = std::move (r3x);
    mCX = r1x.mCX;
    mCY = r1x.mCY;
    mCW = r1x.mCW;
    mCK = r1x.mCK;
  }

  // The backend, created by the constructor and never replaced.
  StrongRef<Abstract> mThis;

 private:
  // The view follows the backend's matrix also when the load fails: a kept
  // image gives its old pixels up before it loads.
  template <class LOAD>
  void refreshed (const LOAD &load) {
    try {
      load ();
    } catch (...) {
      update_layout ();
      throw;
    }
    update_layout ();
  }

  bool mKeepsStorage = false;
  Buffer<T, ARGC<-5>> mImage;
  LENGTH mCX = 0;
  LENGTH mCY = 0;
  LENGTH mCW = 0;
  LENGTH mCK = 0;
};

}  // namespace Kovo

#include "kovo/image/image_codec.h"

namespace Kovo {

template <class T>
inline Image<T>::Image () : mThis (StrongRef<typename Private::Implement>::make ().upcast (TYPE_TAG<Abstract>)) {}

}  // namespace Kovo
