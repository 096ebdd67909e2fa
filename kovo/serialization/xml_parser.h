#pragma once
// XmlParser: one XML document read into an immutable tree of elements, and a
// handle on one node of it. The subset: an optional declaration, comments
// between elements, elements with double-quoted attributes, empty-element tags,
// no character data. All nodes of a document sit in one shared heap buffer and
// refer to each other by index; a handle is that heap and one index.

#include <type_traits>
#include <utility>

#include "kovo/array/array.h"
#include "kovo/array/deque.h"
#include "kovo/array/soft_set.h"
#include "kovo/array/string.h"
#include "kovo/basic/buffer.h"
#include "kovo/basic/phan_ref.h"
#include "kovo/basic/scoped_guard.h"
#include "kovo/basic/shared_ref.h"
#include "kovo/core/call_try.h"
#include "kovo/core/exception.h"
#include "kovo/serialization/nesting_counter.h"
#include "kovo/serialization/node_store.h"
#include "kovo/serialization/syntax_failure.h"
#include "kovo/stream/manipulators.h"
#include "kovo/stream/number_parse.h"
#include "kovo/stream/regular_reader.h"
#include "kovo/stream/text_reader.h"

namespace Kovo {

namespace Private {
// Inspection hook for tests: a friend of XmlParser, defined only where used.
struct XmlParserProbe;
}  // namespace Private

namespace Private::XmlText {
// Byte-string equality of names, for the checks that compare two of them.
// Brought in by a using-declaration where it is needed, so that String itself
// gains no operator.
inline bool operator== (const String<unsigned char> &a, const String<unsigned char> &b) { return a.equal (b); }
}  // namespace Private::XmlText

class XmlParser {
 public:
  struct NODE_PACK {
    String<unsigned char> mName;
    Deque<String<unsigned char>> mAttributeSet;
    SoftSet<String<unsigned char>> mAttributeMappingSet;
    SoftSet<__int64> mMemberSet;
    SoftSet<String<unsigned char>> mMemberMappingSet;
    LENGTH mParent = 0;
    LENGTH mBrother = 0;
    LENGTH mChild = 0;
  };

  using HEAP = Buffer<NODE_PACK, ARGC<-1>>;

  class Private {
   public:
    using RecursiveCounter = Kovo::Private::NestingCounter;
    class InitializeX1Lambda;
    class InitializeX2Lambda;

    using NODE_TREE = Kovo::Private::NodeStore<NODE_PACK>;

    // The parsed nodes, number i being node i, moved into one heap of exactly their count.
    static SharedRef<HEAP> refresh (NODE_TREE &tree) { return tree.refresh (); }

    // The number of the whole text, or false when the text is not one. The
    // reader is built first: only the reading itself is tried, so a failure of
    // the heap still reaches the caller.
    template <class T>
    static bool convert_text (const String<unsigned char> &item, T &ret) {
      if (item.size () == 0)
        return false;
      TextReader<unsigned char> r1x (item.raw ());
      bool r2x = false;
      _CALL_TRY_ (
          [&] () {
            r1x.read (ret);
            r1x.read (EOS);
            r2x = true;
          },
          [&] () { r2x = false; });
      return r2x;
    }
  };

  XmlParser () = default;

  // Parses the document bytes; a syntax error throws and produces nothing,
  // its reason naming the byte where reading stopped.
  explicit XmlParser (Buffer<unsigned char, ARGC<-4>> &&data);

  // The documents merged into one tree, the earliest taking precedence. A
  // template, so that asking whether a handle copies does not build the array type.
  template <class ARRAY>
    requires (std::is_same_v<ARRAY, Array<XmlParser, ARGC<-2>>>)
  explicit XmlParser (const ARRAY &documents);

  XmlParser (const XmlParser &) = default;
  XmlParser &operator= (const XmlParser &) = default;
  XmlParser (XmlParser &&) noexcept = default;
  XmlParser &operator= (XmlParser &&) noexcept = default;

  bool exist () const { return mHeap.exist () && mIndex != VAR_NONE; }

  const String<unsigned char> &name () const {
    dynamic_assert (exist ());
    return mHeap.to ()[mIndex].mName;
  }

  // The first child of that name; a missing one gives a handle that does not exist.
  XmlParser child (const String<unsigned char> &name_) const {
    if (!exist ())
      return XmlParser (mHeap, VAR_NONE);
    return XmlParser (mHeap, mHeap.to ()[mIndex].mMemberMappingSet.map (name_));
  }

  const String<unsigned char> &attribute (const String<unsigned char> &name_) const {
    static const String<unsigned char> r1x;
    if (!exist ())
      return r1x;
    const auto &r2x = mHeap.to ()[mIndex];
    const LENGTH ix = r2x.mAttributeMappingSet.map (name_);
    if (ix == VAR_NONE)
      return r1x;
    return r2x.mAttributeSet.get (ix);
  }

  // The text of the element's single attribute.
  const String<unsigned char> &value () const {
    dynamic_assert (exist ());
    dynamic_assert (mHeap.to ()[mIndex].mMemberSet.size () == 0);
    dynamic_assert (mHeap.to ()[mIndex].mAttributeMappingSet.length () == 1);
    return mHeap.to ()[mIndex].mAttributeSet.get (mHeap.to ()[mIndex].mAttributeSet.head ());
  }

  // The value as a number, or the default when the element is missing, is not
  // a value element (as value () tells) or its text is not exactly a number.
  // Any other failure reaches the caller.
  template <class T>
    requires (std::is_same_v<T, double> || std::is_same_v<T, __int64>)
  T value (const T &def) const {
    if (!exist ())
      return def;
    const auto &r1x = mHeap.to ()[mIndex];
    if (r1x.mMemberSet.size () != 0 || r1x.mAttributeMappingSet.length () != 1)
      return def;
    T ret = def;
    if (!Private::convert_text (value (), ret))
      return def;
    return ret;
  }

 private:
  friend struct Kovo::Private::XmlParserProbe;

  XmlParser (const SharedRef<HEAP> &heap, const LENGTH &index) : mHeap (heap), mIndex (index) {}

  SharedRef<HEAP> mHeap;
  LENGTH mIndex = VAR_NONE;
};

// The parse state, alive only while the constructor runs.
class XmlParser::Private::InitializeX1Lambda {
 public:
  explicit InitializeX1Lambda (XmlParser &context, Buffer<unsigned char, ARGC<-4>> &&data)
      : mContext (context),
        mTextReader (std::move (data)),
        mRis (PhanRef<TextReader<unsigned char>> (mTextReader), 2),
        mLatestIndex (VAR_NONE),
        mAttributeTemplate (0),
        mMemberTemplate (0),
        mMemberMappingTemplate (0),
        mResultIndex (VAR_NONE) {
    // The two trimmed pools and the node store of the right size from the
    // start; the member-set pool grows as it always has, since its free slots
    // are part of what value () tests.
    TextReader<unsigned char> r1x (mTextReader);
    r1x.seek (0);
    const ITEM_COUNT r2x = count_items (r1x.rest ());
    mAttributeTemplate = SoftSet<String<unsigned char>> (r2x.mAttribute);
    mMemberMappingTemplate = SoftSet<String<unsigned char>> (r2x.mElement);
    mNodeTree = NODE_TREE (r2x.mElement + 1);
  }

  InitializeX1Lambda (const InitializeX1Lambda &) = delete;
  InitializeX1Lambda &operator= (const InitializeX1Lambda &) = delete;

  const RegularReader &reader () const { return mRis; }

  void generate () {
    update_document ();
    dynamic_assert (mLatestIndex == 0);
    mResultHeap = refresh (mNodeTree);
    // The document is complete: its name indexes keep no spare pool slots.
    mAttributeTemplate.clean ();
    mMemberMappingTemplate.clean ();
    mResultIndex = 0;
    mContext.to ().mHeap = std::move (mResultHeap);
    mContext.to ().mIndex = mResultIndex;
  }

 private:
  static constexpr unsigned char STRU8 (const char &item) { return RegularReader::STRU8 (item); }

  void skip_gap () { mRis.read (RegularReader::SKIP_GAP); }

  template <LENGTH N>
  void read_literal (const unsigned char (&text)[N]) {
    mRis.read (Plain<unsigned char> (text));
  }

  void read_identifier () {
    mRis.read (RegularReader::HINT_IDENTIFIER);
    mRis.read (mLatestString);
  }

  // The optional declaration, the top-level members, then only gaps to the end.
  void update_document () {
    if (mRis[0] == STRU8 ('<') && mRis[1] == STRU8 ('?')) {
      static constexpr unsigned char kXml[] = "xml";
      static constexpr unsigned char kVersion[] = "version";
      static constexpr unsigned char kEqual[] = "=";
      static constexpr unsigned char kVersionValue[] = "\"1.0\"";
      static constexpr unsigned char kEncoding[] = "encoding";
      static constexpr unsigned char kEncodingValue[] = "\"utf-8\"";
      static constexpr unsigned char kClose[] = "?>";
      mRis.take ();
      mRis.take ();
      read_literal (kXml);
      skip_gap ();
      read_literal (kVersion);
      skip_gap ();
      read_literal (kEqual);
      skip_gap ();
      read_literal (kVersionValue);
      skip_gap ();
      if (mRis[0] != STRU8 ('?')) {
        read_literal (kEncoding);
        skip_gap ();
        read_literal (kEqual);
        skip_gap ();
        read_literal (kEncodingValue);
        skip_gap ();
      }
      read_literal (kClose);
    }
    skip_gap ();
    const LENGTH ix = mNodeTree.add ();
    {
      auto &r1x = mNodeTree[ix];
      r1x.mMemberSet = mMemberTemplate.share ();
      r1x.mMemberMappingSet = mMemberMappingTemplate.share ();
      r1x.mParent = VAR_NONE;
    }
    update_members (ix);
    mNodeTree[ix].mChild = mLatestIndex;
    mNodeTree[ix].mBrother = VAR_NONE;
    skip_gap ();
    update_shift_e9 ();
    mLatestIndex = ix;
  }

  void update_shift_e9 () { dynamic_assert (mRis[0] == STRU8 ('\0')); }

  // The members of node p: elements and comments until anything else comes.
  void update_members (const LENGTH p) {
    ScopedGuard<RecursiveCounter> anonymous (mRecursiveCounter);
    LENGTH first = VAR_NONE;
    LENGTH last = VAR_NONE;
    while (true) {
      if (mRis[0] == STRU8 ('<') && mRis[1] == STRU8 ('!')) {
        static constexpr unsigned char kCommentOpen[] = "<!--";
        static constexpr unsigned char kCommentClose[] = "-->";
        read_literal (kCommentOpen);
        while (!(mRis[0] == STRU8 ('-') && mRis[1] == STRU8 ('-')) && mRis[0] != STRU8 ('\0'))
          mRis.take ();
        read_literal (kCommentClose);
      } else if (mRis[0] == STRU8 ('<') && mRis[1] != STRU8 ('/')) {
        update_shift_e5 (p);
        const LENGTH c = mLatestIndex;
        auto &r1x = mNodeTree[p];
        r1x.mMemberSet.add (r1x.mMemberSet.length (), c);
        r1x.mMemberMappingSet.add (mNodeTree[c].mName, c);
        if (first == VAR_NONE)
          first = c;
        else
          mNodeTree[last].mBrother = c;
        last = c;
      } else {
        mLatestIndex = first;
        return;
      }
      skip_gap ();
    }
  }

  // One element with its attributes and, unless it is an empty-element tag, its members.
  void update_shift_e5 (const LENGTH p) {
    using Kovo::Private::XmlText::operator==;
    ScopedGuard<RecursiveCounter> anonymous (mRecursiveCounter);
    static constexpr unsigned char kOpen[] = "<";
    static constexpr unsigned char kEmptyClose[] = "/>";
    static constexpr unsigned char kEndOpen[] = "</";
    static constexpr unsigned char kClose[] = ">";
    read_literal (kOpen);
    const LENGTH ix = mNodeTree.add ();
    read_identifier ();
    {
      auto &r1x = mNodeTree[ix];
      r1x.mName = std::move (mLatestString);
      r1x.mAttributeMappingSet = mAttributeTemplate.share ();
      r1x.mParent = p;
      r1x.mBrother = VAR_NONE;
      r1x.mChild = VAR_NONE;
    }
    skip_gap ();
    while (is_name_start (mRis[0])) {
      update_shift_e3 (ix);
      skip_gap ();
    }
    skip_gap ();
    if (mRis[0] != STRU8 ('>')) {
      read_literal (kEmptyClose);
    } else {
      mRis.take ();
      skip_gap ();
      {
        auto &r1x = mNodeTree[ix];
        r1x.mMemberSet = mMemberTemplate.share ();
        r1x.mMemberMappingSet = mMemberMappingTemplate.share ();
      }
      update_members (ix);
      mNodeTree[ix].mChild = mLatestIndex;
      skip_gap ();
      read_literal (kEndOpen);
      read_identifier ();
      dynamic_assert (mNodeTree[ix].mName == mLatestString);
      skip_gap ();
      read_literal (kClose);
    }
    mLatestIndex = ix;
  }

  // One attribute of element c: a new name, "=", a double-quoted value.
  void update_shift_e3 (const LENGTH c) {
    static constexpr unsigned char kEqual[] = "=";
    read_identifier ();
    auto &r1x = mNodeTree[c];
    const LENGTH ix = r1x.mAttributeMappingSet.map (mLatestString);
    dynamic_assert (ix == VAR_NONE);
    // The room doubles from a single slot: an element has few attributes, and
    // the ring's own first growth would give each element hundreds of slots.
    // Nothing is ever taken from the ring, so growth keeps every position.
    const LENGTH r2x = r1x.mAttributeSet.length ();
    if (r2x + 1 >= r1x.mAttributeSet.size ())
      r1x.mAttributeSet.reserve (_MAX_ (2 * r2x, LENGTH (2)));
    const LENGTH iy = r1x.mAttributeSet.insert ();
    r1x.mAttributeSet.get (iy) = String<unsigned char> ();
    r1x.mAttributeMappingSet.add (std::move (mLatestString), iy);
    skip_gap ();
    read_literal (kEqual);
    skip_gap ();
    mRis.read (RegularReader::HINT_STRING);
    mRis.read (mLatestString);
    r1x.mAttributeSet.get (iy) = std::move (mLatestString);
  }

  struct ITEM_COUNT {
    LENGTH mElement;
    LENGTH mAttribute;
  };

  // How many elements and attributes the text holds, from its start tags and
  // equal signs outside quotes, comments and the declaration. Only sizes the
  // stores, so a malformed text merely sizes them wrongly, and never above what
  // a well-formed text of its length can hold (an element takes four characters,
  // an attribute five) nor above SIZING_LIMIT: a longer document grows its
  // stores on the way.
  static ITEM_COUNT count_items (const Buffer<unsigned char, ARGC<-4>> &text) {
    const LENGTH r1x = text.size ();
    const unsigned char (&r2x)[] = text.self ();
    // The character at i, and the ending item at and past the end.
    const auto r3x = [&] (const LENGTH &i) { return i < r1x ? r2x[i] : (unsigned char) (0); };
    LENGTH r4x = 0;
    LENGTH r5x = 0;
    for (LENGTH i = 0; i < r1x; i++) {
      const unsigned char r6x = r2x[i];
      if (r6x == STRU8 ('=')) {
        r5x++;
        continue;
      }
      if (r6x != STRU8 ('<') && r6x != STRU8 ('\"')) {
        if (r6x == 0)
          break;
        continue;
      }
      if (r6x == STRU8 ('\"')) {
        i++;
        while (r3x (i) != 0 && r3x (i) != STRU8 ('\"'))
          i += r3x (i) == STRU8 ('\\') ? 2 : 1;
      } else if (r3x (i + 1) == STRU8 ('!')) {
        i += 4;
        while (r3x (i) != 0 && !(r3x (i) == STRU8 ('-') && r3x (i + 1) == STRU8 ('-')))
          i++;
        i++;
      } else if (r3x (i + 1) == STRU8 ('?')) {
        while (r3x (i) != 0 && !(r3x (i) == STRU8 ('?') && r3x (i + 1) == STRU8 ('>')))
          i++;
      } else if (is_name_start (r3x (i + 1))) {
        r4x++;
      }
      if (r3x (i) == 0)
        break;
    }
    return ITEM_COUNT {_MIN_ (_MIN_ (r4x, r1x / 4), Kovo::Private::SIZING_LIMIT), _MIN_ (_MIN_ (r5x, r1x / 5), Kovo::Private::SIZING_LIMIT)};
  }

  static bool is_name_start (const unsigned char &item) {
    const bool r1x = item >= STRU8 ('A') && item <= STRU8 ('Z');
    const bool r2x = item >= STRU8 ('a') && item <= STRU8 ('z');
    return r1x || r2x || item == STRU8 ('_');
  }

  PhanRef<XmlParser> mContext;
  TextReader<unsigned char> mTextReader;
  RegularReader mRis;
  RecursiveCounter mRecursiveCounter;
  LENGTH mLatestIndex;
  String<unsigned char> mLatestString;
  SoftSet<String<unsigned char>> mAttributeTemplate;
  SoftSet<__int64> mMemberTemplate;
  SoftSet<String<unsigned char>> mMemberMappingTemplate;
  NODE_TREE mNodeTree;
  SharedRef<HEAP> mResultHeap;
  LENGTH mResultIndex;
};

// A document that does not parse fails with the reason "not valid XML (at byte N)".
inline XmlParser::XmlParser (Buffer<unsigned char, ARGC<-4>> &&data) {
  Private::InitializeX1Lambda r1x (*this, std::move (data));
  try {
    r1x.generate ();
  } catch (const Exception &e) {
    Kovo::Private::raise_syntax_failure (e, "XML", r1x.reader ());
  }
}

}  // namespace Kovo

// The constructor from several documents.
#include "kovo/serialization/xml_merge.h"
