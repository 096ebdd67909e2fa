#pragma once
// The multi-document merge of XmlParser: several parsed documents become one
// new tree with a heap of its own. The "type" attribute of an element decides
// how its members combine across documents: "object" merges same-named members
// (the earliest document's attributes winning), "table" (or no type) and
// "final" keep every member, "array" concatenates items of one name. The work
// is an explicit stack of merge steps, so deep documents cost no call stack.

#include <type_traits>
#include <utility>

#include "kovo/array/array.h"
#include "kovo/array/deque.h"
#include "kovo/array/set.h"
#include "kovo/array/soft_set.h"
#include "kovo/array/string.h"
#include "kovo/basic/buffer.h"
#include "kovo/basic/function.h"
#include "kovo/basic/phan_ref.h"
#include "kovo/basic/shared_ref.h"
#include "kovo/serialization/xml_parser.h"

namespace Kovo {

class XmlParser::Private::InitializeX2Lambda {
 public:
  using EFLAG = __int64;

  static constexpr EFLAG NODE_CLAZZ_ARRAY = 3;
  static constexpr EFLAG NODE_CLAZZ_OBJECT = 4;
  static constexpr EFLAG NODE_CLAZZ_TABLE = 5;
  static constexpr EFLAG NODE_CLAZZ_FINAL = 6;

  struct STACK_NODE {
    LENGTH mParent = 0;
    EFLAG mClazz = 0;
    Deque<XmlParser> mBaseNode;
  };

  struct FOUND_NODE {
    String<unsigned char> mName;
    Deque<String<unsigned char>> mAttributeSet;
    SoftSet<String<unsigned char>> mAttributeMappingSet;
    EFLAG mClazz = 0;
    Deque<XmlParser> mBaseNode;
  };

  // The found members by slot, with the subscript that the conflict checks read.
  class FoundNodeDeque : public Deque<FOUND_NODE> {
   public:
    FOUND_NODE &operator[] (const LENGTH &index) & { return this->get (index); }
  };

  explicit InitializeX2Lambda (XmlParser &context, const Array<XmlParser, ARGC<-2>> &documents)
      : mContext (context),
        mDocuments (documents),
        mTypeWord (word ("type")),
        mTableWord (word ("table")),
        mObjectWord (word ("object")),
        mArrayWord (word ("array")),
        mFinalWord (word ("final")),
        mAttributeTemplate (0),
        mMemberTemplate (0),
        mMemberMappingTemplate (0),
        mResultIndex (VAR_NONE) {}

  InitializeX2Lambda (const InitializeX2Lambda &) = delete;
  InitializeX2Lambda &operator= (const InitializeX2Lambda &) = delete;

  void generate () {
    prepare ();
    update_root ();
    while (!mStackNode.empty ()) {
      const LENGTH ix = mStackNode.tail ();
      mCurrentNode = std::move (mStackNode.get (ix));
      mStackNode.pop ();
      const LENGTH iy = mFoundNodeProcMapping.map (mCurrentNode.mClazz);
      for (const auto &i : mCurrentNode.mBaseNode)
        mFoundNodeProc[iy].invoke (i);
      update_found_stack_node ();
      mCurrentNode.mBaseNode.clear ();
      mBaseNodeCache.add (std::move (mCurrentNode.mBaseNode));
    }
    mResultHeap = refresh (mNodeTree);
    mContext.to ().mHeap = std::move (mResultHeap);
    mContext.to ().mIndex = mResultIndex;
  }

 private:
  template <LENGTH N>
  static String<unsigned char> word (const char (&text)[N]) {
    String<unsigned char> ret (N - 1);
    for (LENGTH i = 0; i < N - 1; i++)
      ret.get (i) = (unsigned char) (text[i]);
    return ret;
  }

  void prepare () {
    mFoundNodeProc[0] = Function<void (const XmlParser &)> ([this] (const XmlParser &item) {
      update_found_table_node (item);
    });
    mFoundNodeProc[1] = Function<void (const XmlParser &)> ([this] (const XmlParser &item) {
      update_found_object_node (item);
    });
    mFoundNodeProc[2] = Function<void (const XmlParser &)> ([this] (const XmlParser &item) {
      update_found_array_node (item);
    });
    mFoundNodeProcMapping.add (NODE_CLAZZ_TABLE, 0);
    mFoundNodeProcMapping.add (NODE_CLAZZ_OBJECT, 1);
    mFoundNodeProcMapping.add (NODE_CLAZZ_ARRAY, 2);
    mFoundNodeProcMapping.add (NODE_CLAZZ_FINAL, 0);
    const LENGTH ix = mNodeTree.add ();
    auto &r1x = mNodeTree[ix];
    r1x.mMemberSet = mMemberTemplate.share ();
    r1x.mMemberMappingSet = mMemberMappingTemplate.share ();
    r1x.mParent = VAR_NONE;
    r1x.mChild = VAR_NONE;
    r1x.mBrother = VAR_NONE;
    mResultIndex = ix;
  }

  // The documents are the members of one object: same-named elements merge.
  void update_root () {
    Deque<XmlParser> r1x;
    for (const auto &i : mDocuments.to ())
      if (i.exist ())
        r1x.add (i);
    if (r1x.empty ())
      return;
    mStackNode.add (STACK_NODE {mResultIndex, NODE_CLAZZ_OBJECT, std::move (r1x)});
  }

  EFLAG node_type (const XmlParser &node) const {
    const auto &r1x = node.attribute (mTypeWord);
    if (r1x.empty () || r1x.equal (mTableWord))
      return NODE_CLAZZ_TABLE;
    if (r1x.equal (mObjectWord))
      return NODE_CLAZZ_OBJECT;
    if (r1x.equal (mArrayWord))
      return NODE_CLAZZ_ARRAY;
    if (r1x.equal (mFinalWord))
      return NODE_CLAZZ_FINAL;
    dynamic_assert (r1x.empty ());
    return NODE_CLAZZ_TABLE;
  }

  static const NODE_PACK &node_of (const XmlParser &node) { return node.mHeap.to ()[node.mIndex]; }

  static XmlParser brother_of (const XmlParser &node) { return XmlParser (node.mHeap, node_of (node).mBrother); }

  // The chain of the node's children: a handle on the first, absent when there is none.
  static XmlParser child_chain_of (const XmlParser &node) { return XmlParser (node.mHeap, node_of (node).mChild); }

  Deque<XmlParser> take_base_node () {
    if (mBaseNodeCache.empty ())
      return Deque<XmlParser> ();
    const LENGTH ix = mBaseNodeCache.tail ();
    Deque<XmlParser> ret = std::move (mBaseNodeCache.get (ix));
    mBaseNodeCache.pop ();
    ret.clear ();
    return ret;
  }

  // A member of its own, a copy of the node's name and attributes.
  void append_copy (const XmlParser &node, const EFLAG &clazz) {
    const auto &r1x = node_of (node);
    FOUND_NODE r2x;
    r2x.mName = r1x.mName;
    r2x.mAttributeSet = r1x.mAttributeSet;
    r2x.mAttributeMappingSet = mAttributeTemplate.share ();
    r2x.mAttributeMappingSet.appand (r1x.mAttributeMappingSet);
    r2x.mClazz = clazz;
    r2x.mBaseNode = take_base_node ();
    r2x.mBaseNode.add (child_chain_of (node));
    mFoundNode.add (std::move (r2x));
  }

  // Members of table and final parents: every node stays a member of its own.
  void update_found_table_node (const XmlParser &head) {
    for (XmlParser i = head; i.exist (); i = brother_of (i))
      append_copy (i, node_type (i));
  }

  // Members of object parents: one member per name, fed by every node of that name.
  void update_found_object_node (const XmlParser &head) {
    for (XmlParser i = head; i.exist (); i = brother_of (i)) {
      const auto &r1x = i.name ();
      const EFLAG r2x = node_type (i);
      LENGTH ix = mFoundNodeMapping.map (r1x);
      if (ix != VAR_NONE) {
        dynamic_assert (mFoundNode[ix].mClazz == r2x);
        dynamic_assert (r2x != NODE_CLAZZ_FINAL);
      } else {
        FOUND_NODE r3x;
        r3x.mName = r1x;
        r3x.mAttributeMappingSet = mAttributeTemplate.share ();
        r3x.mClazz = r2x;
        r3x.mBaseNode = take_base_node ();
        ix = mFoundNode.insert ();
        mFoundNode[ix] = std::move (r3x);
        mFoundNodeMapping.add (r1x, ix);
      }
      auto &r4x = mFoundNode[ix];
      const auto &r5x = node_of (i);
      for (const auto &j : r5x.mAttributeMappingSet) {
        if (r4x.mAttributeMappingSet.find (j) != VAR_NONE)
          continue;
        const LENGTH iy = r4x.mAttributeSet.insert ();
        r4x.mAttributeSet.get (iy) = r5x.mAttributeSet.get (r5x.mAttributeMappingSet.map (j));
        r4x.mAttributeMappingSet.add (j, iy);
      }
      r4x.mBaseNode.add (child_chain_of (i));
    }
  }

  // Items of array parents: concatenated, all of the first item's name, none final after it.
  void update_found_array_node (const XmlParser &head) {
    using Kovo::Private::XmlText::operator==;
    for (XmlParser i = head; i.exist (); i = brother_of (i)) {
      const auto &r1x = i.name ();
      const EFLAG r2x = node_type (i);
      if (!mFoundNode.empty ()) {
        const LENGTH ix = mFoundNode.head ();
        dynamic_assert (mFoundNode[ix].mName == r1x);
        dynamic_assert (r2x != NODE_CLAZZ_FINAL);
      }
      append_copy (i, r2x);
    }
  }

  // The found members become result nodes under the step's parent, each with a step of its own.
  void update_found_stack_node () {
    const LENGTH p = mCurrentNode.mParent;
    LENGTH last = VAR_NONE;
    for (auto &i : mFoundNode) {
      const LENGTH r = mNodeTree.add ();
      {
        auto &r1x = mNodeTree[r];
        r1x.mName = std::move (i.mName);
        r1x.mAttributeSet = std::move (i.mAttributeSet);
        r1x.mAttributeMappingSet = std::move (i.mAttributeMappingSet);
        r1x.mParent = p;
        r1x.mBrother = VAR_NONE;
        r1x.mChild = VAR_NONE;
      }
      auto &r2x = mNodeTree[p];
      if (r2x.mChild == VAR_NONE)
        r2x.mChild = r;
      if (r2x.mMemberSet.size () == 0) {
        r2x.mMemberSet = mMemberTemplate.share ();
        r2x.mMemberMappingSet = mMemberMappingTemplate.share ();
      }
      r2x.mMemberSet.add (r2x.mMemberSet.length (), r);
      r2x.mMemberMappingSet.add (mNodeTree[r].mName, r);
      if (last != VAR_NONE)
        mNodeTree[last].mBrother = r;
      last = r;
      mStackNode.add (STACK_NODE {r, i.mClazz, std::move (i.mBaseNode)});
    }
    mFoundNodeMapping.clear ();
    mFoundNode.clear ();
  }

  PhanRef<XmlParser> mContext;
  PhanRef<const Array<XmlParser, ARGC<-2>>> mDocuments;
  String<unsigned char> mTypeWord;
  String<unsigned char> mTableWord;
  String<unsigned char> mObjectWord;
  String<unsigned char> mArrayWord;
  String<unsigned char> mFinalWord;
  Deque<STACK_NODE> mStackNode;
  Buffer<Function<void (const XmlParser &)>, ARGC<3>> mFoundNodeProc;
  Set<EFLAG> mFoundNodeProcMapping;
  SoftSet<String<unsigned char>> mAttributeTemplate;
  SoftSet<__int64> mMemberTemplate;
  SoftSet<String<unsigned char>> mMemberMappingTemplate;
  NODE_TREE mNodeTree;
  FoundNodeDeque mFoundNode;
  Set<String<unsigned char>> mFoundNodeMapping;
  SharedRef<HEAP> mResultHeap;
  LENGTH mResultIndex;
  Deque<Deque<XmlParser>> mBaseNodeCache;
  STACK_NODE mCurrentNode;
};

template <class ARRAY>
  requires (std::is_same_v<ARRAY, Array<XmlParser, ARGC<-2>>>)
inline XmlParser::XmlParser (const ARRAY &documents) {
  Private::InitializeX2Lambda r1x (*this, documents);
  r1x.generate ();
}

}  // namespace Kovo
