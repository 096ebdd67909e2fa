#pragma once
// StreamCursor: the state that the stream readers and writers keep over a
// caller's view: a shared attribute pack, the view and two positions (mRead,
// the next element to read; mWrite, the end of the readable or written ones).
//
// A copy shares the pack, so a look-ahead copy and the stream it came from
// agree on the attributes; it makes a view of its own over the same elements
// and starts at the same positions, then reads or writes on by itself. Moving
// a copy back is how it commits: the stream takes the copy's pack, view and
// positions. A stream is never copy-assigned.

#include <utility>

#include "kovo/basic/buffer.h"
#include "kovo/basic/shared_ref.h"
#include "kovo/core/tags.h"

namespace Kovo {

template <class PACK, class VIEW>
class StreamCursor {
 protected:
  // Where mWrite starts: at the end of the view (a reader, which reads all of
  // it) or at its start (a writer, which has written nothing yet).
  enum class VIEW_START { FULL, EMPTY };

  StreamCursor (VIEW &&stream, const VIEW_START &start)
      : mHeap (SharedRef<PACK>::make ()),
        mStream (std::move (stream)),
        mRead (0),
        mWrite (start == VIEW_START::FULL ? mStream.size () : 0) {}

  StreamCursor (const StreamCursor &that)
      : mHeap (that.mHeap),
        mStream (ARGVP0, &that.mStream.self (), that.mStream.size ()),
        mRead (that.mRead),
        mWrite (that.mWrite) {}

  StreamCursor &operator= (StreamCursor &&that) noexcept {
    if (&that == this)
      return *this;
    mHeap = std::move (that.mHeap);
    mStream = std::move (that.mStream);
    mRead = that.mRead;
    mWrite = that.mWrite;
    return *this;
  }

  ~StreamCursor () = default;

  SharedRef<PACK> mHeap;
  VIEW mStream;
  LENGTH mRead;
  LENGTH mWrite;
};

}  // namespace Kovo
