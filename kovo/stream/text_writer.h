#pragma once
// TextWriter<T>: appends characters to a fixed room that its caller provides,
// never growing it; every character checks for room first, and the text is
// handed out as a view over the caller's own characters.
//
// Copies of a writer share one attribute pack (HEAP_PACK): the caller's heap
// buffer, when the writer was made over one, which the pack keeps alive, and
// the escape table. The copies write into the same characters, each at its own
// position. Line ends and the end of text are written on a copy first, so a
// writer that lacks the room for them does not move.

#include <cstring>
#include <type_traits>
#include <utility>

#include "kovo/array/deque.h"
#include "kovo/array/hash_set.h"
#include "kovo/array/string.h"
#include "kovo/basic/buffer.h"
#include "kovo/basic/shared_ref.h"
#include "kovo/core/exception.h"
#include "kovo/math/math_proc.h"
#include "kovo/stream/manipulators.h"
#include "kovo/stream/number_text.h"

namespace Kovo {

template <class T>
class TextWriter {
 public:
  class Private {
   public:
    // The escape attribute, the counterpart of the text reader's: a character
    // in the set is written as a backslash and its replacement. Writers start
    // with it off and empty, and so write every character unchanged.
    struct Attribute {
      bool mEscapeFlag = false;
      Deque<T> mEscapeList;
      HashSet<T> mEscapeMappingSet;

      const T &convert_escape_w (const T &item) const {
        const LENGTH ix = mEscapeMappingSet.map (item);
        dynamic_assert (ix != VAR_NONE);
        return mEscapeList.get (ix);
      }
    };
  };

  struct HEAP_PACK {
    HEAP_PACK () = default;
    explicit HEAP_PACK (const SharedRef<Buffer<T, ARGC<-1>>> &stream) : mStreamRef (stream) {}

    // Empty for a writer made over a plain view.
    SharedRef<Buffer<T, ARGC<-1>>> mStreamRef;
    typename Private::Attribute mAttribute;
  };

  // An object that writes itself into a writer.
  class Binder : public Interface {
   public:
    virtual void friend_write (TextWriter &writer) const = 0;
  };


  // The room is the view's characters; the writer takes the view over.
  explicit TextWriter (Buffer<T, ARGC<-5>> &&stream)
      : mHeap (SharedRef<HEAP_PACK>::make ()), mStream (std::move (stream)), mRead (0), mWrite (0) {}

  // The room is the whole heap buffer, kept alive by the pack.
  explicit TextWriter (const SharedRef<Buffer<T, ARGC<-1>>> &stream)
      : mHeap (SharedRef<HEAP_PACK>::make (stream)), mStream (whole_view (stream.to ())), mRead (0), mWrite (0) {}

  TextWriter (const TextWriter &that)
      : mHeap (that.mHeap),
        mStream (ARGVP0, &that.mStream.self (), that.mStream.size ()),
        mRead (that.mRead),
        mWrite (that.mWrite) {}

  TextWriter &operator= (TextWriter &&that) noexcept {
    if (&that == this)
      return *this;
    mHeap = std::move (that.mHeap);
    std::swap (mStream, that.mStream);
    mRead = that.mRead;
    mWrite = that.mWrite;
    return *this;
  }

  LENGTH size () const { return mStream.size (); }
  LENGTH length () const { return size () > 0 ? mWrite - mRead : 0; }

  // The shared escape table; the writers of this system leave it off.
  typename Private::Attribute &attribute () const { return mHeap.to ().mAttribute; }

  void write (const T &item) { write_item (attribute (), item); }

  // The characters before the first NUL; a string without NUL writes nothing and fails.
  template <class SIZE>
  void write (const String<T, SIZE> &item) {
    const LENGTH r1x = item.length ();
    dynamic_assert (r1x >= 0 && r1x < VAR32_MAX);
    if (r1x == 0)
      return;
    const auto r2x = item.raw ();
    write_items (r2x.self (), r1x);
  }

  void write (const Buffer<T, ARGC<-4>> &item) { write_items (item.self (), item.size ()); }

  void write (void (&)(const ARGV<ARGVP<ARGC<3>>> &)) {
    TextWriter rax (*this);
    // At least one character of room stays after the line end.
    dynamic_assert (rax.length () + 2 < rax.size ());
    rax.write (T (13));
    rax.write (T (10));
    *this = std::move (rax);
  }

  void write (void (&)(const ARGV<ARGVP<ARGC<4>>> &)) {
    TextWriter rax (*this);
    rax.write (T (0));
    *this = std::move (rax);
  }

  void write (const __int64 &item) {
    T r1x[NumberText<T>::INTEGER_ROOM];
    const T *const r2x = NumberText<T>::write_before (item, r1x + NumberText<T>::INTEGER_ROOM);
    write_items (r2x, LENGTH (r1x + NumberText<T>::INTEGER_ROOM - r2x));
  }

  void write (const double &item) { write_real<13> (item); }

  void write (const float &item)
    requires (std::is_same_v<T, unsigned char>)
  {
    write_real<6> (double (item));
  }

  TextWriter &operator<< (const Plain<T> &item) {
    write_items (item.self (), item.size ());
    return *this;
  }

  TextWriter &operator<< (const Binder &item) {
    item.friend_write (*this);
    return *this;
  }

  TextWriter &operator<< (const __int64 &item) {
    write (item);
    return *this;
  }

  // The next len characters of the room, counted as written at once, for
  // the caller to fill before the text is read: a stretch that several
  // threads fill side by side. Only with escaping off, and only where they
  // fit; the writer does not move otherwise.
  T *append_room (const LENGTH &len) {
    dynamic_assert (!attribute ().mEscapeFlag);
    dynamic_assert (len >= 0 && len <= mStream.size () - mWrite);
    if (len == 0)
      return nullptr;
    T *const ret = &mStream.self ()[mWrite];
    mWrite += len;
    return ret;
  }

  // The characters stay in the array until they are overwritten.
  void reset () {
    mRead = 0;
    mWrite = 0;
  }

  Buffer<T, ARGC<-4>> raw () const {
    dynamic_assert (size () > 0);
    return Buffer<T, ARGC<-4>> (ARGVP0, &mStream.self (), length ());
  }

  static void compute_write_number (const __int64 &item, const Buffer<T, ARGC<-5>> &out, LENGTH &pos) {
    NumberText<T>::compute_write_number (item, out, pos);
  }

  static void compute_write_number (const double &item, const LENGTH &precision, const Buffer<T, ARGC<-5>> &out,
                                    LENGTH &pos) {
    NumberText<T>::compute_write_number (item, precision, out, pos);
  }

 private:
  static Buffer<T, ARGC<-5>> whole_view (Buffer<T, ARGC<-1>> &stream) {
    return Buffer<T, ARGC<-5>> (ARGVP0, &stream.self (), stream.size ());
  }

  // The replacement is looked up before anything is stored, so a failed lookup
  // leaves the writer at its last completed write.
  void write_item (const typename Private::Attribute &attribute_, const T &item) {
    if (attribute_.mEscapeFlag && attribute_.mEscapeMappingSet.find (item) != VAR_NONE) {
      dynamic_assert (mWrite + 1 < mStream.size ());
      const T r1x = attribute_.convert_escape_w (item);
      mStream.self ()[mWrite] = T ('\\');
      mStream.self ()[mWrite + 1] = r1x;
      mWrite += 2;
      return;
    }
    dynamic_assert (mWrite < mStream.size ());
    mStream.self ()[mWrite] = item;
    mWrite++;
  }

  // The characters in order. With escaping off and room for all of them they
  // are moved in one step, which stores what the writes one by one would.
  void write_items (const T *items, const LENGTH &len) {
    const auto &r1x = attribute ();
    if (!r1x.mEscapeFlag && len <= mStream.size () - mWrite) {
      if (len > 0)
        std::memmove (&mStream.self ()[mWrite], items, std::size_t (len) * sizeof (T));
      mWrite += len;
      return;
    }
    for (LENGTH i = 0; i < len; i++)
      write_item (r1x, items[i]);
  }

  // Infinities and NaNs are named; the sign of a NaN is not shown.
  template <LENGTH PRECISION>
  void write_real (const double &item) {
    static_assert (PRECISION <= NumberText<T>::REAL_PRECISION_LIMIT, "the text has its room");
    T r1x[NumberText<T>::REAL_ROOM];
    const T *const r2x = NumberText<T>::write_before (item, PRECISION, r1x + NumberText<T>::REAL_ROOM);
    write_items (r2x, LENGTH (r1x + NumberText<T>::REAL_ROOM - r2x));
  }

  SharedRef<HEAP_PACK> mHeap;
  Buffer<T, ARGC<-5>> mStream;
  LENGTH mRead;
  LENGTH mWrite;
};

}  // namespace Kovo
