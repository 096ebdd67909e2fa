#pragma once
// NodeStore: the nodes of a parse while it runs, numbered 0, 1, 2, ... in
// creation order, kept in the very heap buffer the finished document gets.
// A parse that knows its node count ahead makes the store that size, so every
// node is built where it stays; when the count was short the buffer doubles,
// and when it was wrong one final move trims it to exactly the nodes made.

#include <utility>

#include "kovo/basic/buffer.h"
#include "kovo/basic/shared_ref.h"
#include "kovo/core/dynamic_assert.h"

namespace Kovo::Private {

// The most items a parse sizes a store for ahead of the text: a longer
// document grows its stores on the way.
inline constexpr LENGTH SIZING_LIMIT = LENGTH (1) << 20;

template <class T>
class NodeStore {
 public:
  using HEAP = Buffer<T, ARGC<-1>>;

  NodeStore () = default;

  // Room for len nodes, value-initialised.
  explicit NodeStore (const LENGTH &len) : mHeap (len) {}

  LENGTH length () const { return mLength; }

  // A value-initialised node at the end; its number is its index.
  LENGTH add () {
    if (mLength == mHeap.size ())
      update_resize (_MAX_ (2 * mHeap.size (), mHeap.size () + 256));
    return mLength++;
  }

  T &operator[] (const LENGTH &index) & {
    dynamic_assert (index >= 0 && index < mLength);
    return mHeap[index];
  }

  // The nodes as a heap of exactly their count; the store is left empty.
  SharedRef<HEAP> refresh () {
    if (mLength != mHeap.size ())
      update_resize (mLength);
    auto ret = SharedRef<HEAP>::make (std::move (mHeap));
    mHeap = HEAP ();
    mLength = 0;
    return ret;
  }

 private:
  // A buffer of len slots holding the nodes moved over in order; len is never below the count.
  void update_resize (const LENGTH &len) {
    HEAP tmp (len);
    for (LENGTH i = 0; i < mLength; i++)
      tmp[i] = std::move (mHeap[i]);
    mHeap = std::move (tmp);
  }

  HEAP mHeap;
  LENGTH mLength = 0;
};

}  // namespace Kovo::Private
