#pragma once
// JsonParser: one JSON document parsed once into an immutable node heap that
// every handle on the document shares. Scalars stay text until a caller asks
// for a typed value; a member or element that is not there is a handle that
// does not exist, so lookups chain without failing.
//
// The dialect is that of the documents this system reads: numbers may carry a
// leading plus sign and a bare decimal point, the words TRUE and FALSE count
// as truth values, escapes are single letters (no \u), and a repeated member
// name keeps its first value.

#include <climits>
#include <cwchar>
#include <type_traits>
#include <utility>

#include "kovo/array/array.h"
#include "kovo/array/soft_set.h"
#include "kovo/array/string.h"
#include "kovo/basic/any_ref.h"
#include "kovo/basic/buffer.h"
#include "kovo/basic/phan_ref.h"
#include "kovo/basic/scoped_guard.h"
#include "kovo/basic/shared_ref.h"
#include "kovo/core/call_try.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/safe_reference.h"
#include "kovo/core/tags.h"
#include "kovo/serialization/nesting_counter.h"
#include "kovo/serialization/node_store.h"
#include "kovo/serialization/syntax_failure.h"
#include "kovo/stream/locale_static_proc.h"
#include "kovo/stream/manipulators.h"
#include "kovo/stream/number_parse.h"
#include "kovo/stream/regular_reader.h"
#include "kovo/stream/string_proc.h"
#include "kovo/stream/text_reader.h"

namespace Kovo {

namespace Private {
// Inspection hook for tests: a friend of JsonParser, defined only where used.
struct JsonParserProbe;
}  // namespace Private

class JsonParser {
 public:
  static constexpr LENGTH NODE_CLAZZ_NULL = 1;
  static constexpr LENGTH NODE_CLAZZ_STRING = 2;
  static constexpr LENGTH NODE_CLAZZ_ARRAY = 3;
  static constexpr LENGTH NODE_CLAZZ_OBJECT = 4;

  // One per value. mValue holds the text of a string node, the position to
  // node map of an array or the name to node map of an object.
  struct NODE_PACK {
    AnyRef<void> mValue;
    LENGTH mClazz = 0;
    LENGTH mParent = VAR_NONE;
    LENGTH mBrother = VAR_NONE;
    LENGTH mChild = VAR_NONE;
  };

  using HEAP = Buffer<NODE_PACK, ARGC<-1>>;

  class Private {
   public:
    // Bounds the parse's own recursion.
    using RecursiveCounter = Kovo::Private::NestingCounter;

    class InitializeLambda;
  };

  JsonParser () = default;

  // The bytes are the whole document as UTF-8; a syntax error throws and
  // leaves no handle, its reason naming the byte where reading stopped.
  explicit JsonParser (const Buffer<unsigned char, ARGC<-4>> &text);

  JsonParser (const JsonParser &) = default;
  JsonParser &operator= (const JsonParser &) = default;
  JsonParser (JsonParser &&that) noexcept
      : mHeap (std::move (that.mHeap)), mIndex (std::exchange (that.mIndex, VAR_NONE)) {}
  JsonParser &operator= (JsonParser &&that) noexcept {
    if (&that == this)
      return *this;
    mHeap = std::move (that.mHeap);
    mIndex = std::exchange (that.mIndex, VAR_NONE);
    return *this;
  }

  // A JSON null does not exist either.
  bool exist () const {
    if (!mHeap.exist ())
      return false;
    if (mIndex == VAR_NONE)
      return false;
    return node ().mClazz != NODE_CLAZZ_NULL;
  }

  bool string_type () const { return node ().mClazz == NODE_CLAZZ_STRING; }

  // Whether the node is an object or an array; a missing node or null is neither.
  bool object_type () const { return exist () && node ().mClazz == NODE_CLAZZ_OBJECT; }

  bool array_type () const { return exist () && node ().mClazz == NODE_CLAZZ_ARRAY; }

  JsonParser child (const String<unsigned char> &name) const {
    if (!exist () || node ().mClazz != NODE_CLAZZ_OBJECT)
      return JsonParser (mHeap, VAR_NONE);
    return JsonParser (mHeap, held<SoftSet<String<unsigned char>>> ().map (name));
  }

  Array<JsonParser, ARGC<-2>> child_array () const {
    if (!exist () || node ().mClazz != NODE_CLAZZ_ARRAY)
      return Array<JsonParser, ARGC<-2>> ();
    const auto &r1x = held<SoftSet<__int64>> ();
    Array<JsonParser, ARGC<-2>> ret (r1x.length ());
    for (LENGTH i = 0; i < ret.size (); i++)
      ret[i] = JsonParser (mHeap, r1x.map (i));
    return ret;
  }

  const String<unsigned char> &value () const {
    dynamic_assert (exist ());
    dynamic_assert (string_type ());
    return held<String<unsigned char>> ();
  }

  // The node text converted to T, or a copy of def when the node is missing,
  // is no string, or its text does not convert completely. Only the text's
  // own rejection gives def: a failure of anything else (the heap, say) is
  // not a property of the document and passes out.
  template <class T>
  T value (const T &def) const {
    if (!exist () || !string_type ())
      return def;
    T ret = def;
    if (!convert (value (), ret))
      return def;
    return ret;
  }

 private:
  friend struct Kovo::Private::JsonParserProbe;

  JsonParser (const SharedRef<HEAP> &heap, const LENGTH &index) : mHeap (heap), mIndex (index) {}

  const NODE_PACK &node () const { return mHeap.to ()[mIndex]; }

  template <class T>
  const T &held () const {
    return SafeReference<const T> (node ().mValue.reference ()).to ();
  }

  // The number and truth-value reads take nothing from the heap once the
  // reader is made, so a failure among them is the text's own.
  template <class T>
  static bool convert_read (const String<unsigned char> &text, T &item) {
    if (text.empty ())
      return false;
    TextReader<unsigned char> r1x (text.raw ());
    bool ret = false;
    _CALL_TRY_ (
        [&] () {
          r1x.read (item);
          r1x.read (EOS);
          ret = true;
        },
        [] () {});
    return ret;
  }

  static bool convert (const String<unsigned char> &text, __int64 &item) { return convert_read (text, item); }
  static bool convert (const String<unsigned char> &text, double &item) { return convert_read (text, item); }
  static bool convert (const String<unsigned char> &text, bool &item) { return convert_read (text, item); }

  static bool convert (const String<unsigned char> &text, String<unsigned char> &item) {
    item = text;
    return true;
  }

  // The text is checked first and converted only when the locale can take
  // every character, so a rejected text never becomes an empty or a shorter one.
  static bool convert (const String<unsigned char> &text, String<char> &item) {
    if (!narrow_convertible (text))
      return false;
    item = StringProc::cvt_u8s_as (text);
    return true;
  }

  // The code point at i of well-formed UTF-8 and the bytes it takes, or 0.
  static LENGTH utf8_next (const unsigned char (&src)[], const LENGTH &n, const LENGTH &i, char32_t &code) {
    const char32_t lead = src[i];
    if (lead < 0x80) {
      code = lead;
      return 1;
    }
    LENGTH count = 0;
    char32_t least = 0;
    if (lead >= 0xC0 && lead <= 0xDF) {
      count = 1;
      least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      count = 2;
      least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
      count = 3;
      least = 0x10000;
    }
    if (count == 0 || i + count >= n)
      return 0;
    code = lead & (0x3F >> count);
    for (LENGTH k = 1; k <= count; k++) {
      const char32_t next = src[i + k];
      if ((next & 0xC0) != 0x80)
        return 0;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return 0;
    return count + 1;
  }

  static bool narrow_convertible (const String<unsigned char> &text) {
    const LENGTH n = text.length ();
    if (n == 0)
      return true;
    const auto r1x = text.raw ();
    const auto r2x = LocaleStaticProc::static_locale_kind ();
    for (LENGTH i = 0; i < n;) {
      char32_t code = 0;
      const LENGTH r3x = utf8_next (r1x.self (), n, i, code);
      if (r3x == 0)
        return false;
      i += r3x;
      if (r2x == LocaleStaticProc::NARROW_KIND::GBK) {
        if (code > 0xFFFF)
          return false;
        if (LocaleStaticProc::static_gbks_encoder ().mIndex.map (char16_t (code)) == VAR_NONE)
          return false;
      } else if (r2x == LocaleStaticProc::NARROW_KIND::RUNTIME) {
        const Kovo::Private::ScopedThreadLocale r4x (LocaleStaticProc::static_locale_page ());
        std::mbstate_t r5x {};
        char r6x[MB_LEN_MAX] = {};
        if (LENGTH (std::wcrtomb (r6x, wchar_t (code), &r5x)) <= 0)
          return false;
      }
    }
    return true;
  }

  SharedRef<HEAP> mHeap;
  LENGTH mIndex = VAR_NONE;
};

// The parse state, alive only while the constructor runs.
class JsonParser::Private::InitializeLambda {
 public:
  explicit InitializeLambda (const Buffer<unsigned char, ARGC<-4>> &text)
      : mReader (Buffer<unsigned char, ARGC<-4>> (ARGVP0, &text.self (), text.size ())),
        mRis (PhanRef<TextReader<unsigned char>> (mReader), 2),
        mLatestIndex (VAR_NONE),
        mArraySet (0),
        mObjectSet (0),
        mIndex (VAR_NONE) {
    // Stores of the right size from the start: for a well-formed document no
    // growth on the way, every node built where it stays, nothing to trim.
    const ITEM_COUNT r1x = count_items (text);
    mArraySet = SoftSet<__int64> (r1x.mElement);
    mObjectSet = SoftSet<String<unsigned char>> (r1x.mMember);
    mNodeTree = Kovo::Private::NodeStore<NODE_PACK> (r1x.mElement + r1x.mMember + 1);
  }

  InitializeLambda (const InitializeLambda &) = delete;
  InitializeLambda &operator= (const InitializeLambda &) = delete;

  void generate () {
    mRis.read (RegularReader::SKIP_GAP);
    if (mRis[0] != STRU8 ('\0'))
      update_shift_e4 (VAR_NONE);
    update_shift_e12 ();
    dynamic_assert (mLatestIndex == 0);
    update_refresh ();
  }

  SharedRef<HEAP> take_heap () { return std::move (mHeap); }

  const RegularReader &reader () const { return mRis; }

 private:
  static constexpr unsigned char STRU8 (const char &item) { return (unsigned char) (item); }

  static constexpr unsigned char M_TRUE[] = "true";
  static constexpr unsigned char M_TRUE_UPPER[] = "TRUE";
  static constexpr unsigned char M_FALSE[] = "false";
  static constexpr unsigned char M_FALSE_UPPER[] = "FALSE";
  static constexpr unsigned char M_NULL[] = "null";
  static constexpr unsigned char M_ARRAY_OPEN[] = "[";
  static constexpr unsigned char M_ARRAY_CLOSE[] = "]";
  static constexpr unsigned char M_OBJECT_OPEN[] = "{";
  static constexpr unsigned char M_OBJECT_CLOSE[] = "}";
  static constexpr unsigned char M_COLON[] = ":";

  static bool is_digit (const unsigned char &item) { return item >= STRU8 ('0') && item <= STRU8 ('9'); }

  struct ITEM_COUNT {
    LENGTH mElement;
    LENGTH mMember;
  };

  // How many array elements and object members the text holds, from its
  // separators alone: every non-empty container has one item more than its
  // commas, and every member one colon; the nodes are the root and the items.
  // Only sizes the stores, so a text that turns out malformed merely sizes
  // them wrongly, and never above what a well-formed text of its length can
  // hold (a value and its separator take two characters, a member five) nor
  // above SIZING_LIMIT: a longer document grows its stores on the way.
  // Quoted text is skipped with its escapes; a NUL ends the text as it ends the parse.
  static ITEM_COUNT count_items (const Buffer<unsigned char, ARGC<-4>> &text) {
    const LENGTH r1x = text.size ();
    const unsigned char (&r2x)[] = text.self ();
    LENGTH r3x = 0;
    LENGTH r4x = 0;
    LENGTH r5x = 0;
    unsigned char r6x = 0;
    for (LENGTH i = 0; i < r1x && r2x[i] != 0; i++) {
      const unsigned char r7x = r2x[i];
      if (r7x == STRU8 ('\"')) {
        i++;
        while (i < r1x && r2x[i] != 0 && r2x[i] != STRU8 ('\"'))
          i += r2x[i] == STRU8 ('\\') ? 2 : 1;
        if (i >= r1x || r2x[i] == 0)
          break;
      } else if (r7x == STRU8 (',')) {
        r3x++;
      } else if (r7x == STRU8 (':')) {
        r4x++;
      } else if (r7x == STRU8 ('[') || r7x == STRU8 ('{')) {
        r5x++;
      } else if ((r7x == STRU8 (']') || r7x == STRU8 ('}')) && (r6x == STRU8 ('[') || r6x == STRU8 ('{'))) {
        r5x--;
      }
      if (r7x > 32)
        r6x = r7x;
    }
    const LENGTH r8x = _MIN_ (r4x, r1x / 5);
    const LENGTH r9x = _MIN_ (_MAX_ (r3x + r5x - r8x, LENGTH (0)), r1x / 2);
    return ITEM_COUNT {_MIN_ (r9x, Kovo::Private::SIZING_LIMIT), _MIN_ (r8x, Kovo::Private::SIZING_LIMIT)};
  }

  // A new node at the end of the pre-order; its index is its number in the store.
  LENGTH append_node (const LENGTH &parent, const LENGTH &clazz) {
    const LENGTH ix = mNodeTree.add ();
    NODE_PACK &r1x = mNodeTree[ix];
    r1x.mClazz = clazz;
    r1x.mParent = parent;
    r1x.mBrother = VAR_NONE;
    r1x.mChild = VAR_NONE;
    return ix;
  }

  void append_text (const LENGTH &parent, String<unsigned char> &&text) {
    const LENGTH ix = append_node (parent, NODE_CLAZZ_STRING);
    mNodeTree[ix].mValue = AnyRef<String<unsigned char>>::make (std::move (text));
    mLatestIndex = ix;
  }

  void read_token (void (&hint) (const ARGV<ARGVP<ARGC<2>>> &)) {
    mRis.read (hint);
    mLatestString = String<unsigned char> ();
    mRis.read (mLatestString);
  }

  void read_token (void (&hint) (const ARGV<ARGVP<ARGC<3>>> &)) {
    mRis.read (hint);
    mLatestString = String<unsigned char> ();
    mRis.read (mLatestString);
  }

  // The value that begins at the window; every caller has skipped the gap.
  void update_shift_e4 (const LENGTH &parent) {
    ScopedGuard<RecursiveCounter> r1x (mCounter);
    const unsigned char r2x = mRis[0];
    if (r2x == STRU8 ('+') || r2x == STRU8 ('-') || is_digit (r2x)) {
      read_token (RegularReader::HINT_SCALAR);
      append_text (parent, std::move (mLatestString));
      return;
    }
    if (r2x == STRU8 ('t') || r2x == STRU8 ('T') || r2x == STRU8 ('f') || r2x == STRU8 ('F')) {
      update_shift_e2 (parent);
      return;
    }
    if (r2x == STRU8 ('n')) {
      mRis.read (Plain<unsigned char> (M_NULL));
      mLatestString = String<unsigned char> ();
      mLatestIndex = append_node (parent, NODE_CLAZZ_NULL);
      return;
    }
    if (r2x == STRU8 ('\"')) {
      read_token (RegularReader::HINT_STRING);
      append_text (parent, std::move (mLatestString));
      return;
    }
    if (r2x == STRU8 ('[')) {
      update_shift_e6 (parent);
      return;
    }
    if (r2x == STRU8 ('{')) {
      update_shift_e7 (parent);
      return;
    }
    dynamic_assert (false);
  }

  // A truth word, kept as written.
  void update_shift_e2 (const LENGTH &parent) {
    const unsigned char r1x = mRis[0];
    const Plain<unsigned char> r2x = r1x == STRU8 ('t')   ? Plain<unsigned char> (M_TRUE)
                                     : r1x == STRU8 ('T') ? Plain<unsigned char> (M_TRUE_UPPER)
                                     : r1x == STRU8 ('f') ? Plain<unsigned char> (M_FALSE)
                                                          : Plain<unsigned char> (M_FALSE_UPPER);
    mRis.read (r2x);
    mLatestString = String<unsigned char> (r2x);
    append_text (parent, std::move (mLatestString));
  }

  // The gap, and a comma that announces one more item.
  bool update_shift_e5 () {
    mRis.read (RegularReader::SKIP_GAP);
    if (mRis[0] != STRU8 (','))
      return false;
    mRis.take ();
    mRis.read (RegularReader::SKIP_GAP);
    return true;
  }

  // The items of a container hang off its first child and each other's brother links.
  void link_item (const LENGTH &container, LENGTH &previous) {
    if (previous == VAR_NONE)
      mNodeTree[container].mChild = mLatestIndex;
    else
      mNodeTree[previous].mBrother = mLatestIndex;
    previous = mLatestIndex;
  }

  void update_shift_e6 (const LENGTH &parent) {
    ScopedGuard<RecursiveCounter> r1x (mCounter);
    mRis.read (Plain<unsigned char> (M_ARRAY_OPEN));
    const LENGTH ix = append_node (parent, NODE_CLAZZ_ARRAY);
    // The set lives in its holder, so it stays put while the node list grows.
    auto r2x = AnyRef<SoftSet<__int64>>::make (mArraySet.share ());
    SoftSet<__int64> &r3x = r2x.to ();
    mNodeTree[ix].mValue = std::move (r2x);
    mRis.read (RegularReader::SKIP_GAP);
    if (mRis[0] != STRU8 (']')) {
      LENGTH iy = VAR_NONE;
      while (true) {
        update_shift_e4 (ix);
        r3x.add (r3x.length (), mLatestIndex);
        link_item (ix, iy);
        if (!update_shift_e5 ())
          break;
      }
    }
    mRis.read (Plain<unsigned char> (M_ARRAY_CLOSE));
    mLatestIndex = ix;
  }

  void update_shift_e7 (const LENGTH &parent) {
    ScopedGuard<RecursiveCounter> r1x (mCounter);
    mRis.read (Plain<unsigned char> (M_OBJECT_OPEN));
    const LENGTH ix = append_node (parent, NODE_CLAZZ_OBJECT);
    auto r2x = AnyRef<SoftSet<String<unsigned char>>>::make (mObjectSet.share ());
    SoftSet<String<unsigned char>> &r3x = r2x.to ();
    mNodeTree[ix].mValue = std::move (r2x);
    mRis.read (RegularReader::SKIP_GAP);
    if (mRis[0] != STRU8 ('}')) {
      LENGTH iy = VAR_NONE;
      while (true) {
        read_token (RegularReader::HINT_STRING);
        String<unsigned char> r4x = std::move (mLatestString);
        mRis.read (RegularReader::SKIP_GAP);
        mRis.read (Plain<unsigned char> (M_COLON));
        mRis.read (RegularReader::SKIP_GAP);
        update_shift_e4 (ix);
        r3x.add (std::move (r4x), mLatestIndex);
        link_item (ix, iy);
        if (!update_shift_e5 ())
          break;
      }
    }
    mRis.read (Plain<unsigned char> (M_OBJECT_CLOSE));
    mLatestIndex = ix;
  }

  void update_shift_e12 () {
    mRis.read (RegularReader::SKIP_GAP);
    dynamic_assert (mRis[0] == STRU8 ('\0'));
  }

  // The nodes are numbered 0, 1, 2, ... in creation order and stay at their
  // numbers in the heap, so every stored index stays valid.
  void update_refresh () {
    mHeap = mNodeTree.refresh ();
    mIndex = 0;
    // The document is complete: its member indexes keep no spare pool slots.
    mArraySet.clean ();
    mObjectSet.clean ();
  }

  TextReader<unsigned char> mReader;
  RegularReader mRis;
  RecursiveCounter mCounter;
  LENGTH mLatestIndex;
  String<unsigned char> mLatestString;
  SoftSet<__int64> mArraySet;
  SoftSet<String<unsigned char>> mObjectSet;
  Kovo::Private::NodeStore<NODE_PACK> mNodeTree;
  SharedRef<HEAP> mHeap;
  LENGTH mIndex;
};

// A document that does not parse fails with the reason "not valid JSON (at byte N)".
inline JsonParser::JsonParser (const Buffer<unsigned char, ARGC<-4>> &text) {
  Private::InitializeLambda r1x (text);
  try {
    r1x.generate ();
  } catch (const Exception &e) {
    Kovo::Private::raise_syntax_failure (e, "JSON", r1x.reader ());
  }
  mHeap = r1x.take_heap ();
  mIndex = 0;
}

}  // namespace Kovo
