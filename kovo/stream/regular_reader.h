#pragma once
// RegularReader: the look-ahead scanner of the JSON and XML parsers. It draws
// characters from a TextReader<unsigned char> into a small window, skips
// separating spaces, matches literal words, and scans a token in two steps: a
// scan measures the token and consumes nothing, the string read then takes
// exactly that token, decoding the escapes of a quoted string.
//
// No step copies the scanner. While the text reader decodes no escapes,
// reading has no side effect, so a scan walks the characters ahead in place
// (the window, then the text after it) and a token read moves the scanner
// once at its end; otherwise both walk the scanner itself, a scan keeping the
// window and the text position and putting them back however it ends. Within
// one step the attribute pack cannot change, so each step fetches it once.

#include <cstdint>
#include <utility>

#include "kovo/array/string.h"
#include "kovo/basic/buffer.h"
#include "kovo/basic/phan_ref.h"
#include "kovo/basic/shared_ref.h"
#include "kovo/core/exception.h"
#include "kovo/stream/manipulators.h"
#include "kovo/stream/text_reader.h"

namespace Kovo {

class RegularReader {
 public:
  // A copy's own text reader, so that reading from the copy leaves the source where it is.
  struct HEAP_PACK {
    explicit HEAP_PACK (const TextReader<unsigned char> &reader) : mReader (reader) {}

    TextReader<unsigned char> mReader;
  };

  using ATTRIBUTE = TextReader<unsigned char>::HEAP_PACK;

  // The look-ahead window, oldest character first, in a store of exactly the
  // window's size, and a second store of that size for the window a scan
  // that walks the scanner started from. Taking shifts the few characters
  // down by one.
  class Window {
   public:
    Window () = default;
    explicit Window (const LENGTH &size_) : mSlot (_MAX_ (size_, LENGTH (0))), mSaved (mSlot.size ()) {}

    LENGTH length () const { return mSlot.size (); }
    bool empty () const { return mSlot.size () == 0; }

    const unsigned char &get (const LENGTH &index) const { return mSlot.get (index); }

    // The test of a take, made before its character is read: a read that
    // fails then leaves the window as it was.
    void varify_take () const { dynamic_assert (!empty ()); }

    // Drops the oldest character and appends item; only after varify_take,
    // so every slot moved lies below the size it tested.
    void push (const unsigned char &item) {
      unsigned char (&r1x)[] = mSlot.self ();
      const LENGTH r2x = mSlot.size () - 1;
      for (LENGTH i = 0; i < r2x; i++)
        r1x[i] = r1x[i + 1];
      r1x[r2x] = item;
    }

    void put (const LENGTH &index, const unsigned char &item) { mSlot.get (index) = item; }

    void save () {
      for (LENGTH i = 0; i < mSlot.size (); i++)
        mSaved.get (i) = mSlot.get (i);
    }

    void restore () {
      for (LENGTH i = 0; i < mSlot.size (); i++)
        mSlot.get (i) = mSaved.get (i);
    }

   private:
    Buffer<unsigned char, ARGC<-2>> mSlot;
    Buffer<unsigned char, ARGC<-2>> mSaved;
  };

  // A character literal as a byte of UTF-8 text.
  static constexpr unsigned char STRU8 (const char &item) { return (unsigned char) (item); }

  // The scans: a name, a number, a quoted string.
  static void HINT_IDENTIFIER (const ARGV<ARGVP<ARGC<1>>> &) {}
  static void HINT_SCALAR (const ARGV<ARGVP<ARGC<2>>> &) {}
  static void HINT_STRING (const ARGV<ARGVP<ARGC<3>>> &) {}
  // Takes the separating spaces.
  static void SKIP_GAP (const ARGV<ARGVP<ARGC<6>>> &) {}

  // Declares the spaces and escapes of both document formats on the reader's
  // attribute pack, skips a byte-order mark and fills the window.
  explicit RegularReader (PhanRef<TextReader<unsigned char>> &&reader, const LENGTH &size)
      : mReader (std::move (reader)), mPosition (0), mFailedAt (VAR_NONE), mHintIndex (0), mHintSize (0) {
    auto r1x = mReader.to ().attribute ();
    const unsigned char spaces[][2] = {{' ', 1}, {'\t', 1}, {'\v', 1}, {'\b', 1}, {'\r', 2}, {'\n', 2}, {'\f', 2}};
    for (const auto &i : spaces)
      r1x.modify_space (i[0], std::int32_t (i[1]));
    const unsigned char escapes[][2] = {{'t', '\t'}, {'v', '\v'}, {'b', '\b'}, {'r', '\r'},  {'n', '\n'},
                                        {'f', '\f'}, {'\'', '\''}, {'"', '"'}, {'/', '/'}, {'\\', '\\'}};
    for (const auto &i : escapes)
      r1x.modify_escape_r (i[0], i[1]);
    r1x.modify_escape_flag (false);
    mReader.to ().read (BOM);
    mPosition = mReader.to ().position ();
    mCache = Window (size);
    for (LENGTH i = 0; i < mCache.length (); i++) {
      unsigned char rax = 0;
      mReader.to ().read (rax);
      mCache.put (i, rax);
    }
  }

  RegularReader (const RegularReader &that)
      : mHeap (SharedRef<HEAP_PACK>::make (that.mReader.to ())),
        mReader (mHeap.to ().mReader),
        mCache (that.mCache),
        mPosition (that.mPosition),
        mFailedAt (that.mFailedAt),
        mHintIndex (0),
        mHintSize (0) {}

  // The text reader of a copy lives in its pack, so moving the pack keeps mReader valid.
  RegularReader (RegularReader &&) noexcept = default;
  RegularReader &operator= (RegularReader &&) noexcept = default;

  // The character index places ahead; 0 is the next one.
  const unsigned char &get (const LENGTH &index) const {
    dynamic_assert (index >= 0 && index < mCache.length ());
    return mCache.get (index);
  }

  const unsigned char &operator[] (const LENGTH &index) const { return get (index); }

  // Where reading stands: the index in the text of the window's front
  // character, counted on past the end of the text.
  LENGTH position () const { return mPosition; }

  // Where the last scan or token read that failed stopped: the index of the
  // character it could not take. VAR_NONE while none has failed.
  LENGTH failed_at () const { return mFailedAt; }

  void take () {
    mCache.varify_take ();
    unsigned char rax = 0;
    mReader.to ().read (rax);
    mCache.push (rax);
    mPosition++;
  }

  // The text must go on with exactly the literal's characters; they are taken.
  void read (const Plain<unsigned char> &item) {
    const unsigned char *const data = item.self ();
    for (LENGTH i = 0; i < item.size (); i++) {
      dynamic_assert (get (0) == data[i]);
      take (mReader.to ().attribute_pack ());
    }
  }

  void read (void (&)(const ARGV<ARGVP<ARGC<6>>> &)) {
    const ATTRIBUTE &r1x = mReader.to ().attribute_pack ();
    while (is_space (r1x, get (0)))
      take (r1x);
  }

  // A letter or '_', then letters, digits, '_', '-', '.' and ':'.
  void read (void (&)(const ARGV<ARGVP<ARGC<1>>> &)) {
    mHintIndex = 0;
    mHintSize = 0;
    walk<false> ([this] (auto &rax) { scan_identifier (rax); });
  }

  // Optional sign, digits (a leading 0 stands alone), an optional fraction
  // that may be empty, an optional exponent with at least one digit.
  void read (void (&)(const ARGV<ARGVP<ARGC<2>>> &)) {
    mHintIndex = 0;
    mHintSize = 0;
    walk<false> ([this] (auto &rax) { scan_scalar (rax); });
  }

  // A quoted string; the size counts the characters after decoding.
  void read (void (&)(const ARGV<ARGVP<ARGC<3>>> &)) {
    mHintIndex = 1;
    mHintSize = 0;
    walk<false> ([this] (auto &rax) { scan_string (rax); });
  }

  // Takes the token the last scan measured; UTF-8 bytes pass unchanged.
  void read (String<unsigned char> &item) {
    const bool r1x = mHintIndex != 0;
    const LENGTH r2x = mHintSize;
    mHintIndex = 0;
    mHintSize = 0;
    if (item.size () < r2x)
      item = String<unsigned char> (r2x);
    else
      item.clear ();
    walk<true> ([&] (auto &rax) { take_token (rax, item, r1x, r2x); });
  }

  // What the last scan measured.
  LENGTH hint_index () const { return mHintIndex; }
  LENGTH hint_size () const { return mHintSize; }

 private:
  // How a scan or a token read walks the characters ahead: rax[0] is the
  // next one and take () steps over it. This one walks the scanner itself;
  // unless it takes for good (TAKE), it keeps the window and the text
  // position on entry and puts them back at the end, by return or failure.
  template <bool TAKE>
  class Walk {
   public:
    explicit Walk (RegularReader &owner, const ATTRIBUTE &attribute_)
        : mAttribute (attribute_), mOwner (owner), mPosition (owner.mReader.to ().position ()),
          mStart (owner.mPosition) {
      if constexpr (!TAKE)
        mOwner.mCache.save ();
    }

    Walk (const Walk &) = delete;
    Walk &operator= (const Walk &) = delete;

    ~Walk () noexcept {
      if constexpr (!TAKE) {
        mOwner.mCache.restore ();
        mOwner.mReader.to ().seek (mPosition);
        mOwner.mPosition = mStart;
      }
    }

    const unsigned char &operator[] (const LENGTH &index) const { return mOwner.get (index); }

    void take () { mOwner.take (mAttribute); }

    LENGTH position () const { return mOwner.mPosition; }

    const ATTRIBUTE &mAttribute;

   private:
    RegularReader &mOwner;
    const LENGTH mPosition;
    const LENGTH mStart;
  };

  // The same walk over the characters ahead in place, the window first and
  // then the text after it, counting the steps: for a reader that decodes no
  // escapes, reading has no side effect, so a scan need not move anything and
  // a token read moves the scanner once, by the count, at the end (by return
  // or failure: the steps taken stay taken, as they would one by one).
  template <bool TAKE>
  class Ahead {
   public:
    explicit Ahead (RegularReader &owner, const ATTRIBUTE &attribute_)
        : mAttribute (attribute_), mOwner (owner), mText (owner.mReader.to ().rest ()),
          mWindow (owner.mCache.length ()), mIndex (0) {}

    Ahead (const Ahead &) = delete;
    Ahead &operator= (const Ahead &) = delete;

    ~Ahead () noexcept {
      if constexpr (TAKE)
        mOwner.advance (mText, mIndex);
    }

    // Past the window, the text; past the text, the ending item. Inlined by
    // demand: it is the inner step of every token walk.
    [[gnu::always_inline]] unsigned char operator[] (const LENGTH &index) const {
      const LENGTH r1x = mIndex + index - mWindow;
      if (r1x < 0)
        return mOwner.mCache.get (mIndex + index);
      return r1x < mText.size () ? mText.get (r1x) : (unsigned char) (0);
    }

    void take () { mIndex++; }

    LENGTH position () const { return mOwner.mPosition + mIndex; }

    const ATTRIBUTE &mAttribute;

   private:
    RegularReader &mOwner;
    const Buffer<unsigned char, ARGC<-4>> mText;
    const LENGTH mWindow;
    LENGTH mIndex;
  };

  // Runs step over the right walk: in place when the text reader decodes no
  // escapes and the window is not empty (an empty one must fail at its first look).
  template <bool TAKE, class STEP>
  void walk (STEP &&step) {
    const ATTRIBUTE &r1x = mReader.to ().attribute_pack ();
    if (!r1x.mEscapeFlag && !mCache.empty ()) {
      Ahead<TAKE> rax (*this, r1x);
      run_step (rax, step);
    } else {
      Walk<TAKE> rax (*this, r1x);
      run_step (rax, step);
    }
  }

  // A failure records the character the cursor stood at, before the walk puts the scanner back.
  template <class CURSOR, class STEP>
  void run_step (CURSOR &rax, STEP &step) {
    try {
      step (rax);
    } catch (const Exception &) {
      mFailedAt = rax.position ();
      throw;
    }
  }

  // The character index places ahead of the window's first, in place.
  unsigned char ahead (const Buffer<unsigned char, ARGC<-4>> &text, const LENGTH &index) const {
    const LENGTH r1x = mCache.length ();
    if (index < r1x)
      return mCache.get (index);
    const LENGTH r2x = index - r1x;
    return r2x < text.size () ? text.get (r2x) : (unsigned char) (0);
  }

  // Where count takes from here would leave the scanner: the window holds the
  // characters from count on, and the text reader has read count more, none
  // past its end. The window is rewritten from its front, each slot from one
  // at or after it.
  void advance (const Buffer<unsigned char, ARGC<-4>> &text, const LENGTH &count) noexcept {
    if (count == 0)
      return;
    TextReader<unsigned char> &r1x = mReader.to ();
    for (LENGTH i = 0; i < mCache.length (); i++)
      mCache.put (i, ahead (text, count + i));
    r1x.seek (_MIN_ (r1x.position () + count, r1x.length ()));
    mPosition += count;
  }

  template <class CURSOR>
  void scan_identifier (CURSOR &rax) {
    while (true) {
      const unsigned char r4x = rax[0];
      const bool r1x = r4x >= STRU8 ('A') && r4x <= STRU8 ('Z');
      const bool r2x = r4x >= STRU8 ('a') && r4x <= STRU8 ('z');
      const bool r3x = r4x == STRU8 ('_');
      if (mHintSize == 0) {
        dynamic_assert (r1x || r2x || r3x);
      } else {
        const bool r5x = (r4x >= STRU8 ('0') && r4x <= STRU8 ('9')) || r4x == STRU8 ('-') || r4x == STRU8 ('.') ||
                         r4x == STRU8 (':');
        if (!(r1x || r2x || r3x || r5x))
          break;
      }
      rax.take ();
      mHintSize++;
    }
  }

  template <class CURSOR>
  void scan_scalar (CURSOR &rax) {
    if (rax[0] == STRU8 ('+') || rax[0] == STRU8 ('-'))
      take_counted (rax);
    const unsigned char r1x = rax[0];
    dynamic_assert (r1x >= STRU8 ('0') && r1x <= STRU8 ('9'));
    take_counted (rax);
    if (r1x != STRU8 ('0'))
      take_digits (rax);
    if (rax[0] == STRU8 ('.')) {
      take_counted (rax);
      take_digits (rax);
    }
    if (rax[0] == STRU8 ('e') || rax[0] == STRU8 ('E')) {
      take_counted (rax);
      if (rax[0] == STRU8 ('+') || rax[0] == STRU8 ('-'))
        take_counted (rax);
      dynamic_assert (rax[0] >= STRU8 ('0') && rax[0] <= STRU8 ('9'));
      take_digits (rax);
    }
  }

  template <class CURSOR>
  void scan_string (CURSOR &rax) {
    const ATTRIBUTE &r4x = rax.mAttribute;
    dynamic_assert (rax[0] == STRU8 ('\"'));
    rax.take ();
    // Each character is judged before it is taken, so a failure stands at it.
    while (rax[0] != 0 && rax[0] != STRU8 ('\"')) {
      const unsigned char r1x = rax[0];
      if (r1x == STRU8 ('\\')) {
        rax.take ();
        const unsigned char r3x = rax[0];
        convert_escape (r4x, r3x);
      } else if (r1x < 33 || r1x == 127) {
        const bool r2x = !is_space (r4x, r1x);
        dynamic_assert (!r2x);
      }
      rax.take ();
      mHintSize++;
    }
    dynamic_assert (rax[0] == STRU8 ('\"'));
    rax.take ();
  }

  // The n characters of the token, between quotes when it is quoted.
  template <class CURSOR>
  static void take_token (CURSOR &rax, String<unsigned char> &item, const bool &quoted, const LENGTH &n) {
    const ATTRIBUTE &r6x = rax.mAttribute;
    const auto get = [&rax] (const LENGTH &index) { return rax[index]; };
    if (quoted) {
      dynamic_assert (get (0) == STRU8 ('\"'));
      rax.take ();
    }
    if (n > 0) {
      // The token's room, written through one view of it.
      const auto r8x = item.raw ();
      for (LENGTH i = 0; i < n; i++) {
        const unsigned char r3x = get (0);
        rax.take ();
        if (r3x == STRU8 ('\\')) {
          const unsigned char r4x = get (0);
          rax.take ();
          r8x[i] = convert_escape (r6x, r4x);
          continue;
        }
        if (r3x < 33 || r3x == 127) {
          const bool r5x = !is_space (r6x, r3x);
          dynamic_assert (!r5x);
        }
        r8x[i] = r3x;
      }
    }
    if (quoted) {
      dynamic_assert (get (0) == STRU8 ('\"'));
      rax.take ();
    }
  }

  static bool is_space (const ATTRIBUTE &attribute_, const unsigned char &item) {
    return attribute_.mSpaceTable[LENGTH (item)];
  }

  static unsigned char convert_escape (const ATTRIBUTE &attribute_, const unsigned char &item) {
    const LENGTH ix = attribute_.mEscapeMappingSet.map (item);
    dynamic_assert (ix != VAR_NONE);
    return attribute_.mEscapeList.get (ix);
  }

  // take () with the pack already at hand.
  void take (const ATTRIBUTE &attribute_) {
    mCache.varify_take ();
    unsigned char rax = 0;
    mReader.to ().read (rax, attribute_.mEscapeFlag);
    mCache.push (rax);
    mPosition++;
  }

  template <class CURSOR>
  void take_counted (CURSOR &rax) {
    rax.take ();
    mHintSize++;
  }

  template <class CURSOR>
  void take_digits (CURSOR &rax) {
    while (rax[0] >= STRU8 ('0') && rax[0] <= STRU8 ('9'))
      take_counted (rax);
  }

  SharedRef<HEAP_PACK> mHeap;
  PhanRef<TextReader<unsigned char>> mReader;
  Window mCache;
  LENGTH mPosition;
  LENGTH mFailedAt;
  LENGTH mHintIndex;
  LENGTH mHintSize;
};

}  // namespace Kovo
