#pragma once
// TextRepeater: the layout of JSON written by hand into a TextWriter. Written
// before every element or member, it puts the item on a new line (CR LF),
// with the separator at the start of the line for every item but the first of
// its level, and one indentation text per open level. Levels are opened and
// closed through a ScopedGuard, so every path closes what it opened.
//
// write_string writes a text as a JSON string through JsonEscape, with '/'
// as it is.

#include <utility>

#include "kovo/array/deque.h"
#include "kovo/array/string.h"
#include "kovo/basic/shared_ref.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/tags.h"
#include "kovo/serialization/json_escape.h"
#include "kovo/stream/manipulators.h"
#include "kovo/stream/text_writer.h"

namespace Kovo {

template <class T>
class TextRepeater;

template <>
class TextRepeater<unsigned char> : public TextWriter<unsigned char>::Binder {
 public:
  TextRepeater (const String<unsigned char> &indent, const String<unsigned char> &separator)
      : mMaxDepth (256), mIndent (indent), mSeparator (separator), mCounter (0) {
    mMarkDepth = SharedRef<LENGTH>::make (mMaxDepth);
    mFirstItem = SharedRef<Deque<bool>>::make ();
    auto &r1x = mFirstItem.to ();
    r1x.reserve (2 * mMaxDepth + 1);
    r1x.add (true);
  }

  TextRepeater (const TextRepeater &) = delete;
  TextRepeater &operator= (const TextRepeater &) = delete;

  void lock () {
    dynamic_assert (mCounter < mMaxDepth);
    mCounter++;
    mFirstItem.to ().add (true);
  }

  // The parent counts as having no item again: the repeater before the
  // closing bracket adds no separator, the item after the bracket gets one.
  void unlock () {
    auto &r1x = mFirstItem.to ();
    r1x.pop ();
    r1x.pop ();
    r1x.add (true);
    mCounter--;
  }

  void friend_write (TextWriter<unsigned char> &writer) const override {
    auto &r1x = mFirstItem.to ();
    auto &r2x = mMarkDepth.to ();
    const bool r3x = r1x.get (r1x.tail ());
    if (mCounter == r2x && r3x) {
      r2x = mMaxDepth;
      replace_last (r1x, false);
      return;
    }
    writer.write (GAP);
    if (!r3x)
      writer.write (mSeparator);
    replace_last (r1x, false);
    for (LENGTH i = 0; i < mCounter; i++)
      writer.write (mIndent);
  }

  // The text in double quotes, valid JSON whatever bytes it holds.
  static void write_string (TextWriter<unsigned char> &writer, const String<unsigned char> &text) {
    JsonEscape::write_string (writer, text, JSON_SLASH::PLAIN);
  }

 private:
  static void replace_last (Deque<bool> &flags, const bool &item) {
    flags.pop ();
    flags.add (item);
  }

  LENGTH mMaxDepth;
  String<unsigned char> mIndent;
  String<unsigned char> mSeparator;
  LENGTH mCounter;
  SharedRef<LENGTH> mMarkDepth;
  SharedRef<Deque<bool>> mFirstItem;
};

}  // namespace Kovo
