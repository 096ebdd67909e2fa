#pragma once
// Buffer<T, ARGC<k>>: the one element store of the framework.
//   k > 0  N elements inline           -1  heap block of fixed length
//   -2     heap block, grown by replacement    -4 read-only view    -5 writable view

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "kovo/basic/global_heap.h"
#include "kovo/basic/in_place.h"

namespace Kovo {

template <class T, class SIZE>
class Buffer;

// The tag of the heap buffer's constructor that leaves its elements' bytes
// unset: for element types that copy as bytes and build without code, where
// the caller writes every element before anything reads it. A large block is
// then neither filled nor touched before its use.
struct UNSET_ELEMENTS_TAG {};
inline constexpr UNSET_ELEMENTS_TAG UNSET_ELEMENTS {};

namespace Private {

// A reference to an unbounded array; an empty store yields one over a
// properly aligned placeholder, never over null.
template <class T>
inline T (&array_of (T *pointer))[] {
  alignas (T) static unsigned char sPlaceholder[sizeof (T)];
  T *ret = pointer;
  if (ret == nullptr) {
    ret = reinterpret_cast<T *> (sPlaceholder);
    // The placeholder is only ever passed with length 0; hiding where the
    // pointer comes from keeps the optimiser from sizing later reads by it.
    __asm__ ("" : "+r"(ret));
  }
  return *reinterpret_cast<T (*)[]> (ret);
}

template <class T>
inline constexpr bool is_copyable_v = std::is_copy_constructible_v<T> && std::is_copy_assignable_v<T>;

// The heap owner of both heap kinds' elements, a holder kind of its own.
template <class T>
class BufferHolder : public Interface {
 public:
  // Destroys every element, frees their storage and leaves the owner holding nothing.
  virtual void free_elements () noexcept = 0;
  // The owner's destructor, then its own block.
  virtual void destroy () noexcept = 0;
};

// The owner sits at the front of the block that also holds the elements, so a
// buffer costs one block. Every field is a plain word, so its destructor
// releases nothing; the block goes with the owner.
template <class T>
class BufferPureHolder final : public BufferHolder<T> {
 public:
  BufferPureHolder (T *elements, const LENGTH &size) : mElements (elements), mSize (size) {}

  // Index order; the element address is read afresh for each element.
  void free_elements () noexcept override {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      const LENGTH r1x = mSize < 1 ? 0 : mSize;
      for (LENGTH i = 0; i < r1x; i++)
        std::launder (mElements + i)->~T ();
    }
    mElements = nullptr;
    mSize = 0;
  }

  void destroy () noexcept override { destroy_holder (this); }

  // The slots of T that the owner takes at the front of its block; the
  // elements follow, aligned as T since the block is an array of T.
  static constexpr LENGTH HEAD = LENGTH ((sizeof (BufferPureHolder) + sizeof (TEMP<T>) - 1) / sizeof (TEMP<T>));

 private:
  T *mElements;
  LENGTH mSize;
};

// The fields and the construction protocol shared by both heap kinds.
template <class T>
class HeapBuffer {
 public:
  using Holder = BufferHolder<T>;

  HeapBuffer () = default;
  HeapBuffer (const HeapBuffer &) = delete;
  HeapBuffer &operator= (const HeapBuffer &) = delete;
  HeapBuffer (HeapBuffer &&that) noexcept { swap (that); }
  ~HeapBuffer () noexcept { release (); }

  LENGTH size () const { return mSize; }
  T (&self ())[] { return array_of (mBuffer); }
  const T (&self () const)[] { return array_of<const T> (mBuffer); }

 protected:
  // len value-initialised elements, or copies of src when given, or (unset,
  // for the element types that copy as bytes) elements whose bytes are left as
  // the block has them. Elements are built in index order under a guard that,
  // should a later element or the owner fail, destroys those built from the
  // last down before the block goes.
  void construct (const LENGTH &len, const T *src, const bool &unset = false) {
    using PURE = BufferPureHolder<T>;
    static_assert (alignof (PURE) <= 16, "the owner sits at the front of a heap block");
    // A length past the largest one saturates: the block size check then fails as for len itself.
    LENGTH r3x = 0;
    if (__builtin_add_overflow (len, PURE::HEAD, &r3x))
      r3x = LENGTH (~std::uint64_t (0) >> 1);
    auto r1x = GlobalHeap::alloc (TYPE_TAG<TEMP<T>>, r3x);
    ConstructionGuard<T> r2x (r1x, PURE::HEAD);
    T *const elements = reinterpret_cast<T *> (r1x.to () + PURE::HEAD);
    if constexpr (std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>) {
      if (src != nullptr)
        std::memcpy (static_cast<void *> (elements), src, std::size_t (len) * sizeof (T));
      else if (!unset)
        std::memset (static_cast<void *> (elements), 0, std::size_t (len) * sizeof (T));
      r2x.set_built (len);
    } else {
      for (LENGTH i = 0; i < len; i++) {
        // Only copyable element types are ever given a source.
        if constexpr (std::is_copy_constructible_v<T>) {
          if (src == nullptr)
            new (&elements[i]) T ();
          else
            new (&elements[i]) T (src[i]);
        } else {
          new (&elements[i]) T ();
        }
        r2x.set_built (i + 1);
      }
    }
    // The owner over built elements; building it cannot fail.
    mPointer = new (static_cast<void *> (r1x.to ())) PURE (elements, len);
    mBuffer = elements;
    mSize = len;
    r2x.release ();
    r1x.release ();
  }

  // The heap-buffer release: the elements, then the owner with its block;
  // only when both the owner and the element address are set.
  void release () noexcept {
    if (mBuffer == nullptr)
      return;
    if (mPointer == nullptr)
      return;
    // Only construct sets the owner, always of the one final kind: called directly.
    auto *const r1x = static_cast<BufferPureHolder<T> *> (mPointer);
    r1x->free_elements ();
    r1x->destroy ();
    mPointer = nullptr;
    mBuffer = nullptr;
    mSize = 0;
  }

  void swap (HeapBuffer &that) noexcept {
    std::swap (mPointer, that.mPointer);
    std::swap (mBuffer, that.mBuffer);
    std::swap (mSize, that.mSize);
  }

  void move_from (HeapBuffer &&that) noexcept {
    if (&that == this)
      return;
    release ();
    swap (that);
  }

  Holder *mPointer = nullptr;
  T *mBuffer = nullptr;
  LENGTH mSize = 0;
};

}  // namespace Private

// Fixed kind: exactly N elements inline.
template <class T, LENGTH N>
class Buffer<T, ARGC<N>> {
  static_assert (N > 0, "storage kinds are N > 0, -1, -2, -4 and -5");

 public:
  using SIZE = ARGC<N>;

  Buffer () : mArray () {}
  explicit Buffer (const LENGTH &len) : mArray () { dynamic_assert (len >= 0 && len <= SIZE::compile ()); }

  constexpr LENGTH size () const { return N; }

  T &get (const LENGTH &index) & {
    dynamic_assert (index >= 0 && index < size ());
    return mArray[index];
  }

  const T &get (const LENGTH &index) const & {
    dynamic_assert (index >= 0 && index < size ());
    return mArray[index];
  }

  T &operator[] (const LENGTH &index) & { return get (index); }
  const T &operator[] (const LENGTH &index) const & { return get (index); }

  T (&self ())[] { return *reinterpret_cast<T (*)[]> (&mArray); }
  const T (&self () const)[] { return *reinterpret_cast<const T (*)[]> (&mArray); }

  Buffer<T, ARGC<-2>> expand (const LENGTH &) const;

 private:
  T mArray[N];
};

// Heap storage of a length fixed at construction.
template <class T>
class Buffer<T, ARGC<-1>> : public Private::HeapBuffer<T> {
 public:
  using Kovo::Private::HeapBuffer<T>::size;
  using SIZE = ARGC<-1>;
  // The heap owner of this element type, which the growable kind shares.
  using Holder = Kovo::Private::BufferHolder<T>;

  class Private {
   public:
    using PureHolder = Kovo::Private::BufferPureHolder<T>;
  };

  Buffer () = default;
  explicit Buffer (const LENGTH &len) {
    if (len == 0)
      return;
    dynamic_assert (len > 0);
    this->construct (len, nullptr);
  }
  // len elements whose bytes are not set: the same block and checks as the
  // length constructor, without the fill. Only for element types that copy as
  // bytes; reading an element before writing it reads whatever the block held.
  Buffer (const UNSET_ELEMENTS_TAG &, const LENGTH &len) {
    static_assert (std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                   "only elements that copy as bytes are left unset");
    if (len == 0)
      return;
    dynamic_assert (len > 0);
    this->construct (len, nullptr, true);
  }
  Buffer (Buffer &&) noexcept = default;
  Buffer &operator= (Buffer &&that) noexcept {
    this->move_from (std::move (that));
    return *this;
  }

  T &get (const LENGTH &index) & {
    dynamic_assert (index >= 0 && index < size ());
    return this->mBuffer[index];
  }

  const T &get (const LENGTH &index) const & {
    dynamic_assert (index >= 0 && index < size ());
    return this->mBuffer[index];
  }

  T &operator[] (const LENGTH &index) & { return get (index); }
  const T &operator[] (const LENGTH &index) const & { return get (index); }

  Buffer<T, ARGC<-2>> expand (const LENGTH &) const;
};

// Growable kind, the base that holds the fields and the constructors; C says whether T copies.
template <class T>
class Buffer<SPECIALIZATION<T, ARGC<0>>, ARGC<-2>> : public Private::HeapBuffer<T> {
 public:
  Buffer () = default;
  explicit Buffer (const LENGTH &len) {
    if (len == 0)
      return;
    dynamic_assert (len > 0);
    this->construct (len, nullptr);
  }
  Buffer (Buffer &&) noexcept = default;
  Buffer &operator= (Buffer &&that) noexcept {
    this->move_from (std::move (that));
    return *this;
  }
};

template <class T>
class Buffer<SPECIALIZATION<T, ARGC<1>>, ARGC<-2>> : public Private::HeapBuffer<T> {
 public:
  Buffer () = default;
  explicit Buffer (const LENGTH &len) {
    if (len == 0)
      return;
    dynamic_assert (len > 0);
    this->construct (len, nullptr);
  }
  Buffer (const Buffer &that) : Private::HeapBuffer<T> () { copy_from (that); }
  Buffer (Buffer &&) noexcept = default;
  Buffer &operator= (Buffer &&that) noexcept {
    this->move_from (std::move (that));
    return *this;
  }
  // The old contents go first: a copy that fails leaves the target empty.
  Buffer &operator= (const Buffer &that) {
    if (&that == this)
      return *this;
    this->release ();
    copy_from (that);
    return *this;
  }

 private:
  void copy_from (const Buffer &that) {
    if (that.mSize == 0)
      return;
    dynamic_assert (that.mSize > 0);
    this->construct (that.mSize, that.mBuffer);
  }
};

template <class T>
class Buffer<T, ARGC<-2>> : public Buffer<SPECIALIZATION<T, ARGC<Private::is_copyable_v<T> ? 1 : 0>>, ARGC<-2>> {
  using BASE = Buffer<SPECIALIZATION<T, ARGC<Private::is_copyable_v<T> ? 1 : 0>>, ARGC<-2>>;

 public:
  using BASE::size;
  using SIZE = ARGC<-2>;

  Buffer () = default;
  explicit Buffer (const LENGTH &len) : BASE (len) {}

  T &get (const LENGTH &index) & {
    dynamic_assert (index >= 0 && index < size ());
    return this->mBuffer[index];
  }

  const T &get (const LENGTH &index) const & {
    dynamic_assert (index >= 0 && index < size ());
    return this->mBuffer[index];
  }

  T &operator[] (const LENGTH &index) & { return get (index); }
  const T &operator[] (const LENGTH &index) const & { return get (index); }

  // A fresh buffer of len value-initialised elements; nothing is carried over.
  Buffer expand (const LENGTH &len) const { return Buffer (len); }

  // Exchanges the storage of two buffers.
  void exchange (Buffer &that) noexcept { this->swap (that); }
};

template <class T, LENGTH N>
inline Buffer<T, ARGC<-2>> Buffer<T, ARGC<N>>::expand (const LENGTH &) const {
  dynamic_assert (false);
  __builtin_unreachable ();
}

template <class T>
inline Buffer<T, ARGC<-2>> Buffer<T, ARGC<-1>>::expand (const LENGTH &) const {
  dynamic_assert (false);
  __builtin_unreachable ();
}

namespace Private {

// The fields of both view kinds; a view never owns anything.
template <class T, class E>
class ViewBuffer {
 public:
  ViewBuffer () = default;
  ViewBuffer (E *address, const LENGTH &size_) {
    if (size_ == 0)
      return;
    dynamic_assert (size_ > 0);
    mBuffer = address;
    mSize = size_;
  }
  ViewBuffer (const ViewBuffer &) = delete;
  ViewBuffer &operator= (const ViewBuffer &) = delete;
  ViewBuffer (ViewBuffer &&that) noexcept { swap (that); }
  ViewBuffer &operator= (ViewBuffer &&that) noexcept {
    if (&that == this)
      return *this;
    drop ();
    swap (that);
    return *this;
  }
  ~ViewBuffer () noexcept { drop (); }

  LENGTH size () const { return mSize; }

  E &get (const LENGTH &index) const & {
    dynamic_assert (index >= 0 && index < size ());
    return mBuffer[index];
  }

  E &operator[] (const LENGTH &index) const & { return get (index); }

  E (&self () const)[] { return array_of (mBuffer); }

 private:
  void drop () noexcept {
    if (mBuffer != nullptr)
      dynamic_assert (mPointer == nullptr);
    mBuffer = nullptr;
    mSize = 0;
  }

  void swap (ViewBuffer &that) noexcept {
    std::swap (mPointer, that.mPointer);
    std::swap (mBuffer, that.mBuffer);
    std::swap (mSize, that.mSize);
  }

  BufferHolder<T> *mPointer = nullptr;
  E *mBuffer = nullptr;
  LENGTH mSize = 0;
};

}  // namespace Private

// Read-only view of someone else's elements.
template <class T>
class Buffer<T, ARGC<-4>> : public Private::ViewBuffer<T, const T> {
 public:
  using SIZE = ARGC<-4>;

  Buffer () = default;
  Buffer (const ARGV<ARGVP<ARGC<0>>> &, const T (*const &address)[], const LENGTH &size_)
      : Private::ViewBuffer<T, const T> (reinterpret_cast<const T *> (address), size_) {}
};

// Writable view of someone else's elements.
template <class T>
class Buffer<T, ARGC<-5>> : public Private::ViewBuffer<T, T> {
 public:
  using SIZE = ARGC<-5>;

  Buffer () = default;
  Buffer (const ARGV<ARGVP<ARGC<0>>> &, T (*const &address)[], const LENGTH &size_)
      : Private::ViewBuffer<T, T> (reinterpret_cast<T *> (address), size_) {}
};

}  // namespace Kovo
