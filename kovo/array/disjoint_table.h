#pragma once
// DisjointTable: union-find over the indices 0 .. n - 1 of another container.
// An index joins a set the first time an operation touches it; sets only merge.

#include "kovo/array/array.h"
#include "kovo/array/bit_set.h"
#include "kovo/array/set.h"
#include "kovo/basic/buffer.h"

namespace Kovo {

class DisjointTable {
 public:
  struct NODE_PACK {
    // The parent index; the index itself at a root; VAR_NONE while untouched.
    LENGTH mUp;
    // At a root, the size of its set; elsewhere a working value of the compression.
    LENGTH mCount;
  };

  DisjointTable () = default;

  explicit DisjointTable (const LENGTH &size_) : mTable (size_) {
    for (LENGTH i = 0; i < mTable.size (); i++)
      mTable[i] = NODE_PACK {VAR_NONE, 0};
  }

  LENGTH size () const { return mTable.size (); }

  // Read access to one entry.
  const NODE_PACK &entry (const LENGTH &index) const { return mTable[index]; }

  // The root of index's set; the path walked to it is re-linked straight to the root.
  LENGTH lead (const LENGTH &index) {
    auto &r1x = mTable[index];
    if (r1x.mUp == VAR_NONE) {
      r1x.mUp = index;
      r1x.mCount = 1;
    }
    LENGTH ret = index;
    while (mTable[ret].mUp != ret)
      ret = mTable[ret].mUp;
    LENGTH x = index;
    while (true) {
      auto &r2x = mTable[x];
      const LENGTH p = r2x.mUp;
      if (p == ret)
        break;
      r2x.mUp = ret;
      mTable[p].mCount -= r2x.mCount;
      x = p;
    }
    return ret;
  }

  // b's set goes below a's set, whichever is larger.
  void join (const LENGTH &a, const LENGTH &b) {
    const LENGTH ra = lead (a);
    const LENGTH rb = lead (b);
    if (ra == rb)
      return;
    mTable[rb].mUp = ra;
    mTable[ra].mCount += mTable[rb].mCount;
  }

  // One bit set per set, numbered by root in ascending index order; bit i is set
  // for every touched index i of the set.
  Array<BitSet<ARGC<-2>>, ARGC<-2>> components () {
    const LENGTH n = mTable.size ();
    Set<__int64, ARGC<-2>> roots (n);
    for (LENGTH i = 0; i < n; i++)
      if (mTable[i].mUp == i)
        roots.add (i, roots.length ());
    Array<BitSet<ARGC<-2>>, ARGC<-2>> ret (roots.length ());
    for (LENGTH i = 0; i < ret.length (); i++)
      ret[i] = BitSet<ARGC<-2>> (n);
    for (LENGTH i = 0; i < n; i++) {
      if (mTable[i].mUp == VAR_NONE)
        continue;
      const LENGTH r = lead (i);
      ret[roots.map (r)].get (i) = true;
    }
    return ret;
  }

 private:
  Buffer<NODE_PACK, ARGC<-2>> mTable;
};

}  // namespace Kovo
