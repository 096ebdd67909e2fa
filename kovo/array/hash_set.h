#pragma once
// HashSet<T>: distinct character or integer keys, each mapped to one signed
// 64-bit value, found by chained hashing. Nodes live in a slot allocator and
// chain by slot number; there are always as many buckets as slots, so the
// load never exceeds one key per bucket. Keys are only added; clear empties all.

#include <type_traits>
#include <utility>

#include "kovo/basic/allocator.h"
#include "kovo/basic/basic_proc.h"
#include "kovo/basic/buffer.h"

namespace Kovo {

template <class T, class SIZE = ARGC<-2>>
class HashSet {
  static_assert (SIZE::compile () == -2, "the hash set is growable heap storage only");

 public:
  struct NODE_PACK {
    explicit NODE_PACK (const T &item) : mItem (item), mMap (VAR_NONE), mHash (0), mDown (VAR_NONE) {}

    T mItem;
    LENGTH mMap;
    LENGTH mHash;
    LENGTH mDown;
  };

  HashSet () : HashSet (0) {}

  explicit HashSet (const LENGTH &len) : mNodes (len), mRange (len), mTop (VAR_NONE) { clear (); }

  HashSet (HashSet &&that) noexcept
      : mNodes (std::move (that.mNodes)), mRange (std::move (that.mRange)), mTop (that.mTop) {}

  HashSet (const HashSet &) = delete;
  HashSet &operator= (const HashSet &) = delete;

  // The slot of the key, or VAR_NONE.
  LENGTH find (const T &item) const {
    // No buckets also covers a pool that grew while its bucket rebuild failed.
    if (mNodes.size () == 0 || mRange.size () == 0)
      return VAR_NONE;
    const LENGTH r1x = hash_of (item);
    LENGTH ix = mRange.get (r1x % mRange.size ());
    while (ix != VAR_NONE) {
      const auto &r2x = mNodes.get (ix);
      if (r2x.mHash == r1x && r2x.mItem == item)
        return ix;
      ix = r2x.mDown;
    }
    return VAR_NONE;
  }

  // The key's map value, or VAR_NONE when the key is absent.
  LENGTH map (const T &item) const {
    const LENGTH ix = find (item);
    if (ix == VAR_NONE)
      return VAR_NONE;
    return mNodes.get (ix).mMap;
  }

  // Inserts an absent key with map_; a present key keeps its value. Either way
  // the key's slot is left in mTop.
  void add (const T &item, const LENGTH &map_) {
    const LENGTH r1x = find (item);
    if (r1x != VAR_NONE) {
      mTop = r1x;
      return;
    }
    const LENGTH ix = mNodes.alloc (item);
    if (mRange.size () != mNodes.size ()) {
      // A rebuild that fails for want of memory gives the slot back, so no
      // node is left outside every chain.
      try {
        rebuild_buckets (ix);
      } catch (...) {
        mNodes.free (ix);
        throw;
      }
    }
    auto &r2x = mNodes.get (ix);
    r2x.mMap = map_;
    r2x.mHash = hash_of (item);
    auto &r3x = mRange.get (r2x.mHash % mRange.size ());
    r2x.mDown = r3x;
    r3x = ix;
    mTop = ix;
  }

  // Every slot free and every bucket empty; slots and buckets stay.
  void clear () {
    mNodes.clear ();
    BasicProc::mem_fill (mRange.self (), mRange.size (), VAR_NONE);
    mTop = VAR_NONE;
  }

  // Read access for callers that inspect the layout.
  LENGTH top () const { return mTop; }
  const Allocator<NODE_PACK, SIZE> &pool () const { return mNodes; }
  const Buffer<LENGTH, SIZE> &buckets () const { return mRange; }

  static LENGTH hash_of (const T &item) {
    if constexpr (std::is_same_v<T, char>)
      return LENGTH (static_cast<unsigned char> (item));
    else if constexpr (std::is_same_v<T, unsigned char> || std::is_same_v<T, char16_t>)
      return LENGTH (item);
    else if constexpr (std::is_same_v<T, __int64>)
      return item & LENGTH (0x7FFFFFFFFFFFFFFF);
    else
      static_assert (!std::is_same_v<T, T>, "keys are char, unsigned char, char16_t or __int64");
  }

 private:
  // One bucket per slot; the used slots other than skip are linked again from
  // slot 0 upwards, so each bucket lists its slots in descending order.
  void rebuild_buckets (const LENGTH &skip) {
    auto tmp = mRange.expand (mNodes.size ());
    BasicProc::mem_fill (tmp.self (), tmp.size (), VAR_NONE);
    mRange.exchange (tmp);
    for (LENGTH i = 0; i < mNodes.size (); i++) {
      if (i == skip || !mNodes.used (i))
        continue;
      auto &r1x = mNodes.get (i);
      auto &r2x = mRange.get (r1x.mHash % mRange.size ());
      r1x.mDown = r2x;
      r2x = i;
    }
  }

  Allocator<NODE_PACK, SIZE> mNodes;
  Buffer<LENGTH, SIZE> mRange;
  LENGTH mTop;
};

}  // namespace Kovo
