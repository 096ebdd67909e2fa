#pragma once
// SyntaxTree: the dependency graph of one process. One record per node type,
// created the first time the type is declared as an input; the record keeps the
// node's value (an instance of the node type), its bodies, its edges and its
// place in the order of evaluation. `play` runs every node the current node
// needs, each once, inputs first; after `clean`, a value is released as soon
// as every node that needs it has run.
//
// Records are reached by index only: creating a record may move every record,
// so no reference to one is kept across anything that may create nodes.

#include <typeinfo>
#include <utility>

#include "kovo/array/array.h"
#include "kovo/array/deque.h"
#include "kovo/array/list.h"
#include "kovo/array/priority.h"
#include "kovo/array/set.h"
#include "kovo/array/string.h"
#include "kovo/basic/any_ref.h"
#include "kovo/basic/auto_ref.h"
#include "kovo/basic/function.h"
#include "kovo/basic/phan_ref.h"
#include "kovo/core/type_record.h"
#include "kovo/runtime/runtime_proc.h"
#include "kovo/runtime/time_point.h"

namespace Kovo {

class SyntaxTree {
 public:
  struct NODE {
    String<char> mName;
    LENGTH mTypeMid;
    AnyRef<void> mValue;
    AnyRef<void> mLater;
    Function<void ()> mOnceActor;
    Function<void ()> mActor;
    bool mIsFunction;
    bool mIsIteration;
    bool mPlaying;
    bool mOncePlayed;
    bool mPlayed;
    LENGTH mParentPlayed;
    Set<LENGTH> mParent;
    Set<LENGTH> mIteration;
    Set<LENGTH> mChild;
    Set<LENGTH> mMaybe;
    LENGTH mOrder;
    LENGTH mDepth;
    LENGTH mMemoryCost;
    LENGTH mTimeCost;
  };

  // The first edges of a node need no further allocation.
  static constexpr LENGTH EDGE_ROOM = 32;

  SyntaxTree () {
    const LENGTH ix = mTree.add ();
    reset_record (ix, 0);
    mStack.add (ix);
  }

  SyntaxTree (const SyntaxTree &) = delete;
  SyntaxTree &operator= (const SyntaxTree &) = delete;

  LENGTH root_node () const { return mStack.get (mStack.head ()); }
  LENGTH current_node () const { return mStack.get (mStack.tail ()); }

  // Read access to the records, for tools that report on the graph.
  const NODE &node (const LENGTH &index) const { return mTree[index]; }
  LENGTH length () const { return mTree.length (); }

  void then (Function<void ()> &&actor) {
    const LENGTH ix = current_node ();
    dynamic_assert (ix != root_node ());
    dynamic_assert (!(mTree[ix].mActor.exist ()));
    dynamic_assert (!(mTree[ix].mOncePlayed));
    mTree[ix].mActor = std::move (actor);
  }

  void once (Function<void ()> &&actor) {
    const LENGTH ix = current_node ();
    dynamic_assert (ix != root_node ());
    dynamic_assert (!(mTree[ix].mOnceActor.exist ()));
    dynamic_assert (!(mTree[ix].mActor.exist ()));
    dynamic_assert (!(mTree[ix].mPlaying));
    dynamic_assert (!(mTree[ix].mIsFunction));
    dynamic_assert (!(mTree[ix].mIsIteration));
    mTree[ix].mOnceActor = std::move (actor);
  }

  void mark_as_function () {
    const LENGTH ix = current_node ();
    check_unmarked (ix);
    mTree[ix].mIsFunction = true;
  }

  void mark_as_iteration () {
    const LENGTH ix = current_node ();
    check_unmarked (ix);
    auto &r1x = mTree[ix];
    r1x.mIsIteration = true;
    r1x.mIteration = Set<LENGTH> ();
    r1x.mIteration.add (ix, VAR_NONE);
  }

  // Declares T as a required input of the current node and gives T's value,
  // building it at T's first declaration. The value lives in its own holder:
  // the reference stays good however many nodes are added later.
  template <class T>
  const T &stack (void (&tag) (const ARGV<T> &)) & {
    const LENGTH ix = current_node ();
    const LENGTH iy = stack_record (ix, Class<T>::mid (), typeid (T).name ());
    build_value (tag, iy);
    track_iteration (iy, ix);
    return static_cast<AnyRef<T> &> (mTree[iy].mValue).to ();
  }

  // Declares T as an optional input of the node under construction; its value
  // is built, but it is evaluated only if the node's once-body stacks it.
  template <class T>
  void maybe (void (&tag) (const ARGV<T> &)) {
    build_value (tag, maybe_record (Class<T>::mid (), typeid (T).name ()));
  }

  // Binds the variable node T to item, which the caller keeps alive and in
  // place until the node has played; only its address is stored.
  template <class T, class V>
  void redo (void (&)(const ARGV<T> &), const V &item) {
    auto &r1x = mTree[redo_record (Class<T>::mid (), typeid (T).name ())].mLater;
    if (!r1x.exist () || r1x.type_mid () != Class<PhanRef<const V>>::mid ())
      r1x = AnyRef<PhanRef<const V>>::make ();
    static_cast<AnyRef<PhanRef<const V>> &> (r1x).to () = PhanRef<const V> (item);
  }

  // The object bound to the current variable node, read by its body while it plays.
  template <class V>
  const V &later (void (&)(const ARGV<V> &)) & {
    return static_cast<AnyRef<PhanRef<const V>> &> (later_record ()).to ().to ();
  }

  // Runs what the current node still needs: queued nodes deeper than it, by
  // the key {order, -depth}, each through its once-body, its body and a
  // closing stage that hands consumed inputs to the release step.
  void play () {
    const LENGTH ix = current_node ();
    play_enqueue (ix);
    while (!mPlayQueue.empty ()) {
      const LENGTH iy = mPlayQueue.map_at (mPlayQueue.head ());
      if (mTree[iy].mDepth <= mTree[ix].mDepth)
        return;
      if (!mTree[iy].mOncePlayed) {
        dynamic_assert (mTree[iy].mValue.exist ());
        run_body (iy, &NODE::mOnceActor);
        auto &r1x = mTree[iy];
        r1x.mOncePlayed = true;
        r1x.mParentPlayed = 0;
        settle_optional_inputs (iy);
        play_enqueue (iy);
      } else if (!mTree[iy].mPlayed) {
        dynamic_assert (mTree[iy].mValue.exist ());
        run_body (iy, &NODE::mActor);
        auto &r2x = mTree[iy];
        r2x.mPlayed = true;
        r2x.mParentPlayed = 0;
        // Function and iteration nodes consume their inputs only when they are released.
        if (!r2x.mIsFunction && !r2x.mIsIteration)
          consume_inputs (iy);
      } else {
        mPlayQueue.take ();
        mTree[iy].mPlaying = false;
        play_clean ();
      }
    }
  }

  // Arms the release of values and releases what is consumed already.
  void clean () {
    const LENGTH ix = current_node ();
    dynamic_assert (ix == root_node ());
    mClean = AutoRef<bool>::make (true);
    mCleanQueue.clear ();
    for (const LENGTH i : mTree.range ())
      if (i != ix && consumed (i))
        mCleanQueue.add (i);
    play_clean ();
  }

  // Keeps every input deeper than, and ordered no later than, each node that
  // declares it, after the edge parent -> curr was added. An edge that closes
  // a cycle fails "i != curr".
  void depth_track (const LENGTH &curr, const LENGTH &parent) {
    mTrackStack.clear ();
    mTrackStack.add ({curr, parent});
    const LENGTH root = root_node ();
    while (!mTrackStack.empty ()) {
      const Array<LENGTH, ARGC<2>> r1x = mTrackStack.get (mTrackStack.tail ());
      mTrackStack.pop ();
      const LENGTH a = r1x[0];
      const LENGTH b = r1x[1];
      auto &r2x = mTree[a];
      const auto &r3x = mTree[b];
      if (r2x.mOrder <= r3x.mOrder && r2x.mDepth >= r3x.mDepth + 1)
        continue;
      if (b != root)
        r2x.mOrder = _MIN_ (r2x.mOrder, r3x.mOrder);
      r2x.mDepth = _MAX_ (r2x.mDepth, r3x.mDepth + 1);
      if (r2x.mPlaying)
        mPlayQueue.add ({r2x.mOrder, -r2x.mDepth}, a);
      // On a sound graph no depth exceeds the number of records; a deeper one
      // means a cycle that does not pass curr, and is refused the same way.
      const bool r4x = r2x.mDepth > mTree.length ();
      for (const LENGTH k : r2x.mChild) {
        const LENGTH i = r4x ? curr : k;
        dynamic_assert (i != curr);
        mTrackStack.add ({k, a});
      }
      for (const LENGTH k : r2x.mMaybe) {
        const LENGTH i = r4x ? curr : k;
        dynamic_assert (i != curr);
        mTrackStack.add ({k, a});
      }
    }
  }

 private:
  // What a node type's templates share is compiled once, out of line: a
  // template holds only the calls that need the type (its identity, name and
  // constructor), so each node type adds little code to its object.

  // The record of the node type with identity key, made the first time the
  // type is asked for.
  [[gnu::noinline]] LENGTH insert_node (const LENGTH &key, const char *name) {
    const LENGTH r1x = mTypeSet.find (key);
    if (r1x != VAR_NONE)
      return mTypeSet.map_at (r1x);
    const LENGTH ix = mTree.add ();
    mTypeSet.add (key, ix);
    mTree[ix].mName = String<char> (name);
    mTree[ix].mTypeMid = key;
    reset_record (ix, 1);
    mTree[ix].mOrder = mTree[root_node ()].mChild.length ();
    return ix;
  }

  // stack: the record of the input, required by the current node ix.
  [[gnu::noinline]] LENGTH stack_record (const LENGTH &ix, const LENGTH &key, const char *name) {
    dynamic_assert (!(mTree[ix].mActor.exist ()));
    dynamic_assert (!(mTree[ix].mOncePlayed));
    const LENGTH iy = insert_node (key, name);
    dynamic_assert (ix != iy);
    // From a once-body, only an input declared optional may become required.
    if (mTree[ix].mPlaying) {
      dynamic_assert (mTree[iy].mParent.find (ix) != VAR_NONE);
      dynamic_assert (mTree[ix].mMaybe.find (iy) != VAR_NONE);
    }
    if (mTree[ix].mChild.find (iy) == VAR_NONE) {
      mTree[iy].mParent.add (ix, VAR_NONE);
      mTree[ix].mChild.add (iy, VAR_NONE);
      depth_track (iy, ix);
    }
    return iy;
  }

  // stack, once the input's value is built: an iteration input of an
  // iteration node joins its iteration.
  [[gnu::noinline]] void track_iteration (const LENGTH &iy, const LENGTH &ix) {
    if (mTree[ix].mIsIteration && mTree[iy].mIsIteration)
      iteration_track (iy, ix);
  }

  // maybe: the record of the optional input of the current node.
  [[gnu::noinline]] LENGTH maybe_record (const LENGTH &key, const char *name) {
    const LENGTH ix = current_node ();
    dynamic_assert (!(mTree[ix].mOnceActor.exist ()));
    dynamic_assert (!(mTree[ix].mActor.exist ()));
    dynamic_assert (!(mTree[ix].mPlaying));
    const LENGTH iy = insert_node (key, name);
    dynamic_assert (ix != iy);
    if (mTree[ix].mMaybe.find (iy) == VAR_NONE) {
      mTree[iy].mParent.add (ix, VAR_NONE);
      mTree[ix].mMaybe.add (iy, VAR_NONE);
      depth_track (iy, ix);
    }
    return iy;
  }

  // redo: the record of the variable node to bind.
  [[gnu::noinline]] LENGTH redo_record (const LENGTH &key, const char *name) {
    const LENGTH ix = current_node ();
    dynamic_assert (!(mTree[ix].mActor.exist ()));
    dynamic_assert (!(mTree[ix].mOncePlayed));
    dynamic_assert (!(mTree[ix].mIsFunction));
    dynamic_assert (!(mTree[ix].mIsIteration));
    const LENGTH iy = insert_node (key, name);
    dynamic_assert (!(mTree[iy].mPlayed));
    dynamic_assert (ix != iy);
    dynamic_assert (mTree[iy].mIsIteration);
    dynamic_assert (mTree[ix].mDepth < mTree[iy].mDepth);
    return iy;
  }

  // later: the binding of the variable node that is playing.
  [[gnu::noinline]] AnyRef<void> &later_record () {
    const LENGTH ix = current_node ();
    dynamic_assert (ix != root_node ());
    dynamic_assert (mTree[ix].mPlaying);
    dynamic_assert (mTree[ix].mIsIteration);
    dynamic_assert (mTree[ix].mLater.exist ());
    return mTree[ix].mLater;
  }

  void reset_record (const LENGTH &ix, const LENGTH &depth) {
    auto &r1x = mTree[ix];
    r1x.mIsFunction = false;
    r1x.mIsIteration = false;
    r1x.mPlaying = false;
    r1x.mOncePlayed = false;
    r1x.mPlayed = false;
    r1x.mParentPlayed = 0;
    r1x.mParent = Set<LENGTH> (EDGE_ROOM);
    r1x.mChild = Set<LENGTH> (EDGE_ROOM);
    r1x.mMaybe = Set<LENGTH> (EDGE_ROOM);
    r1x.mOrder = 0;
    r1x.mDepth = depth;
    r1x.mMemoryCost = 0;
    r1x.mTimeCost = 0;
  }

  // The four marks of a body-less node that is not yet queued.
  void check_unmarked (const LENGTH &ix) {
    dynamic_assert (ix != root_node ());
    dynamic_assert (!(mTree[ix].mOnceActor.exist ()));
    dynamic_assert (!(mTree[ix].mActor.exist ()));
    dynamic_assert (!(mTree[ix].mPlaying));
  }

  // Builds T's value while iy is the current node; its constructor declares
  // T's own inputs, depth first. A released value is never built again.
  template <class T>
  void build_value (void (&)(const ARGV<T> &), const LENGTH &iy) {
    if (!begin_value (iy))
      return;
    end_value (iy, AnyRef<T>::make (*this));
  }

  // Whether iy's value is still to be built; if so, iy becomes the current node.
  [[gnu::noinline]] bool begin_value (const LENGTH &iy) {
    if (mTree[iy].mValue.exist ())
      return false;
    dynamic_assert (!(mTree[iy].mOncePlayed));
    dynamic_assert (!(mTree[iy].mPlayed));
    mStack.add (iy);
    return true;
  }

  [[gnu::noinline]] void end_value (const LENGTH &iy, AnyRef<void> &&value) {
    mTree[iy].mValue = std::move (value);
    mStack.pop ();
  }

  bool consumed (const LENGTH &ix) const { return mTree[ix].mParentPlayed >= mTree[ix].mParent.length (); }

  // One dependant of each required input has run; an input all of whose
  // dependants have run may be released.
  void consume_inputs (const LENGTH &ix) {
    for (const LENGTH k : mTree[ix].mChild) {
      mTree[k].mParentPlayed++;
      if (consumed (k))
        mCleanQueue.add (k);
    }
  }

  // After a once-body: each optional input it did not require loses this node
  // as a dependant.
  void settle_optional_inputs (const LENGTH &iy) {
    for (const LENGTH k : mTree[iy].mMaybe) {
      if (mTree[iy].mChild.find (k) != VAR_NONE)
        continue;
      auto &r1x = mTree[k].mParent;
      const LENGTH r2x = r1x.find (iy);
      if (r2x != VAR_NONE)
        r1x.erase (r2x);
      if (consumed (k))
        mCleanQueue.add (k);
    }
    mTree[iy].mMaybe.clear ();
  }

  // Runs one body with its node current, and books its time and memory.
  void run_body (const LENGTH &iy, Function<void ()> NODE::*body) {
    if (!(mTree[iy].*body).exist ())
      return;
    const TimePoint r1x = TimePoint::now ();
    const LENGTH r2x = LENGTH (RuntimeProc::working_set_size ());
    mStack.add (iy);
    (mTree[iy].*body).invoke ();
    mStack.pop ();
    // The body may have created nodes: the record is looked up anew.
    auto &r3x = mTree[iy];
    r3x.mTimeCost += TimePoint::now ().sub (r1x).seconds ();
    r3x.mMemoryCost += LENGTH (RuntimeProc::working_set_size ()) - r2x;
  }

  // Queues, breadth first, every waiting node below v. A node is marked when
  // it leaves the visit list, so one reached twice before that is queued twice.
  void play_enqueue (const LENGTH &v) {
    mVisitQueue.clear ();
    visit_inputs (v);
    while (!mVisitQueue.empty ()) {
      const LENGTH n = mVisitQueue.get (mVisitQueue.head ());
      mVisitQueue.take ();
      mPlayQueue.add ({mTree[n].mOrder, -mTree[n].mDepth}, n);
      visit_inputs (n);
      mTree[n].mPlaying = true;
    }
  }

  void visit_inputs (const LENGTH &n) {
    for (const LENGTH k : mTree[n].mChild)
      if (!mTree[k].mPlaying && !mTree[k].mPlayed)
        mVisitQueue.add (k);
  }

  // Releases the values of the consumed nodes once release is armed.
  void play_clean () {
    if (!mClean.exist () || !mClean.to ())
      return;
    while (!mCleanQueue.empty ()) {
      const LENGTH ix = mCleanQueue.get (mCleanQueue.head ());
      mCleanQueue.take ();
      dynamic_assert (!(mTree[ix].mPlaying));
      if (mTree[ix].mIsFunction || mTree[ix].mIsIteration)
        consume_inputs (ix);
      if (!mTree[ix].mValue.exist ())
        continue;
      // Taken out of the record first: destroying them may not reach the record.
      Function<void ()> r1x = std::move (mTree[ix].mActor);
      r1x = Function<void ()> ();
      Function<void ()> r2x = std::move (mTree[ix].mOnceActor);
      r2x = Function<void ()> ();
      AnyRef<void> r3x = std::move (mTree[ix].mValue);
      r3x = AnyRef<void> ();
    }
  }

  // Adds add to the iteration set of start and of every iteration node below
  // it along required edges through iteration nodes; each node once.
  void iteration_track (const LENGTH &start, const LENGTH &add) {
    Set<LENGTH> r1x;
    mVisitQueue.clear ();
    mVisitQueue.add (start);
    while (!mVisitQueue.empty ()) {
      const LENGTH v = mVisitQueue.get (mVisitQueue.head ());
      mVisitQueue.take ();
      if (r1x.find (v) != VAR_NONE)
        continue;
      r1x.add (v, VAR_NONE);
      for (const LENGTH c : mTree[v].mChild)
        if (mTree[c].mIsIteration)
          mVisitQueue.add (c);
      mTree[v].mIteration.add (add, VAR_NONE);
    }
  }

  List<NODE> mTree;
  Set<LENGTH> mTypeSet;
  AutoRef<bool> mClean;
  Deque<LENGTH> mStack;
  Priority<Array<LENGTH, ARGC<2>>> mPlayQueue;
  Deque<Array<LENGTH, ARGC<2>>> mTrackStack;
  Deque<LENGTH> mCleanQueue;
  Deque<LENGTH> mVisitQueue;
};

}  // namespace Kovo
